/*
 * Turns the editor's text and styles into WordprocessingML and packs it as a Word package.
 * docx_document_xml_from_source writes each line as a new paragraph, while
 * docx_document_xml_keeping compares the text's lines with the old document's, copies the XML of
 * what still reads the same and edits the rest. Both lean on docx_paragraph_xml_from_line, which
 * asks a StyleSource for styles by position and cuts the line into runs. save_docx_package then
 * puts the finished XML among the old package's other members and writes the file. Positions count
 * characters while slices of strings count bytes, so the two are moved on together wherever a line
 * is cut.
 */
#include "word/engine/docx_writer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>
#include <utility>

#include <libxml/tree.h>
#include <zip.h>

#include "base/digest.h"
#include "base/files.h"
#include "base/outside_xml.h"
#include "base/text.h"
#include "base/zip_reader.h"
#include "word/engine/formatted_file.h"
#include "word/format_shifter/docx_writer.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// XML 1.0 cannot carry these characters, not even as a character reference, so a single one would
// make the whole document part ill-formed.
bool xml_allowed(char32_t c) {
    if (c < 0x20) return c == U'\t' || c == U'\n' || c == U'\r';
    return c != 0xFFFE && c != 0xFFFF;
}

// Goes through the text one code point at a time and leaves out what XML cannot hold. Quotes need
// escaping only inside an attribute: a<"b becomes a&lt;"b as text and a&lt;&quot;b as an attribute
// value.
std::string escape(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = base::next_code_point(text, i);
        if (!xml_allowed(c)) continue;
        switch (c) {
            case U'&':
                out += "&amp;";
                break;
            case U'<':
                out += "&lt;";
                break;
            case U'>':
                out += "&gt;";
                break;
            case U'"':
                out += attribute ? "&quot;" : "\"";
                break;
            case U'\'':
                out += attribute ? "&#x27;" : "'";
                break;
            default:
                // next_code_point has moved i past the character, so at to i spans its bytes and
                // they are copied as they came, without encoding them again.
                out.append(text.substr(at, i - at));
        }
    }
    return out;
}

// Goes in only when the old package has no content types part. Both overrides name parts that
// save_docx_package makes sure are there: the document it writes each time and the styles it adds
// when missing.
const char* const PACKAGE_CONTENT_TYPES =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>\n"
    "</Types>";

// Leads from the package to its main document; the target counts from the package's root, hence
// the word/ in it.
const char* const PACKAGE_RELATIONSHIPS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>\n"
    "</Relationships>";

// This target counts from the folder of the document part, so styles.xml here means
// word/styles.xml in the package.
const char* const DOCUMENT_RELATIONSHIPS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>\n"
    "</Relationships>";

// A missing key and a value of another type both read as not set, as in the two readers below, so
// an incomplete style record costs formatting but raises no exception.
bool flag(const ordered_json& style, const char* key) {
    const auto found = style.find(key);
    return found != style.end() && found->is_boolean() && found->get<bool>();
}

std::string text_of(const ordered_json& style, const char* key) {
    const auto found = style.find(key);
    return found != style.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// 0.0 doubles as "not set": docx_run_properties_xml writes no size for it and
// docx_paragraph_properties_xml no indent.
double number_of(const ordered_json& style, const char* key) {
    const auto found = style.find(key);
    return found != style.end() && found->is_number() ? found->get<double>() : 0.0;
}

// The writer's run style: the five values, each "off" when not reported.
struct RunStyle {
    // Compared as a whole to decide where one run ends and the next begins, so a value left out
    // here could change in the middle of a line without a cut.
    bool bold = false, italic = false, underlined = false;
    std::string face;
    double size = 0;
    bool operator==(const RunStyle&) const = default;
};

RunStyle run_style_of(const ordered_json& style) {
    return {flag(style, "bold"), flag(style, "italic"), flag(style, "underline"),
            text_of(style, "face"), number_of(style, "size")};
}

std::string run_xml(std::string_view text, const RunStyle& style) {
    return docx_run_xml(text, style.bold, style.italic, style.underlined, style.face, style.size);
}

}  // namespace

std::string docx_escape_text(std::string_view text) { return escape(text, false); }
std::string docx_escape_attribute(std::string_view text) { return escape(text, true); }

// Gives the run properties element for the values that are set, or an empty string when none is,
// so that a plain run carries no empty w:rPr.
std::string docx_run_properties_xml(bool bold, bool italic, bool underlined, std::string_view face,
                                    double size) {
    std::string xml;
    if (!face.empty()) {
        const std::string name = docx_escape_attribute(face);
        xml +=
            "<w:rFonts w:ascii=\"" + name + "\" w:hAnsi=\"" + name + "\" w:cs=\"" + name + "\"/>";
    }
    // w:sz counts half points, so 10.5 points become 21 and 11.3 become 22.6, rounded to 23. An
    // infinite or NaN size is taken as 0, and 0 or less writes no size at all, which leaves it to
    // the document's styles.
    const double half_points = std::isfinite(size) ? std::nearbyint(size * 2) : 0;
    if (half_points > 0) {
        const std::string value = std::to_string(static_cast<long long>(half_points));
        xml += "<w:sz w:val=\"" + value + "\"/><w:szCs w:val=\"" + value + "\"/>";
    }
    if (bold) xml += "<w:b/>";
    if (italic) xml += "<w:i/>";
    if (underlined) xml += "<w:u w:val=\"single\"/>";
    return xml.empty() ? xml : "<w:rPr>" + xml + "</w:rPr>";
}

// The space attribute matters because lines are cut at style changes: a run such as "one " ends in
// a space, which a reader may trim when xml:space is not preserve, joining two words.
std::string docx_run_xml(std::string_view text, bool bold, bool italic, bool underlined,
                         std::string_view face, double size) {
    return "<w:r>" + docx_run_properties_xml(bold, italic, underlined, face, size) +
           "<w:t xml:space=\"preserve\">" + docx_escape_text(text) + "</w:t></w:r>";
}

// The heading level is held to 1 to 6, so 9 becomes Heading6. Only three alignment names write
// anything; another name or none leaves the paragraph at its default. An indent loses its
// fraction, 720.9 giving 720, in w:left's unit of a twentieth of a point. A null style pointer
// means that only the heading is written.
std::string docx_paragraph_properties_xml(std::optional<int> heading_level,
                                          const ordered_json* paragraph_style) {
    std::string xml;
    if (heading_level)
        xml +=
            "<w:pStyle w:val=\"Heading" + std::to_string(std::clamp(*heading_level, 1, 6)) + "\"/>";
    if (paragraph_style && paragraph_style->is_object()) {
        const std::string alignment = text_of(*paragraph_style, "alignment");
        if (alignment == "centre")
            xml += "<w:jc w:val=\"center\"/>";
        else if (alignment == "right")
            xml += "<w:jc w:val=\"right\"/>";
        else if (alignment == "justify")
            xml += "<w:jc w:val=\"both\"/>";
        const double indent = number_of(*paragraph_style, "indent");
        if (indent > 0)
            xml += "<w:ind w:left=\"" + std::to_string(static_cast<long long>(indent)) + "\"/>";
    }
    return xml.empty() ? xml : "<w:pPr>" + xml + "</w:pPr>";
}

namespace {

// Titles going into the index and lines looked up in it both pass through here; folding only one
// side would make headings miss their lines.
std::string folded_title(std::string_view text) {
    return base::casefold(base::collapse_white_space(text));
}

}  // namespace

// Fills two maps from one folded title. The title is copied into the first and moved into the
// second, so the order of the two calls matters: the other way round, the first map would get a
// moved-from string as its key.
DocxHeadingIndex::DocxHeadingIndex(const std::vector<DocxHeading>& headings) {
    for (const DocxHeading& heading : headings) {
        std::string title = folded_title(heading.title);
        const int level = std::clamp(heading.level, 1, 6);
        by_title_.emplace(title, level);  // the first of a title stays
        at_position_.emplace(std::make_pair(heading.position, std::move(title)), level);
    }
}

