#include "word/engine/docx_writer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>
#include <utility>

#include <zip.h>

#include "base/digest.h"
#include "base/files.h"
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
