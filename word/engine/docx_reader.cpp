/*
 * Turns the main document part of a DOCX package into plain text with LF line ends, with style
 * ranges, headings and table cells placed by their position in that text. read_package unzips and
 * parses the part, then walks the body's children once, keeping a running offset in code points
 * that the recorded positions are measured from. The paragraph helpers gather runs and the
 * formatting set directly on them, while the table helpers call one another to reach tables inside
 * cells. The public read functions differ only in whether they ask read_package for headings and
 * tables and in how much of its result they return.
 */
#include "word/engine/docx_reader.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include <libxml/tree.h>
#include <zip.h>

#include "base/outside_xml.h"
#include "base/text.h"
#include "base/zip_reader.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using base::xml_attribute;
using base::xml_child;
using base::xml_is;

namespace {

constexpr std::string_view W = WORDPROCESSINGML_NS;
constexpr const char* DOCX_UNREADABLE = "The Word document could not be read.";
constexpr const char* DOCX_NO_TEXT = "No readable text was found in this Word document.";

bool is_w(const xmlNode* node, std::string_view name) { return xml_is(node, W, name); }

// Python's int() of an attribute value.
std::optional<long long> whole_number(std::string_view text) {
    // Underscores are dropped wherever they stand, so "1_000" gives 1000. Other characters, a lone
    // sign and empty text give nothing.
    std::string t = base::python_strip(text);
    if (!t.empty() && t.front() == '+') t.erase(0, 1);
    if (t.empty()) return std::nullopt;
    size_t i = t.front() == '-' ? 1 : 0;
    if (i == t.size()) return std::nullopt;
    for (size_t k = i; k < t.size(); ++k)
        if ((t[k] < '0' || t[k] > '9') && t[k] != '_') return std::nullopt;
    // stoll throws when the number does not fit a long long, or when only underscores were there;
    // both count as no number.
    try {
        std::string digits;
        for (char c : t)
            if (c != '_') digits += c;
        return std::stoll(digits);
    } catch (...) {
        return std::nullopt;
    }
}

// Every run of white space as one space, trimmed (Python's " ".join(s.split())).
std::string squeezed(std::string_view text) {
    // A space is owed only once something has been written, and paid only when another visible
    // character comes. So "  a  b " becomes "a b", with nothing to trim at either end.
    std::string out;
    bool pending = false;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t cp = base::next_code_point(text, i);
        if (base::is_python_space(cp)) {
            pending = !out.empty();
            continue;
        }
        if (pending) out += ' ';
        pending = false;
        out.append(text.substr(at, i - at));
    }
    return out;
}

// Goes through the whole subtree in document order, so runs wrapped in further elements are found
// too. The link flag is handed down unchanged to each run.
void collect_runs(const xmlNode* node, bool link,
                  std::vector<std::pair<const xmlNode*, bool>>& runs) {
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (is_w(c, "r")) runs.emplace_back(c, link);
        collect_runs(c, link, runs);
    }
}