// A heading at exactly this position wins; otherwise the title alone decides, which still finds
// headings that moved when text was put in before them. With "Notes" at 0 on level 1 and at 50 on
// level 2, a line "Notes" at 50 gets 2, but at 53 it gets 1, the first of that title. A blank line
// is no heading.
std::optional<int> DocxHeadingIndex::level_for_line(std::string_view line, long position) const {
    if (by_title_.empty()) return std::nullopt;
    std::string title = folded_title(line);
    if (title.empty()) return std::nullopt;
    if (const auto at = at_position_.find(std::make_pair(position, title));
        at != at_position_.end())
        return at->second;
    if (const auto named = by_title_.find(title); named != by_title_.end()) return named->second;
    return std::nullopt;
}

// Builds the index for a single lookup. The writers of whole documents below make one
// DocxHeadingIndex and pass it along for all their lines, which saves folding every title again
// for each line.
std::optional<int> docx_heading_level_for_line(std::string_view line, long position,
                                               const std::vector<DocxHeading>& headings) {
    return DocxHeadingIndex(headings).level_for_line(line, position);
}

std::string docx_paragraph_xml_from_line(std::string_view line, long start,
                                         bool include_character_formatting,
                                         bool include_paragraph_formatting, StyleSource& source,
                                         const std::vector<DocxHeading>& headings) {
    return docx_paragraph_xml_from_line(line, start, include_character_formatting,
                                        include_paragraph_formatting, source,
                                        DocxHeadingIndex(headings));
}

// `start` is the line's position in the whole text, where the source is asked for styles, while
// the loop's own positions count from the line's beginning. The heading level is written even when
// paragraph formatting is left out, since only the style record depends on that flag.
std::string docx_paragraph_xml_from_line(std::string_view line, long start,
                                         bool include_character_formatting,
                                         bool include_paragraph_formatting, StyleSource& source,
                                         const DocxHeadingIndex& headings) {
    const std::optional<int> level = headings.level_for_line(line, start);
    ordered_json paragraph_style;
    if (include_paragraph_formatting) paragraph_style = source.paragraph_style_at(start);
    std::string xml =
        "<w:p>" + docx_paragraph_properties_xml(
                      level, include_paragraph_formatting ? &paragraph_style : nullptr);
    // An empty line still becomes a paragraph of its own with an empty run, so the document keeps
    // as many paragraphs as the text has lines.
    if (line.empty()) return xml + "<w:r><w:t xml:space=\"preserve\"></w:t></w:r></w:p>";
    if (!include_character_formatting) return xml + run_xml(line, {}) + "</w:p>";
    // Runs: the style asked where it may change, the bytes of the line cut there.
    const long length = text_length_in_characters(line);
    // `byte` runs ahead over the characters already looked at; `run_byte` stays where the run
    // being gathered began. Take "one two" at start 10 with "two" bold and the source naming 14 as
    // the next change: the first turn moves both counters to 4, the second sees another style and
    // writes "one ", and the line after the loop writes "two".
    std::size_t byte = 0, run_byte = 0;
    long position = 0;
    RunStyle run;
    while (position < length) {
        const RunStyle style = run_style_of(source.character_style_at(start + position));
        // The source answers in positions of the whole text, hence the subtraction of start.
        // Taking at least position + 1 makes the loop move on even when the source names a change
        // that is not beyond the position asked.
        const long next = std::max(
            position + 1, source.next_style_change(start + position, start + length) - start);
        if (position == 0) {
            run = style;
        } else if (!(style == run)) {
            // A change reported by the source may lead to the same five values, for instance when
            // only an unrelated key differs; then nothing is written and the run simply goes on.
            xml += run_xml(line.substr(run_byte, byte - run_byte), run);
            run_byte = byte;
            run = style;
        }
        // Characters and bytes are advanced in step, so the cuts made with substr fall between
        // characters and never inside a multi-byte one.
        for (; position < next && byte < line.size(); ++position) base::next_code_point(line, byte);
    }
    // Runs are written only when the next style is met, so the last one, or the only one, is still
    // due here.
    xml += run_xml(line.substr(run_byte), run);
    return xml + "</w:p>";
}

// Expects finished paragraph XML and joins it unchecked. A body without paragraphs gets an empty
// one. The page is given in twentieths of a point: 12240 by 15840 is 8.5 by 11 inches, and margins
// of 1440 are one inch.
std::string docx_document_xml_from_lines(const std::vector<std::string>& paragraphs) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"" +
        std::string(WORDPROCESSINGML_NS) + "\"><w:body>";
    if (paragraphs.empty()) xml += "<w:p/>";
    for (const std::string& paragraph : paragraphs) xml += paragraph;
    xml +=
        "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
        "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr></w:body></w:document>";
    return xml;
}

// Cuts the text at \n, \r or \r\n. Text that ends in a break yields one more, empty paragraph, and
// empty text yields exactly one, because the last line is pushed before the loop ends.
std::string docx_document_xml_from_source(std::string_view text, StyleSource& source,
                                          const std::vector<DocxHeading>& headings) {
    const DocxHeadingIndex index(headings);
    std::vector<std::string> paragraphs;
    long position = 0;
    std::size_t line_start = 0;
    for (std::size_t i = 0;;) {
        const std::size_t next_break = text.find_first_of("\r\n", i);
        const std::size_t line_end =
            next_break == std::string_view::npos ? text.size() : next_break;
        const std::string_view line = text.substr(line_start, line_end - line_start);
        paragraphs.push_back(
            docx_paragraph_xml_from_line(line, position, true, true, source, index));
        // Gives the source its turn after every fifth paragraph, so a long document does not hold
        // on to the thread's work from start to end.
        if (paragraphs.size() % 5 == 0) source.yield();
        if (next_break == std::string_view::npos) break;
        // compare stops at the end of the text, so a lone \r as the last character counts as one.
        // A \r\n adds two to the position, as both characters belong to the text the source counts
        // in: in "ab\r\ncd" the second line starts at 4.
        const std::size_t break_length = text.compare(next_break, 2, "\r\n") == 0 ? 2 : 1;
        position += text_length_in_characters(line) + static_cast<long>(break_length);
        line_start = i = next_break + break_length;
    }
    return docx_document_xml_from_lines(paragraphs);
}

