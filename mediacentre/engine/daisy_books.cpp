#include "mediacentre/engine/daisy_books.h"

#include <functional>
#include <memory>
#include <stdexcept>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "base/files.h"
#include "base/text.h"
#include "mediacentre/engine/media_folders.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace fs = std::filesystem;

namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct CtxtFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
using XmlDoc = std::unique_ptr<xmlDoc, DocFree>;

// Book files come from anywhere: no network, no DTD loading, no entity
// substitution, a size cap, and documents that declare entities are refused.
XmlDoc parse_book_xml(const fs::path& path) {
    if (fs::file_size(path) > DAISY_XML_SIZE_LIMIT) throw std::runtime_error("the file is too large to read");
    const std::string bytes = base::read_file_bytes(path);
    static const bool initialised = (xmlInitParser(), true);  // once, before threads race to it
    (void)initialised;
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) throw std::runtime_error("out of memory");
    constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    XmlDoc doc(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
    if (!doc || !ctxt->wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(ctxt.get());
        std::string message = error && error->message ? base::trim(error->message) : "not well-formed XML";
        if (error && error->line > 0) message += " (line " + std::to_string(error->line) + ")";
        throw std::runtime_error(message);
    }
    const xmlDtd* subset = xmlGetIntSubset(doc.get());
    if (subset && subset->entities) throw std::runtime_error("entity declarations are not accepted");
    return doc;
}

std::string attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

/// Visits elements in document order; the visitor returns false to stop.
bool each_element(xmlNode* node, const std::function<bool(xmlNode*, const std::string&)>& visit) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (!visit(node, xml_local_name(reinterpret_cast<const char*>(node->name)))) return false;
        if (!each_element(node->children, visit)) return false;
    }
    return true;
}

std::string before_fragment(const std::string& src) { return src.substr(0, src.find('#')); }

}  // namespace

std::string xml_local_name(std::string_view name) {
    const size_t brace = name.rfind('}');
    if (brace != std::string_view::npos) name.remove_prefix(brace + 1);
    const size_t colon = name.rfind(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return casefold(name);
}

std::string daisy_book_title(const fs::path& folder) {
    const fs::path ncc = folder / "ncc.html";
    std::error_code ec;
    if (!fs::is_regular_file(ncc, ec)) return {};
    XmlDoc doc;
    try {
        doc = parse_book_xml(ncc);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Could not parse DAISY ncc title: folder=" + folder.string() + "; error=" + error.what());
        return {};
    }
    std::string title;
    std::string author;
    each_element(xmlDocGetRootElement(doc.get()), [&](xmlNode* node, const std::string& name) {
        if (name != "meta") return true;
        const std::string content = base::trim(attribute(node, "content"));
        if (content.empty()) return true;
        const std::string kind = casefold(attribute(node, "name"));
        if (kind == "dc:title" || kind == "title") title = content;
        else if (kind == "dc:creator" || kind == "creator") author = content;
        return true;
    });
    if (title.empty()) return {};
    return author.empty() ? title : title + ", " + author;
}

std::string first_audio_src_from_smil(const fs::path& smil_path) {
    std::error_code ec;
    if (!fs::is_regular_file(smil_path, ec)) return {};
    XmlDoc doc;
    try {
        doc = parse_book_xml(smil_path);
    } catch (const std::exception&) {
        return {};
    }
    std::string found;
    each_element(xmlDocGetRootElement(doc.get()), [&](xmlNode* node, const std::string& name) {
        if (name != "audio") return true;
        const std::string src = base::trim(attribute(node, "src"));
        if (src.empty()) return true;
        found = before_fragment(src);
        return false;
    });
    return found;
}

std::map<std::string, std::string> daisy_audio_headings(const fs::path& folder) {
    std::map<std::string, std::string> headings;
    const fs::path master = folder / "master.smil";
    std::error_code ec;
    if (!fs::is_regular_file(master, ec)) return headings;
    XmlDoc doc;
    try {
        doc = parse_book_xml(master);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Could not parse DAISY master.smil: folder=" + folder.string() + "; error=" + error.what());
        return headings;
    }
    each_element(xmlDocGetRootElement(doc.get()), [&](xmlNode* node, const std::string& name) {
        if (name != "ref") return true;
        const std::string title = base::trim(attribute(node, "title"));
        const std::string src = base::trim(attribute(node, "src"));
        if (title.empty() || src.empty()) return true;
        const std::string section = before_fragment(src);
        if (section.empty()) return true;
        const std::string audio = first_audio_src_from_smil(folder / section);
        if (audio.empty()) return true;
        headings[resolved_casefold_path(folder / audio)] = title;
        return true;
    });
    shell::write_diagnostic("DAISY headings detected: folder=" + folder.string() +
                            "; count=" + std::to_string(headings.size()) + "; book_title=" + daisy_book_title(folder));
    return headings;
}

}  // namespace quilmo::media
