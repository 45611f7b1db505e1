/*
 * Builds a Word document from parsed Markdown blocks and packs it as a ZIP archive in memory.
 * document_xml turns the blocks into paragraphs and tables, with the dialect splitting body text
 * into runs; styles_xml and numbering_xml hold the definitions those paragraphs name.
 * docx_package_from_parts adds the fixed package parts and zips them all, and the finished bytes
 * reach the disk only in write_docx. The parts refer to each other by style names, numbering ids
 * and file names, which must agree across the functions.
 */
#include "word/format_shifter/docx_writer.h"

#include <zip.h>

#include <memory>

#include "word/format_shifter/conversion.h"
#include "word/format_shifter/unicode_text.h"

namespace quilmo::format_shifter {

namespace {

constexpr std::string_view XML_DECLARATION =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
constexpr std::string_view W_NAMESPACE =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
constexpr std::string_view RELATIONSHIP_TYPES =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

}  // namespace

// Each line is preceded by a line break, so the part ends without one. The lines are only views:
// strings built in the argument list live until the caller's full expression ends, long enough for
// the copy made here.
std::string xml_lines_part(std::initializer_list<std::string_view> lines) {
    std::string out;
    out.append(XML_DECLARATION);
    for (auto line : lines) {
        out += '\n';
        out.append(line);
    }
    return out;
}

std::string_view wordprocessing_namespace() { return W_NAMESPACE; }

namespace {

// Each XML part apart from the relationships needs its own Override here, with the same path as in
// docx_package_from_parts, because the default for .xml says only that it is XML.
std::string content_types_xml() {
    return xml_lines_part({
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">",
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>",
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>",
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>",
        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>",
        "<Override PartName=\"/word/numbering.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>",
        "</Types>",
    });
}

// The three values go out unescaped, so they must hold no quotes, ampersands or angle brackets;
// `type` is only the last piece of the type's full name.
std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
    std::string out = "<Relationship Id=\"";
    out.append(id).append("\" Type=\"").append(RELATIONSHIP_TYPES).append(type);
    out.append("\" Target=\"").append(target).append("\"/>");
    return out;
}

constexpr std::string_view RELATIONSHIPS_ROOT =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

std::string package_rels_xml() {
    return xml_lines_part({RELATIONSHIPS_ROOT,
                           relationship("rId1", "officeDocument", "word/document.xml"),
                           "</Relationships>"});
}

// Targets are relative to the word folder, where document.xml lies, so styles.xml means
// word/styles.xml.
std::string document_rels_xml() {
    return xml_lines_part({RELATIONSHIPS_ROOT, relationship("rId1", "styles", "styles.xml"),
                           relationship("rId2", "numbering", "numbering.xml"), "</Relationships>"});
}

bool allowed_in_xml(char32_t cp) {
    if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    return cp != 0xFFFE && cp != 0xFFFF;
}

/// Only & < > are escaped; characters XML 1.0 can't carry at all are left out, since
/// one of them would make the whole document unreadable.
std::string escape_xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(text, pos);
        switch (cp) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                if (!allowed_in_xml(cp)) break;
                // A real U+FFFD takes three bytes in UTF-8. When it comes from another length it
                // stands for a bad byte, so the mark is written in its place instead of copying
                // the byte.
                if (cp == 0xFFFD && pos - start != 3)
                    append_utf8(out, cp);  // a stray byte, not a real U+FFFD
                else
                    out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

// Levels are held to 1 to 3, so level 5 gives Heading3 and level 0 gives Heading1; paragraph_xml
// knows just these three as headings.
std::string heading_style(int level) {
    return "Heading" + std::to_string(level < 1 ? 1 : level > 3 ? 3 : level);
}

}  // namespace

// Spacing is in twentieths of a point and size in half-points: heading 1 with 240, 120 and 32 has
// 12 points before, 6 after and 16-point type.
std::string heading_style_line(int level, int before, int after, int size) {
    const std::string n = std::to_string(level);
    return "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n + "\"><w:name w:val=\"heading " +
           n + "\"/><w:basedOn w:val=\"Normal\"/><w:qFormat/><w:pPr><w:spacing w:before=\"" +
           std::to_string(before) + "\" w:after=\"" + std::to_string(after) +
           "\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"" + std::to_string(size) +
           "\"/></w:rPr></w:style>";
}

std::string table_grid_style_line() {
    const std::string border_attributes =
        " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
    std::string borders;
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        borders += std::string("<w:") + side + border_attributes;
    return "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table "
           "Grid\"/><w:tblPr><w:tblBorders>" +
           borders + "</w:tblBorders></w:tblPr></w:style>";
}