// Whether the package declares more members, or a larger body, than the reader
// takes: such a refusal is the answer, not a cue to try the office suite.
bool declared_past_caps(const fs::path& path) {
    // Judges by what the archive declares, without unpacking anything. A file that does not open
    // as a zip is not too large but unreadable, hence false.
    const base::ZipLimits caps;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) return false;
    const zip_int64_t members = zip_get_num_entries(zip, 0);
    bool past = members > 0 && static_cast<std::size_t>(members) > caps.max_members;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (!past && zip_stat(zip, "word/document.xml", 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        past = stat.size > caps.max_member_bytes;
    zip_discard(zip);
    return past;
}

DocxDetails read_package(const fs::path& path, bool with_structure) {
    std::string xml;
    try {
        base::ZipReader zip(path);
        xml = zip.read("word/document.xml");
    } catch (const base::ZipReadError&) {
        // Size is checked only after the read has failed, to choose which error to throw.
        if (declared_past_caps(path)) throw DocxTooLarge("The Word document is too large to open.");
        throw std::runtime_error(DOCX_UNREADABLE);
    }
    std::optional<base::OutsideXml> document;
    try {
        document.emplace(xml);
    } catch (const base::OutsideXmlError&) {
        throw std::runtime_error(DOCX_UNREADABLE);
    }
    DocxDetails details;
    const xmlNode* body = xml_child(document->root(), W, "body");
    std::string text;
    // Counts code points, not bytes, and must equal the character count of text at all times. Add
    // text only through add_line, which moves both together and counts the line end as one.
    std::int64_t offset = 0;
    auto add_line = [&](const std::string& line) {
        text += line;
        text += '\n';
        offset += character_count(line) + 1;
    };
    if (body) {
        for (const xmlNode* child = body->children; child; child = child->next) {
            if (is_w(child, "p")) {
                // The ranges come back already shifted by offset, so offset must not move before
                // add_line has run.
                auto [line, ranges] = docx_paragraph_text_and_ranges(child, offset);
                for (auto& r : ranges) details.character_ranges.push_back(std::move(r));
                const std::int64_t length = character_count(line);
                Json style = docx_paragraph_style(child);
                // A blank paragraph with a style gives a range whose start and end are equal.
                if (!style.empty())
                    details.paragraph_ranges.push_back({offset, offset + length, style});
                if (with_structure) {
                    const int level = docx_paragraph_heading_level(child);
                    // The title is squeezed for display while the position still points at the
                    // untouched line. A heading of nothing but white space is left out.
                    std::string title = squeezed(line);
                    if (level > 0 && !title.empty())
                        details.headings.push_back({offset, level, std::move(title)});
                }
                add_line(line);
            } else if (is_w(child, "tbl")) {
                const auto rows = docx_table_rows(child);
                if (rows.empty()) continue;
                DocxTable table;
                table.position = offset;
                table.rows = static_cast<int>(rows.size());
                // Each row becomes one line with tabs between its cells. With offset 10 and the
                // cells "ab" and "c", the ranges are 10 to 12 and 13 to 14, and the next row
                // starts at 15.
                for (size_t r = 0; r < rows.size(); ++r) {
                    // Rows may differ in length, so the widest one gives the column count.
                    table.columns = std::max(table.columns, static_cast<int>(rows[r].size()));
                    std::string line;
                    for (size_t c = 0; c < rows[r].size(); ++c) {
                        if (c > 0) line += '\t';
                        const std::int64_t start = offset + character_count(line);
                        line += rows[r][c];
                        table.cells.push_back({start, start + character_count(rows[r][c]),
                                               static_cast<int>(r), static_cast<int>(c),
                                               rows[r][c]});
                    }
                    add_line(line);
                }
                if (with_structure) details.tables.push_back(std::move(table));
            }
        }
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Only line ends at the back were cut, since cutting at the front would shift the positions
    // already recorded. White space alone counts as no text.
    if (base::python_strip(text).empty()) throw std::runtime_error(DOCX_NO_TEXT);
    details.text = std::move(text);
    return details;
}

}  // namespace

// Counts each byte that does not continue a UTF-8 sequence, which gives code points for valid
// UTF-8: "é" is the bytes C3 A9, and only C3 is counted.
std::int64_t character_count(std::string_view text) {
    std::int64_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A null element and a missing child both give an empty string, so callers can pass on a
// properties node without testing it.
std::string docx_child_value(const xmlNode* element, std::string_view child) {
    if (!element) return {};
    const xmlNode* c = xml_child(element, W, child);
    return c ? xml_attribute(c, W, "val") : std::string();
}

// The element being there without a value means on, so an empty w:b is bold. "none" is in the list
// for underline, whose value names a line kind: "single" is on, "none" is off.
bool docx_on_off(const xmlNode* property) {
    if (!property) return false;
    const std::string value = base::xml_has_attribute(property, W, "val")
                                  ? base::casefold(xml_attribute(property, W, "val"))
                                  : std::string("true");
    return value != "0" && value != "off" && value != "none" && value != "false";
}

// Holds only what the run sets itself. Keys are added only for what is on or given, so an empty
// object means no direct formatting, and callers then record no range.
Json docx_run_style(const xmlNode* run) {
    Json style = Json::object();
    const xmlNode* properties = run ? xml_child(run, W, "rPr") : nullptr;
    if (!properties) return style;
    if (docx_on_off(xml_child(properties, W, "b"))) style["bold"] = true;
    if (docx_on_off(xml_child(properties, W, "i"))) style["italic"] = true;
    if (docx_on_off(xml_child(properties, W, "u"))) style["underline"] = true;
    if (const xmlNode* fonts = xml_child(properties, W, "rFonts")) {
        // The ascii font comes first, and hAnsi serves only when that one is empty.
        std::string face = xml_attribute(fonts, W, "ascii");
        if (face.empty()) face = xml_attribute(fonts, W, "hAnsi");
        if (!face.empty()) style["face"] = face;
    }
    // The value is in half points: 24 gives 12, while 23 (11.5) and 25 (12.5) both give 12. The
    // lower limit of 1 catches values such as 1, which would round to 0.
    if (const xmlNode* size = xml_child(properties, W, "sz")) {
        if (const auto half_points = whole_number(xml_attribute(size, W, "val"))) {
            // Python's round(): halves go to the even neighbour.
            const double points = std::nearbyint(static_cast<double>(*half_points) / 2.0);
            style["size"] = std::max<long long>(1, static_cast<long long>(points));
        }
    }
    return style;
}

// Looks at direct children only. A break becomes a line end inside the paragraph, so one paragraph
// can fill several lines of the text; the break still counts as one character.
std::string docx_run_text(const xmlNode* run) {
    std::string text;
    if (!run) return text;
    for (const xmlNode* c = run->children; c; c = c->next) {
        if (is_w(c, "t"))
            text += base::xml_own_text(c);
        else if (is_w(c, "tab"))
            text += '\t';
        else if (is_w(c, "br"))
            text += '\n';
    }
    return text;
}

// Pairs each run with whether it stands in a field or hyperlink, in document order. Containers not
// named here are passed over with their runs.
std::vector<std::pair<const xmlNode*, bool>> docx_paragraph_runs(const xmlNode* paragraph) {
    std::vector<std::pair<const xmlNode*, bool>> runs;
    if (!paragraph) return runs;
    for (const xmlNode* c = paragraph->children; c; c = c->next) {
        if (is_w(c, "r")) {
            runs.emplace_back(c, false);
        } else if (is_w(c, "fldSimple") || is_w(c, "hyperlink")) {
            collect_runs(c, true, runs);
        } else if (is_w(c, "sdt")) {
            if (const xmlNode* content = xml_child(c, W, "sdtContent"))
                collect_runs(content, false, runs);
        } else if (is_w(c, "ins") || is_w(c, "smartTag")) {
            // A tracked insertion is the document's text until it is rejected, and a
            // smart tag only marks its words; a deletion's runs hold w:delText, no text.
            collect_runs(c, false, runs);
        }
    }
    return runs;
}

// Alignment values outside these give no key, which leaves the paragraph at its default. The
// indent stays in the file's unit, twentieths of a point, so 720 is half an inch; zero and
// negative values are dropped.
Json docx_paragraph_style(const xmlNode* paragraph) {
    Json style = Json::object();
    const xmlNode* properties = paragraph ? xml_child(paragraph, W, "pPr") : nullptr;
    if (!properties) return style;
    const std::string jc = base::casefold(docx_child_value(properties, "jc"));
    if (jc == "center" || jc == "centre")
        style["alignment"] = "centre";
    else if (jc == "right")
        style["alignment"] = "right";
    else if (jc == "both" || jc == "distribute")
        style["alignment"] = "justify";
    if (const xmlNode* ind = xml_child(properties, W, "ind"))
        if (const auto left = whole_number(xml_attribute(ind, W, "left")); left && *left > 0)
            style["indent"] = *left;
    return style;
}

// Works from the style's id with spaces, underscores and hyphens taken out and case folded:
// "Heading 2" and "heading_2" both become "heading2" and give 2. Other ids, "Heading7" among them,
// give 0.
int docx_paragraph_heading_level(const xmlNode* paragraph) {
    const xmlNode* properties = paragraph ? xml_child(paragraph, W, "pPr") : nullptr;
    const std::string raw = docx_child_value(properties, "pStyle");
    std::string id;
    for (size_t i = 0; i < raw.size();) {
        const size_t at = i;
        const char32_t cp = base::next_code_point(raw, i);
        if (base::is_python_space(cp) || cp == '_' || cp == '-') continue;
        id.append(raw, at, i - at);
    }
    id = base::casefold(id);
    // The length check comes first: it makes id[7] valid and keeps "heading10" from passing as
    // level 1.
    if (id.size() == 8 && id.rfind("heading", 0) == 0 && id[7] >= '1' && id[7] <= '6')
        return id[7] - '0';
    return 0;
}

// Ranges are half open and start from offset. With offset 5, a plain "ab" followed by a bold "cd"
// gives the single range 7 to 9.
std::pair<std::string, std::vector<StyleRange>> docx_paragraph_text_and_ranges(
    const xmlNode* paragraph, std::int64_t offset) {
    std::string line;
    std::int64_t length = 0;
    std::vector<StyleRange> ranges;
    for (const auto& [run, link] : docx_paragraph_runs(paragraph)) {
        const std::string text = docx_run_text(run);
        if (text.empty()) continue;
        Json style = docx_run_style(run);
        // Underline alone is how links usually look, so it is not kept as formatting. A link that
        // is also bold keeps both.
        if (link && style.size() == 1 && style.contains("underline")) style = Json::object();
        const std::int64_t size = character_count(text);
        if (!style.empty()) ranges.push_back({offset + length, offset + length + size, style});
        line += text;
        length += size;
    }
    return {line, ranges};
}

std::string docx_cell_part_text(const xmlNode* part) {
    // Squeezing turns tabs and line ends inside a cell into spaces. read_package relies on this: a
    // tab in a row's line then only parts cells, and a row stays one line.
    if (is_w(part, "p")) return squeezed(docx_paragraph_text_and_ranges(part, 0).first);
    if (!is_w(part, "tbl")) return {};
    // A table in the cell is read where it stands, its cells in order.
    std::vector<std::string> cells;
    // Calls back into docx_table_rows, so deeper tables unfold level by level. Empty inner cells
    // are skipped, so they leave no double spaces.
    for (const auto& row : docx_table_rows(part))
        for (const std::string& text : row)
            if (!text.empty()) cells.push_back(text);
    return base::join(cells, " ");
}

// Joins the cell's paragraphs and inner tables with single spaces. Blank parts are left out, and a
// cell without text gives an empty string.
std::string docx_cell_text(const xmlNode* cell) {
    std::vector<std::string> parts;
    if (!cell) return {};
    for (const xmlNode* c = cell->children; c; c = c->next) {
        std::string text = docx_cell_part_text(c);
        if (!text.empty()) parts.push_back(std::move(text));
    }
    return base::join(parts, " ");
}

std::vector<std::vector<std::string>> docx_table_rows(const xmlNode* table) {
    std::vector<std::vector<std::string>> rows;
    if (!table) return rows;
    for (const xmlNode* r = table->children; r; r = r->next) {
        if (!is_w(r, "tr")) continue;
        std::vector<std::string> cells;
        // Empty cells are kept, so the cells after them keep their column numbers.
        for (const xmlNode* c = r->children; c; c = c->next)
            if (is_w(c, "tc")) cells.push_back(docx_cell_text(c));
        // Rows without cells are dropped, so the row numbers count the rows kept. A table can thus
        // come back empty, which read_package skips.
        if (!cells.empty()) rows.push_back(std::move(cells));
    }
    return rows;
}

DocxDetails read_docx_document_details(const fs::path& path) { return read_package(path, true); }

DocxDetails read_docx_document_formatting(const fs::path& path) {
    return read_package(path, false);
}

std::string read_docx_document(const fs::path& path) { return read_package(path, false).text; }

// The nested braces become JSON objects because each inner pair starts with a string; a list that
// breaks this pattern would become an array. Keys keep the order written here, since ordered_json
// does not sort them.
Json docx_details_json(const DocxDetails& details) {
    auto ranges = [](const std::vector<StyleRange>& list) {
        Json out = Json::array();
        for (const auto& r : list)
            out.push_back({{"start", r.start}, {"end", r.end}, {"style", r.style}});
        return out;
    };
    Json headings = Json::array();
    for (const auto& h : details.headings)
        headings.push_back({{"position", h.position}, {"level", h.level}, {"title", h.title}});
    Json tables = Json::array();
    for (const auto& t : details.tables) {
        Json cells = Json::array();
        for (const auto& c : t.cells)
            cells.push_back({{"start", c.start},
                             {"end", c.end},
                             {"row", c.row},
                             {"column", c.column},
                             {"text", c.text}});
        tables.push_back(
            {{"position", t.position}, {"rows", t.rows}, {"columns", t.columns}, {"cells", cells}});
    }
    return {{"text", details.text},
            {"character_ranges", ranges(details.character_ranges)},
            {"paragraph_ranges", ranges(details.paragraph_ranges)},
            {"headings", headings},
            {"tables", tables}};
}

}  // namespace quilmo::word