namespace {

// What the reader makes of one paragraph: equal readings are the same paragraph to
// the user, whatever its XML holds beyond them.
struct ParagraphReading {
    // The ranges count from the line's own beginning, so paragraphs at different places in the
    // document can still compare equal.
    std::string line;
    std::vector<StyleRange> ranges;
    nlohmann::ordered_json style;
    int level = 0;
    bool operator==(const ParagraphReading&) const = default;
};

ParagraphReading reading_of(const xmlNode* paragraph) {
    ParagraphReading reading;
    auto [line, ranges] = docx_paragraph_text_and_ranges(paragraph, 0);
    reading.line = std::move(line);
    reading.ranges = std::move(ranges);
    reading.style = docx_paragraph_style(paragraph);
    // The level is asked only for a line with visible text, since DocxHeadingIndex gives blank
    // lines none. Otherwise an empty paragraph in a heading style could never equal the one
    // written for it and would be taken as changed each time.
    if (!base::collapse_white_space(reading.line).empty())
        reading.level = docx_paragraph_heading_level(paragraph);
    return reading;
}

// Face and size that are only the editor's font are no formatting of the run.
void drop_base_style(ParagraphReading& reading, const nlohmann::ordered_json& base) {
    std::vector<StyleRange> kept;
    // With a base of face A and size 11, a range of A, 11 and bold shrinks to bold, and a range of
    // only A and 11 disappears. Text in the editor's font thus reads the same as text with no font
    // given.
    for (StyleRange& range : reading.ranges) {
        for (const char* key : {"face", "size"})
            if (base.contains(key) && range.style.contains(key) && range.style[key] == base[key])
                range.style.erase(key);
        if (!range.style.empty()) kept.push_back(std::move(range));
    }
    reading.ranges = std::move(kept);
}

// `document_start`: the start tag whose namespaces the paragraph's prefixes need.
std::optional<ParagraphReading> reading_of_written(const std::string& paragraph_xml,
                                                   const std::string& document_start = {}) {
    // A failure to parse or to find the paragraph gives nullopt, which the callers take as "does
    // not read alike" and answer by using the XML written afresh.
    try {
        // The fixed closing tag suits a passed start tag too, because docx_document_xml_keeping
        // goes on only with a root named document under the prefix w.
        base::OutsideXml document(
            (document_start.empty()
                 ? "<w:document xmlns:w=\"" + std::string(WORDPROCESSINGML_NS) + "\">"
                 : document_start) +
            paragraph_xml + "</w:document>");
        const xmlNode* paragraph = base::xml_child(document.root(), WORDPROCESSINGML_NS, "p");
        if (!paragraph) return std::nullopt;
        return reading_of(paragraph);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Writes the node without formatting, since added indentation would be text of its own. Namespaces
// declared on elements further up are not repeated in the output, so the result can be used only
// beneath tags that bind the same prefixes.
std::string node_xml(const xmlNode* node) {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer) return {};
    xmlNodeDump(buffer, node->doc, const_cast<xmlNode*>(node), 0, 0);
    std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                    static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return out;
}

std::string prefixed_name(const xmlNode* node) {
    std::string name = reinterpret_cast<const char*>(node->name);
    if (node->ns && node->ns->prefix)
        name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
    return name;
}

// An inner element's start tag as it stands (its prefixes are bound by the root's).
std::string start_tag(const xmlNode* node) {
    std::string tag = "<" + prefixed_name(node);
    // Only declarations made on this very element are listed in nsDef; inherited ones stay with
    // the elements that made them.
    for (const xmlNs* ns = node->nsDef; ns; ns = ns->next) {
        tag += ns->prefix ? " xmlns:" + std::string(reinterpret_cast<const char*>(ns->prefix))
                          : std::string(" xmlns");
        tag += "=\"" + docx_escape_attribute(reinterpret_cast<const char*>(ns->href)) + "\"";
    }
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        // The content comes back with its entities resolved and has to be escaped again, or an
        // ampersand in a value would break the tag. The string belongs to the caller, hence the
        // xmlFree below.
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
        tag += " ";
        if (a->ns && a->ns->prefix)
            tag += std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":";
        tag += std::string(reinterpret_cast<const char*>(a->name)) + "=\"" +
               docx_escape_attribute(value ? reinterpret_cast<const char*>(value) : "") + "\"";
        xmlFree(value);
    }
    return tag + ">";
}

std::string end_tag(const xmlNode* node) { return "</" + prefixed_name(node) + ">"; }

// The old root's start tag: its namespaces and attributes (mc:Ignorable among them)
// are what the kept XML's prefixes need.
std::string root_start_tag(const xmlNode* root) { return start_tag(root); }

// One body child that gives lines, with the children before it that give none.
struct OldUnit {
    // `before` holds body children such as bookmarks that have no line to be matched by; they
    // travel with the unit that follows them.
    const xmlNode* node;
    bool table;
    // A table has one line per row, its cells joined by tabs. A paragraph has one line, or more
    // when its text holds line breaks.
    std::vector<std::string> lines;
    std::vector<const xmlNode*> before;
};

// The view points into the text handed to docx_document_xml_keeping, and the position counts that
// text's characters, line breaks included, as the style source does.
struct NewLine {
    std::string_view text;
    long position;
};

// The editor's styles without its own face and size, which no run of the document
// was given: a paragraph written afresh carries only what the user set.
class WithoutEditorFont : public StyleSource {
  public:
    // Keeps a reference, so the wrapped source must outlive this object. The base style is asked
    // once and stays the same for all comparisons of one save.
    explicit WithoutEditorFont(StyleSource& source)
        : source_(source), base_(source.base_character_style()) {}
    ordered_json character_style_at(long position) override {
        ordered_json style = source_.character_style_at(position);
        for (const char* key : {"face", "size"})
            if (base_.contains(key) && style.contains(key) && style[key] == base_[key])
                style.erase(key);
        return style;
    }
    ordered_json paragraph_style_at(long position) override {
        return source_.paragraph_style_at(position);
    }
    // Passed on as it is: a change only in the editor's face or size may cause an extra stop, but
    // docx_paragraph_xml_from_line compares the styles there and does not cut the run when they
    // are equal.
    long next_style_change(long position, long end) override {
        return source_.next_style_change(position, end);
    }
    void yield() override { source_.yield(); }
    ordered_json base_character_style() override { return base_; }

