/*
 * Turns an EPUB archive into one text in which headings are marked with # signs.
 * read_epub_document gathers the table of contents titles by file, takes the chapters in spine
 * order or else by name, converts each to text and joins them with blank lines. Contents titles
 * are used just for chapters whose HTML has no headings of its own. Links and member names are
 * spelled differently in a book, so they are compared through epub_archive_key. A contents or
 * package file that cannot be read gives an empty list and a fallback, while a chapter over the
 * size limit ends the opening.
 */
#include "word/engine/epub_reader.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

#include <libxml/tree.h>

#include "base/html.h"
#include "base/outside_xml.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/zip_reader.h"
#include "word/engine/document_opening.h"
#include "word/engine/html_scan.h"
#include "word/engine/text_utilities.h"

namespace quilmo::word {

namespace {

constexpr const char* EPUB_UNREADABLE = "The EPUB book could not be read.";

std::string lower(std::string_view s) { return base::to_lower_unicode(s); }

// The size is compared first; without that the subtraction would wrap around for a text shorter
// than the tail.
bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool is_html_name(std::string_view name) {
    const std::string folded = base::casefold(name);
    return ends_with(folded, ".html") || ends_with(folded, ".htm") || ends_with(folded, ".xhtml");
}

// posixpath.normpath for the paths inside an archive.
std::string normalised_slash_path(std::string_view path) {
    // An empty path and one that cancels itself out, such as "a/..", both give "." and not an
    // empty string.
    if (path.empty()) return ".";
    const bool absolute = path.front() == '/';
    std::vector<std::string> parts;
    for (const std::string& part : base::split(path, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." removes the folder before it, so "text/../images/a.html" gives
            // "images/a.html". With nothing left to remove it is kept in a relative path,
            // "../../x" staying as it is, and dropped at the root, "/../x" giving "/x".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string out = (absolute ? "/" : "") + base::join(parts, "/");
    return out.empty() ? "." : out;
}

// Works byte by byte, so "%C3%A9" becomes the two bytes of one character; the UTF-8 check
// therefore has to wait for the whole string. A % without two hex digits after it, as in "50%" or
// "%zz", is copied as it stands.
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return base::sanitize_utf8(out);
}

// Searches depth first, the node itself included, and returns the first match in document order. A
// navigation point's own label is thus found before those of nested points that follow it.
const xmlNode* first_descendant(const xmlNode* node,
                                const std::function<bool(const xmlNode*)>& test) {
    if (test(node)) return node;
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (const xmlNode* found = first_descendant(c, test)) return found;
    }
    return nullptr;
}

// Collects points at every depth, each parent before its children, which keeps the reading order
// of the contents. The node passed in is not tested. Comparing the end of the tag lets a namespace
// in front of the name pass.
void nav_points(const xmlNode* node, std::vector<const xmlNode*>& out) {
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (ends_with(lower(base::xml_qualified_tag(c)), "navpoint")) out.push_back(c);
        nav_points(c, out);
    }
}

std::string decode_member(base::ZipReader& archive, const std::string& name) {
    return base::sanitize_utf8(archive.read(name));
}

// The byte offset of the first `count` code points.
size_t prefix_bytes(std::string_view text, size_t count) {
    // Counting code points keeps the cut from falling inside a character: for a text starting with
    // a two-byte letter, a count of 1 gives 2. A shorter text gives its full size.
    size_t i = 0;
    for (size_t n = 0; n < count && i < text.size(); ++n) base::next_code_point(text, i);
    return i;
}

std::string regex_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c)) &&
            c != '_')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// Tags go before entities are decoded, so an escaped "&lt;b&gt;" survives as visible text. Runs of
// white space become one space and the ends are trimmed: "<b>One</b>", a line break and "two "
// give "One two".
std::string clean_epub_title(std::string_view text) {
    const std::string untagged = base::html_unescape(replace_html_tags(text, " "));
    std::string out;
    bool pending = false;
    for (size_t i = 0; i < untagged.size();) {
        const size_t at = i;
        if (base::is_python_space(base::next_code_point(untagged, i))) {
            // A space is only noted here and written before the next visible character. Leading
            // space is never noted and trailing space never written.
            pending = !out.empty();
            continue;
        }
        if (pending) out += ' ';
        pending = false;
        out.append(untagged, at, i - at);
    }
    return out;
}

