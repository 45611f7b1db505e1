/*
 * Turns a file on disk into the text the editor shows. extract_document_text picks a reader by the
 * lower-cased suffix; XML, PowerPoint and the office suite route are handled here, the other
 * formats by their own readers. Text from those three routes passes through
 * collapse_and_split_lines, which tidies gaps and blank lines, while plain files are only
 * normalized and keep their layout. The readers here report failure by throwing an exception whose
 * message is a sentence for the user.
 */
#include "word/engine/document_opening.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

#include <libxml/tree.h>
#include <quilmo/platform/automation.h>

#include "base/files.h"
#include "base/outside_xml.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/zip_reader.h"
#include "word/engine/braille_translation.h"
#include "word/engine/docx_reader.h"
#include "word/engine/epub_reader.h"
#include "word/engine/pdf_reader.h"
#include "word/engine/rtf_reader.h"
#include "word/engine/text_utilities.h"

namespace quilmo::word {

namespace fs = std::filesystem;

const std::vector<std::string> PLAIN_TEXT_EXTENSIONS = {
    ".md",  ".brf", ".brl",  ".cue",  ".ini",  ".jcf",  ".jkm",   ".log",    ".mdx",     ".mkd",
    ".php", ".txt", ".json", ".mdwn", ".mkdn", ".ronn", ".mdown", ".mkdown", ".markdown"};

// Copies the list above during start-up. Variables of one source file are initialized in the order
// they are defined, so this must stay below PLAIN_TEXT_EXTENSIONS and above
// OPENABLE_DOCUMENT_EXTENSIONS.
const std::vector<std::string> SOURCE_TEXT_EXTENSIONS = [] {
    std::vector<std::string> all = PLAIN_TEXT_EXTENSIONS;
    all.insert(all.end(), {".htm", ".html", ".xhtml"});
    return all;
}();

const std::vector<std::string> BRAILLE_ASCII_EXTENSIONS = {".brf", ".brl"};

const std::vector<std::string> OPENABLE_DOCUMENT_EXTENSIONS = [] {
    std::vector<std::string> all = SOURCE_TEXT_EXTENSIONS;
    all.insert(all.end(),
               {".xml", ".epub", ".pdf", ".doc", ".docx", ".docm", ".pptx", ".pptm", ".rtf"});
    std::sort(all.begin(), all.end());
    return all;
}();

// The same 31 extensions as the sorted list above, written out by hand: a new one has to be added
// in both places.
const char* const OPENABLE_DOCUMENT_PATTERN =
    "*.txt;*.log;*.cue;*.ini;*.jcf;*.jkm;*.json;*.php;*.brf;*.brl;*.md;*.markdown;*.mdx;"
    "*.mdown;*.mdwn;*.mkd;*.mkdn;*.mkdown;*.ronn;*.html;*.htm;*.xhtml;*.xml;*.epub;*.doc;"
    "*.docx;*.docm;*.pdf;*.pptx;*.pptm;*.rtf";

// Matches the "Slide 3" line that read_powerpoint_document puts above each slide, with trailing
// blanks allowed; "Slide 3: Plans" does not match. Change the two together.
const char* const PAGE_MARKER_PATTERN = R"(^(?:Page|Slide) \d+[ \t\f\v]*$)";

namespace {

bool in(const std::vector<std::string>& set, const std::string& suffix) {
    return std::find(set.begin(), set.end(), suffix) != set.end();
}

constexpr std::string_view DRAWINGML_NS = "http://schemas.openxmlformats.org/drawingml/2006/main";

// Walks depth first, so the text comes out in document order, one entry for each "t" element at
// whatever depth it sits.
void collect_drawing_text(const xmlNode* node, std::vector<std::string>& lines) {
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (base::xml_is(c, DRAWINGML_NS, "t"))
            lines.push_back(base::xml_own_text(c));
        else
            collect_drawing_text(c, lines);
    }
}

std::string drawing_text(std::string_view xml) {
    base::OutsideXml document(xml);
    std::vector<std::string> lines;
    // The walk below looks at children only, so a root that is itself a "t" element has to be
    // taken here.
    if (base::xml_is(document.root(), DRAWINGML_NS, "t"))
        lines.push_back(base::xml_own_text(document.root()));
    collect_drawing_text(document.root(), lines);
    return collapse_and_split_lines(base::join(lines, "\n"));
}

// Empty for elements, comments and blank text, so callers can use emptiness as the test for real
// words. Stripping also drops the line breaks and indentation between tags.
std::string xml_piece(const xmlNode* c) {
    if ((c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE) || !c->content) return {};
    return base::python_strip(reinterpret_cast<const char*>(c->content));
}

bool has_child_elements(const xmlNode* node) {
    for (const xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return true;
    return false;
}

// An element's own text pieces, so a parent does not repeat its children. In mixed
// content (text beside elements) a child holding only text is inline, as <b> in
// "<p>Text <b>bold</b> tail.</p>": its words stand in the parent's block where
// they stand in the text, and it gives no block of its own.
void collect_xml_blocks(const xmlNode* node, std::vector<std::string>& blocks) {
    // Text alone is not mixed content: there must be at least one non-blank piece and one child
    // element.
    bool mixed = false;
    for (const xmlNode* c = node->children; c && !mixed; c = c->next) mixed = !xml_piece(c).empty();
    mixed = mixed && has_child_elements(node);
    auto inline_child = [mixed](const xmlNode* c) {
        return mixed && c->type == XML_ELEMENT_NODE && !has_child_elements(c);
    };
    std::vector<std::string> pieces;
    for (const xmlNode* c = node->children; c; c = c->next) {
        // A child with elements of its own is not inline. "<p>See <b>the <i>red</i></b> box</p>"
        // gives the block "See box" for p, then "the red" for b, where i is inline.
        if (inline_child(c)) {
            for (const xmlNode* t = c->children; t; t = t->next)
                if (std::string piece = xml_piece(t); !piece.empty())
                    pieces.push_back(std::move(piece));
        } else if (std::string piece = xml_piece(c); !piece.empty()) {
            pieces.push_back(std::move(piece));
        }
    }
    const std::string block = base::join(pieces, " ");
    // Only a block equal to the one just before it is dropped; the same words further on are kept.
    if (!block.empty() && (blocks.empty() || blocks.back() != block)) blocks.push_back(block);
    // Inline children are left out because their words already stand in this block; visiting them
    // would repeat the words.
    for (const xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && !inline_child(c)) collect_xml_blocks(c, blocks);
}

}  // namespace

// "Report.DOCX" gives ".docx", so the lists and comparisons need lower case only. A name without
// an extension gives an empty string.
std::string document_suffix(const fs::path& path) {
    return base::casefold(base::python_strip(path.extension().string()));
}

bool looks_like_rtf_document(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char head[64];
    in.read(head, sizeof head);
    // A file shorter than 64 bytes makes the read fail, but gcount still tells how many bytes
    // arrived. The RTF mark must therefore lie within the first 64 bytes, leading blanks included.
    std::string_view bytes(head, static_cast<size_t>(in.gcount()));
    while (!bytes.empty() &&
           (bytes.front() == ' ' || (bytes.front() >= '\t' && bytes.front() <= '\r')))
        bytes.remove_prefix(1);
    return bytes.substr(0, 5) == "{\\rtf";
}

// The file is opened only when its suffix is on the text list; for other suffixes the answer is
// already yes.
bool document_open_needs_processing(const fs::path& path) {
    return !in(SOURCE_TEXT_EXTENSIONS, document_suffix(path)) || looks_like_rtf_document(path);
}

std::string read_plain_document(const fs::path& path) {
    return normalize_editable_text(read_text_file(path));
}

std::string xml_text_from_bytes(std::string_view data) {
    try {
        base::OutsideXml document(data);
        std::vector<std::string> blocks;
        collect_xml_blocks(document.root(), blocks);
        return collapse_and_split_lines(base::join(blocks, "\n"));
    } catch (const base::OutsideXmlError&) {
        return {};
    }
}

std::string read_xml_document(const fs::path& path) {
    std::string text = xml_text_from_bytes(base::read_file_bytes(path));
    // Malformed XML and XML without any text both come back empty, and the file is then shown as
    // its plain source.
    if (text.empty()) return read_plain_document(path);
    return text;
}

std::string read_powerpoint_document(const fs::path& path) {
    static const base::Regex slide_name(R"(^ppt/slides/slide(\d+)\.xml$)");
    static const base::Regex notes_name(R"(^ppt/notesSlides/notesSlide(\d+)\.xml$)");
    std::vector<std::string> blocks;
    try {
        base::ZipReader zip(path);
        std::vector<std::pair<long long, std::string>> slides;
        std::map<long long, std::string> notes;
        for (const std::string& name : zip.names()) {
            // A number too large for long long makes stoll throw, and the catch below reports the
            // presentation as unreadable.
            if (auto m = slide_name.search(name); m && m->start == 0)
                slides.emplace_back(std::stoll(std::string(m->group(name, 1))), name);
            else if (auto n = notes_name.search(name); n && n->start == 0)
                notes.emplace(std::stoll(std::string(n->group(name, 1))), name);
        }
        // Sorts by number because names sort wrongly as text: slide10 would come before slide2.
        std::stable_sort(slides.begin(), slides.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < slides.size(); ++i) {
            // The number is the slide's place in the sorted list, not the one in its file name:
            // slide1.xml and slide3.xml alone become "Slide 1" and "Slide 2".
            const long long number = static_cast<long long>(i) + 1;
            std::vector<std::string> parts;
            if (std::string text = drawing_text(zip.read(slides[i].second)); !text.empty())
                parts.push_back(std::move(text));
            if (auto it = notes.find(number); it != notes.end())
                if (std::string text = drawing_text(zip.read(it->second)); !text.empty())
                    parts.push_back("Speaker notes\n" + text);
            // A slide without text is left out but still uses up its number, so "Slide 1" may be
            // followed by "Slide 3".
            if (parts.empty()) continue;
            blocks.push_back("Slide " + std::to_string(number) + "\n" + base::join(parts, "\n\n"));
        }
    } catch (const std::exception&) {
        throw std::runtime_error("The PowerPoint presentation could not be read.");
    }
    // Stands outside the try, where the general catch would replace this message with its own.
    if (blocks.empty())
        throw std::runtime_error("No readable text was found in this PowerPoint presentation.");
    return base::python_strip(base::join(blocks, "\n\n"));
}

// Treats three or more blanks inside a line as a break between columns and starts a new line
// there, while two spaces shrink to one. "Name    Age  Town" becomes "Name" and "Age Town". Runs
// of blank lines become a single one, and none remain at the start or end.
std::string collapse_and_split_lines(std::string_view text) {
    static const base::Regex wide_gap(R"(\s{3,})");
    static const base::Regex spaces(R"( {2,})");
    std::vector<std::string> out;
    for (const std::string& line : base::split(normalize_basic_text(text), '\n')) {
        size_t from = 0;
        // An empty piece adds a blank line only after a line with text, which is what keeps blank
        // lines from piling up.
        auto take = [&](std::string_view piece) {
            std::string squeezed = base::python_strip(spaces.replace(piece, " "));
            if (!squeezed.empty())
                out.push_back(std::move(squeezed));
            else if (!out.empty() && !out.back().empty())
                out.emplace_back();
        };
        for (const auto& gap : wide_gap.find_all(line)) {
            take(std::string_view(line).substr(from, gap.start - from));
            from = gap.end;
        }
        // The rest after the last gap, or the whole line when it has no gap.
        take(std::string_view(line).substr(from));
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return base::python_strip(base::join(out, "\n"));
}

std::string text_to_html_document(std::string_view text) {
    std::string escaped;
    // One pass over the characters, so the "&" of an entity just added is not escaped again. The
    // bytes of non-ASCII UTF-8 characters are all above 0x7F, match no case and pass through
    // unchanged.
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#x27;";
                break;
            case '\n':
                escaped += "<br>\n";
                break;
            default:
                escaped += c;
        }
    }
    return "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Quilmo "
           "Word</title>\n</head>\n<body>\n" +
           escaped + "\n</body>\n</html>\n";
}