  private:
    StyleSource& source_;
    ordered_json base_;
};

// A cell paragraph of new text in `model`'s start tag, properties and first run's
// properties (a plain paragraph without a model).
std::string cell_paragraph_xml(const xmlNode* model, std::string_view text) {
    std::string xml = model ? start_tag(model) : std::string("<w:p>");
    const xmlNode* run = nullptr;
    if (model) {
        if (const xmlNode* p = base::xml_child(model, WORDPROCESSINGML_NS, "pPr"))
            xml += node_xml(p);
        run = base::xml_child(model, WORDPROCESSINGML_NS, "r");
    }
    // The new text is one run, so the first run's properties spread over all of it; differing
    // formats further on in the old paragraph are not carried over.
    const xmlNode* run_properties =
        run ? base::xml_child(run, WORDPROCESSINGML_NS, "rPr") : nullptr;
    return xml + "<w:r>" + (run_properties ? node_xml(run_properties) : std::string()) +
           "<w:t xml:space=\"preserve\">" + docx_escape_text(text) + "</w:t></w:r></w:p>";
}

// The stretches of a cell between the tables in it: the paragraphs of each, and the
// table that ends it (none for the last).
struct CellStretch {
    // A cell has one stretch more than it has tables. Paragraphs P1 and P2, a table and P3 give a
    // stretch of P1 and P2 with the table, then one of P3 with none.
    std::vector<const xmlNode*> paragraphs;
    const xmlNode* table = nullptr;
    std::string text;  // the paragraphs' text as the reader joins it
};

// Where the new text of a cell has the text of each table in it, in order and between
// spaces, the stretches' new texts; nullopt when a table's text was changed.
std::optional<std::vector<std::string>> stretch_texts(const std::vector<CellStretch>& stretches,
                                                      std::string_view text) {
    // Say a cell reads "Intro", then a table "a b", then "End", and the new text is "Intro new a b
    // End". The table is found at 10, so the first stretch gets "Intro new", `from` goes to 13 and
    // the last stretch gets "End". Searching on from there keeps the tables in their order.
    std::vector<std::string> out;
    std::size_t from = 0;
    for (const CellStretch& stretch : stretches) {
        if (!stretch.table) {
            out.push_back(base::python_strip(text.substr(from)));
            break;
        }
        const std::string table = docx_cell_part_text(stretch.table);
        std::size_t at = table.empty() ? from : text.find(table, from);
        // A hit counts only between spaces or at an end of the text; otherwise a table reading "1"
        // would be found inside "10". Each miss searches on from the next byte until a hit stands
        // free or none is left.
        while (!table.empty() && at != std::string_view::npos &&
               !((at == 0 || text[at - 1] == ' ') &&
                 (at + table.size() == text.size() || text[at + table.size()] == ' ')))
            at = text.find(table, at + 1);
        if (at == std::string_view::npos) return std::nullopt;
        out.push_back(base::python_strip(text.substr(from, at - from)));
        from = at + table.size();
    }
    return out;
}

// Declared ahead because cells and the tables in them call each other: changing a nested table
// ends in changing one of its cells, which may again hold a table.
std::string changed_cell_xml(const xmlNode* cell, std::string_view text);

// `node`'s XML with `target`, somewhere within it, written as `replacement`.
std::string xml_replacing(const xmlNode* node, const xmlNode* target,
                          const std::string& replacement) {
    if (node == target) return replacement;
    bool within = false;
    // Climbs from the target to learn whether it lies below this node. Only its ancestors are
    // rebuilt tag by tag; everything beside that path is copied whole.
    for (const xmlNode* up = target->parent; up && !within; up = up->parent) within = up == node;
    if (!within) return node_xml(node);
    std::string xml = start_tag(node);
    for (const xmlNode* child = node->children; child; child = child->next)
        xml += xml_replacing(child, target, replacement);
    return xml + end_tag(node);
}

// A table in a cell whose new text (its cells' texts between spaces, as the reader
// joins them) differs from the old in one cell only: that cell changed as any cell
// is, every other part kept; nullopt when the change is not within one cell.
std::optional<std::string> changed_inner_table_xml(const xmlNode* table, std::string_view text) {
    // Cells without text are left out, since they add neither text nor a space to the joined text
    // that is taken apart below.
    std::vector<std::pair<const xmlNode*, std::string>> cells;  // those with text, in order
    for (const xmlNode* row = table->children; row; row = row->next) {
        if (!base::xml_is(row, WORDPROCESSINGML_NS, "tr")) continue;
        for (const xmlNode* cell = row->children; cell; cell = cell->next)
            if (base::xml_is(cell, WORDPROCESSINGML_NS, "tc"))
                if (std::string t = docx_cell_text(cell); !t.empty())
                    cells.emplace_back(cell, std::move(t));
    }
    // The cells the new text still starts with, and then those it still ends with.
    std::size_t before = 0, after = 0, from = 0, to = text.size();
    // For cells a, b, c and the text "a x c", this loop passes "a " and stops at b; the next takes
    // " c" off the end, leaving "x" for b. The + 1 in both conditions keeps one cell back as the
    // changed one, even when all of them would match.
    while (before + 1 < cells.size()) {
        const std::string& t = cells[before].second;
        if (from + t.size() >= to || text.compare(from, t.size(), t) != 0 ||
            text[from + t.size()] != ' ')
            break;
        from += t.size() + 1;
        ++before;
    }
    while (before + after + 1 < cells.size()) {
        const std::string& t = cells[cells.size() - 1 - after].second;
        // The length test comes first so that the end cannot reach into what the first loop took,
        // and so that the unsigned subtractions after it do not wrap round.
        if (to < from + t.size() + 1 || text.compare(to - t.size(), t.size(), t) != 0 ||
            text[to - t.size() - 1] != ' ')
            break;
        to -= t.size() + 1;
        ++after;
    }
    // An emptied cell takes its space with it: a, b, c reading "a c" leaves two cells unaccounted
    // for instead of one, and the answer is nullopt.
    if (cells.empty() || before + after + 1 != cells.size() || from >= to) return std::nullopt;
    const xmlNode* changed = cells[before].first;
    return xml_replacing(table, changed, changed_cell_xml(changed, text.substr(from, to - from)));
}

// A changed cell whose paragraphs all read as they did, and all its tables but one:
// that table changed in its own cell, everything else kept.
std::optional<std::string> cell_with_one_table_changed(const xmlNode* cell,
                                                       const std::vector<CellStretch>& stretches,
                                                       std::string_view text);

// A changed cell: its properties, the tables in it whose text is unchanged and the
// paragraphs around them that read as they did stay; a changed stretch becomes one
// paragraph in the properties of its first.
std::string changed_cell_xml(const xmlNode* cell, std::string_view text) {
    std::string xml = start_tag(cell);
    // Starts with one open stretch. Each table closes the current one and opens the next, so the
    // last stretch is the one without a table, as stretch_texts expects.
    std::vector<CellStretch> stretches(1);
    const xmlNode* first = nullptr;
    for (const xmlNode* inner = cell->children; inner; inner = inner->next) {
        if (base::xml_is(inner, WORDPROCESSINGML_NS, "tcPr")) {
            xml += node_xml(inner);
        } else if (base::xml_is(inner, WORDPROCESSINGML_NS, "p")) {
            // The cell's first paragraph is the model for stretches that have none of their own,
            // such as text newly typed between two adjacent tables.
            if (!first) first = inner;
            CellStretch& stretch = stretches.back();
            stretch.paragraphs.push_back(inner);
            const std::string line = docx_cell_part_text(inner);
            // Joins non-empty texts by one space, the way the cell's text is joined, since this
            // string is compared below with what the user's text gives for the stretch.
            if (!line.empty()) stretch.text += (stretch.text.empty() ? "" : " ") + line;
        } else if (base::xml_is(inner, WORDPROCESSINGML_NS, "tbl")) {
            stretches.back().table = inner;
            stretches.emplace_back();
        }
    }
    // Three ways are tried in turn. If all tables still read the same, the text is shared out
    // around them; if one table differs and the rest does not, only that one is changed. Failing
    // both, or in a cell without tables, the whole text becomes one paragraph after the cell's
    // properties, and nested tables are not written again.
    const auto texts = stretches.size() > 1 ? stretch_texts(stretches, text) : std::nullopt;
    if (!texts && stretches.size() > 1)
        if (auto kept = cell_with_one_table_changed(cell, stretches, text)) return *kept;
    if (!texts) return xml + cell_paragraph_xml(first, text) + end_tag(cell);
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const CellStretch& stretch = stretches[i];
        const bool last = i + 1 == stretches.size();
        const xmlNode* model = stretch.paragraphs.empty() ? first : stretch.paragraphs.front();
        // An unchanged stretch keeps its paragraphs. The last one is excepted when it has none, so
        // that it goes on to the branch that writes a closing paragraph. An earlier stretch
        // emptied by the user writes nothing.
        if ((*texts)[i] == stretch.text && (!last || !stretch.paragraphs.empty())) {
            for (const xmlNode* paragraph : stretch.paragraphs) xml += node_xml(paragraph);
        } else if (!(*texts)[i].empty() || last) {
            // A cell ends with a paragraph, if only an empty one.
            xml += cell_paragraph_xml(model, (*texts)[i]);
        }
        if (stretch.table) xml += node_xml(stretch.table);
    }
    return xml + end_tag(cell);
}

std::optional<std::string> cell_with_one_table_changed(const xmlNode* cell,
                                                       const std::vector<CellStretch>& stretches,
                                                       std::string_view text) {
    // The cell's texts in order: each stretch's, then the table that ends it.
    std::vector<std::string> parts;
    // Stretch k lands at index 2k and the table ending it at 2k + 1, which the loop below relies
    // on. Empty texts are pushed too, since skipping them here would shift the places.
    for (const CellStretch& stretch : stretches) {
        parts.push_back(stretch.text);
        if (stretch.table) parts.push_back(docx_cell_part_text(stretch.table));
    }
    // Joins the parts from `from` up to but not including `to`, leaving out empty ones so that no
    // double space arises that the cell's text would not have.
    const auto joined = [&](std::size_t from, std::size_t to) {
        std::vector<std::string> present;
        for (std::size_t i = from; i < to; ++i)
            if (!parts[i].empty()) present.push_back(parts[i]);
        return base::join(present, " ");
    };
    // Supposes for each table in turn that it is the changed one: all text before it and after it
    // must stand unaltered. With "Intro", "a b" and "End", the new text "Intro a x End" has the
    // head "Intro " and the tail " End", leaving "a x" for the table. The last stretch has no
    // table, hence k + 1.
    for (std::size_t k = 0; k + 1 < stretches.size(); ++k) {
        const std::size_t at = 2 * k + 1;  // the table's place among the parts
        std::string head = joined(0, at), tail = joined(at + 1, parts.size());
        if (!head.empty()) head += ' ';
        if (!tail.empty()) tail.insert(0, 1, ' ');
        // Without the length test, head and tail could overlap in a short text and both seem to
        // match, and the length of the middle below would wrap round.
        if (text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
            text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        const std::string_view middle =
            text.substr(head.size(), text.size() - head.size() - tail.size());
        if (middle == parts[at]) continue;
        if (auto table = changed_inner_table_xml(stretches[k].table, middle))
            return xml_replacing(cell, stretches[k].table, *table);
    }
    return std::nullopt;
}

// The pairs (old, new) of lines a shortest edit script leaves alone, in order;
// nullopt when more than `max_edits` lines differ (the trace grows with their square).
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> common_lines(
    const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
    long max_edits) {
    // Matches equal lines at both ends first and runs the edit search, a greedy one over
    // diagonals, only on what lies between. A usual edit touches few lines, so the search stays
    // small.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        pairs.emplace_back(head, head);
        ++head;
    }
    // The tail may take only what the head left, so no line is paired twice: for x, y, x against a
    // single x the head takes the only x and the tail stays 0.
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    const long n = static_cast<long>(a.size() - head - tail);
    const long m = static_cast<long>(b.size() - head - tail);
    auto same = [&](long x, long y) { return a[head + x] == b[head + y]; };
    // n + m edits always suffice, by removing every old line and adding every new one, so the
    // search can fail only when max_edits is the smaller number.
    const long most = std::min(n + m, max_edits);
    // v[k] is the furthest x on diagonal k; trace[d] keeps v's diagonals -d-1..d+1
    // as they stood before step d.
    std::vector<long> v(static_cast<std::size_t>(2 * most + 3), 0);
    // Diagonals run from -most - 1 to most + 1, and the offset turns them into indexes from 0.
    // With most = 2 there are 7 entries and diagonal 0 sits at index 3; the spare one at each side
    // lets the loop read k - 1 and k + 1 without bounds tests.
    const long offset = most + 1;
    std::vector<std::vector<long>> trace;
    long found = -1;
    for (long d = 0; d <= most && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
        // With d edits only diagonals of d's parity can be reached, hence the step of 2.
        for (long k = -d; k <= d; k += 2) {
            // Arrives from the neighbour that got further: from k + 1 by taking a new line, which
            // leaves x as it is, or from k - 1 by passing over an old one, which adds 1. At the
            // outermost diagonals only one neighbour exists. The following loop then runs along
            // equal lines at no cost.
            long x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]))
                         ? v[offset + k + 1]
                         : v[offset + k - 1] + 1;
            long y = x - k;
            while (x < n && y < m && same(x, y)) ++x, ++y;
            v[offset + k] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0) return std::nullopt;
    std::vector<std::pair<std::size_t, std::size_t>> middle;
    // Walks back from the end, making at each step the same choice as the forward search, which is
    // why the values from before the step were stored. Moves along a diagonal are the common
    // lines; they come out last first and are turned round when inserted.
    long x = n, y = m;
    for (long d = found; d >= 0; --d) {
        const std::vector<long>& before = trace[static_cast<std::size_t>(d)];
        // The saved slice begins at diagonal -d - 1, so diagonal k sits at k + d + 1.
        auto at = [&](long k) { return before[static_cast<std::size_t>(k + d + 1)]; };
        const long k = x - y;
        const long prev_k = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
        const long prev_x = d == 0 ? 0 : at(prev_k);
        const long prev_y = d == 0 ? 0 : prev_x - prev_k;
        while (x > prev_x && y > prev_y) {
            --x, --y;
            middle.emplace_back(head + x, head + y);
        }
        x = prev_x, y = prev_y;
    }
    pairs.insert(pairs.end(), middle.rbegin(), middle.rend());
    // Counting t down gives the tail's lines in rising order, so the whole list rises in both
    // members; the callers count on that order.
    for (std::size_t t = tail; t > 0; --t) pairs.emplace_back(a.size() - t, b.size() - t);
    return pairs;
}