namespace {

// The paragraph is written even for empty text, since a table cell without one makes the document
// invalid.
std::string cell_xml(std::string_view text, bool header, const DocxDialect& dialect) {
    std::string out = "<w:tc><w:tcPr><w:tcW w:w=\"2400\" w:type=\"dxa\"/></w:tcPr><w:p>";
    for (auto run : dialect.inline_runs(text)) {
        // Header cells are bold, but a run has one style: italic and code give way to bold, and
        // links keep theirs.
        if (header && run.style != InlineStyle::link) run.style = InlineStyle::bold;
        out += run_xml(run);
    }
    out += "</w:p></w:tc>";
    return out;
}

void add_entry(zip_t* archive, const char* name, const std::string& data) {
    // With 0 as the last argument the library neither copies nor frees the data, so `data` must
    // outlive zip_close, which is when it is read.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (!source) throw ConversionError(zip_strerror(archive));
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // On success the archive owns the source; only after a failed add must it be freed here.
        zip_source_free(source);
        throw ConversionError(zip_strerror(archive));
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
}

}  // namespace

std::string styles_xml() {
    return xml_lines_part({
        std::string("<w:styles ").append(W_NAMESPACE).append(">"),
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
        "w:val=\"Normal\"/><w:qFormat/></w:style>",
        heading_style_line(1, 240, 120, 32),
        heading_style_line(2, 200, 100, 28),
        heading_style_line(3, 160, 80, 24),
        heading_style_line(4, 120, 60, 22),
        heading_style_line(5, 100, 50, 20),
        heading_style_line(6, 80, 40, 18),
        "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:name w:val=\"Quote\"/><w:basedOn "
        "w:val=\"Normal\"/><w:qFormat/><w:pPr><w:ind w:left=\"720\"/><w:spacing w:before=\"80\" "
        "w:after=\"80\"/></w:pPr><w:rPr><w:i/></w:rPr></w:style>",
        table_grid_style_line(),
        "</w:styles>",
    });
}

// The abstract definitions come before the w:num entries, an order the format requires. A
// paragraph names a w:num id, which leads to its abstract definition: 1 is bullets, 2 is numbers.
std::string numbering_xml() {
    const std::string level_layout =
        "<w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>";
    return xml_lines_part({
        std::string("<w:numbering ").append(W_NAMESPACE).append(">"),
        "<w:abstractNum w:abstractNumId=\"1\"><w:multiLevelType w:val=\"hybridMultilevel\"/>"
        "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/><w:lvlText "
        "w:val=\"&#61623;\"/>" +
            level_layout +
            "<w:rPr><w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\" "
            "w:hint=\"default\"/></w:rPr></w:lvl></w:abstractNum>",
        "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
        "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>" +
            level_layout + "</w:lvl></w:abstractNum>",
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>",
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num>",
        "</w:numbering>",
    });
}

std::string run_xml(const InlineRun& run) {
    std::string out = "<w:r>";
    switch (run.style) {
        case InlineStyle::bold:
            out += "<w:rPr><w:b/></w:rPr>";
            break;
        case InlineStyle::italic:
            out += "<w:rPr><w:i/></w:rPr>";
            break;
        case InlineStyle::code:
            out += "<w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/></w:rPr>";
            break;
        case InlineStyle::link:
            out += "<w:rPr><w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/></w:rPr>";
            break;
        case InlineStyle::normal:
            break;
    }
    // Without xml:space="preserve" spaces at the ends of a run could be dropped, and words in
    // neighbouring runs would join.
    out += "<w:t xml:space=\"preserve\">";
    out += escape_xml_text(run.text);
    out += "</w:t></w:r>";
    return out;
}

std::string blank_paragraph_xml() {
    return "<w:p><w:r><w:t xml:space=\"preserve\">&#160;</w:t></w:r></w:p>";
}

// Gathers the properties first, so that a plain paragraph gets no w:pPr at all. The style name
// goes out unescaped and must match a styleId from styles_xml.
std::string paragraph_xml(std::string_view text, std::string_view style, Numbering numbering,
                          const DocxDialect& dialect) {
    std::string properties;
    int heading = 0;
    if (!style.empty()) {
        properties.append("<w:pStyle w:val=\"").append(style).append("\"/>");
        if (style == "Heading1" || style == "Heading2" || style == "Heading3") {
            // The last character gives the level: "Heading2" yields 2 and an outline level of 1,
            // since outline levels count from 0.
            heading = style.back() - '0';
            properties += "<w:outlineLvl w:val=\"" + std::to_string(heading - 1) + "\"/>";
        } else if (style == "Quote") {
            properties += "<w:ind w:left=\"720\"/>";
        }
    }
    // The enum's number is written as the numId, so its values must match the w:num ids in
    // numbering_xml.
    if (numbering != Numbering::none)
        properties += "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" +
                      std::to_string(static_cast<int>(numbering)) + "\"/></w:numPr>";
    std::string out = "<w:p>";
    if (!properties.empty()) out += "<w:pPr>" + properties + "</w:pPr>";
    // Heading text goes out as one bold run without the dialect's splitting, so marks such as **
    // still in it appear as typed.
    if (heading) {
        // The sizes repeat those in styles_xml and have to be changed together with them; heading
        // 2 takes entry 1, "28".
        static constexpr const char* SIZES[] = {"32", "28", "24"};
        out += "<w:r><w:rPr><w:b/><w:sz w:val=\"";
        out += SIZES[heading - 1];
        out += "\"/></w:rPr><w:t xml:space=\"preserve\">" + escape_xml_text(text) + "</w:t></w:r>";
    } else {
        for (const auto& run : dialect.inline_runs(text)) out += run_xml(run);
    }
    out += "</w:p>";
    return out;
}