// Resolves a link against the folder of the file that contains it: "../ch1.xhtml" in
// "OEBPS/nav/toc.ncx" gives "OEBPS/ch1.xhtml". A fragment stays on the result, and an empty link
// gives an empty path, which epub_toc_entries discards.
std::string epub_join_path(std::string_view base_name, std::string_view href) {
    const std::string link = base::python_strip(href);
    if (link.empty()) return {};
    const size_t slash = base_name.rfind('/');
    const std::string folder =
        slash == std::string_view::npos ? "" : std::string(base_name.substr(0, slash));
    return normalised_slash_path(folder.empty() ? link : folder + "/" + link);
}

// For comparing only: the result is casefolded, so a member has to be read under its real name.
std::string epub_archive_key(std::string_view path) {
    // The fragment is cut before decoding, so that an encoded %23 stays part of the file name.
    const std::string_view without_fragment = path.substr(0, path.find('#'));
    // Links are URLs: Chapter%201.xhtml names the member "Chapter 1.xhtml".
    return base::casefold(normalised_slash_path(percent_decoded(without_fragment)));
}

// Entries may come back without a title or target; epub_toc_entries filters them. Any failure
// drops the whole list, including entries already collected, and the book can still open without
// it.
std::vector<EpubTocEntry> epub_toc_entries_from_ncx(base::ZipReader& archive,
                                                    const std::string& name) {
    std::vector<EpubTocEntry> entries;
    try {
        base::OutsideXml document(archive.read(name));
        std::vector<const xmlNode*> points;
        // nav_points looks only below the node it is given, so a root that is itself a point is
        // added here.
        if (ends_with(lower(base::xml_qualified_tag(document.root())), "navpoint"))
            points.push_back(document.root());
        nav_points(document.root(), points);
        for (const xmlNode* point : points) {
            const xmlNode* label = first_descendant(point, [](const xmlNode* n) {
                return ends_with(lower(base::xml_qualified_tag(n)), "text") &&
                       !base::xml_own_text(n).empty();
            });
            const xmlNode* content = first_descendant(point, [](const xmlNode* n) {
                return ends_with(lower(base::xml_qualified_tag(n)), "content") &&
                       !base::xml_attribute(n, "", "src").empty();
            });
            entries.push_back({label ? clean_epub_title(base::xml_own_text(label)) : std::string(),
                               content
                                   ? epub_join_path(name, base::xml_attribute(content, "", "src"))
                                   : std::string()});
        }
    } catch (const std::exception&) {
        return {};
    }
    return entries;
}

// Each link found in the page becomes an entry, with no test for a surrounding navigation element.
std::vector<EpubTocEntry> epub_toc_entries_from_nav_html(base::ZipReader& archive,
                                                         const std::string& name) {
    std::vector<EpubTocEntry> entries;
    std::string html;
    try {
        html = decode_member(archive, name);
    } catch (const std::exception&) {
        return {};
    }
    for_each_html_link(html, [&](std::string_view link, std::string_view content, size_t, size_t) {
        entries.push_back({clean_epub_title(content), epub_join_path(name, link)});
    });
    return entries;
}

// Merges the entries of all contents files in archive order. A book that carries both an NCX and a
// navigation page usually names its chapters twice, hence the removal of duplicates.
std::vector<EpubTocEntry> epub_toc_entries(base::ZipReader& archive) {
    std::vector<EpubTocEntry> found;
    for (const std::string& name : archive.names()) {
        const std::string folded = base::casefold(name);
        // Only the last path part is searched for "nav", so a folder of that name does not turn
        // its chapters into contents pages.
        const std::string file =
            folded.substr(folded.rfind('/') == std::string::npos ? 0 : folded.rfind('/') + 1);
        std::vector<EpubTocEntry> entries;
        if (ends_with(folded, ".ncx"))
            entries = epub_toc_entries_from_ncx(archive, name);
        else if (is_html_name(folded) && file.find("nav") != std::string::npos)
            entries = epub_toc_entries_from_nav_html(archive, name);
        found.insert(found.end(), entries.begin(), entries.end());
    }
    std::vector<EpubTocEntry> kept;
    std::set<std::pair<std::string, std::string>> seen;
    for (auto& entry : found) {
        if (entry.title.empty() || entry.target.empty()) continue;
        // The key ignores fragments, so two links into one file with the same title count as one.
        // Different titles for one file are both kept.
        if (!seen.insert({epub_archive_key(entry.target), base::casefold(entry.title)}).second)
            continue;
        kept.push_back(std::move(entry));
    }
    return kept;
}

