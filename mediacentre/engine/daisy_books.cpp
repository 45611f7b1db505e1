/*
 * Finds the title and the section headings of a talking book in the book's own XML files. A title
 * comes from the meta elements of ncc.html. Headings follow a chain: a ref in master.smil gives a
 * title and a section file, and the first audio element of that file gives the sound file.
 * References from master.smil and the section files pass through daisy_book_file before they are
 * used. A book file that fails to parse leads to an empty result, not an exception.
 */
#include "mediacentre/engine/daisy_books.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

#include <libxml/tree.h>

#include "base/files.h"
#include "base/text.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/web_xml.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace fs = std::filesystem;

namespace {

// Book files come from anywhere: read as outside XML (no network, no DTD
// loading, no entity substitution), with a size cap, and documents that
// declare entities are refused.
XmlDocument parse_book_xml(const fs::path& path) {
    // Checked before reading, so an oversized file is not loaded into memory; exactly 16777216
    // bytes still passes. The callers catch what is thrown here.
    if (fs::file_size(path) > DAISY_XML_SIZE_LIMIT)
        throw std::runtime_error("the file is too large to read");
    XmlDocument doc = parse_outside_xml(base::read_file_bytes(path));
    const xmlDtd* subset = xmlGetIntSubset(doc.get());
    if (subset && subset->entities)
        throw std::runtime_error("entity declarations are not accepted");
    return doc;
}

/// Visits elements in document order; the visitor returns false to stop.
bool each_element(xmlNode* node, const std::function<bool(xmlNode*, const std::string&)>& visit) {
    // Covers the node and its following siblings, entering an element's children before moving on.
    // A false from the visitor is passed up through the recursion, so it ends the whole walk and
    // not just one level.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (!visit(node, xml_local_name(reinterpret_cast<const char*>(node->name)))) return false;
        if (!each_element(node->children, visit)) return false;
    }
    return true;
}

// "ch1.smil#p3" becomes "ch1.smil"; without a '#' the whole string is kept, and "#p3" alone
// becomes empty.
std::string before_fragment(const std::string& src) { return src.substr(0, src.find('#')); }

// Both paths are resolved through their links and compared part by part, so /books/ab is not
// inside /books/a. A base ending in a separator has an empty last part, which the second test
// allows for.
bool inside(const fs::path& folder, const fs::path& path) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const fs::path target = fs::weakly_canonical(path, ec);
    if (ec) return false;
    const auto [stop, rest] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    return stop == base.end() || (std::next(stop) == base.end() && stop->empty());
}

}  // namespace

std::optional<fs::path> daisy_book_file(const fs::path& folder, std::string_view reference) {
    // Folds inner steps first: "a/../b.mp3" becomes "b.mp3" and is accepted, while "a/../../b.mp3"
    // becomes "../b.mp3" and is refused in the loop.
    const fs::path relative = fs::path(std::string(reference)).lexically_normal();
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory())
        return std::nullopt;
    fs::path found = folder;
    // True while each part so far was found. After the first missing part the rest is joined as
    // written, without a search.
    bool on_disk = true;
    for (const fs::path& part : relative) {
        if (part == "..") return std::nullopt;
        if (part.empty() || part == ".") continue;
        std::error_code ec;
        if (!on_disk || fs::symlink_status(found / part, ec).type() != fs::file_type::not_found) {
            found /= part;
            continue;
        }
        // Books made on systems that ignore case name their files in any case.
        const std::string wanted = casefold(part.string());
        // Several names may differ only in case. The smallest is taken, so the result does not
        // depend on listing order: "TRACK.mp3" wins over "Track.mp3", as 'R' sorts before 'r'.
        std::optional<fs::path> match;
        for (fs::directory_iterator it(found, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path name = it->path().filename();
            if (casefold(name.string()) == wanted && (!match || name < *match)) match = name;
        }
        on_disk = match.has_value();
        found /= match ? *match : part;
    }
    if (on_disk && !inside(folder, found))
        return std::nullopt;  // a link that leads out of the book
    return found;
}

