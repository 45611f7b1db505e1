// An EPUB book as one text in its reading order (the package's spine), chapter
// and section titles as Markdown headings: from the book's heading elements, or
// for a file without any, from its table of contents (NCX or navigation document).
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::base {
class ZipReader;
}

namespace quilmo::word {

struct EpubTocEntry {
    std::string title;
    std::string target;
    bool operator==(const EpubTocEntry&) const = default;
};

/// A chapter, or all of them, unpacking past the reader's caps; what() names the cap.
struct EpubTooLarge : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Throws std::runtime_error "The EPUB book could not be read." or "No readable
/// text was found in this EPUB book.", EpubTooLarge for a book past the caps.
std::string read_epub_document(const std::filesystem::path& path);

std::vector<EpubTocEntry> epub_toc_entries(base::ZipReader& archive);
std::vector<EpubTocEntry> epub_toc_entries_from_ncx(base::ZipReader& archive,
                                                    const std::string& name);
std::vector<EpubTocEntry> epub_toc_entries_from_nav_html(base::ZipReader& archive,
                                                         const std::string& name);
/// Member key to the distinct titles that point into it, in table-of-contents order.
std::map<std::string, std::vector<std::string>> epub_toc_titles_by_file(
    const std::vector<EpubTocEntry>& entries);
/// The link resolved against the folder of `base_name` as a slash path; "" for an empty link.
std::string epub_join_path(std::string_view base_name, std::string_view href);
/// Without the fragment, percent-escapes decoded, dot segments resolved, casefolded.
std::string epub_archive_key(std::string_view path);
/// Tags as spaces, references decoded, white space squeezed, trimmed.
std::string clean_epub_title(std::string_view text);
bool epub_html_has_real_headings(std::string_view html);
std::string epub_html_with_markdown_headings(std::string_view html);
std::string text_with_epub_toc_headings(std::string_view text,
                                        const std::vector<std::string>& titles);
/// The content files in the package's spine order; empty without a readable spine.
std::vector<std::string> epub_spine_members(base::ZipReader& archive);

}  // namespace quilmo::word
