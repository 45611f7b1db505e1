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

bool xml_allowed(char32_t c) {
    if (c < 0x20) return c == U'\t' || c == U'\n' || c == U'\r';
    return c != 0xFFFE && c != 0xFFFF;
}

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
                out.append(text.substr(at, i - at));
        }
    }
    return out;
}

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

const char* const PACKAGE_RELATIONSHIPS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>\n"
    "</Relationships>";

const char* const DOCUMENT_RELATIONSHIPS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>\n"
    "</Relationships>";

bool flag(const ordered_json& style, const char* key) {
    const auto found = style.find(key);
    return found != style.end() && found->is_boolean() && found->get<bool>();
}

std::string text_of(const ordered_json& style, const char* key) {
    const auto found = style.find(key);
    return found != style.end() && found->is_string() ? found->get<std::string>() : std::string();
}

double number_of(const ordered_json& style, const char* key) {
    const auto found = style.find(key);
    return found != style.end() && found->is_number() ? found->get<double>() : 0.0;
}

// The writer's run style: the five values, each "off" when not reported.
struct RunStyle {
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

std::string docx_run_properties_xml(bool bold, bool italic, bool underlined, std::string_view face,
                                    double size) {
    std::string xml;
    if (!face.empty()) {
        const std::string name = docx_escape_attribute(face);
        xml +=
            "<w:rFonts w:ascii=\"" + name + "\" w:hAnsi=\"" + name + "\" w:cs=\"" + name + "\"/>";
    }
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

std::string docx_run_xml(std::string_view text, bool bold, bool italic, bool underlined,
                         std::string_view face, double size) {
    return "<w:r>" + docx_run_properties_xml(bold, italic, underlined, face, size) +
           "<w:t xml:space=\"preserve\">" + docx_escape_text(text) + "</w:t></w:r>";
}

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

std::string folded_title(std::string_view text) {
    return base::casefold(base::collapse_white_space(text));
}

}  // namespace

DocxHeadingIndex::DocxHeadingIndex(const std::vector<DocxHeading>& headings) {
    for (const DocxHeading& heading : headings) {
        std::string title = folded_title(heading.title);
        const int level = std::clamp(heading.level, 1, 6);
        by_title_.emplace(title, level);  // the first of a title stays
        at_position_.emplace(std::make_pair(heading.position, std::move(title)), level);
    }
}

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
    if (line.empty()) return xml + "<w:r><w:t xml:space=\"preserve\"></w:t></w:r></w:p>";
    if (!include_character_formatting) return xml + run_xml(line, {}) + "</w:p>";
    // Runs: the style asked where it may change, the bytes of the line cut there.
    const long length = text_length_in_characters(line);
    std::size_t byte = 0, run_byte = 0;
    long position = 0;
    RunStyle run;
    while (position < length) {
        const RunStyle style = run_style_of(source.character_style_at(start + position));
        const long next = std::max(
            position + 1, source.next_style_change(start + position, start + length) - start);
        if (position == 0) {
            run = style;
        } else if (!(style == run)) {
            xml += run_xml(line.substr(run_byte, byte - run_byte), run);
            run_byte = byte;
            run = style;
        }
        for (; position < next && byte < line.size(); ++position) base::next_code_point(line, byte);
    }
    xml += run_xml(line.substr(run_byte), run);
    return xml + "</w:p>";
}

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
        if (paragraphs.size() % 5 == 0) source.yield();
        if (next_break == std::string_view::npos) break;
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
    if (!base::collapse_white_space(reading.line).empty())
        reading.level = docx_paragraph_heading_level(paragraph);
    return reading;
}

// Face and size that are only the editor's font are no formatting of the run.
void drop_base_style(ParagraphReading& reading, const nlohmann::ordered_json& base) {
    std::vector<StyleRange> kept;
    for (StyleRange& range : reading.ranges) {
        for (const char* key : {"face", "size"})
            if (base.contains(key) && range.style.contains(key) && range.style[key] == base[key])
                range.style.erase(key);
        if (!range.style.empty()) kept.push_back(std::move(range));
    }
    reading.ranges = std::move(kept);
}

