// The DOCX writer's elements and package, the formatted file's ranges and
// locations, and the rules Save As names a file by.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "base/zip_reader.h"
#include "word/engine/docx_reader.h"
#include "word/engine/docx_writer.h"
#include "word/engine/formatted_file.h"
#include "word/engine/save_rules.h"
#include "word/engine/tests/word_test_env.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Runs the Python helper through the shell, sends its standard output to the output file and
// returns what that file then holds. The arguments go into the command as they are, so callers put
// their own single quotes round any path in them. A non-zero exit is recorded as a test failure
// but does not stop the read.
std::string fixtures(const std::string& arguments, const fs::path& output) {
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/save_fixtures.py").string();
    EXPECT_EQ(base::testing::run_shell("/usr/bin/python3 " + script + " " + arguments + " > '" +
                                       output.string() + "'"),
              0);
    return base::testing::read_all(output);
}

// Styles by position: each entry holds from its position to the next entry.
struct TableSource : StyleSource {
    // Keys are character positions. An empty object as the value ends a style, since otherwise the
    // entry would hold to the end of the text.
    std::map<long, ordered_json> characters;
    std::map<long, ordered_json> paragraphs;
    // Counts character style lookups only, so a test can tell whether the text was read run by
    // run.
    int asked = 0;
    // Finds the first entry past the position and steps back one. With entries at 0, 3 and 5,
    // position 4 finds 5 and returns the entry at 3. A position before the first entry has no
    // style and gets an empty object.
    static ordered_json at(const std::map<long, ordered_json>& table, long position) {
        auto found = table.upper_bound(position);
        if (found == table.begin()) return ordered_json::object();
        return std::prev(found)->second;
    }
    ordered_json character_style_at(long position) override {
        ++asked;
        return at(characters, position);
    }
    ordered_json paragraph_style_at(long position) override { return at(paragraphs, position); }
    // Gives the next key strictly after the position, so a caller that moves to the result goes
    // forward as long as it is below the end. With entries at 0, 3 and 5, position 3 gives 5;
    // position 5 has no later entry and gives the end.
    long next_style_change(long position, long end) override {
        auto next = characters.upper_bound(position);
        return next == characters.end() ? end : std::min(end, next->first);
    }
};

// Become another user for a while (the tests run as root, whom no folder refuses).
struct AsNobody {
    // The group has to change first: once the effective user is no longer root, the process may
    // not change its group freely. Only the effective ids change, so the real ones still allow the
    // way back.
    AsNobody() {
        EXPECT_EQ(::setegid(65534), 0);
        EXPECT_EQ(::seteuid(65534), 0);
    }
    // Goes back in the opposite order, because root's rights are needed again before the group can
    // be restored.
    ~AsNobody() {
        EXPECT_EQ(::seteuid(0), 0);
        EXPECT_EQ(::setegid(0), 0);
    }
};

TEST(WordDocxWriter, ElementsFollowTheWordprocessingForm) {
    // The size is given in points but w:sz and w:szCs count half-points, so 12 becomes 24. The
    // three flags are bold, italic and underline, in that order.
    EXPECT_EQ(docx_run_xml("Hi", true, false, false, "Arial", 12),
              "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
              "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:b/></w:rPr>"
              "<w:t xml:space=\"preserve\">Hi</w:t></w:r>");
    // With no flag, no face and size 0 there is nothing to say, and the result is an empty string,
    // not an empty w:rPr element.
    EXPECT_EQ(docx_run_properties_xml(false, false, false, "", 0), "");
    // Size 0 leaves out both size elements. The face goes into attributes, so quotes are escaped
    // there as well as the ampersand.
    EXPECT_EQ(docx_run_properties_xml(false, true, true, "A&B\"'", 0),
              "<w:rPr><w:rFonts w:ascii=\"A&amp;B&quot;&#x27;\" w:hAnsi=\"A&amp;B&quot;&#x27;\" "
              "w:cs=\"A&amp;B&quot;&#x27;\"/><w:i/><w:u w:val=\"single\"/></w:rPr>");
    // Control characters XML cannot hold go; tabs stay.
    EXPECT_EQ(docx_escape_text("a\x01<b>\t&\xEF\xBF\xBF"), "a&lt;b&gt;\t&amp;");
    // Three conversions in one result: level 9 is capped to Heading6, the spelling "centre"
    // becomes the value "center", and the indent of 1440 is written unchanged.
    const ordered_json centred = {{"indent", 1440}, {"alignment", "centre"}};
    EXPECT_EQ(docx_paragraph_properties_xml(9, &centred),
              "<w:pPr><w:pStyle w:val=\"Heading6\"/><w:jc w:val=\"center\"/>"
              "<w:ind w:left=\"1440\"/></w:pPr>");
    // An indent of 0 counts as no indent, so without a heading level the whole w:pPr is left out.
    const ordered_json plain = {{"indent", 0}};
    EXPECT_EQ(docx_paragraph_properties_xml(std::nullopt, &plain), "");

    // Each heading is its position, level and title. The lines below are looked up by title, and
    // the position serves only to choose between equal titles.
    const std::vector<DocxHeading> headings{{40, 2, "chapter one"}, {0, 9, "Deep"}};
    // Case and repeated spaces do not matter for the match, and neither does the position: the
    // line is at 7, the heading at 40.
    EXPECT_EQ(docx_heading_level_for_line("Chapter  One", 7, headings), 2);
    // The stored level 9 comes back as 6, the deepest level the writer uses.
    EXPECT_EQ(docx_heading_level_for_line("deep", 0, headings), 6);
    EXPECT_EQ(docx_heading_level_for_line("   ", 0, headings), std::nullopt);
    // A heading does stand at 40, but the position alone is not enough when the title differs.
    EXPECT_EQ(docx_heading_level_for_line("Other", 40, headings), std::nullopt);
    // A title used twice: the heading at the line's own place wins, else the first.
    const std::vector<DocxHeading> twice{{0, 3, "Intro"}, {50, 1, "intro"}};
    // Both titles match when case is ignored. At 50 the second heading stands at the line's own
    // place and gives 1; at 7 neither does, so the first in the list gives 3.
    EXPECT_EQ(docx_heading_level_for_line("Intro", 50, twice), 1);
    EXPECT_EQ(docx_heading_level_for_line("INTRO", 7, twice), 3);
}

