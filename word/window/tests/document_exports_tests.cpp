// Export As HTML against a python3 golden, Markdown as Word read back by
// python3-docx, what the previews show, and failures that write nothing and name
// their reason.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/tests/test_support.h"
#include "word/window/document_exports.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo::word;
using quilmo::base::testing::read_all;
using quilmo::base::testing::run_shell;
using quilmo::base::testing::TempDir;
using quilmo::base::testing::write_all;

// The golden page is made by Python's own html module, so the exporter is held to html.escape: `&`
// becomes `&amp;`, a double quote `&quot;` and the apostrophe in "it's" `&#x27;`. Each newline
// turns into `<br>` plus a newline, the tab stays, and é and € stay as UTF-8.
TEST(WordExports, ExportAsHtmlEqualsPythonsPage) {
    TempDir dir;
    const std::string text = "Fish & <chips>\n\"quoted\" it's\n\ncafé\t€\n";
    write_all(dir / "text.txt", text);
    // The text goes through a file because the script stands between single quotes for the shell
    // and so may hold no apostrophe itself. newline="" on both opens keeps Python from translating
    // line ends, which would upset the byte comparison.
    ASSERT_EQ(run_shell("/usr/bin/python3 -c '\n"
                        "import html, sys\n"
                        "text = open(sys.argv[1], encoding=\"utf-8\", newline=\"\").read()\n"
                        "body = html.escape(text).replace(\"\\n\", \"<br>\\n\")\n"
                        "page = \"\\n\".join([\"<!doctype html>\", \"<html>\", \"<head>\",\n"
                        "    \"<meta charset=\\\"utf-8\\\">\", \"<title>Quilmo Word</title>\",\n"
                        "    \"</head>\", \"<body>\", body, \"</body>\", \"</html>\"]) + \"\\n\"\n"
                        "open(sys.argv[2], \"w\", encoding=\"utf-8\", newline=\"\").write(page)\n"
                        "' '" +
                        (dir / "text.txt").string() + "' '" + (dir / "golden.html").string() + "'"),
              0);
    const ExportOutcome outcome = export_html(dir / "Out.html", text);
    ASSERT_TRUE(outcome.ok) << outcome.box;
    EXPECT_EQ(outcome.spoken, "Exported Out.html");
    EXPECT_EQ(read_all(dir / "Out.html"), read_all(dir / "golden.html"));
}

// The .docx is read back by an independent library, so the check covers its meaning, not its
// bytes.
TEST(WordExports, MarkdownAsWordIsReadByPythonDocx) {
    TempDir dir;
    const ExportOutcome outcome =
        export_markdown_word(dir / "Notes.txt", "# Plan\n\nFirst *step*.\n\n- one\n- two\n");
    ASSERT_TRUE(outcome.ok) << outcome.box;
    EXPECT_EQ(outcome.file, dir / "Notes.docx");  // the suffix is forced
    EXPECT_EQ(outcome.spoken, "Markdown Word document exported. " +
                                  std::to_string(outcome.sections) + " sections.");
    // Only a lower bound, so the test does not fix how the two list items are counted.
    EXPECT_GE(outcome.sections, 3u);
    // The script writes the first paragraph's style and text, then the stripped, nonblank others
    // joined by spaces. A file python3-docx can't open makes it exit nonzero, which stops the test
    // before the read.
    ASSERT_EQ(run_shell("/usr/bin/python3 -c '\n"
                        "import docx, sys\n"
                        "p = docx.Document(sys.argv[1]).paragraphs\n"
                        "open(sys.argv[2], \"w\").write(p[0].style.name + \"|\" + p[0].text + "
                        "\"|\" + \" \".join(x.text.strip() for x in p[1:] if x.text.strip()))\n"
                        "' '" +
                        outcome.file.string() + "' '" + (dir / "read.txt").string() + "'"),
              0);
    EXPECT_EQ(read_all(dir / "read.txt"), "Heading 1|Plan|First step. one two");
}