// A reading's ranges with neighbours of one style as one: two readings that say the
// same compare equal however their runs were cut.
std::vector<StyleRange> merged_ranges(const std::vector<StyleRange>& ranges) {
    // Bold on 0 to 3 and bold on 3 to 5 become bold on 0 to 5. Only touching neighbours in the
    // given order are joined, and empty ranges are dropped because they cover no character.
    std::vector<StyleRange> out;
    for (const StyleRange& range : ranges) {
        if (range.start >= range.end) continue;
        if (!out.empty() && out.back().end == range.start && out.back().style == range.style)
            out.back().end = range.end;
        else
            out.push_back(range);
    }
    return out;
}

// Paragraph style and level are left out: changed_paragraph_xml, which uses this check, has
// compared the style before and keeps the old paragraph's properties around the runs.
bool reads_alike(const ParagraphReading& a, const ParagraphReading& b) {
    return a.line == b.line && merged_ranges(a.ranges) == merged_ranges(b.ranges);
}

// A line's characters, each as its bytes, with the index of its style in `styles`
// (0: none).
struct StyledCharacters {
    // The characters are views into the reading's line, so the reading has to outlive them.
    std::vector<std::string_view> characters;
    std::vector<std::size_t> styles;
};

// Both the old and the new reading are passed through with the same `styles` list, so equal
// indexes mean equal styles across the two. The caller puts an empty object first, which makes 0
// stand for a character without a range.
StyledCharacters styled_characters(const ParagraphReading& reading,
                                   std::vector<ordered_json>& styles) {
    StyledCharacters out;
    const std::string_view line = reading.line;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t at = i;
        base::next_code_point(line, i);
        out.characters.push_back(line.substr(at, i - at));
    }
    out.styles.assign(out.characters.size(), 0);
    for (const StyleRange& range : reading.ranges) {
        auto found = std::find(styles.begin(), styles.end(), range.style);
        if (found == styles.end()) found = styles.insert(styles.end(), range.style);
        const auto id = static_cast<std::size_t>(found - styles.begin());
        // A range is held to the characters the line really has, so one that reaches beyond it
        // writes nothing outside the list. Where ranges overlap, the later one decides.
        for (auto c = std::max<std::int64_t>(range.start, 0);
             c < range.end && c < static_cast<std::int64_t>(out.styles.size()); ++c)
            out.styles[static_cast<std::size_t>(c)] = id;
    }
    return out;
}

// A run's text as its content: tabs as w:tab, the rest as kept-space text.
std::string run_content_xml(std::string_view text) {
    std::string xml;
    // "a\tb" gives the text a, a tab element and the text b. After a tab at the very end `from`
    // equals the size, and the turn that follows writes nothing and stops. Empty text gives an
    // empty string.
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t tab = std::min(text.find('\t', from), text.size());
        if (tab > from)
            xml += "<w:t xml:space=\"preserve\">" +
                   docx_escape_text(text.substr(from, tab - from)) + "</w:t>";
        if (tab == text.size()) break;
        xml += "<w:tab/>";
        from = tab + 1;
    }
    return xml;
}

// One child of the old paragraph with the characters of its line it gives.
struct ParagraphPiece {
    const xmlNode* node;
    // A half-open span in the old line's characters. Both are equal for a child that gives no
    // text, such as a bookmark, which is then placed by its neighbours.
    std::size_t start, end;
    bool splittable;  // a plain run of text: part of it can be kept
};