// Passes text in which fewer than one visible character in twenty is odd: of 100 visible ones, 4
// odd pass (80 < 100) and 5 do not (100 < 100 fails). Text with nothing visible passes too, so
// callers must test for emptiness themselves.
bool reads_as_text(std::string_view text) {
    std::size_t visible = 0, odd = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = base::next_code_point(text, i);
        // Blanks are skipped first; otherwise tabs and line breaks would count as control
        // characters below.
        if (c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0 || c == 0x3000) continue;
        ++visible;
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
        const bool private_use = (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
        // The mask catches the last two code points of every plane, such as U+FFFE, U+FFFF and
        // U+1FFFE.
        const bool noncharacter = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
        if (control || private_use || noncharacter || c == 0xFFFD) ++odd;
    }
    return odd * 20 < visible || visible == 0;
}

std::string read_word_via_com(const fs::path& path, const std::atomic<bool>* stop) {
    // The suite stands in for the Word reader within its bounds: no larger a file than
    // the reader takes whole, refused before the suite's copy of it is made.
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // When the size cannot be found out, the limit is passed over and the call below decides
    // whether the file can be read.
    if (!error && size > base::ZipLimits{}.max_total_bytes)
        throw DocxTooLarge("The Word document is too large to open.");
    std::string raw;
    try {
        raw = platform::office_document_text(path, platform::OFFICE_TIME_LIMIT, stop);
    } catch (const platform::AutomationError& error) {
        // Only the suite's own sentences pass on; its console lines never reach the user.
        const std::string_view said = error.what();
        // Compared word for word, so rewording either sentence where it is thrown would turn it
        // into the general message.
        if (said == "Word automation is not available." ||
            said == "The office suite did not finish reading the document.")
            throw std::runtime_error(error.what());
        throw std::runtime_error("The Word document could not be read.");
    } catch (const std::exception&) {
        throw std::runtime_error("The Word document could not be read.");
    }
    std::string text = collapse_and_split_lines(base::sanitize_utf8(raw));
    // Has to come before reads_as_text, which accepts empty text.
    if (text.empty()) throw std::runtime_error("No readable text was found in this Word document.");
    // The suite reads any bytes as some text; garbage comes back as mojibake.
    if (!reads_as_text(text)) throw std::runtime_error("The Word document could not be read.");
    return text;
}

