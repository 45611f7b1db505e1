// The previews reach the desktop's opener for HTML pages, the tests' recorder; the
// opener needs a display to ask it.
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "base/tests/test_support.h"
#include "platform/tests/desk_support.h"
#include "word/window/document_exports.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo::word;
using quilmo::base::testing::read_all;
using quilmo::base::testing::TempDir;
using quilmo::base::testing::write_all;

// The desktop's opener of the tests' desktops is a recorder: what it was handed, as
// its log says, waited for with a deadline.
struct RecorderDesktop {
    TempDir dir;
    size_t seen = quilmo::platform::testing::handler_calls().size();
    std::string opened() {
        std::string text;
        quilmo::platform::testing::wait_until(
            [&] {
                const auto calls = quilmo::platform::testing::handler_calls();
                for (size_t i = seen; i < calls.size(); ++i)
                    if (calls[i].rfind("xdg-open\t", 0) == 0) {
                        text = calls[i].substr(9) + "\n";
                        seen = i + 1;
                        return true;
                    }
                return false;
            },
            std::chrono::seconds(10));
        return text;
    }
};

TEST(WordPreviews, PreviewsReachTheDesktopsHandler) {
    RecorderDesktop desktop;
    const fs::path data = desktop.dir / "data";
    const ExportOutcome markdown = preview_document(data, std::nullopt, "", "# A\n\nb");
    ASSERT_TRUE(markdown.ok) << markdown.box;
    EXPECT_EQ(markdown.spoken, "Markdown preview opened. 3 sections.");
    const fs::path markdown_file = data / "MarkdownPreview" / "QuilmoWordMarkdownPreview.html";
    EXPECT_EQ(desktop.opened(), markdown_file.string() + "\n");
    EXPECT_NE(read_all(markdown_file).find("<title>Quilmo Word</title>"), std::string::npos);

    // A saved .txt holding Markdown is previewed as a plain page under its own name.
    const ExportOutcome plain = preview_document(data, desktop.dir / "notes.txt", "", "# A\n\nb");
    ASSERT_TRUE(plain.ok) << plain.box;
    EXPECT_EQ(plain.spoken, "HTML preview opened");
    const fs::path html_file = data / "HtmlPreview" / "QuilmoWordHtmlPreview.html";
    EXPECT_EQ(desktop.opened(), html_file.string() + "\n");
    EXPECT_EQ(read_all(html_file), html_preview_text("# A\n\nb", "notes"));
}

}  // namespace
