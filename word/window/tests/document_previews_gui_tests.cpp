// The previews reach the desktop's handler for HTML pages, a recorder chosen by
// mimeapps.list; the desktop's opener needs a display to ask it.
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "base/tests/test_support.h"
#include "word/window/document_exports.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo::word;
using quilmo::base::testing::read_all;
using quilmo::base::testing::TempDir;
using quilmo::base::testing::write_all;

// A recorder as the desktop's handler of HTML pages, as mimeapps.list chooses it.
struct RecorderDesktop {
    TempDir dir;
    RecorderDesktop() {
        fs::create_directories(dir / "share" / "applications");
        fs::create_directories(dir / "config");
        write_all(dir / "recorder",
                  "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (dir / "opened").string() + "'\n");
        fs::permissions(dir / "recorder", fs::perms::owner_all);
        write_all(dir / "share" / "applications" / "recorder.desktop",
                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" +
                      (dir / "recorder").string() + " %f\nMimeType=text/html;\n");
        write_all(dir / "config" / "mimeapps.list",
                  "[Default Applications]\ntext/html=recorder.desktop\n");
        ::setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
        // The system's folder for its MIME database, which names a page text/html.
        ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    // What the recorder was given, waited for with a deadline.
    std::string opened() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string text;
        while (text.empty() && std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(dir / "opened")) text = read_all(dir / "opened");
            if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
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
    fs::remove(desktop.dir / "opened");
    const ExportOutcome plain = preview_document(data, desktop.dir / "notes.txt", "", "# A\n\nb");
    ASSERT_TRUE(plain.ok) << plain.box;
    EXPECT_EQ(plain.spoken, "HTML preview opened");
    const fs::path html_file = data / "HtmlPreview" / "QuilmoWordHtmlPreview.html";
    EXPECT_EQ(desktop.opened(), html_file.string() + "\n");
    EXPECT_EQ(read_all(html_file), html_preview_text("# A\n\nb", "notes"));
}

}  // namespace