std::optional<ParagraphReading> reading_of_written(const std::string& paragraph_xml) {
    try {
        base::OutsideXml document("<w:document xmlns:w=\"" + std::string(WORDPROCESSINGML_NS) +
                                  "\">" + paragraph_xml + "</w:document>");
        const xmlNode* paragraph = base::xml_child(document.root(), WORDPROCESSINGML_NS, "p");
        if (!paragraph) return std::nullopt;
        return reading_of(paragraph);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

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

// The old root's start tag: its namespaces and attributes (mc:Ignorable among them)
// are what the kept XML's prefixes need.
std::string root_start_tag(const xmlNode* root) {
    std::string tag = "<" + prefixed_name(root);
    for (const xmlNs* ns = root->nsDef; ns; ns = ns->next) {
        tag += ns->prefix ? " xmlns:" + std::string(reinterpret_cast<const char*>(ns->prefix))
                          : std::string(" xmlns");
        tag += "=\"" + docx_escape_attribute(reinterpret_cast<const char*>(ns->href)) + "\"";
    }
    for (const xmlAttr* a = root->properties; a; a = a->next) {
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

// One body child that gives lines, with the children before it that give none.
struct OldUnit {
    const xmlNode* node;
    bool table;
    std::vector<std::string> lines;
    std::vector<const xmlNode*> before;
};

struct NewLine {
    std::string_view text;
    long position;
};

}  // namespace

std::string docx_document_xml_keeping(std::string_view old_document_xml, std::string_view text,
                                      StyleSource& source,
                                      const std::vector<DocxHeading>& headings) {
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
    const nlohmann::ordered_json base_style = source.base_character_style();
    auto reading_written = [&](const std::string& xml) {
        auto reading = reading_of_written(xml);
        if (reading) drop_base_style(*reading, base_style);
        return reading;
    };
    std::size_t written = 0;
    auto fresh = [&](const NewLine& line) {
        if (++written % 5 == 0) source.yield();
        return docx_paragraph_xml_from_line(line.text, line.position, true, true, source, index);
    };
    auto same_text = [&](const OldUnit& unit, std::size_t at) {
        if (at + unit.lines.size() > lines.size()) return false;
        for (std::size_t k = 0; k < unit.lines.size(); ++k)
            if (lines[at + k].text != unit.lines[k]) return false;
        return true;
    };
    // The unit's XML when the lines written afresh read as it does, else those lines.
    auto unit_xml = [&](const OldUnit& unit, std::size_t at) {
        std::vector<std::string> made;
        for (std::size_t k = 0; k < unit.lines.size(); ++k) made.push_back(fresh(lines[at + k]));
        bool kept = false;
        if (unit.table) {
            kept = std::all_of(made.begin(), made.end(), [&](const std::string& xml) {
                const auto reading = reading_written(xml);
                return reading && reading->ranges.empty() && reading->style.empty() &&
                       reading->level == 0;
            });
        } else if (made.size() == 1) {
            const auto reading = reading_written(made.front());
            ParagraphReading old_reading = reading_of(unit.node);
            drop_base_style(old_reading, base_style);
            kept = reading && *reading == old_reading;
        }
        std::string xml;
        for (const xmlNode* extra : unit.before) xml += node_xml(extra);
        if (kept) return xml + node_xml(unit.node);
        for (const std::string& piece : made) xml += piece;
        return xml;
    };

    std::vector<std::string> head, tail;
    std::size_t first_unit = 0, first_line = 0;
    while (first_unit < units.size() && same_text(units[first_unit], first_line)) {
        head.push_back(unit_xml(units[first_unit], first_line));
        first_line += units[first_unit].lines.size();
        ++first_unit;
    }
    std::size_t last_unit = units.size(), last_line = lines.size();
    while (last_unit > first_unit && last_line >= first_line + units[last_unit - 1].lines.size() &&
           same_text(units[last_unit - 1], last_line - units[last_unit - 1].lines.size())) {
        last_line -= units[last_unit - 1].lines.size();
        tail.push_back(unit_xml(units[last_unit - 1], last_line));
        --last_unit;
    }

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" +
                      root_start_tag(root) + "<w:body>";
    for (const std::string& piece : head) xml += piece;
    // What stood between the changed paragraphs (bookmarks, controls) stays, before them.
    for (std::size_t u = first_unit; u < last_unit; ++u)
        for (const xmlNode* extra : units[u].before) xml += node_xml(extra);
    for (std::size_t i = first_line; i < last_line; ++i) xml += fresh(lines[i]);
    for (auto it = tail.rbegin(); it != tail.rend(); ++it) xml += *it;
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
    if (!fs::exists(path, error)) return parts;
    try {
        base::ZipLimits limits;
        limits.max_total_bytes = DOCX_KEPT_PACKAGE_LIMIT;
        base::ZipReader reader(path, limits);
        for (std::size_t i = 0; i < reader.names().size(); ++i) {
            const std::string& name = reader.names()[i];
            if (name.empty() || name.back() == '/') continue;
            parts.push_back({name, reader.read(i)});
        }
    } catch (const std::exception&) {
        parts.clear();
    }
    return parts;
}

void add_part(zip_t* archive, const std::string& name, const std::string& bytes) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source) throw std::runtime_error(zip_strerror(archive));
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw std::runtime_error(zip_strerror(archive));
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
}

[[noreturn]] void zip_failure(zip_error_t& error) {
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
        zip_discard(archive);
        throw;
    }
    if (zip_close(archive) < 0) {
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
    if (got < 0 || static_cast<zip_uint64_t>(got) != info.size)
        throw std::runtime_error("The document package could not be made.");
    return bytes;
}

}  // namespace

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

void save_docx_package(const fs::path& path, const std::string& document_xml) {
    const std::vector<KeptPart> old = kept_parts(path);
    auto has = [&](std::string_view name) {
        for (const KeptPart& part : old)
            if (part.name == name) return true;
        return false;
    };
    std::vector<KeptPart> parts;
    for (const KeptPart& part : old)
        if (part.name != "word/document.xml") parts.push_back(part);
    if (!has("[Content_Types].xml"))
        parts.push_back({"[Content_Types].xml", PACKAGE_CONTENT_TYPES});
    if (!has("_rels/.rels")) parts.push_back({"_rels/.rels", PACKAGE_RELATIONSHIPS});
    if (!has("word/_rels/document.xml.rels"))
        parts.push_back({"word/_rels/document.xml.rels", DOCUMENT_RELATIONSHIPS});
    parts.push_back({"word/document.xml", document_xml});
    if (!has("word/styles.xml")) parts.push_back({"word/styles.xml", format_shifter::styles_xml()});

    base::atomic_write_document(path, archive_bytes(parts));
}

}  // namespace quilmo::word