// Keeps the titles of a file in contents order, which text_with_epub_toc_headings relies on when
// it places them.
std::map<std::string, std::vector<std::string>> epub_toc_titles_by_file(
    const std::vector<EpubTocEntry>& entries) {
    std::map<std::string, std::vector<std::string>> titles;
    for (const auto& entry : entries) {
        auto& list = titles[epub_archive_key(entry.target)];
        if (std::find(list.begin(), list.end(), entry.title) == list.end())
            list.push_back(entry.title);
    }
    return titles;
}

bool epub_html_has_real_headings(std::string_view html) { return html_has_closed_heading(html); }

// Writes a level 2 heading "Start" as "## Start" with blank lines around it. A heading without
// text leaves just a line break, so no bare # signs appear.
std::string epub_html_with_markdown_headings(std::string_view html) {
    return replace_html_headings(html, [](int level, std::string_view content) {
        const std::string title = clean_epub_title(content);
        if (title.empty()) return std::string("\n");
        return "\n\n" + std::string(static_cast<size_t>(level), '#') + " " + title + "\n\n";
    });
}

// Turns the line that already shows a title into a heading, or puts the title at the top when no
// such line is found near the start.
std::string text_with_epub_toc_headings(std::string_view input,
                                        const std::vector<std::string>& titles) {
    std::string text(input);
    // Goes backwards because missing titles are put in front: with A and B both missing, B is
    // added first and A then lands above it.
    for (auto it = titles.rbegin(); it != titles.rend(); ++it) {
        const std::string title = clean_epub_title(*it);
        if (title.empty()) continue;
        // The title must fill the line apart from blanks, in any letter case. With the title
        // "Chapter One", the line "  CHAPTER ONE" becomes "# Chapter One".
        const base::Regex line("(?m)^[ \\t]*(" + regex_escaped(title) + ")([ \\t]*)$",
                               {.caseless = true});
        // Only the first 600 characters are searched, so a later line that happens to repeat the
        // title is left alone. The view is made anew each round, as the text it points into has
        // been replaced.
        const std::string_view head(text.data(), prefix_bytes(text, 600));
        if (const auto m = line.search(head)) {
            text = text.substr(0, m->start) + "# " + title + std::string(m->group(head, 2)) +
                   text.substr(m->end);
        } else {
            text = "# " + title + "\n\n" + text;
        }
    }
    return text;
}

