// FormatShifter's parser and writers against golden HTML and WordprocessingML.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "utilities/format_shifter/shifter_markdown.h"
#include "word/format_shifter/conversion.h"

namespace quilmo::formatshifter {
namespace {

namespace fs = std::filesystem;

// Cuts out what lies between the first opening mark and the next closing mark. When the opening
// mark is absent it returns a text naming it, so the failed comparison shows what was missing.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const auto start = text.find(open);
    if (start == std::string::npos) return "<no " + open + ">";
    const auto from = start + open.size();
    // If the closing mark is absent, npos minus the start is still larger than what is left, and
    // substr then runs to the end of the text.
    return text.substr(from, text.find(close, from) - from);
}

// One Markdown input with what both writers must give for it. A whole list or table counts as one
// block, however many items or rows it has.
struct Case {
    const char* name;
    const char* markdown;
    std::size_t blocks;
    const char* html_body;  // the lines between <body> and </body>
    const char* docx_body;  // the content of w:body before w:sectPr
};

// These macros expand to string literals that the compiler joins, so their arguments must be
// literals too, with XML escapes already written out.
#define P(text) "<w:p><w:r><w:t xml:space=\"preserve\">" text "</w:t></w:r></w:p>"
// The number is the list definition: 1 for bullets, 2 for numbered items. Separate lists of one
// kind share it.
#define ITEM(num, text)                                                \
    "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" #num \
    "\"/></w:numPr>"                                                   \
    "</w:pPr><w:r><w:t xml:space=\"preserve\">" text "</w:t></w:r></w:p>"
// Takes finished runs instead of text, so that a header cell can hold BOLD and a body cell RUN.
#define CELL(runs) \
    "<w:tc><w:tcPr><w:tcW w:w=\"2400\" w:type=\"dxa\"/></w:tcPr><w:p>" runs "</w:p></w:tc>"
#define RUN(text) "<w:r><w:t xml:space=\"preserve\">" text "</w:t></w:r>"
#define BOLD(text) "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">" text "</w:t></w:r>"

// A heading paragraph: style, outline level (one lower than the style's number), size.
#define H(n, lvl, size, text)                                                                \
    "<w:p><w:pPr><w:pStyle w:val=\"Heading" #n "\"/><w:outlineLvl w:val=\"" #lvl             \
    "\"/></w:pPr>"                                                                           \
    "<w:r><w:rPr><w:b/><w:sz w:val=\"" #size "\"/></w:rPr><w:t xml:space=\"preserve\">" text \
    "</w:t></w:r></w:p>"

// The two writers differ on purpose in places. A level-six heading is h6 in HTML but Heading3 in
// the document, which has three heading styles. A short table row keeps its own cell count in
// HTML, while the document pads each row to the widest: with rows of 2, 1, 2 or 3 cells there are
// three columns. Stars inside a code span become emphasis in HTML and stay stars in the document,
// and heading marks such as ** are kept there as text.
const Case CASES[] = {
    {"heading_levels_and_sevens", "# One\n###### Six\n####### seven\n#word", 3,
     "<h1>One</h1>\n<h6>Six</h6>\n<p>####### seven #word</p>",
     H(1, 0, 32, "One") H(3, 2, 24, "Six") P("####### seven #word")},
    {"paragraph_lines_join_without_blank_paragraphs", "a\n  b  \n\nc", 2, "<p>a b</p>\n<p>c</p>",
     P("a b") P("c")},
    {"lists_split_by_blank_and_kind", "- a\n\n- b\n1. c\n2) d\n* e", 4,
     "<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>\n<ol>\n<li>c</li>\n<li>d</li>\n</ol>\n"
     "<ul>\n<li>e</li>\n</ul>",
     ITEM(1, "a") ITEM(1, "b") ITEM(2, "c") ITEM(2, "d") ITEM(1, "e")},
    {"paragraph_ends_at_item_heading_and_table", "p\n- i\nq\n# h\nr\n| a |\n|---|\n| 1 |", 6,
     "<p>p</p>\n<ul>\n<li>i</li>\n</ul>\n<p>q</p>\n<h1>h</h1>\n<p>r</p>\n<table>\n<thead><tr>\n"
     "<th>a</th>\n</tr></thead>\n<tbody>\n<tr>\n<td>1</td>\n</tr>\n</tbody></table>",
     P("p") ITEM(1, "i") P("q") H(1, 0, 32, "h") P(
         "r") "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
              "</w:tblPr><w:tblGrid><w:gridCol w:w=\"2400\"/></w:tblGrid><w:tr>" CELL(
                  BOLD("a")) "</w:tr><w:tr>" CELL(RUN("1")) "</w:tr></w:tbl>"},
    {"short_and_long_rows_then_a_line_without_pipe",
     "| h1 | `h2` |\n| :--- | ---: |\n| 1 |\n| 1 | 2 | 3 |\nafter", 2,
     "<table>\n<thead><tr>\n<th>h1</th>\n<th><code>h2</code></th>\n</tr></thead>\n<tbody>\n"
     "<tr>\n<td>1</td>\n</tr>\n<tr>\n<td>1</td>\n<td>2</td>\n<td>3</td>\n</tr>\n</tbody></table>\n"
     "<p>after</p>",
     "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
     "</w:tblPr><w:tblGrid><w:gridCol w:w=\"2400\"/><w:gridCol w:w=\"2400\"/>"
     "<w:gridCol w:w=\"2400\"/></w:tblGrid>"
     "<w:tr>" CELL(BOLD("h1")) CELL(BOLD("h2"))
         CELL(BOLD("")) "</w:tr>"
                        "<w:tr>" CELL(RUN("1")) CELL(RUN(""))
                            CELL(RUN("")) "</w:tr>"
                                          "<w:tr>" CELL(RUN("1")) CELL(RUN("2"))
                                              CELL(RUN("3")) "</w:tr></w:tbl>" P("after")},
    {"spans_code_bold_italic", "`*x*` **b** *i* a&<'\"", 1,
     "<p><code><em>x</em></code> <strong>b</strong> <em>i</em> a&amp;&lt;&#x27;&quot;</p>",
     "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/></w:rPr>"
     "<w:t xml:space=\"preserve\">*x*</w:t></w:r>" RUN(" ") BOLD("b")
         RUN(" ") "<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">i</w:t></w:r>" RUN(
             " a&amp;&lt;'\"") "</w:p>"},
    {"heading_keeps_its_marks_in_docx", "## A **b**", 1, "<h2>A <strong>b</strong></h2>",
     H(2, 1, 28, "A **b**")},
    {"links_and_quotes_are_plain_text", "> [a](http://x)\n\n\n", 1, "<p>&gt; [a](http://x)</p>",
     P("&gt; [a](http://x)")},
};