TEST(WordDocxWriter, TheMainDocumentHasALineAParagraphAndRunsWhereStylesChange) {
    TableSource source;
    // Positions count characters, not bytes. In "ab ñé" the bold stretch from 3 to 5 covers ñ and
    // é, which take four bytes in UTF-8; counting bytes would end the bold after ñ.
    source.characters = {{0, {{"face", "Arial"}, {"size", 12}}},
                         {3, {{"bold", true}, {"face", "Arial"}, {"size", 12}}},
                         {5, {{"face", "Arial"}, {"size", 12}}}};
    const std::string xml = docx_document_xml_from_source("ab ñé\n", source, {});
    const std::string plain_run =
        "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:sz "
        "w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">ab </w:t></w:r>";
    // The paragraph has no w:pPr because the source has no paragraph styles and no headings are
    // passed, so the first run follows the start tag directly.
    EXPECT_NE(xml.find("<w:body><w:p>" + plain_run), std::string::npos) << xml;
    EXPECT_NE(xml.find("<w:b/></w:rPr><w:t xml:space=\"preserve\">ñé</w:t></w:r></w:p>"),
              std::string::npos)
        << xml;
    // The break at the end gives a last, empty paragraph.
    EXPECT_NE(xml.find("<w:p><w:r><w:t xml:space=\"preserve\"></w:t></w:r></w:p><w:sectPr>"),
              std::string::npos);

    // Empty text still gives one paragraph with an empty run. The whole string is compared, which
    // also fixes the page setup: sizes are in twentieths of a point, so 12240 by 15840 is 8.5 by
    // 11 inches and the margins of 1440 are one inch.
    TableSource none;
    EXPECT_EQ(docx_document_xml_from_source("", none, {}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
              "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
              "<w:p><w:r><w:t xml:space=\"preserve\"></w:t></w:r></w:p><w:sectPr><w:pgSz "
              "w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
              "w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr></w:body></w:document>");
}

// A long Word document saved back keeps every run's formatting and its headings:
// its ranges read from the saved file are the ones read from the original.
TEST(WordDocxWriter, ALongDocumentKeepsItsFormattingAndHeadingsWhenSaved) {
    base::testing::TempDir dir;
    // The script makes a package holding only the main document: 400 paragraphs, where each whose
    // number divides by 40 is a right-aligned heading and the rest have a bold run between two
    // plain ones.
    const fs::path file = dir / "long.docx";
    ASSERT_EQ(
        base::testing::run_shell(
            "/usr/bin/python3 -c \"import zipfile\n"
            "W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'\n"
            "body = ''.join('<w:p><w:pPr><w:pStyle w:val=\\\"Heading2\\\"/><w:jc "
            "w:val=\\\"right\\\"/></w:pPr><w:r><w:t>Part %d</w:t></w:r></w:p>' % i if i % 40 "
            "== 0 else '<w:p><w:r><w:t xml:space=\\\"preserve\\\">Line %d has one </w:t></w:r>"
            "<w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r><w:r><w:t xml:space=\\\""
            "preserve\\\"> word in it here</w:t></w:r></w:p>' % i for i in range(400))\n"
            "z = zipfile.ZipFile('" +
            file.string() +
            "', 'w')\n"
            "z.writestr('word/document.xml', '<w:document xmlns:w=\\\"%s\\\"><w:body>%s"
            "</w:body></w:document>' % (W, body))\nz.close()\""),
        0);
    const DocxDetails before = read_docx_document_details(file);
    // An ordinary line has at least 35 characters and there are 390 of them, so a complete read
    // gives over 13,650. This makes sure the comparison below really covers a long text.
    ASSERT_GT(text_length_in_characters(before.text), 12000);
    // Paragraphs 0, 40, 80 and so on up to 360 are headings, which makes ten.
    ASSERT_EQ(before.headings.size(), 10u);
    TableSource source;
    // Turns ranges into the position table: the style starts at the range's start and an empty
    // object ends it. Where the next range starts at that same position, its style replaces the
    // empty object. This relies on the ranges coming in ascending order; otherwise an end could
    // wipe out a start already stored.
    for (const auto& range : before.character_ranges) {
        source.characters[range.start] = range.style;
        source.characters[range.end] = ordered_json::object();
    }
    for (const auto& range : before.paragraph_ranges) {
        source.paragraphs[range.start] = range.style;
        source.paragraphs[range.end] = ordered_json::object();
    }
    // Writes over the very file the details were read from. That works because the text, ranges
    // and headings are already held in memory.
    save_docx_package(file, docx_document_xml_from_source(before.text, source, before.headings));
    const DocxDetails after = read_docx_document_details(file);
    EXPECT_EQ(after.text, before.text);
    // The counts are asserted first so that the last entries compared below stand for the same
    // range on both sides.
    ASSERT_EQ(after.character_ranges.size(), before.character_ranges.size());
    // An error in counting positions adds up along the text, so the last range is where a shift of
    // even one character per line would show most clearly.
    EXPECT_EQ(after.character_ranges.back().start, before.character_ranges.back().start);
    EXPECT_EQ(after.character_ranges.back().style, before.character_ranges.back().style);
    ASSERT_EQ(after.paragraph_ranges.size(), before.paragraph_ranges.size());
    EXPECT_EQ(after.paragraph_ranges.back().style, before.paragraph_ranges.back().style);
    ASSERT_EQ(after.headings.size(), before.headings.size());
    EXPECT_EQ(after.headings.back().title, before.headings.back().title);
    // The level comes from the Heading2 style in the script, so this also catches a level lost in
    // both reads alike.
    EXPECT_EQ(after.headings.back().level, 2);
}

// Over the old main document, paragraphs and tables that read as they did keep their
// XML; a changed text or a changed style is written afresh; the section stays.
TEST(WordDocxWriter, UnchangedParagraphsAndTablesKeepTheirXml) {
    const std::string w = WORDPROCESSINGML_NS;
    // The x:keep attributes come from a foreign namespace and serve as markers: one found in the
    // result means that element was carried over from the old XML, not built anew.
    const std::string old_xml =
        "<w:document xmlns:w=\"" + w +
        "\" xmlns:x=\"urn:x\"><w:body>"
        "<w:p x:keep=\"1\"><w:r><w:t>Alpha</w:t></w:r></w:p>"
        "<w:bookmarkStart w:id=\"0\" w:name=\"b\"/>"
        "<w:p x:keep=\"2\"><w:r><w:t>Beta</w:t></w:r></w:p>"
        "<w:p x:keep=\"3\"><w:r><w:t>Gamma</w:t></w:r></w:p>"
        "<w:tbl x:keep=\"4\"><w:tr><w:tc><w:p><w:r><w:t>c1</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>c2</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p x:keep=\"5\"><w:r><w:t>Delta</w:t></w:r></w:p><w:p/><w:p/>"
        "<w:sectPr x:keep=\"6\"/></w:body></w:document>";
    // The bold table becomes the source's character styles, kept lists the markers that must be
    // found, and rewritten lists XML that must appear.
    struct Case {
        std::string text;
        std::map<long, ordered_json> bold;
        std::vector<std::string> kept, rewritten;
    };
    // A table row reads as one line with tabs between its cells. Positions run over the whole
    // text: Alpha starts at 0, Beta at 6 and Gamma at 11, so the bold entry at 11 and the empty
    // one at 16 cover exactly Gamma.
    const std::vector<Case> cases = {
        {"Alpha\nBeta\nGamma\nc1\tc2\nDelta", {}, {"1", "2", "3", "4", "5", "6"}, {}},
        // The middle paragraph's text changed: it keeps its own start tag and its run.
        {"Alpha\nBeta!\nGamma\nc1\tc2\nDelta",
         {},
         {"1", "2", "3", "4", "5", "6"},
         {"<w:p x:keep=\"2\"><w:r><w:t>Beta</w:t></w:r><w:r><w:t xml:space=\"preserve\">!"}},
        // Same text, Gamma made bold; a paragraph added at the end.
        {"Alpha\nBeta\nGamma\nc1\tc2\nDelta\nEpsilon",
         {{11, {{"bold", true}}}, {16, ordered_json::object()}},
         {"1", "2", "3", "4", "5", "6"},
         {"<w:p x:keep=\"3\"><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Gamma",
          "Epsilon"}},
    };
    for (const Case& c : cases) {
        TableSource source;
        source.characters = c.bold;
        const std::string xml = docx_document_xml_keeping(old_xml, c.text, source, {});
        // Checks both directions: a marker must be present if it is listed in kept and absent if
        // it is not.
        for (const std::string id : {"1", "2", "3", "4", "5", "6"}) {
            const bool kept = xml.find("x:keep=\"" + id + "\"") != std::string::npos;
            EXPECT_EQ(kept, std::find(c.kept.begin(), c.kept.end(), id) != c.kept.end())
                << c.text << ": " << id << "\n"
                << xml;
        }
        for (const std::string& piece : c.rewritten)
            EXPECT_NE(xml.find(piece), std::string::npos) << piece << "\n" << xml;
        // The kept elements use the x prefix, so the root must keep declaring it; without the
        // declaration the prefix would be unbound and the XML invalid for a namespace-aware
        // reader.
        EXPECT_NE(xml.find("xmlns:x=\"urn:x\""), std::string::npos);
        // The bookmark stands between paragraphs and has no line in the text, so no comparison of
        // lines would reveal its loss.
        EXPECT_NE(xml.find("<w:bookmarkStart"), std::string::npos) << c.text;
    }
    // Not a main document we can read: the document is written as if new.
    TableSource none;
    EXPECT_EQ(docx_document_xml_keeping("not xml", "Alpha", none, {}),
              docx_document_xml_from_source("Alpha", none, {}));
}

// Inside a changed paragraph, what the user did not touch keeps its XML: the fields,
// picture and anchors between unchanged words, and each run's properties for the part
// of its text left; new text takes the properties of the run before it when it reads
// alike, and a restyled or rewritten stretch is written anew.
TEST(WordDocxWriter, AChangedParagraphKeepsWhatStandsBetweenItsUnchangedWords) {
    const std::string w = WORDPROCESSINGML_NS;
    // Reads as "Page 1 one two three end". The field's result "1" is at 5, "two" runs from 11 to
    // 14, and the picture, bookmark and footnote reference add no characters.
    const std::string paragraph =
        "<w:p><w:pPr><w:pStyle w:val=\"Quote\"/></w:pPr>"
        "<w:r><w:rPr><w:i/><w:color w:val=\"FF0000\"/></w:rPr><w:t>Page </w:t></w:r>"
        "<w:fldSimple w:instr=\"PAGE\"><w:r><w:t>1</w:t></w:r></w:fldSimple>"
        "<w:r><w:t xml:space=\"preserve\"> one two three</w:t></w:r>"
        "<w:bookmarkStart w:id=\"0\" w:name=\"m\"/><w:r><w:drawing x:pic=\"1\"/></w:r>"
        "<w:bookmarkEnd w:id=\"0\"/><w:r><w:t xml:space=\"preserve\"> end</w:t></w:r>"
        "<w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>";
    // The second paragraph is the same in each case, so there is always an unchanged line after
    // the edited one.
    const std::string old_xml = "<w:document xmlns:w=\"" + w + "\" xmlns:x=\"urn:x\"><w:body>" +
                                paragraph +
                                "<w:p><w:r><w:t>Next</w:t></w:r></w:p></w:body></w:document>";
    // The style table reports only italic, not the colour. The colour can therefore reach new text
    // only by copying the old run's own properties.
    const ordered_json italic = {{"italic", true}};
    struct Case {
        std::string what, line;
        std::map<long, ordered_json> styles;
        std::vector<std::string> written, gone;
    };
    // First case: the new "x" has no run before it and takes the properties of "Page ", so italic
    // covers 0 to 6; the comma splits the plain run into three. Second case: the field goes
    // because its result no longer matches, and "2" becomes an ordinary run. Third case: the text
    // is the same, so only the bold word from 11 to 14 is cut out of its run and rewritten.
    const std::vector<Case> cases = {
        {"letters at the start, in the middle and at the end",
         "xPage 1 one two, three endy",
         {{0, italic}, {6, {}}},
         {"<w:pPr><w:pStyle w:val=\"Quote\"/></w:pPr><w:r><w:rPr><w:i/><w:color "
          "w:val=\"FF0000\"/></w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r><w:r><w:rPr>"
          "<w:i/><w:color w:val=\"FF0000\"/></w:rPr><w:t>Page </w:t></w:r><w:fldSimple",
          "<w:t xml:space=\"preserve\"> one two</w:t></w:r><w:r><w:t xml:space=\"preserve\">,"
          "</w:t></w:r><w:r><w:t xml:space=\"preserve\"> three</w:t></w:r><w:bookmarkStart",
          "<w:bookmarkEnd w:id=\"0\"/><w:r><w:t xml:space=\"preserve\"> end</w:t></w:r><w:r>"
          "<w:footnoteReference w:id=\"1\"/></w:r><w:r><w:t xml:space=\"preserve\">y</w:t>"},
         {}},
        {"a word deleted, the field's text changed",
         "Page 2 one three end",
         {{0, italic}, {5, {}}},
         {"<w:t xml:space=\"preserve\"> one</w:t></w:r><w:r><w:t xml:space=\"preserve\"> "
          "three</w:t></w:r><w:bookmarkStart",
          "<w:t>Page </w:t></w:r><w:r><w:t xml:space=\"preserve\">2</w:t></w:r>"},
         {"fldSimple", "two"}},
        {"a word made bold",
         "Page 1 one two three end",
         {{0, italic}, {5, {}}, {11, {{"bold", true}}}, {14, {}}},
         {"<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">two</w:t></w:r>",
          "<w:fldSimple w:instr=\"PAGE\"><w:r><w:t>1</w:t></w:r></w:fldSimple>"},
         {}},
    };
    for (const Case& c : cases) {
        TableSource source;
        source.characters = c.styles;
        // The line break and "Next" complete the text, and no headings are passed, so the Quote
        // style in the result can only come from the old paragraph.
        const std::string xml = docx_document_xml_keeping(old_xml, c.line + "\nNext", source, {});
        for (const std::string& piece : c.written)
            EXPECT_NE(xml.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << xml;
        for (const std::string& piece : c.gone)
            EXPECT_EQ(xml.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << xml;
        // None of these show in the text, so they are looked for in each case, whatever was
        // edited.
        for (const char* kept : {"<w:drawing x:pic=\"1\"/>", "<w:bookmarkStart w:id=\"0\"",
                                 "<w:bookmarkEnd", "<w:footnoteReference"})
            EXPECT_NE(xml.find(kept), std::string::npos) << c.what << ": " << kept << "\n" << xml;
    }
}

// Edits at several places, a table cell and a heading among them: every unit between
// them keeps its XML, a changed paragraph keeps its properties, a changed cell
// changes only that cell, and no run gets the editor's own font.
TEST(WordDocxWriter, EditsAnywhereKeepEveryUnitTheUserDidNotTouch) {
    const std::string w = WORDPROCESSINGML_NS;
    // Markers sit on each level, from paragraphs down to the row, cells and their properties, so a
    // table rebuilt from its text would lose some of them. The text reads as Alpha, Item, Section
    // 1, c1 and c2 with a tab between, Page, Omega; the field's instruction is not part of it.
    const std::string old_xml =
        "<w:document xmlns:w=\"" + w +
        "\" xmlns:x=\"urn:x\"><w:body>"
        "<w:p x:keep=\"first\"><w:pPr><w:pStyle w:val=\"Title\"/></w:pPr>"
        "<w:r><w:t>Alpha</w:t></w:r></w:p>"
        "<w:p x:keep=\"list\"><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/>"
        "</w:numPr></w:pPr><w:r><w:t>Item</w:t></w:r></w:p>"
        "<w:p x:keep=\"heading\"><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>"
        "<w:r><w:t>Section 1</w:t></w:r></w:p>"
        "<w:tbl x:keep=\"table\"><w:tblPr x:keep=\"tblPr\"/><w:tr x:keep=\"row\">"
        "<w:tc x:keep=\"c1\"><w:p><w:r><w:t>c1</w:t></w:r></w:p></w:tc>"
        "<w:tc x:keep=\"c2\"><w:tcPr x:keep=\"tcPr\"/><w:p><w:pPr><w:jc w:val=\"center\"/>"
        "</w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>c2</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p x:keep=\"field\"><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
        "<w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:t>Page</w:t></w:r></w:p>"
        "<w:p x:keep=\"last\"><w:r><w:t>Omega</w:t></w:r></w:p>"
        "<w:sectPr x:keep=\"section\"/></w:body></w:document>";
    const std::vector<std::string> all = {"first", "list", "heading", "table", "tblPr", "row",
                                          "c1",    "c2",   "tcPr",    "field", "last",  "section"};
    // The last member has a default, so only the case that removes a paragraph needs to name the
    // markers that go.
    struct Case {
        std::string what, text;
        std::vector<std::string> written, gone, removed_ids = {};
    };
    // Strings such as "Alphax" are listed as gone because the old run must stay whole with the new
    // letter in a run of its own. The changed cell instead gets a single run, which keeps the old
    // bold although the source reports none. In the last case "New" comes in before the heading,
    // and Omega's paragraph disappears with its marker.
    const std::vector<Case> cases = {
        {"the first and the last paragraph",
         "Alphax\nItem\nSection 1\nc1\tc2\nPage\nOmegax",
         {"<w:pStyle w:val=\"Title\"/></w:pPr><w:r><w:t>Alpha</w:t></w:r>"
          "<w:r><w:t xml:space=\"preserve\">x</w:t></w:r></w:p>",
          "<w:p x:keep=\"last\"><w:r><w:t>Omega</w:t></w:r><w:r><w:t xml:space=\"preserve\">x"},
         {"Alphax", "Omegax"}},
        {"one cell",
         "Alpha\nItem\nSection 1\nc1\tc2 changed\nPage\nOmega",
         {"<w:tc x:keep=\"c2\"><w:tcPr x:keep=\"tcPr\"/><w:p><w:pPr><w:jc w:val=\"center\"/>"
          "</w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">c2 changed</w:t></w:r>"
          "</w:p></w:tc></w:tr>"},
         {">c2<"}},
        {"a heading and the list item",
         "Alpha\nItem two\nx Section 1\nc1\tc2\nPage\nOmega",
         {"<w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>Item</w:t></w:r>"
          "<w:r><w:t xml:space=\"preserve\"> two</w:t></w:r></w:p>",
          "<w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t xml:space=\"preserve\">x </w:t></w:r>"
          "<w:r><w:t>Section 1</w:t></w:r></w:p>"},
         {"Item two", "x Section 1"}},
        {"a paragraph added and one removed",
         "Alpha\nItem\nNew\nSection 1\nc1\tc2\nPage",
         {"<w:t xml:space=\"preserve\">New</w:t>"},
         {"Omega"},
         {"last"}},
    };
    // Names the font the editor shows text in by default. Formatting equal to it is not the user's
    // choice and must not end up in the document.
    struct EditorFont : TableSource {
        ordered_json base_character_style() override {
            return {{"face", "Consolas"}, {"size", 12}};
        }
    };
    for (const Case& c : cases) {
        EditorFont source;
        // The source reports this same font at each position, as an editor showing unformatted
        // text would. It equals the base style, so new and changed runs should carry no face or
        // size.
        source.characters = {{0, {{"face", "Consolas"}, {"size", 12}}}};
        const std::string xml = docx_document_xml_keeping(old_xml, c.text, source, {});
        for (const std::string& id : all)
            EXPECT_EQ(
                xml.find("x:keep=\"" + id + "\"") != std::string::npos,
                std::find(c.removed_ids.begin(), c.removed_ids.end(), id) == c.removed_ids.end())
                << c.what << ": " << id << "\n"
                << xml;
        for (const std::string& piece : c.gone)
            EXPECT_EQ(xml.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << xml;
        for (const std::string& piece : c.written)
            EXPECT_NE(xml.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << xml;
        EXPECT_EQ(xml.find("Consolas"), std::string::npos) << c.what << "\n" << xml;
        // Looked for apart from the face, since a size could be written without one. The space
        // after the name limits the match to w:sz itself.
        EXPECT_EQ(xml.find("w:sz "), std::string::npos) << c.what << "\n" << xml;
        // The instruction is invisible in the text, and without it the field would have nothing
        // left to compute.
        EXPECT_NE(xml.find("<w:instrText>PAGE</w:instrText>"), std::string::npos) << c.what;
    }
}

// A table in a table cell is read in the cell; it keeps its XML with the table
// around it, and through an edit of the cell elsewhere than in its text.
TEST(WordDocxWriter, ATableInACellKeepsItsXmlWhileItsTextIsUnchanged) {
    const std::string w = WORDPROCESSINGML_NS;
    // The outer cell's paragraph and the inner table's cells read as one cell text joined by
    // spaces, "outer in1 in2"; only the outer cells are separated by a tab. The empty paragraph
    // after the inner table adds nothing to it.
    const std::string old_xml =
        "<w:document xmlns:w=\"" + w +
        "\" xmlns:x=\"urn:x\"><w:body>"
        "<w:tbl x:keep=\"outer\"><w:tr><w:tc x:keep=\"holder\"><w:tcPr x:keep=\"holderPr\"/>"
        "<w:p x:keep=\"before\"><w:r><w:rPr><w:i/></w:rPr><w:t>outer</w:t></w:r></w:p>"
        "<w:tbl x:keep=\"inner\"><w:tr><w:tc><w:p><w:r><w:t>in1</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>in2</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p x:keep=\"after\"/></w:tc>"
        "<w:tc x:keep=\"other\"><w:p><w:r><w:t>right</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p><w:r><w:t>End</w:t></w:r></w:p><w:sectPr/></w:body></w:document>";
    const std::vector<std::string> all = {"outer", "holder", "holderPr", "before",
                                          "inner", "after",  "other"};
    struct Case {
        std::string what, text;
        std::vector<std::string> gone_ids, written, gone = {};
    };
    // The cell's text has to be divided again among its parts. "more" after the inner table goes
    // into the empty paragraph that follows it, and "changed" in place of "in2" touches only that
    // inner cell. In "in1changed" the space between the inner cells is gone, so the text no longer
    // fits them: the inner table and the paragraph after it go, and the first paragraph takes it
    // all.
    const std::vector<Case> cases = {
        {"nothing changed", "outer in1 in2\tright\nEnd", {}, {">in1<", ">right<"}},
        {"the other cell", "outer in1 in2\tright!\nEnd", {}, {"in1", "right!"}, {">right<"}},
        {"the paragraph before the inner table",
         "outerX in1 in2\tright\nEnd",
         {},
         {"<w:p x:keep=\"before\"><w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">outerX"},
         {">outer<"}},
        {"text after the inner table",
         "outer in1 in2 more\tright\nEnd",
         {},
         {"</w:tbl><w:p x:keep=\"after\"><w:r><w:t "
          "xml:space=\"preserve\">more</w:t>"}},
        {"a cell of the inner table",
         "outer in1 changed\tright\nEnd",
         {},
         {">in1<", ">changed<", "<w:p x:keep=\"after\"/>"},
         {">in2<"}},
        {"text across the inner table's cells",
         "outer in1changed\tright\nEnd",
         {"inner", "after"},
         {">outer in1changed<"},
         {">in2<"}},
    };
    for (const Case& c : cases) {
        // No styles at all, although "outer" is italic in the old XML. The edited "outerX" must
        // still be italic, so that property has to come from the old run.
        TableSource source;
        const std::string xml = docx_document_xml_keeping(old_xml, c.text, source, {});
        for (const std::string& id : all)
            EXPECT_EQ(xml.find("x:keep=\"" + id + "\"") != std::string::npos,
                      std::find(c.gone_ids.begin(), c.gone_ids.end(), id) == c.gone_ids.end())
                << c.what << ": " << id << "\n"
                << xml;
        for (const std::string& piece : c.written)
            EXPECT_NE(xml.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << xml;
        for (const std::string& piece : c.gone)
            EXPECT_EQ(xml.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << xml;
        // Holds in each case, even where the inner table is given up: the cell keeps its start tag
        // with its properties directly after it.
        EXPECT_NE(xml.find("<w:tc x:keep=\"holder\"><w:tcPr x:keep=\"holderPr\"/>"),
                  std::string::npos)
            << c.what;
    }
}

TEST(WordDocxWriter, SavingOverAPackageKeepsItsOtherPartsByteForByte) {
    base::testing::TempDir dir;
    const fs::path target = dir / "kept.docx";
    // The helper builds the package at the target path; made.txt only receives what it prints.
    fixtures("kept-package '" + target.string() + "'", dir / "made.txt");
    const auto before =
        nlohmann::json::parse(fixtures("members '" + target.string() + "'", dir / "a.json"));
    // The content is not a real document on purpose: the package writer stores the XML it is given
    // as it stands.
    save_docx_package(target, "<new/>");
    const auto after =
        nlohmann::json::parse(fixtures("members '" + target.string() + "'", dir / "b.json"));
    // Keyed by part name, so the order of the parts in the package does not matter here.
    std::map<std::string, std::string> old_parts, new_parts;
    for (const auto& m : before) old_parts[m[0]] = m[1];
    for (const auto& m : after) new_parts[m[0]] = m[1];
    // Catches parts that were added. A part that went missing also fails below, where looking it
    // up gives an empty string in place of its digest.
    EXPECT_EQ(new_parts.size(), old_parts.size()) << after.dump();
    for (const auto& [name, digest] : old_parts) {
        if (name != "word/document.xml") {
            EXPECT_EQ(new_parts[name], digest) << name;
        }
    }
    base::ZipReader reader(target);
    EXPECT_EQ(reader.read("word/document.xml"), "<new/>");
    // Reads the styles part itself, to show that the package's own styles were not replaced by the
    // ones a new package gets.
    EXPECT_NE(reader.read("word/styles.xml").find("Their own"), std::string::npos);

    // A .docx holding plain text becomes a new package of five parts.
    const fs::path plain = dir / "plain.docx";
    // Not a ZIP file, so there are no parts to keep. The names below are compared in order, with
    // the content types first.
    base::testing::write_all(plain, "just text");
    save_docx_package(plain, "<doc/>");
    base::ZipReader fresh(plain);
    EXPECT_EQ(fresh.names(), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels",
                                                       "word/_rels/document.xml.rels",
                                                       "word/document.xml", "word/styles.xml"}));
}

TEST(WordDocxWriter, AFailedRenameLeavesTheOldFileAndNoTemporaryFile) {
    base::testing::TempDir dir;
    // Anyone may write in the folder, but only a file's owner may replace it.
    const fs::path folder = dir / "shared";
    fs::create_directory(folder);
    // The other user has to pass through the temporary folder to reach the shared one; without
    // this the save would fail earlier, for the wrong reason.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    // Mode 1777 has the sticky bit: anyone can create files in the folder, but only the owner of a
    // file or of the folder can replace or remove it. A temporary file can be written, and the
    // rename over the target is what gets refused.
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    const fs::path target = folder / "theirs.docx";
    base::testing::write_all(target, "the old bytes");
    // Declared outside the block so that the message outlives it. The checks then run as root
    // again.
    std::string error;
    {
        // Its destructor restores root at the end of the block, also after an exception, so the
        // checks and the removal of the temporary folder have their full rights.
        AsNobody nobody;
        try {
            save_docx_package(target, "<doc/>");
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(base::testing::read_all(target), "the old bytes");
    std::vector<std::string> names;
    // Runs after the failed save; a temporary file left there would show up as a second name.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"theirs.docx"});
}

TEST(WordDocxWriter, SavingThroughALinkWritesTheFileItNamesKeepingItsModeAndTheLink) {
    base::testing::TempDir dir;
    fs::create_directory(dir / "real");
    const fs::path target = dir / "real" / "private.docx";
    save_docx_package(target, "<old/>");
    // The owner-only mode has to be carried over: a new file renamed into place would otherwise
    // bring its own mode.
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // The target is relative, so it has to be resolved from the folder the link is in, not from
    // the current directory.
    fs::create_symlink("real/private.docx", dir / "private.docx");

    save_docx_package(dir / "private.docx", "<new/>");
    // Renaming a new file onto the link's own path would replace the link with an ordinary file
    // and leave the old content in the real one.
    EXPECT_TRUE(fs::is_symlink(dir / "private.docx"));
    EXPECT_EQ(base::ZipReader(target).read("word/document.xml"), "<new/>");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Looks in both folders, because a temporary file could be left next to the link or next to
    // the real file.
    for (const fs::path& folder : {dir.path, dir / "real"})
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_TRUE(entry.path().filename() == "private.docx" ||
                        entry.path().filename() == "real")
                << entry.path() << " left behind";
}

TEST(WordFormattedFile, RangesAreClampedAppliedInOrderAndStopAtABadOne) {
    std::vector<std::tuple<long, long, std::string>> applied;
    const auto apply = [&](long start, long end, const ordered_json& style) {
        applied.emplace_back(start, end, style.dump());
    };
    // With a text length of 20, the end 99 becomes 20 and the start -5 becomes 0. The string "4"
    // is read as a number, and the end 2, being before it, is raised to 4, which gives an empty
    // range that is still applied. "x" is not a number and stops the work, so the last range,
    // though valid, is not reached.
    const ordered_json ranges = ordered_json::parse(
        R"([{"start": 10, "end": 99, "style": {"bold": true}}, {"start": -5, "end": 3},
            {"start": "4", "end": 2, "style": {}}, {"start": "x"}, {"start": 1, "end": 2}])");
    // False reports the bad entry, but the ranges before it stay applied. The second had no style
    // and was passed on as null.
    EXPECT_FALSE(apply_style_ranges(ranges, 20, apply));
    EXPECT_EQ(applied, (std::vector<std::tuple<long, long, std::string>>{
                           {10, 20, R"({"bold":true})"}, {0, 3, "null"}, {4, 4, "{}"}}));
}

TEST(WordFormattedFile, LocationsAndTheTextsHashDecideWhatIsRead) {
    word::testing::fresh_data_root();
    base::testing::TempDir dir;
    const fs::path document = dir / "notes.txt";
    const fs::path data = dir / "data";
    EXPECT_EQ(quilmo_format_file_path(document, data),
              data / "Formatted Files" / (document_key(document) + ".quilmoformat"));
    EXPECT_EQ(legacy_quilmo_format_file_path(document), dir / "notes.txt.quilmoformat");
    // The type is decided by the extension without regard to case, and a name without an extension
    // is refused.
    for (const char* name : {"a.txt", "a.HTML", "a.md", "a.brf", "a.json"})
        EXPECT_TRUE(quilmo_format_file_allowed(dir / name)) << name;
    for (const char* name : {"a.docx", "a.pdf", "a", "a.rtf"})
        EXPECT_FALSE(quilmo_format_file_allowed(dir / name)) << name;

    // The current location comes first and the older one, next to the document, second. Only the
    // first may lack its folder, which is created here.
    const auto paths = quilmo_format_file_paths_for_read(document, data);
    ASSERT_EQ(paths.size(), 2u);
    fs::create_directories(paths[0].parent_path());
    base::testing::write_all(paths[0], "{not json");
    const std::string hash = quilmo_text_hash("Hello");
    base::testing::write_all(paths[1], R"({"text_sha256": ")" + hash + R"(", "from": "legacy"})");
    // The first file is not JSON and is passed over; the second parses and its hash matches the
    // text, so it is used.
    EXPECT_EQ(read_quilmo_format_data(paths, "Hello").value("from", ""), "legacy");
    // One more character changes the hash. Ranges saved for another text would land in the wrong
    // places, so the result is null.
    EXPECT_TRUE(read_quilmo_format_data(paths, "Hello!").is_null());
    // Valid JSON that is not an object ends the search with null, even though the second file
    // still matches "Hello". This differs from the broken JSON above, which let the search go on.
    base::testing::write_all(paths[0], "[1]");
    EXPECT_TRUE(read_quilmo_format_data(paths, "Hello").is_null());
}

TEST(WordFormattedFile, CollectingReadsRunByRunAndEndsRunsAtLineBreaks) {
    TableSource source;
    const ordered_json plain = {{"face", "Arial"}, {"size", 12}};
    const ordered_json bold = {{"bold", true}, {"face", "Arial"}, {"size", 12}};
    // The last plain style runs from 10 to the end of the text, yet it comes out as two ranges: it
    // stops at the break at 16, skips the empty line and starts again at 18.
    source.characters = {{0, plain}, {6, bold}, {10, plain}};
    source.paragraphs = {{0, {{"indent", 0}}}};
    const std::string text = "Hello bold world\n\nend";
    const ordered_json data = collect_quilmo_format_data("/x/doc.txt", text, source);
    EXPECT_EQ(data["source_name"], "doc.txt");
    EXPECT_EQ(data["character_ranges"].dump(),
              ordered_json::parse(R"([{"start":0,"end":6,"style":{"face":"Arial","size":12}},
                {"start":6,"end":10,"style":{"bold":true,"face":"Arial","size":12}},
                {"start":10,"end":16,"style":{"face":"Arial","size":12}},
                {"start":18,"end":21,"style":{"face":"Arial","size":12}}])")
                  .dump());
    // One for each of the three lines, the empty one included.
    EXPECT_EQ(data["paragraph_ranges"].size(), 3u);
    EXPECT_LT(source.asked, 10);  // a few runs, not every character
}

TEST(WordSaveRules, SaveAsNamesFollowTheChosenType) {
    // The filter numbers stand for the types in the dialog: 0 is .txt, 2 is .html and 3 is .docx,
    // while 4 leaves the name as typed. An extension that already fits is kept with its capitals.
    struct Case {
        const char* typed;
        int filter;
        const char* saved;
    };
    for (const Case& c :
         {Case{"/d/report", 3, "/d/report.docx"}, Case{"/d/notes.old", 0, "/d/notes.txt"},
          Case{"/d/NOTES.TXT", 0, "/d/NOTES.TXT"}, Case{"/d/page.htm", 2, "/d/page.html"},
          Case{"/d/anything.xyz", 4, "/d/anything.xyz"}})
        EXPECT_EQ(path_for_save_filter(c.typed, c.filter), fs::path(c.saved)) << c.typed;

    // The format is stored in capitals here, and the suggested name still gets a lower-case
    // extension.
    const ordered_json md = {{"default_save_format", "MD"}};
    const ordered_json first_line = {{"suggest_first_line_filename", true}};
    EXPECT_EQ(save_as_default_filename(std::nullopt, "", {}, ""), "New Document.txt");
    // A title already given is returned as it is, with no extension added.
    EXPECT_EQ(save_as_default_filename(std::nullopt, "Draft", md, ""), "Draft");
    EXPECT_EQ(save_as_default_filename(fs::path("/d/book.pdf"), "", md, ""), "book.md");
    // A type that cannot be saved gets the default extension, which is .txt when the settings name
    // none; one that can, like .html below, keeps its name.
    EXPECT_EQ(save_as_default_filename(fs::path("/d/a.docm"), "", {}, ""), "a.txt");
    EXPECT_EQ(save_as_default_filename(fs::path("/d/keep.html"), "", {}, ""), "keep.html");
    // The first line that has text is used: the colon, question mark and slash go, the spaces left
    // behind become one, and the dots at the end are dropped.
    EXPECT_EQ(save_as_default_filename(std::nullopt, "", first_line, "\n  A: plan? / two.. \n"),
              "A plan two.txt");
    // With the first-line setting on and only blank text, the suggestion is empty, not "New
    // Document.txt".
    EXPECT_EQ(save_as_default_filename(std::nullopt, "", first_line, " \n"), "");
    EXPECT_EQ(save_dialog_default_filter_index("x.docx", {}), 3);
    // A .pdf has no filter of its own, so the default format decides, and Markdown is number 1.
    EXPECT_EQ(save_dialog_default_filter_index("x.pdf", md), 1);
    EXPECT_TRUE(is_writable_document("/d/a.MD"));
    EXPECT_FALSE(is_writable_document("/d/a.docm"));
}

}  // namespace