// Tests the suffix in order and returns from the first reader that fits. The password prompt
// serves only PDF files and the Braille mode only Braille ones; `stop` reaches the office suite
// and the RTF reader.
std::string extract_document_text(const fs::path& path, const std::string& braille_mode,
                                  const PasswordPrompt& ask_password,
                                  const std::atomic<bool>* stop) {
    const std::string suffix = document_suffix(path);
    // Must precede the next test: .brf and .brl are also on the source text list and would be read
    // as plain text there.
    if (in(BRAILLE_ASCII_EXTENSIONS, suffix))
        return read_braille_ascii_document(path, braille_mode);
    if (in(SOURCE_TEXT_EXTENSIONS, suffix)) return read_plain_document(path);
    if (suffix == ".xml") return read_xml_document(path);
    if (suffix == ".epub") return read_epub_document(path);
    if (suffix == ".pdf") return read_pdf_document(path, ask_password);
    if (suffix == ".docx" || suffix == ".docm") {
        try {
            return read_docx_document(path);
        } catch (const DocxTooLarge&) {
            throw;
        } catch (const std::exception&) {
            return read_word_via_com(path, stop);
        }
    }
    if (suffix == ".doc") return read_word_via_com(path, stop);
    if (suffix == ".pptx" || suffix == ".pptm") return read_powerpoint_document(path);
    // The look at the content is reached only by suffixes that no test above has taken, so an RTF
    // file with an unknown extension still opens.
    if (suffix == ".rtf" || looks_like_rtf_document(path)) return read_rtf_document(path, stop);
    throw std::runtime_error(UNSUPPORTED_TYPE_MESSAGE);
}

}  // namespace quilmo::word