TEST(WordExports, MarkdownHtmlAndFailuresThatChangeNothing) {
    TempDir dir;
    const ExportOutcome page =
        export_markdown_html(dir / "Plan.html", "# Plan\n\nSee [it](https://example.org).", "Plan");
    ASSERT_TRUE(page.ok) << page.box;
    // The count is pinned at 3 although the source has two blocks, a heading and a paragraph.
    EXPECT_EQ(page.spoken, "Markdown HTML exported. 3 sections.");
    const std::string html = read_all(dir / "Plan.html");
    EXPECT_NE(html.find("<title>Plan</title>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"https://example.org\">it</a>"), std::string::npos) << html;

    // The target holds "old" beforehand, so an export that opened or emptied it before finding the
    // Markdown blank would show. The box gives a sentence, a blank line and the reason; the spoken
    // form leaves the reason out.
    write_all(dir / "kept.html", "old");
    const ExportOutcome none = export_markdown_html(dir / "kept.html", " \n\n ", "kept");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.box,
              "The Markdown HTML could not be exported.\n\nThere is no convertible Markdown in "
              "this document.");
    EXPECT_EQ(none.spoken, "Markdown HTML could not be exported");
    EXPECT_EQ(read_all(dir / "kept.html"), "old");

    // A folder in the target's place: the reason is the system's, nothing is written.
    fs::create_directory(dir / "taken.html");
    const ExportOutcome blocked = export_html(dir / "taken.html", "text");
    EXPECT_FALSE(blocked.ok);
    EXPECT_EQ(blocked.spoken, "Document could not be exported");
    EXPECT_TRUE(blocked.box.starts_with("The document could not be exported.\n\n"));
    // The system's wording can vary, so the test asks only that some reason follows the fixed
    // sentence.
    EXPECT_GT(blocked.box.size(), std::string("The document could not be exported.\n\n").size());
    EXPECT_TRUE(fs::is_directory(dir / "taken.html"));

    // A plain file stands where the parent folder would be, so creating x.docx below it fails
    // whatever the user's permissions are.
    write_all(dir / "no folder", "a file");
    const ExportOutcome word = export_markdown_word(dir / "no folder" / "x.docx", "# A");
    EXPECT_FALSE(word.ok);
    EXPECT_EQ(word.spoken, "Markdown Word document could not be exported");
    EXPECT_TRUE(word.box.starts_with("The Markdown Word document could not be exported.\n\n"));
}

TEST(WordPreviews, WhatIsPreviewedAsMarkdownAndThePlainPage) {
    struct Case {
        std::optional<fs::path> path;
        const char* format;
        const char* text;
        bool markdown;
    };
    // The rows show the order of the decision. With a path, its suffix alone counts, in either
    // case: notes.txt is refused even though its format says Markdown and its text has a heading.
    // Without a path, either the format or text that looks like Markdown is enough.
    const Case cases[] = {
        {fs::path("/d/notes.MD"), "", "plain", true},
        {fs::path("/d/notes.markdown"), "", "plain", true},
        {fs::path("/d/notes.txt"), "Markdown", "# A\n\nb", false},
        {std::nullopt, "Markdown", "plain", true},
        {std::nullopt, "", "# A\n\nb", true},
        {std::nullopt, "", "just words", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(should_preview_as_markdown(c.path, c.format, c.text), c.markdown) << c.text;

    // The title is escaped but the text goes into the body as it is, unlike in export_html. The
    // text's own newline plus the one that ends the body line give the empty line before
    // `</body>`.
    EXPECT_EQ(html_preview_text("a <b>\n", "R&D"),
              "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>R&amp;D</title>\n"
              "</head>\n<body>\na <b>\n\n</body>\n</html>\n");
    // Text that already is a page comes back unchanged and the title is ignored. The tag may be in
    // capitals, stand after other text or be followed by a newline, and two spaces after DOCTYPE
    // are accepted.
    for (const char* page : {"<!DOCTYPE  HTML><p>x", "x <HTML>", "<html\nlang=en>"})
        EXPECT_EQ(html_preview_text(page, "t"), page);
    // The tag's name has to end there: `<htmlx>` is no page and gets wrapped.
    EXPECT_NE(html_preview_text("<htmlx>", "t"), "<htmlx>");
}

TEST(WordPreviews, FailuresAreShownWithTheirReason) {
    TempDir dir;
    // Takes the opener's place, so no desktop is needed. The string it returns is the reason for
    // failing, and it ends up after the blank line in the box.
    const auto refuse = [](const fs::path&) { return std::string("No program opens it."); };
    const ExportOutcome opened = preview_document(dir.path, std::nullopt, "", "words", refuse);
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.box, "The HTML preview could not be created.\n\nNo program opens it.");
    EXPECT_EQ(opened.spoken, "HTML preview could not be created");

    // The format chooses the Markdown preview even for blank text. The box then holds the
    // conversion's reason and not the opener's, so the failure comes from the conversion.
    const ExportOutcome empty = preview_document(dir.path, std::nullopt, "Markdown", "  ", refuse);
    EXPECT_EQ(empty.box,
              "The Markdown preview could not be created.\n\nThere is no convertible Markdown in "
              "this document.");
    EXPECT_EQ(empty.spoken, "Markdown preview could not be created");

    // The data folder's path is taken by a plain file, so no preview folder can be made below it;
    // the file has to keep its content.
    write_all(dir / "data", "a file where the folder goes");
    const ExportOutcome folder = preview_document(dir / "data", std::nullopt, "", "words", refuse);
    EXPECT_FALSE(folder.ok);
    EXPECT_TRUE(folder.box.starts_with("The HTML preview could not be created.\n\n"));
    EXPECT_EQ(read_all(dir / "data"), "a file where the folder goes");
}

}  // namespace