std::string table_xml(const std::vector<std::string>& headers,
                      const std::vector<std::vector<std::string>>& rows,
                      const DocxDialect& dialect) {
    // The widest row sets the column count and shorter ones are filled with empty cells: 2 headers
    // and a row of 3 give 3 columns, the third header being empty.
    std::size_t columns = headers.size();
    for (const auto& row : rows) columns = std::max(columns, row.size());
    std::string out =
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" "
        "w:type=\"auto\"/></w:tblPr><w:tblGrid>";
    for (std::size_t c = 0; c < columns; ++c) out += "<w:gridCol w:w=\"2400\"/>";
    out += "</w:tblGrid>";
    auto add_row = [&](const std::vector<std::string>& cells, bool header) {
        out += "<w:tr>";
        for (std::size_t c = 0; c < columns; ++c)
            out += cell_xml(c < cells.size() ? std::string_view(cells[c]) : std::string_view(),
                            header, dialect);
        out += "</w:tr>";
    };
    add_row(headers, true);
    for (const auto& row : rows) add_row(row, false);
    out += "</w:tbl>";
    return out;
}

std::string document_xml(const std::vector<MarkdownBlock>& blocks, const DocxDialect& dialect) {
    std::string out(XML_DECLARATION);
    out.append("<w:document ").append(W_NAMESPACE).append("><w:body>");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const MarkdownBlock& block = blocks[i];
        switch (block.type) {
            case BlockType::heading:
                out +=
                    paragraph_xml(block.text, heading_style(block.level), Numbering::none, dialect);
                break;
            case BlockType::paragraph:
                out += paragraph_xml(block.text, {}, Numbering::none, dialect);
                // The blank goes only between two paragraphs in a row, not before a heading or
                // after the last block.
                if (dialect.blank_between_paragraphs && i + 1 < blocks.size() &&
                    blocks[i + 1].type == BlockType::paragraph)
                    out += blank_paragraph_xml();
                break;
            case BlockType::blockquote:
                for (const auto& line : block.lines)
                    out += paragraph_xml(line, "Quote", Numbering::none, dialect);
                break;
            case BlockType::blank:
                out += blank_paragraph_xml();
                break;
            case BlockType::list:
                for (const auto& item : block.items)
                    out += paragraph_xml(
                        item, {}, block.ordered ? Numbering::decimal : Numbering::bullet, dialect);
                break;
            case BlockType::table:
                out += table_xml(block.headers, block.rows, dialect);
                break;
        }
    }
    // The section properties must be the last child of the body. In twentieths of a point, 12240
    // by 15840 is 8.5 by 11 inches, and 1440 is a margin of one inch.
    out +=
        "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
        "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr></w:body></w:document>";
    return out;
}

std::string docx_package(const std::vector<MarkdownBlock>& blocks) {
    return docx_package_from_parts(document_xml(blocks), styles_xml());
}

std::string docx_package_from_parts(const std::string& document, const std::string& styles) {
    // `parts` and `names` go together by index, and the strings must stay alive until zip_close
    // has read them.
    const std::string parts[] = {
        content_types_xml(), package_rels_xml(), document_rels_xml(), document, styles,
        numbering_xml()};
    const char* names[] = {"[Content_Types].xml", "_rels/.rels",     "word/_rels/document.xml.rels",
                           "word/document.xml",   "word/styles.xml", "word/numbering.xml"};
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!memory) throw ConversionError(zip_error_strerror(&error));
    // Closing the archive gives up one reference to the source; this second one keeps the bytes
    // readable afterwards, and `keep` releases it on leaving the function.
    zip_source_keep(memory);
    std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> keep(memory, zip_source_free);
    zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    if (!archive) throw ConversionError(zip_error_strerror(&error));
    try {
        for (std::size_t i = 0; i < std::size(parts); ++i) add_entry(archive, names[i], parts[i]);
    } catch (...) {
        zip_discard(archive);
        throw;
    }
    // The compressed archive is written only now. If that fails the archive stays open, so it must
    // still be discarded, and the message is copied first because it belongs to the archive.
    if (zip_close(archive) < 0) {
        const std::string message = zip_strerror(archive);
        zip_discard(archive);
        throw ConversionError(message);
    }
    // Asked after the close, the source gives the final size, which sets the buffer; reading fewer
    // bytes than that counts as a failure.
    zip_stat_t stat;
    if (zip_source_stat(memory, &stat) < 0 || zip_source_open(memory) < 0)
        throw ConversionError(zip_error_strerror(zip_source_error(memory)));
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t read = zip_source_read(memory, bytes.data(), stat.size);
    zip_source_close(memory);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
        throw ConversionError(zip_error_strerror(zip_source_error(memory)));
    return bytes;
}

void write_docx(const std::vector<MarkdownBlock>& blocks, const std::filesystem::path& path) {
    // No DOCX document library exists for this build, so the package form is the one.
    write_output_file(path, docx_package(blocks));
}

}  // namespace quilmo::format_shifter
