/*
 * Checks the conversion from Markdown bytes to a finished HTML or DOCX file. One table covers the
 * decoding alone; the other tests share a scratch folder and run convert_markdown on real files in
 * it. They fix the returned number, line endings, replacement of an existing output, error
 * messages and the handling of random bytes.
 */
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "word/format_shifter/conversion.h"

namespace quilmo::format_shifter {
namespace {

namespace fs = std::filesystem;

TEST(DecodeMarkdownBytes, Utf8ThenWindows1252ThenReplacement) {
    // An encoding is chosen for the whole text: one byte that isn't UTF-8 turns even a leading BOM
    // into three Windows-1252 letters. Bytes such as 0x81 and 0x9D have no Windows-1252 character,
    // so those texts are read as UTF-8 with replacements. There, the cut-off sequence E2 82 gives
    // one replacement, while ED A0 80 gives three.
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"plain", "plain"},
        {"\xEF\xBB\xBF# T\xC3\xA9", "# T\xC3\xA9"},                  // BOM dropped
        {"caf\xE9 \x80 \x9F", "caf\xC3\xA9 \xE2\x82\xAC \xC5\xB8"},  // Windows-1252
        {"\xEF\xBB\xBFz\xE9", "\xC3\xAF\xC2\xBB\xC2\xBFz\xC3\xA9"},  // BOM is text there
        {"a\x81"
         "b\xC3\xA9",
         "a\xEF\xBF\xBD"
         "b\xC3\xA9"},  // 0x81: replacement
        {"\xED\xA0\x80\x9D", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x81\xE2\x82"
         "A\x8D",
         "\xF0\x9F\x98\x81\xEF\xBF\xBD"
         "A\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_markdown_bytes(c.bytes), c.text) << c.bytes;
}

class Conversion : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("format_shifter_conv_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Files can't be removed from a folder without write permission, so the owner's rights are
        // restored first.
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        // Binary mode keeps "\r\n" and stray bytes as given. The unnamed stream closes at the end
        // of the statement, so the file is complete when its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::string message_of(const std::function<void()>& f) {
        try {
            // Another kind of exception passes through and fails the test, and "no error" makes a
            // missing one visible in the comparison.
            f();
        } catch (const ConversionError& e) {
            return e.what();
        }
        return "no error";
    }
    fs::path dir_;
};

TEST_F(Conversion, HtmlHasCrLfLinesAndTheStemAsTitle) {
    const fs::path in = write("My Notes.md", "# Heading\n\nA paragraph\r\n");
    const fs::path out = dir_ / "out.html";
    // The 3 matches the heading, the blank line and the paragraph. The input mixes both kinds of
    // line break on purpose.
    EXPECT_EQ(convert_markdown(in, out, "html"), 3u);
    const std::string page = read(out);
    EXPECT_TRUE(page.starts_with("<!doctype html>\r\n<html lang=\"en\">\r\n"));
    EXPECT_NE(page.find("\r\n<title>My Notes</title>\r\n"), std::string::npos);
    // The paragraph follows the heading directly: the blank line between them is counted but
    // writes nothing.
    EXPECT_NE(page.find("\r\n<h1 id=\"heading\">Heading</h1>\r\n<p>A paragraph</p>\r\n"),
              std::string::npos);
    EXPECT_TRUE(page.ends_with("</body>\r\n</html>"));
    EXPECT_EQ(page.find("\n\n"), std::string::npos);
}

TEST_F(Conversion, ReplacesAnExistingOutputAndLeavesNoTemporaryFile) {
    const fs::path in = write("a.md", "text");
    const fs::path out = write("a.docx", std::string(100000, 'x'));
    EXPECT_EQ(convert_markdown(in, out, "docx"), 1u);
    // A zip file starts with "PK", so the old content of 'x' is gone from the start of the file.
    EXPECT_EQ(read(out).substr(0, 2), "PK");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
    // Input and output; a temporary file left behind would make it three.
    EXPECT_EQ(files, 2u);
}

TEST_F(Conversion, FailsWithReadableMessages) {
    const fs::path blank = write("blank.md", "\n   \n\t\r\n");
    const fs::path text = write("t.md", "text");
    EXPECT_EQ(message_of([&] { convert_markdown(blank, dir_ / "b.html", "html"); }),
              NO_CONTENT_MESSAGE);
    // The failed conversion must not leave an empty page.
    EXPECT_FALSE(fs::exists(dir_ / "b.html"));
    EXPECT_EQ(message_of([&] { convert_markdown(write("e.md", ""), dir_ / "e.docx", "docx"); }),
              NO_CONTENT_MESSAGE);
    EXPECT_EQ(message_of([&] { convert_markdown(text, dir_ / "t.pdf", "pdf"); }),
              UNKNOWN_FORMAT_MESSAGE);
    EXPECT_EQ(message_of([&] { convert_markdown(dir_ / "missing.md", dir_ / "m.html", "html"); }),
              "No such file or directory: " + (dir_ / "missing.md").string());
    EXPECT_EQ(message_of([&] { convert_markdown(dir_, dir_ / "d.html", "html"); }),
              "Is a directory: " + dir_.string());
    // The message names the output path that was asked for, not the folder that is absent.
    EXPECT_EQ(message_of([&] { convert_markdown(text, dir_ / "no" / "x.html", "html"); }),
              "No such file or directory: " + (dir_ / "no" / "x.html").string());
    EXPECT_EQ(message_of([&] { convert_markdown(text, dir_, "html"); }),
              "Is a directory: " + dir_.string());
}

TEST_F(Conversion, BinaryInputConvertsWithoutHarm) {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::string bytes(200000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    bytes += "\x81";  // not Windows-1252 either: decoded with replacements
    const fs::path in = write("noise.bin", bytes);
    EXPECT_GT(convert_markdown(in, dir_ / "n.html", "html"), 0u);
    EXPECT_GT(convert_markdown(in, dir_ / "n.docx", "docx"), 0u);
    // Needs the unzip program. Without the extracted part there is nothing to parse, so the test
    // stops here on failure.
    ASSERT_EQ(std::system(("unzip -p '" + (dir_ / "n.docx").string() + "' word/document.xml > '" +
                           (dir_ / "d.xml").string() + "'")
                              .c_str()),
              0);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file((dir_ / "d.xml").c_str()));
}

}  // namespace
}  // namespace quilmo::format_shifter
