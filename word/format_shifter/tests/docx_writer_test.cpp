/*
 * Checks the DOCX writer from single XML fragments up to a package on disk. The first tests
 * compare the text of runs, bodies, tables, styles and numbering exactly, since element order and
 * attributes matter to the programs that read them. The body cases go through parse_markdown, so
 * they also depend on how the text is split into blocks. The last test writes a whole file, opens
 * it with unzip and libzip, and queries the document part with XPath.
 */
#include <gtest/gtest.h>
#include <zip.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "word/format_shifter/docx_writer.h"
#include "word/format_shifter/markdown_blocks.h"

namespace quilmo::format_shifter {
namespace {

namespace fs = std::filesystem;

// Expected text is spelled out here instead of being taken from the writer, so a change in its
// output shows up as a failure.
constexpr const char* DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
constexpr const char* W =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Cuts out what stands between the opening body tag and the section properties, so the cases
// needn't repeat the page setup that each document ends with.
std::string body_of(const std::string& markdown) {
    const std::string xml = document_xml(parse_markdown(markdown));
    const std::string open = "<w:body>", close = "<w:sectPr>";
    const auto start = xml.find(open) + open.size();
    return xml.substr(start, xml.find(close) - start);
}

TEST(RunXml, PropertiesPerStyle) {
    // '&', '<' and '>' are escaped, while the next check shows that quotes stay as they are, which
    // XML allows in element text.
    EXPECT_EQ(run_xml({InlineStyle::normal, "a & <b>", {}}),
              "<w:r><w:t xml:space=\"preserve\">a &amp; &lt;b&gt;</w:t></w:r>");
    EXPECT_EQ(run_xml({InlineStyle::bold, "\"q\"", {}}),
              "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">\"q\"</w:t></w:r>");
    EXPECT_EQ(run_xml({InlineStyle::italic, "i", {}}),
              "<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">i</w:t></w:r>");
    EXPECT_EQ(run_xml({InlineStyle::code, "c", {}}),
              "<w:r><w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/></w:rPr>"
              "<w:t xml:space=\"preserve\">c</w:t></w:r>");
    // The run carries the look of a link, colour and underline, but not its address.
    EXPECT_EQ(run_xml({InlineStyle::link, "l", "https://x.org"}),
              "<w:r><w:rPr><w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/></w:rPr>"
              "<w:t xml:space=\"preserve\">l</w:t></w:r>");
    // Characters XML can't hold are left out rather than making the part unreadable.
    EXPECT_EQ(run_xml({InlineStyle::normal, std::string("a\0b\x01\tc\xEF\xBF\xBF", 9), {}}),
              "<w:r><w:t xml:space=\"preserve\">ab\tc</w:t></w:r>");
}

// `name` becomes part of the test's name, so it may hold only letters, digits and underscores.
struct BodyCase {
    const char* name;
    const char* markdown;
    const char* body;
};

// Holds no state; it only ties the cases to the test body.
class DocumentBody : public testing::TestWithParam<BodyCase> {};

TEST_P(DocumentBody, WritesTheElements) {
    EXPECT_EQ(body_of(GetParam().markdown), GetParam().body);
}

// Heading text isn't split into runs, so "*b*" keeps its stars. Levels above three are written as
// three: "#####" gives Heading3 with outline level 2, which counts from 0. Sizes are in
// half-points, so 32 means 16 points. A blank line becomes a paragraph with a no-break space.
// Numbered lists share numbering 2 and bulleted ones numbering 1, so "2. c" refers to the same
// instance as "1. a" and its own number isn't written. The '!' of an image stays as plain text
// before the link.
INSTANTIATE_TEST_SUITE_P(
    Blocks, DocumentBody,
    testing::Values(
        BodyCase{"heading_literal_text", "# A *b* & c",
                 "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"
                 "<w:r><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr>"
                 "<w:t xml:space=\"preserve\">A *b* &amp; c</w:t></w:r></w:p>"},
        BodyCase{"level_five_capped", "##### Five",
                 "<w:p><w:pPr><w:pStyle w:val=\"Heading3\"/><w:outlineLvl w:val=\"2\"/></w:pPr>"
                 "<w:r><w:rPr><w:b/><w:sz w:val=\"24\"/></w:rPr>"
                 "<w:t xml:space=\"preserve\">Five</w:t></w:r></w:p>"},
        BodyCase{"blank_and_paragraph", "## H\n\nx *y*",
                 "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/><w:outlineLvl w:val=\"1\"/></w:pPr>"
                 "<w:r><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr>"
                 "<w:t xml:space=\"preserve\">H</w:t></w:r></w:p>"
                 "<w:p><w:r><w:t xml:space=\"preserve\">&#160;</w:t></w:r></w:p>"
                 "<w:p><w:r><w:t xml:space=\"preserve\">x </w:t></w:r>"
                 "<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">y</w:t></w:r></w:p>"},
        BodyCase{"quote_lines", "> a\n> b",
                 "<w:p><w:pPr><w:pStyle w:val=\"Quote\"/><w:ind w:left=\"720\"/></w:pPr>"
                 "<w:r><w:t xml:space=\"preserve\">a</w:t></w:r></w:p>"
                 "<w:p><w:pPr><w:pStyle w:val=\"Quote\"/><w:ind w:left=\"720\"/></w:pPr>"
                 "<w:r><w:t xml:space=\"preserve\">b</w:t></w:r></w:p>"},
        BodyCase{"lists_share_instances", "1. a\n- b\n\ntext\n\n2. c",
                 "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr>"
                 "</w:pPr><w:r><w:t xml:space=\"preserve\">a</w:t></w:r></w:p>"
                 "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"
                 "</w:pPr><w:r><w:t xml:space=\"preserve\">b</w:t></w:r></w:p>"
                 "<w:p><w:r><w:t xml:space=\"preserve\">&#160;</w:t></w:r></w:p>"
                 "<w:p><w:r><w:t xml:space=\"preserve\">text</w:t></w:r></w:p>"
                 "<w:p><w:r><w:t xml:space=\"preserve\">&#160;</w:t></w:r></w:p>"
                 "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr>"
                 "</w:pPr><w:r><w:t xml:space=\"preserve\">c</w:t></w:r></w:p>"},
        BodyCase{"image_link", "![alt](http://x/i.png)",
                 "<w:p><w:r><w:t xml:space=\"preserve\">!</w:t></w:r>"
                 "<w:r><w:rPr><w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/></w:rPr>"
                 "<w:t xml:space=\"preserve\">alt</w:t></w:r></w:p>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentXml, ParagraphsInARowGetABlankBetween) {
    // Built by hand because parse_markdown joins neighbouring text lines into one paragraph and so
    // never gives two paragraph blocks in a row.
    MarkdownBlock a, b;
    a.text = "a";
    b.text = "b";
    // The page measures are in twentieths of a point, 1440 to the inch: 12240 by 15840 is 8.5 by
    // 11 inches, with margins of one inch.
    EXPECT_EQ(document_xml({a, b}),
              std::string(DECLARATION) + "<w:document " + W +
                  "><w:body><w:p><w:r><w:t xml:space=\"preserve\">a</w:t></w:r></w:p>" +
                  blank_paragraph_xml() +
                  "<w:p><w:r><w:t xml:space=\"preserve\">b</w:t></w:r></w:p>"
                  "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
                  "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>"
                  "</w:body></w:document>");
}

// The header has two cells and the row three, so the grid gets three columns and the header an
// empty third cell, which still holds a paragraph and a run.
TEST(TableXml, PadsRowsToTheWidestAndBoldsHeaderRuns) {
    const std::string cell = "<w:tc><w:tcPr><w:tcW w:w=\"2400\" w:type=\"dxa\"/></w:tcPr>";
    // In the header, bold takes the place of the code font, while a link keeps its colour and
    // underline and isn't made bold.
    const std::string expected =
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
        "</w:tblPr><w:tblGrid><w:gridCol w:w=\"2400\"/><w:gridCol w:w=\"2400\"/>"
        "<w:gridCol w:w=\"2400\"/></w:tblGrid>"
        "<w:tr>" +
        cell +
        "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">code</w:t></w:r></w:p></w:tc>" +
        cell +
        "<w:p><w:r><w:rPr><w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/></w:rPr>"
        "<w:t xml:space=\"preserve\">l</w:t></w:r></w:p></w:tc>" +
        cell +
        "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r></w:p></w:tc>"
        "</w:tr><w:tr>" +
        cell + "<w:p><w:r><w:t xml:space=\"preserve\">1</w:t></w:r></w:p></w:tc>" + cell +
        "<w:p><w:r><w:t xml:space=\"preserve\">2</w:t></w:r></w:p></w:tc>" + cell +
        "<w:p><w:r><w:t xml:space=\"preserve\">3</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    EXPECT_EQ(table_xml({"`code`", "[l](https://x)"}, {{"1", "2", "3"}}), expected);
}

TEST(StylesXml, LinesInOrder) {
    const std::string xml = styles_xml();
    // The declaration stands alone on the first line, unlike in document.xml, where the root
    // element follows it without a line break.
    EXPECT_EQ(xml.substr(0, xml.find('\n')), DECLARATION);
    EXPECT_NE(
        xml.find(std::string("\n<w:styles ") + W +
                 ">\n<w:style w:type=\"paragraph\" "
                 "w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                 "<w:qFormat/></w:style>\n<w:style w:type=\"paragraph\" w:styleId=\"Heading1\">"
                 "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:qFormat/>"
                 "<w:pPr><w:spacing w:before=\"240\" w:after=\"120\"/></w:pPr><w:rPr><w:b/>"
                 "<w:sz w:val=\"32\"/></w:rPr></w:style>\n"),
        std::string::npos);
    // All six heading styles are defined, although the body cases above stop at Heading3. Quote
    // must come straight after the sixth.
    EXPECT_NE(
        xml.find("w:styleId=\"Heading6\"><w:name w:val=\"heading 6\"/><w:basedOn "
                 "w:val=\"Normal\"/><w:qFormat/><w:pPr><w:spacing w:before=\"80\" "
                 "w:after=\"40\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"18\"/></w:rPr></w:style>\n"
                 "<w:style w:type=\"paragraph\" w:styleId=\"Quote\">"),
        std::string::npos);
    EXPECT_NE(xml.find("<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" "
                       "w:color=\"auto\"/><w:left "),
              std::string::npos);
    // The closing tag is the very end, with no line break after it.
    EXPECT_TRUE(
        xml.ends_with("w:color=\"auto\"/></w:tblBorders></w:tblPr></w:style>\n</w:styles>"));
    // The searches above look at fragments only; this shows that the whole part is well-formed.
    EXPECT_TRUE(pugi::xml_document().load_string(xml.c_str()));
}

TEST(NumberingXml, BulletThenDecimal) {
    const std::string xml = numbering_xml();
    // The character is 0xF0B7, a bullet in the Symbol font, so the font setting beside it is
    // needed for it to show as one. The text is indented by 720 and the bullet hangs 360 back from
    // there, half an inch and a quarter.
    EXPECT_NE(xml.find("<w:lvlText w:val=\"&#61623;\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind "
                       "w:left=\"720\" w:hanging=\"360\"/></w:pPr><w:rPr><w:rFonts "
                       "w:ascii=\"Symbol\" w:hAnsi=\"Symbol\" w:hint=\"default\"/></w:rPr>"),
              std::string::npos);
    // These two ids are the ones that list paragraphs refer to, 1 for bullets and 2 for numbers;
    // swapping them would swap the look of all lists.
    EXPECT_TRUE(
        xml.ends_with("\n<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>\n"
                      "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num>\n"
                      "</w:numbering>"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    // pugixml treats the prefix as part of a name, so "w:" is written out in both the query and
    // the attribute.
    EXPECT_STREQ(doc.select_node("//w:abstractNum[@w:abstractNumId='2']//w:numFmt")
                     .node()
                     .attribute("w:val")
                     .value(),
                 "decimal");
}

// A real package on disk, checked the way another program would open it.
class DocxPackage : public testing::Test {
  protected:
    void SetUp() override {
        // Named by process id, so that test processes running side by side don't share the folder.
        dir_ = fs::temp_directory_path() / ("format_shifter_docx_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Reads one whole entry, with the buffer sized from the archive's own record of the unpacked
    // length. It uses EXPECT since the ASSERT macros return without a value and so can't stand in
    // a function that returns a string; that is why a null file needs its own return.
    std::string entry(zip_t* archive, const char* name) {
        zip_stat_t st;
        EXPECT_EQ(zip_stat(archive, name, 0, &st), 0) << name;
        std::string data(st.size, '\0');
        zip_file_t* file = zip_fopen(archive, name, 0);
        EXPECT_NE(file, nullptr);
        if (!file) return {};
        zip_fread(file, data.data(), st.size);
        zip_fclose(file);
        return data;
    }

    fs::path dir_;
};

TEST_F(DocxPackage, OpensAndHoldsHeadingsListsTablesAndRuns) {
    const fs::path path = dir_ / "out.docx";
    { std::ofstream(path) << "not a zip"; }  // replaced whole, not read
    // Has a heading, a paragraph with three run styles, both kinds of list, a table and a quote,
    // so one package covers each block type. The table row is wider than its header on purpose.
    write_docx(
        parse_markdown("# Title\n\nSome **bold** and `code` with [a link](https://x.org).\n\n"
                       "- one\n- two\n\n1. first\n\n| A | B |\n|---|---|\n| 1 | 2 | 3 |\n\n"
                       "> said"),
        path);

    // Lets unzip check the stored checksums first; the exit code is 0 only if all entries pass.
    ASSERT_EQ(std::system(("unzip -tq '" + path.string() + "' >/dev/null").c_str()), 0);

    int error = 0;
    // ZIP_CHECKCONS asks libzip for stricter consistency checks when it opens the file, beyond
    // what plain reading needs.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(archive, nullptr);
    // The order counts as well, since the loop below compares by index: the content types come
    // first and the document part follows the relationships.
    const std::vector<std::string> names = {
        "[Content_Types].xml", "_rels/.rels",     "word/_rels/document.xml.rels",
        "word/document.xml",   "word/styles.xml", "word/numbering.xml"};
    // Stops on a wrong count, so that the loop doesn't ask for entries that don't exist.
    ASSERT_EQ(zip_get_num_entries(archive, 0), static_cast<zip_int64_t>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(archive, i, 0, &st), 0);
        EXPECT_EQ(st.name, names[i]);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << names[i];
    }
    // The package relationship is what leads a reader to word/document.xml, so it is compared in
    // full.
    EXPECT_EQ(entry(archive, "_rels/.rels"),
              std::string(DECLARATION) +
                  "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                  "relationships\">\n<Relationship Id=\"rId1\" Type=\"http://schemas."
                  "openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                  "Target=\"word/document.xml\"/>\n</Relationships>");
    const std::string types = entry(archive, "[Content_Types].xml");
    EXPECT_NE(types.find("\n<Override PartName=\"/word/numbering.xml\" ContentType=\"application/"
                         "vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>\n"
                         "</Types>"),
              std::string::npos);
    // The target has no folder because it is resolved against word/, where the document part lies.
    EXPECT_NE(entry(archive, "word/_rels/document.xml.rels")
                  .find("Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                        "2006/relationships/numbering\" Target=\"numbering.xml\"/>"),
              std::string::npos);
    const std::string document = entry(archive, "word/document.xml");
    // The stored bytes must equal the generated text, so packing neither changes nor cuts the
    // part.
    EXPECT_EQ(entry(archive, "word/styles.xml"), styles_xml());
    zip_close(archive);

    pugi::xml_document doc;
    // Works on the copy taken above, as the archive is already closed.
    ASSERT_TRUE(doc.load_string(document.c_str()));
    const auto body = doc.child("w:document").child("w:body");
    const auto heading = body.select_node("w:p[w:pPr/w:pStyle/@w:val='Heading1']").node();
    EXPECT_STREQ(heading.select_node(".//w:t").node().text().get(), "Title");
    // Heading runs are bold too, so paragraphs with properties are left out. The bold cells of the
    // table header don't match either, because their paragraphs aren't direct children of the
    // body.
    EXPECT_STREQ(body.select_node("w:p[not(w:pPr)]/w:r[w:rPr/w:b]/w:t").node().text().get(),
                 "bold");
    EXPECT_STREQ(
        body.select_node("w:p/w:r[w:rPr/w:rFonts/@w:ascii='Consolas']/w:t").node().text().get(),
        "code");
    EXPECT_STREQ(body.select_node("w:p/w:r[w:rPr/w:u]/w:t").node().text().get(), "a link");
    // Two bullets use numbering 1 and the single numbered item uses 2.
    EXPECT_EQ(body.select_nodes("w:p[w:pPr/w:numPr/w:numId/@w:val='1']").size(), 2u);
    EXPECT_EQ(body.select_nodes("w:p[w:pPr/w:numPr/w:numId/@w:val='2']").size(), 1u);
    const auto table = body.child("w:tbl");
    ASSERT_TRUE(table);
    // The widest row sets the number of columns, here three under a header of two.
    EXPECT_EQ(table.select_nodes("w:tblGrid/w:gridCol").size(), 3u);
    // Header and one data row; the line of dashes isn't written as a row.
    EXPECT_EQ(table.select_nodes("w:tr").size(), 2u);
    EXPECT_EQ(table.select_nodes("w:tr[1]/w:tc").size(), 3u);
    // The extra third cell must keep its text rather than be cut to the header's width.
    EXPECT_STREQ(table.select_node("w:tr[2]/w:tc[3]//w:t").node().text().get(), "3");
    EXPECT_TRUE(table.select_node("w:tr[1]/w:tc[1]//w:r/w:rPr/w:b"));
    EXPECT_STREQ(body.select_node("w:p[w:pPr/w:pStyle/@w:val='Quote']//w:t").node().text().get(),
                 "said");
    // WordprocessingML wants the section properties as the last element of the body, after all
    // paragraphs and tables.
    EXPECT_TRUE(body.last_child().name() == std::string("w:sectPr"));
}

}  // namespace
}  // namespace quilmo::format_shifter