// Adds nothing to the base class; it gives the parameterised test below a fixture name of its own.
class ShifterGoldens : public testing::TestWithParam<Case> {};

// Parses once and hands the same blocks to both writers, so a wrong block count points at the
// parser and a wrong body with a right count at a writer.
TEST_P(ShifterGoldens, GiveTheHtmlAndDocxParts) {
    const Case& c = GetParam();
    const auto blocks = parse_markdown(c.markdown);
    EXPECT_EQ(blocks.size(), c.blocks);
    // The marks include the line breaks next to the body tags, so the expected text starts and
    // ends with the blocks themselves.
    EXPECT_EQ(between(blocks_to_html(blocks, "t"), "<body>\n", "\n</body>"), c.html_body);
    // Stopping at w:sectPr leaves the page settings out of the comparison.
    EXPECT_EQ(between(document_xml(blocks), "<w:body>", "<w:sectPr>"), c.docx_body);
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Markdown, ShifterGoldens, testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins the page exactly: the title is escaped, the style sheet is inline and no line break follows
// the closing html tag.
TEST(ShifterHtml, WholePageAroundTheBody) {
    EXPECT_EQ(blocks_to_html(parse_markdown("x"), "A & B"),
              "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
              "<title>A &amp; B</title>\n<style>\n"
              "body{font-family:Calibri,Arial,sans-serif;line-height:1.45;margin:2rem;"
              "max-width:60rem}\n"
              "table{border-collapse:collapse;margin:1rem 0;width:100%}\n"
              "th,td{border:1px solid #555;padding:.4rem;text-align:left;vertical-align:top}\n"
              "th{background:#f0f0f0}\ncode{font-family:Consolas,monospace}\n</style>\n"
              "</head>\n<body>\n<p>x</p>\n</body>\n</html>");
}

// Checks where spans begin and end. In "***w***" the bold span starts at the second star, leaving
// one plain star on each side. Marks without a partner, and an empty pair of backticks, stay as
// text, and empty input still gives one empty normal run.
TEST(ShifterInlineRuns, LeftmostSpanInCodeBoldItalicOrder) {
    using format_shifter::InlineStyle;
    struct RunCase {
        const char* text;
        std::vector<InlineRun> runs;
    } cases[] = {
        {"", {{InlineStyle::normal, "", {}}}},
        {"a `c` b",
         {{InlineStyle::normal, "a ", {}},
          {InlineStyle::code, "c", {}},
          {InlineStyle::normal, " b", {}}}},
        {"***w***",
         {{InlineStyle::normal, "*", {}},
          {InlineStyle::bold, "w", {}},
          {InlineStyle::normal, "*", {}}}},
        {"*i* **", {{InlineStyle::italic, "i", {}}, {InlineStyle::normal, " **", {}}}},
        {"[a](http://x)", {{InlineStyle::normal, "[a](http://x)", {}}}},
        {"`` *", {{InlineStyle::normal, "`` *", {}}}},
    };
    // The input is streamed into the message because the loop runs several cases under one test
    // name.
    for (const auto& c : cases) EXPECT_EQ(parse_inline_runs(c.text), c.runs) << c.text;
}

// The style names must match those document_xml refers to: headings stop at 3, as the golden cases
// expect for level six, and tables use TableGrid.
TEST(ShifterDocx, StylesHoldThreeHeadingsAndTheTableGrid) {
    const std::string styles = styles_xml();
    EXPECT_NE(styles.find("w:styleId=\"Heading3\""), std::string::npos);
    EXPECT_EQ(styles.find("w:styleId=\"Heading4\""), std::string::npos);
    EXPECT_EQ(styles.find("Quote"), std::string::npos);
    EXPECT_NE(styles.find("w:styleId=\"TableGrid\""), std::string::npos);
    // A reverse search from position 0 can match only at the very start, so a result of 0 means
    // the text begins with the XML declaration.
    EXPECT_EQ(styles.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n", 0),
              0u);
}

// Runs the whole path through the engine's driver, from a file on disk to a zip package, instead
// of calling the writers directly.
TEST(ShifterDocx, ConversionWritesTheSixPartsInOrder) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("shifter" + std::to_string(getpid()));
    fs::create_directories(folder);
    {
        std::FILE* f = std::fopen((folder / "in.md").c_str(), "wb");
        std::fputs("# Only\n## Headings\n", f);
        std::fclose(f);
    }
    // The driver's return value is checked too: two headings give 2.
    EXPECT_EQ(format_shifter::convert_markdown(folder / "in.md", folder / "out.docx", "docx",
                                               shifter_converter()),
              2u);
    int error = 0;
    zip_t* archive = zip_open((folder / "out.docx").c_str(), ZIP_RDONLY, &error);
    // An assertion that stops the test, because the calls below need an open archive.
    ASSERT_NE(archive, nullptr);
    // The names are copied into strings, since the pointers libzip returns belong to the archive
    // and end with zip_close.
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_close(archive);
    // Compares the order as well as the names, so moving a part inside the package fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels",
                                               "word/_rels/document.xml.rels", "word/document.xml",
                                               "word/styles.xml", "word/numbering.xml"}));
    // A format the driver does not know must raise its own error type, even when the input file is
    // good.
    EXPECT_THROW(format_shifter::convert_markdown(folder / "in.md", folder / "o.x", "pdf",
                                                  shifter_converter()),
                 format_shifter::ConversionError);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace quilmo::formatshifter