// Inside a changed paragraph, each child the new text still has, in place, keeps its
// XML: a field, picture, bookmark, comment or footnote anchor between unchanged words
// stays, and a plain run keeps its properties for the part of its text left. The new
// text between is written in the properties of the run before it when its style is
// that run's. nullopt when the paragraph changed too much to match.
std::optional<std::string> paragraph_runs_keeping(const xmlNode* paragraph,
                                                  const ParagraphReading& old_reading,
                                                  const ParagraphReading& new_reading,
                                                  const ordered_json& base_style) {
    // Entry 0 is the empty style that styled_characters gives to characters without a range.
    std::vector<ordered_json> styles{ordered_json::object()};
    const StyledCharacters old_chars = styled_characters(old_reading, styles);
    const StyledCharacters new_chars = styled_characters(new_reading, styles);
    // Characters compare with their style: a restyled word is the user's change.
    std::vector<std::string> old_tokens, new_tokens;
    // A token is the character, a separator and the style's index, so a bold "a" and a plain one
    // differ. The separator cannot occur in XML text. The views are made only after `out` is
    // complete, because growing it could move the strings; `out` must then live as long as the
    // views.
    auto tokens = [](const StyledCharacters& chars, std::vector<std::string>& out) {
        for (std::size_t i = 0; i < chars.characters.size(); ++i)
            out.push_back(std::string(chars.characters[i]) + '\x1f' +
                          std::to_string(chars.styles[i]));
        return std::vector<std::string_view>(out.begin(), out.end());
    };
    constexpr long MOST_CHANGED_CHARACTERS = 2000;
    const auto pairs = common_lines(tokens(old_chars, old_tokens), tokens(new_chars, new_tokens),
                                    MOST_CHANGED_CHARACTERS);
    if (!pairs) return std::nullopt;
    // -1 marks an old character that is gone or was given another style.
    std::vector<long> new_of_old(old_chars.characters.size(), -1);
    for (const auto& [o, n] : *pairs) new_of_old[o] = static_cast<long>(n);

    std::vector<ParagraphPiece> pieces;
    {
        // Adds up the characters under each direct child of the paragraph. A run inside a link is
        // counted for the link, so a link with two runs is one piece with the length of both.
        std::map<const xmlNode*, std::size_t> lengths;
        for (const auto& [run, link] : docx_paragraph_runs(paragraph)) {
            const xmlNode* top = run;
            while (top->parent && top->parent != paragraph) top = top->parent;
            lengths[top] += static_cast<std::size_t>(character_count(docx_run_text(run)));
        }
        std::size_t at = 0;
        for (const xmlNode* child : base::xml_child_elements(paragraph)) {
            if (base::xml_is(child, WORDPROCESSINGML_NS, "pPr")) continue;
            const auto found = lengths.find(child);
            const std::size_t length = found == lengths.end() ? 0 : found->second;
            // A run is splittable only if it has text and holds nothing besides its properties,
            // text and tabs. Anything else in it, a picture or a field mark for instance, could
            // not be shared out between parts of its text, so such a run is kept whole or not at
            // all.
            bool plain = base::xml_is(child, WORDPROCESSINGML_NS, "r") && length > 0;
            for (const xmlNode* part : base::xml_child_elements(child))
                plain = plain && (base::xml_is(part, WORDPROCESSINGML_NS, "rPr") ||
                                  base::xml_is(part, WORDPROCESSINGML_NS, "t") ||
                                  base::xml_is(part, WORDPROCESSINGML_NS, "tab"));
            pieces.push_back({child, at, at + length, plain});
            at += length;
        }
        // The spans index the same characters as new_of_old. If the children's lengths do not add
        // up to the line, each span would point at the wrong characters, so the attempt ends here.
        if (at != old_chars.characters.size()) return std::nullopt;
    }

    // Takes out the editor's own face and size because the readings behind `styles` went through
    // the same step in drop_base_style; without it a run in the editor's font would not match its
    // own text.
    auto own_style = [&](const xmlNode* run) {
        ordered_json style = docx_run_style(run);
        for (const char* key : {"face", "size"})
            if (base_style.contains(key) && style.contains(key) && style[key] == base_style[key])
                style.erase(key);
        return style;
    };
    auto properties_xml = [](const xmlNode* run) {
        const xmlNode* properties = base::xml_child(run, WORDPROCESSINGML_NS, "rPr");
        return properties ? node_xml(properties) : std::string();
    };
    std::string xml;
    std::size_t written = 0;  // new characters written so far
    const xmlNode* model = nullptr;
    // New text at the very beginning has no run before it and takes the first plain run as its
    // model.
    for (const ParagraphPiece& piece : pieces)
        if (piece.splittable) {
            model = piece.node;
            break;
        }
    // New text up to `to`, in runs by style.
    auto write_new = [&](std::size_t to) {
        // Does nothing when `to` is not past what is written. If the style equals the model's, the
        // model's properties are copied as they stand, with settings beyond the five values known
        // here; otherwise they are built from those five.
        while (written < to) {
            const std::size_t style = new_chars.styles[written];
            std::string text;
            for (; written < to && new_chars.styles[written] == style; ++written)
                text += new_chars.characters[written];
            const bool as_model = model && own_style(model) == styles[style];
            xml += "<w:r>" +
                   (as_model ? properties_xml(model)
                             : docx_run_properties_xml(
                                   flag(styles[style], "bold"), flag(styles[style], "italic"),
                                   flag(styles[style], "underline"), text_of(styles[style], "face"),
                                   number_of(styles[style], "size"))) +
                   run_content_xml(text) + "</w:r>";
        }
    };
    auto old_text = [&](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = from; i < to; ++i) text += old_chars.characters[i];
        return text;
    };
    for (const ParagraphPiece& piece : pieces) {
        if (piece.start == piece.end) {
            // Placed after the nearest old character before it that is still there.
            std::size_t after = 0;
            // Take a bookmark between "ab" and "cd", with the new text "abXcd". The nearest kept
            // character is b, at 1, so `after` is 2: the bookmark follows b and X is written after
            // it.
            for (std::size_t i = piece.start; i > 0; --i)
                if (new_of_old[i - 1] >= 0) {
                    after = static_cast<std::size_t>(new_of_old[i - 1]) + 1;
                    break;
                }
            write_new(std::max(after, written));
            xml += node_xml(piece.node);
            continue;
        }
        // The stretches of the piece's characters that stand together in the new text.
        std::vector<std::pair<std::size_t, std::size_t>> stretches;
        // A run "hello" that now reads "heXllo" maps to 0, 1, 3, 4, 5. The jump from 1 to 3 ends
        // the first stretch, giving "he" and "llo" with room for X between. Where the last stretch
        // ends at i, the character before i was kept, so its mapping is valid.
        for (std::size_t i = piece.start; i < piece.end; ++i) {
            if (new_of_old[i] < 0) continue;
            if (!stretches.empty() && stretches.back().second == i &&
                new_of_old[i] == new_of_old[i - 1] + 1)
                ++stretches.back().second;
            else
                stretches.emplace_back(i, i + 1);
        }
        const bool whole = stretches.size() == 1 && stretches[0].first == piece.start &&
                           stretches[0].second == piece.end;
        // `written` is not moved on here, so whatever the new text still has of this piece is
        // picked up by the next call of write_new as new text.
        if (!whole && !piece.splittable) continue;  // its text is written anew
        for (const auto& [from, to] : stretches) {
            // The pairs rise in both lines, so this place is never behind what is already written.
            // First the new text up to it goes out, then the old stretch, and then `written` jumps
            // past it.
            const auto at = static_cast<std::size_t>(new_of_old[from]);
            write_new(at);
            xml += whole ? node_xml(piece.node)
                         : start_tag(piece.node) + properties_xml(piece.node) +
                               run_content_xml(old_text(from, to)) + end_tag(piece.node);
            written = at + (to - from);
        }
        if (piece.splittable) model = piece.node;
    }
    write_new(new_chars.characters.size());
    return xml;
}

}  // namespace