std::string xml_local_name(std::string_view name) {
    // "{ns}dc:Title" loses "{ns}", then "dc:", and ends as "title".
    const size_t brace = name.rfind('}');
    if (brace != std::string_view::npos) name.remove_prefix(brace + 1);
    const size_t colon = name.rfind(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return casefold(name);
}

std::string daisy_book_title(const fs::path& folder) {
    const std::optional<fs::path> ncc = daisy_book_file(folder, "ncc.html");
    std::error_code ec;
    if (!ncc || !fs::is_regular_file(*ncc, ec)) return {};
    XmlDocument doc;
    try {
        doc = parse_book_xml(*ncc);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Could not parse DAISY ncc title: folder=" + folder.string() +
                                "; error=" + error.what());
        return {};
    }
    std::string title;
    std::string author;
    // The visitor never stops the walk, so when a name is repeated the last non-empty content
    // wins.
    each_element(xml_root(doc), [&](xmlNode* node, const std::string& name) {
        if (name != "meta") return true;
        const std::string content = base::trim(xml_attribute(node, "content"));
        if (content.empty()) return true;
        const std::string kind = casefold(xml_attribute(node, "name"));
        if (kind == "dc:title" || kind == "title")
            title = content;
        else if (kind == "dc:creator" || kind == "creator")
            author = content;
        return true;
    });
    if (title.empty()) return {};
    return author.empty() ? title : title + ", " + author;
}

std::string first_audio_src_from_smil(const fs::path& smil_path) {
    std::error_code ec;
    if (!fs::is_regular_file(smil_path, ec)) return {};
    XmlDocument doc;
    try {
        doc = parse_book_xml(smil_path);
    } catch (const std::exception&) {
        return {};
    }
    std::string found;
    each_element(xml_root(doc), [&](xmlNode* node, const std::string& name) {
        if (name != "audio") return true;
        const std::string src = base::trim(xml_attribute(node, "src"));
        if (src.empty()) return true;
        // The first non-empty src ends the search, even if it is only a fragment and leaves an
        // empty result.
        found = before_fragment(src);
        return false;
    });
    return found;
}

namespace {

// No value without a master.smil that parses.
std::optional<std::vector<DaisySection>> read_sections(const fs::path& folder) {
    std::vector<DaisySection> sections;
    const std::optional<fs::path> master = daisy_book_file(folder, "master.smil");
    std::error_code ec;
    if (!master || !fs::is_regular_file(*master, ec)) return std::nullopt;
    XmlDocument doc;
    try {
        doc = parse_book_xml(*master);
    } catch (const std::exception& error) {
        shell::write_diagnostic("Could not parse DAISY master.smil: folder=" + folder.string() +
                                "; error=" + error.what());
        return std::nullopt;
    }
    // A ref with title "Chapter 1" and src "s1.smil#a" leads to s1.smil; if the first audio there
    // has src "s1.mp3", the section is "Chapter 1" with s1.mp3. A ref whose chain breaks is
    // dropped and the walk goes on.
    each_element(xml_root(doc), [&](xmlNode* node, const std::string& name) {
        if (name != "ref") return true;
        const std::string title = base::trim(xml_attribute(node, "title"));
        const std::string src = base::trim(xml_attribute(node, "src"));
        if (title.empty() || src.empty()) return true;
        const std::string section = before_fragment(src);
        if (section.empty()) return true;
        // Every reference stays inside the book folder; others are skipped.
        const std::optional<fs::path> section_file = daisy_book_file(folder, section);
        if (!section_file) return true;
        const std::string audio = first_audio_src_from_smil(*section_file);
        if (audio.empty()) return true;
        // Resolved against the book folder, not the folder of the section file.
        const std::optional<fs::path> audio_file = daisy_book_file(folder, audio);
        if (!audio_file) return true;
        sections.push_back({title, *audio_file});
        return true;
    });
    return sections;
}

}  // namespace

std::vector<DaisySection> daisy_sections(const fs::path& folder) {
    return read_sections(folder).value_or(std::vector<DaisySection>{});
}

std::map<std::string, std::string> daisy_audio_headings(const fs::path& folder) {
    std::map<std::string, std::string> headings;
    const auto sections = read_sections(folder);
    if (!sections) return headings;
    // Sections that share an audio file share a key, so the last heading wins and the logged count
    // can be lower than the number of sections.
    for (const DaisySection& section : *sections)
        headings[exact_path_key(section.audio)] = section.heading;
    shell::write_diagnostic("DAISY headings detected: folder=" + folder.string() +
                            "; count=" + std::to_string(headings.size()) +
                            "; book_title=" + daisy_book_title(folder));
    return headings;
}

}  // namespace quilmo::media