// Follows the container file to the package file, whose manifest maps ids to paths and whose spine
// lists ids in reading order. Any missing piece or failure gives an empty list, which makes
// read_epub_document choose the chapters by name.
std::vector<std::string> epub_spine_members(base::ZipReader& archive) {
    std::vector<std::string> members;
    try {
        if (!archive.has("META-INF/container.xml")) return {};
        base::OutsideXml container(archive.read("META-INF/container.xml"));
        const xmlNode* rootfile = first_descendant(container.root(), [](const xmlNode* n) {
            return base::xml_local_name(n) == "rootfile" &&
                   !base::xml_attribute(n, "", "full-path").empty();
        });
        if (!rootfile) return {};
        const std::string opf_name = base::xml_attribute(rootfile, "", "full-path");
        base::OutsideXml package(archive.read(opf_name));
        std::map<std::string, std::string> manifest;
        const xmlNode* manifest_node = first_descendant(
            package.root(), [](const xmlNode* n) { return base::xml_local_name(n) == "manifest"; });
        const xmlNode* spine = first_descendant(
            package.root(), [](const xmlNode* n) { return base::xml_local_name(n) == "spine"; });
        if (!manifest_node || !spine) return {};
        for (const xmlNode* item : base::xml_child_elements(manifest_node))
            if (base::xml_local_name(item) == "item")
                manifest[base::xml_attribute(item, "", "id")] =
                    epub_join_path(opf_name, base::xml_attribute(item, "", "href"));
        // Leads from the comparison key back to the name the archive can be read by. When two
        // members share a key, emplace keeps the first.
        std::map<std::string, std::string> by_key;
        for (const std::string& name : archive.names())
            by_key.emplace(epub_archive_key(name), name);
        for (const xmlNode* ref : base::xml_child_elements(spine)) {
            if (base::xml_local_name(ref) != "itemref") continue;
            const auto it = manifest.find(base::xml_attribute(ref, "", "idref"));
            // A spine id the manifest does not know is passed over and the remaining chapters are
            // kept.
            if (it == manifest.end()) continue;
            const auto member = by_key.find(epub_archive_key(it->second));
            // Pictures and other non-HTML items are left out, and a file listed twice is read
            // once, at its first place.
            if (member != by_key.end() && is_html_name(member->second) &&
                std::find(members.begin(), members.end(), member->second) == members.end())
                members.push_back(member->second);
        }
    } catch (const std::exception&) {
        return {};
    }
    return members;
}

namespace {

// Whole megabytes, rounded down.
std::string megabytes(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

}  // namespace

std::string read_epub_document(const std::filesystem::path& path) {
    // Optional so that the archive can be opened inside the try block and still be used after it.
    std::optional<base::ZipReader> archive;
    try {
        archive.emplace(path);
    } catch (const base::ZipReadError&) {
        throw std::runtime_error(EPUB_UNREADABLE);
    }
    std::vector<std::string> blocks;
    try {
        const auto titles = epub_toc_titles_by_file(epub_toc_entries(*archive));
        std::vector<std::string> content = epub_spine_members(*archive);
        // Without a usable spine every HTML member counts as a chapter, sorted as plain strings,
        // so "ch01" comes before "ch02".
        if (content.empty()) {
            for (const std::string& name : archive->names())
                if (is_html_name(name)) content.push_back(name);
            std::sort(content.begin(), content.end());
        }
        for (const std::string& name : content) {
            std::string html;
            try {
                html = decode_member(*archive, name);
            } catch (const base::ZipMemberTooLarge& refused) {
                // Passing it over would show the book with a chapter silently missing.
                throw EpubTooLarge(
                    refused.whole_archive
                        ? "The EPUB book is too large to open: its chapters unpack to more than " +
                              megabytes(refused.limit) + "."
                        : "The EPUB book is too large to open: a chapter in it unpacks to more "
                          "than " +
                              megabytes(refused.limit) + ".");
            } catch (const base::ZipReadError&) {
                // A chapter that fails for another reason than its size is skipped and the rest of
                // the book still opens.
                continue;
            }
            // Asked of the original HTML, since the conversion below replaces the heading tags.
            const bool real_headings = epub_html_has_real_headings(html);
            std::string text =
                collapse_and_split_lines(html_to_text(epub_html_with_markdown_headings(html)));
            if (!text.empty() && !real_headings) {
                const auto it = titles.find(epub_archive_key(name));
                if (it != titles.end()) text = text_with_epub_toc_headings(text, it->second);
            }
            // A page without text, such as a cover picture, adds no block and so no stray blank
            // lines.
            if (!text.empty()) blocks.push_back(std::move(text));
        }
    } catch (const EpubTooLarge&) {
        // Passed on unchanged; the general handler below would replace its explanation with the
        // plain unreadable message.
        throw;
    } catch (const std::exception&) {
        throw std::runtime_error(EPUB_UNREADABLE);
    }
    // Stands outside the try block, so this message reaches the caller as it is.
    if (blocks.empty()) throw std::runtime_error("No readable text was found in this EPUB book.");
    return base::python_strip(base::join(blocks, "\n\n"));
}

}  // namespace quilmo::word