// Works in steps: the old body is split into units with their lines, these are matched with the
// text's lines, units found whole are copied if their formatting agrees too, and the gaps between
// them are written as edits. If the old XML does not parse or has another root than expected, the
// document is written afresh, then with the plain source and so with the editor's font included.
std::string docx_document_xml_keeping(std::string_view old_document_xml, std::string_view text,
                                      StyleSource& source,
                                      const std::vector<DocxHeading>& headings) {
    // All node pointers in the units point into this parsed document, so it has to stay alive
    // until the last XML is put together.
    std::optional<base::OutsideXml> old;
    try {
        old.emplace(old_document_xml);
    } catch (const std::exception&) {
        return docx_document_xml_from_source(text, source, headings);
    }
    const xmlNode* root = old->root();
    const xmlNode* body = root ? base::xml_child(root, WORDPROCESSINGML_NS, "body") : nullptr;
    // New paragraphs are written with the w prefix: the old root must bind it so.
    if (!body || !base::xml_is(root, WORDPROCESSINGML_NS, "document") || !root->ns ||
        !root->ns->prefix ||
        std::string_view(reinterpret_cast<const char*>(root->ns->prefix)) != "w")
        return docx_document_xml_from_source(text, source, headings);

    std::vector<OldUnit> units;
    // Children without lines wait here for the next paragraph or table. What is left after the
    // last one is written at the end of the body, ahead of the section properties.
    std::vector<const xmlNode*> pending;
    const xmlNode* section = nullptr;
    for (const xmlNode* child : base::xml_child_elements(body)) {
        if (base::xml_is(child, WORDPROCESSINGML_NS, "p")) {
            units.push_back({child, false, base::split(reading_of(child).line, '\n'), pending});
            pending.clear();
        } else if (base::xml_is(child, WORDPROCESSINGML_NS, "tbl") &&
                   !docx_table_rows(child).empty()) {
            std::vector<std::string> lines;
            for (const auto& row : docx_table_rows(child)) lines.push_back(base::join(row, "\t"));
            units.push_back({child, true, std::move(lines), pending});
            pending.clear();
        } else if (base::xml_is(child, WORDPROCESSINGML_NS, "sectPr")) {
            // Set aside from the units because it closes the body and is written last, after text
            // the user may have added at the end.
            section = child;
        } else {
            pending.push_back(child);
        }
    }
    // The reader drops the empty lines at the end; so does the editor's text.
    while (!units.empty() && !units.back().table &&
           std::all_of(units.back().lines.begin(), units.back().lines.end(),
                       [](const std::string& line) { return line.empty(); }))
        units.pop_back();

    // The same cutting and counting as in docx_document_xml_from_source, but stored, because lines
    // are first compared and may be needed more than once before they are written.
    std::vector<NewLine> lines;
    long position = 0;
    for (std::size_t i = 0;;) {
        const std::size_t next_break = text.find_first_of("\r\n", i);
        const std::size_t end = next_break == std::string_view::npos ? text.size() : next_break;
        const std::string_view line = text.substr(i, end - i);
        lines.push_back({line, position});
        if (next_break == std::string_view::npos) break;
        const std::size_t break_length = text.compare(next_break, 2, "\r\n") == 0 ? 2 : 1;
        position += text_length_in_characters(line) + static_cast<long>(break_length);
        i = next_break + break_length;
    }

    const DocxHeadingIndex index(headings);
    const std::string document_start = root_start_tag(root);
    WithoutEditorFont own(source);
    const nlohmann::ordered_json base_style = own.base_character_style();
    auto reading_written = [&](const std::string& xml) {
        auto reading = reading_of_written(xml);
        if (reading) drop_base_style(*reading, base_style);
        return reading;
    };
    std::size_t written = 0;
    auto fresh = [&](const NewLine& line) {
        if (++written % 5 == 0) own.yield();
        return docx_paragraph_xml_from_line(line.text, line.position, true, true, own, index);
    };
    // A changed paragraph: its own start tag and properties (style, numbering, heading
    // level) around the runs written afresh, unless the user changed its indent or
    // alignment.
    // Inside it, what the new text still has keeps its XML (paragraph_runs_keeping).
    auto changed_paragraph_xml = [&](const OldUnit& unit, const NewLine& line) {
        // Written first as a plain new paragraph, which shows by its reading what the user's text
        // and formatting amount to. If indent or alignment differ from the old paragraph, this
        // version is used as it is.
        std::string made = fresh(line);
        const xmlNode* properties = base::xml_child(unit.node, WORDPROCESSINGML_NS, "pPr");
        const auto reading = reading_written(made);
        if (!reading || reading->style != docx_paragraph_style(unit.node)) return made;
        const std::string head =
            start_tag(unit.node) + (properties ? node_xml(properties) : std::string());
        ParagraphReading old_reading = reading_of(unit.node);
        drop_base_style(old_reading, base_style);
        if (const auto runs =
                paragraph_runs_keeping(unit.node, old_reading, *reading, base_style)) {
            // Kept only when it reads as the user's text does.
            std::string kept = head + *runs + end_tag(unit.node);
            // The kept runs may use prefixes that only the old root declares, so they are read
            // again under its start tag; under the default one, which binds just w, such XML could
            // not be resolved.
            auto again = reading_of_written(kept, document_start);
            if (again) drop_base_style(*again, base_style);
            if (again && reads_alike(*again, *reading)) return kept;
        }
        // Cuts the opening tag, and the properties if there are any, off the new paragraph so that
        // the old ones can take their place. The 7 and 8 are the lengths of the tags looked for.
        // What remains still ends in the closing paragraph tag.
        std::size_t runs = std::string_view("<w:p>").size();
        if (made.compare(runs, 7, "<w:pPr>") == 0) runs = made.find("</w:pPr>", runs) + 8;
        return head + made.substr(runs);
    };
    // The unit's XML when the lines written afresh read as it does, else those lines.
    auto unit_xml = [&](const OldUnit& unit, std::size_t at) {
        // Equal text is not enough to keep a unit: the user may have changed only its formatting,
        // and that shows in the reading of the freshly written lines.
        std::vector<std::string> made;
        for (std::size_t k = 0; k < unit.lines.size(); ++k) made.push_back(fresh(lines[at + k]));
        bool kept = false;
        if (unit.table) {
            // A table stays when none of its lines reads with character ranges, a paragraph style
            // or a heading level.
            kept = std::all_of(made.begin(), made.end(), [&](const std::string& xml) {
                const auto reading = reading_written(xml);
                return reading && reading->ranges.empty() && reading->style.empty() &&
                       reading->level == 0;
            });
        } else if (made.size() == 1) {
            const auto reading = reading_written(made.front());
            ParagraphReading old_reading = reading_of(unit.node);
            drop_base_style(old_reading, base_style);
            // Compares line, ranges, style and level. The ranges are not merged here, so runs cut
            // differently count as a difference; the paragraph then goes to changed_paragraph_xml,
            // which keeps its matching pieces all the same.
            kept = reading && *reading == old_reading;
        }
        if (kept) return node_xml(unit.node);
        if (!unit.table && made.size() == 1) return changed_paragraph_xml(unit, lines[at]);
        std::string xml;
        for (const std::string& piece : made) xml += piece;
        return xml;
    };
    // A table whose rows have the cells they had: each changed cell gets the new text in
    // its first paragraph's properties and first run's, every other part stays.
    auto changed_table_xml = [&](const OldUnit& unit,
                                 std::size_t at) -> std::optional<std::string> {
        const auto rows = docx_table_rows(unit.node);
        // Every row must still be one line, and each line must split at its tabs into as many
        // cells as before. A tab typed into a cell breaks that, and the caller then writes the
        // lines as paragraphs.
        if (rows.size() != unit.lines.size()) return std::nullopt;
        std::vector<std::vector<std::string>> cells;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            cells.push_back(base::split(std::string(lines[at + r].text), '\t'));
            if (cells.back().size() != rows[r].size()) return std::nullopt;
        }
        std::string xml = start_tag(unit.node);
        std::size_t r = 0;
        for (const xmlNode* part = unit.node->children; part; part = part->next) {
            // Table properties and the grid are copied in their place; only rows count in r, just
            // as only cells count in c below.
            if (!base::xml_is(part, WORDPROCESSINGML_NS, "tr") || r >= rows.size()) {
                xml += node_xml(part);
                continue;
            }
            xml += start_tag(part);
            std::size_t c = 0;
            for (const xmlNode* cell = part->children; cell; cell = cell->next) {
                if (!base::xml_is(cell, WORDPROCESSINGML_NS, "tc") || c >= rows[r].size() ||
                    rows[r][c] == cells[r][c]) {
                    if (base::xml_is(cell, WORDPROCESSINGML_NS, "tc")) ++c;
                    xml += node_xml(cell);
                    continue;
                }
                xml += changed_cell_xml(cell, cells[r][c]);
                ++c;
            }
            xml += end_tag(part);
            ++r;
        }
        return xml + end_tag(unit.node);
    };

    // Which old lines the new text still has, where: a unit all of whose lines are
    // there, together and in order, is the user's unchanged unit.
    std::vector<std::string_view> old_lines, new_lines;
    std::vector<std::size_t> unit_of_line;
    for (std::size_t u = 0; u < units.size(); ++u)
        for (const std::string& line : units[u].lines) {
            old_lines.push_back(line);
            unit_of_line.push_back(u);
        }
    for (const NewLine& line : lines) new_lines.push_back(line.text);
    constexpr long MOST_CHANGED_LINES = 3000;
    auto pairs = common_lines(old_lines, new_lines, MOST_CHANGED_LINES);
    // With no pairs no unit counts as kept, and the whole text becomes one gap.
    if (!pairs) pairs.emplace();  // too much changed to match: every unit is written afresh
    std::vector<long> new_of_old(old_lines.size(), -1);
    for (const auto& [o, n] : *pairs) new_of_old[o] = static_cast<long>(n);
    // new line where each kept unit starts; -1 for a changed unit.
    std::vector<long> kept_at(units.size(), -1);
    // `first` is the index of the unit's first old line. A table of three rows mapped to 9, 10, 11
    // is kept at 9; mapped to 9, 10, 12 it has had a line put in and counts as changed.
    for (std::size_t u = 0, first = 0; u < units.size(); first += units[u].lines.size(), ++u) {
        const long at = units[u].lines.empty() ? -1 : new_of_old[first];
        bool together = at >= 0;
        for (std::size_t k = 1; together && k < units[u].lines.size(); ++k)
            together = new_of_old[first + k] == at + static_cast<long>(k);
        if (together) kept_at[u] = at;
    }

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" +
                      document_start + "<w:body>";
    // A gap: the changed units between two kept ones and the new lines between them.
    auto write_gap = [&](std::size_t unit_from, std::size_t unit_to, std::size_t line_from,
                         std::size_t line_to) {
        // What stood between the changed units (bookmarks, controls) stays, before them.
        for (std::size_t u = unit_from; u < unit_to; ++u)
            for (const xmlNode* extra : units[u].before) xml += node_xml(extra);
        std::size_t old_count = 0;
        for (std::size_t u = unit_from; u < unit_to; ++u) old_count += units[u].lines.size();
        // Equal line counts are read as edits in place, so two changed paragraphs keep their own
        // properties. If two became three, there is no telling which is which, and all three are
        // written afresh.
        if (old_count == line_to - line_from) {
            // Line for line: each unit is the user's edit of the one it was.
            std::size_t at = line_from;
            for (std::size_t u = unit_from; u < unit_to; ++u) {
                const OldUnit& unit = units[u];
                std::optional<std::string> edited;
                if (unit.table)
                    edited = changed_table_xml(unit, at);
                else if (unit.lines.size() == 1)
                    edited = changed_paragraph_xml(unit, lines[at]);
                if (edited) {
                    xml += *edited;
                } else {
                    for (std::size_t k = 0; k < unit.lines.size(); ++k) xml += fresh(lines[at + k]);
                }
                at += unit.lines.size();
            }
            return;
        }
        for (std::size_t i = line_from; i < line_to; ++i) xml += fresh(lines[i]);
    };
    // These mark the first unit and the first line not yet written. With units A, B, C and the new
    // lines A, X, C, A is copied first; B is not kept, so at C the gap holds unit B and line X,
    // and X is written as an edit of B.
    std::size_t gap_unit = 0, gap_line = 0;
    for (std::size_t u = 0; u < units.size(); ++u) {
        // A unit that would start before the lines already written is passed over, since write_gap
        // subtracts its unsigned bounds and needs them in order.
        if (kept_at[u] < 0 || static_cast<std::size_t>(kept_at[u]) < gap_line) continue;
        write_gap(gap_unit, u, gap_line, static_cast<std::size_t>(kept_at[u]));
        for (const xmlNode* extra : units[u].before) xml += node_xml(extra);
        xml += unit_xml(units[u], static_cast<std::size_t>(kept_at[u]));
        gap_unit = u + 1;
        gap_line = static_cast<std::size_t>(kept_at[u]) + units[u].lines.size();
    }
    // What follows the last kept unit. With none kept at all, this single gap covers the entire
    // document.
    write_gap(gap_unit, units.size(), gap_line, lines.size());
    for (const xmlNode* extra : pending) xml += node_xml(extra);
    xml += section ? node_xml(section)
                   : "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
                     "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>";
    return xml + "</w:body></" + prefixed_name(root) + ">";
}

namespace {

struct KeptPart {
    std::string name, bytes;
};

// The old package's members, or none when it is not an archive we can read whole.
std::vector<KeptPart> kept_parts(const fs::path& path) {
    std::vector<KeptPart> parts;
    std::error_code error;
    // The form with an error code does not throw, so a path that cannot be examined counts as a
    // package that is not there.
    if (!fs::exists(path, error)) return parts;
    try {
        base::ZipLimits limits;
        limits.max_total_bytes = DOCX_KEPT_PACKAGE_LIMIT;
        base::ZipReader reader(path, limits);
        for (std::size_t i = 0; i < reader.names().size(); ++i) {
            const std::string& name = reader.names()[i];
            // Directory entries have no content to carry over; the members' own names hold their
            // folders.
            if (name.empty() || name.back() == '/') continue;
            parts.push_back({name, reader.read(i)});
        }
    } catch (const std::exception&) {
        // A half-read list would lead to a file that silently lacks members, so a failure discards
        // all of it and the package is built anew from its basic parts.
        parts.clear();
    }
    return parts;
}

void add_part(zip_t* archive, const std::string& name, const std::string& bytes) {
    // The 0 means that libzip neither copies nor frees the bytes. It reads them only at zip_close,
    // so they must stay in place until then; archive_bytes sees to that by passing elements of the
    // list it was given.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source) throw std::runtime_error(zip_strerror(archive));
    // Once added, the source belongs to the archive. Only when adding fails does it have to be
    // freed here.
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw std::runtime_error(zip_strerror(archive));
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
}

[[noreturn]] void zip_failure(zip_error_t& error) {
    // The text is copied first, because zip_error_fini may free the memory it stands in.
    const std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error(message);
}

// The package's bytes, made in memory so that it reaches the disk through the one
// write road (the file a link names, its mode kept, no temporary of libzip's own).
std::string archive_bytes(const std::vector<KeptPart>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) zip_failure(error);
    // Frees this function's own reference on every way out, including the exceptions. The archive
    // holds the other one, taken with zip_source_keep, and gives it up when closed or discarded.
    struct Release {
        zip_source_t* source;
        ~Release() { zip_source_free(source); }
    } release{buffer};
    zip_source_keep(buffer);  // kept beyond zip_close to read the result from
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);  // the reference zip_open_from_source did not take
        zip_failure(error);
    }
    try {
        for (const KeptPart& part : parts) add_part(archive, part.name, part.bytes);
    } catch (...) {
        // Drops the archive without writing it, and with it the sources already added.
        zip_discard(archive);
        throw;
    }
    if (zip_close(archive) < 0) {
        // A failed zip_close leaves the archive open, so it still has to be discarded, and its
        // message is copied before that takes it away.
        const std::string message = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error(message);
    }
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_source_stat(buffer, &info) < 0 || zip_source_open(buffer) < 0)
        throw std::runtime_error(zip_error_strerror(zip_source_error(buffer)));
    std::string bytes(static_cast<std::size_t>(info.size), '\0');
    const zip_int64_t got = zip_source_read(buffer, bytes.data(), info.size);
    zip_source_close(buffer);
    // A short read counts as a failure, as the rest of the string would be zero bytes and the
    // package would be cut off.
    if (got < 0 || static_cast<zip_uint64_t>(got) != info.size)
        throw std::runtime_error("The document package could not be made.");
    return bytes;
}

}  // namespace

// Gives an empty string for a path that is no regular file, a package that cannot be read and one
// without that member; the caller cannot tell these apart.
std::string docx_package_main_document(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return {};
    try {
        base::ZipLimits limits;
        limits.max_total_bytes = DOCX_KEPT_PACKAGE_LIMIT;
        base::ZipReader reader(path, limits);
        return reader.has("word/document.xml") ? reader.read("word/document.xml") : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

// Reads the old package into memory completely before anything is written, since the new one goes
// to the same path. Members other than the document are carried over byte for byte, and the basic
// parts are added only where they are missing.
void save_docx_package(const fs::path& path, const std::string& document_xml) {
    const std::vector<KeptPart> old = kept_parts(path);
    auto has = [&](std::string_view name) {
        for (const KeptPart& part : old)
            if (part.name == name) return true;
        return false;
    };
    std::vector<KeptPart> parts;
    // The old document part is left out so that the archive does not get two members of one name.
    for (const KeptPart& part : old)
        if (part.name != "word/document.xml") parts.push_back(part);
    if (!has("[Content_Types].xml"))
        parts.push_back({"[Content_Types].xml", PACKAGE_CONTENT_TYPES});
    if (!has("_rels/.rels")) parts.push_back({"_rels/.rels", PACKAGE_RELATIONSHIPS});
    if (!has("word/_rels/document.xml.rels"))
        parts.push_back({"word/_rels/document.xml.rels", DOCUMENT_RELATIONSHIPS});
    parts.push_back({"word/document.xml", document_xml});
    if (!has("word/styles.xml")) parts.push_back({"word/styles.xml", format_shifter::styles_xml()});

    // The archive is finished before the writing starts, so a failure in building it throws while
    // the file on disk is still as it was.
    base::atomic_write_document(path, archive_bytes(parts));
}

}  // namespace quilmo::word
