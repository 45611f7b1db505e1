// QuilmoWord's exports and browser previews of the whole text without the toolkit:
// Export As HTML, Preview as HTML (the text's own page, a plain page around it or
// its rendered Markdown), and Markdown exported as HTML or Word. Each gives what the
// window says and shows; a failure writes nothing over the target and names why.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quilmo::word {

inline constexpr const char* HTML_PREVIEW_FOLDER = "HtmlPreview";
inline constexpr const char* HTML_PREVIEW_FILE = "QuilmoWordHtmlPreview.html";
inline constexpr const char* MARKDOWN_PREVIEW_FOLDER = "MarkdownPreview";
inline constexpr const char* MARKDOWN_PREVIEW_FILE = "QuilmoWordMarkdownPreview.html";

/// What a command says, and on failure the box it shows (titled "Quilmo Word").
struct ExportOutcome {
    bool ok = false;
    std::string spoken;
    std::string box;  // "" on success
    std::size_t sections = 0;
    std::filesystem::path file;  // what was written
};

/// The document as the preview shows it: its own text when it is an HTML page (a
/// doctype for html or an html element), else a plain page titled `title` around
/// the unescaped text.
std::string html_preview_text(std::string_view text, std::string_view title);

/// Whether Preview as HTML renders Markdown: by a Markdown suffix when the document
/// has a path; without one when its writing format is "Markdown" or the text looks
/// like Markdown.
bool should_preview_as_markdown(const std::optional<std::filesystem::path>& path,
                                std::string_view writing_format, std::string_view text);

/// The Markdown page with its links repaired and the number of blocks; throws
/// std::runtime_error "There is no convertible Markdown in this document.".
std::pair<std::string, std::size_t> markdown_html_text(std::string_view text,
                                                       std::string_view title);

/// "<title>.html" or "<title>.docx", the name the export dialogs suggest.
std::string suggested_export_name(std::string_view title, std::string_view suffix);

/// The text as the minimal HTML page, written as UTF-8: "Exported <file name>".
ExportOutcome export_html(const std::filesystem::path& file, std::string_view text);
/// "Markdown HTML exported. <n> sections."
ExportOutcome export_markdown_html(const std::filesystem::path& file, std::string_view text,
                                   std::string_view title);
/// The Word file, its suffix made .docx: "Markdown Word document exported. <n> sections."
ExportOutcome export_markdown_word(const std::filesystem::path& file, std::string_view text);

/// Opens a file with the desktop's handler; "" when it started, else why not.
using FileOpener = std::function<std::string(const std::filesystem::path&)>;
/// The desktop's default handler for the file's type.
std::string open_with_desktop(const std::filesystem::path& file);

/// Preview as HTML: the page written to its preview file in the data folder (made
/// when missing) and opened: "HTML preview opened" or "Markdown preview opened. <n>
/// sections.".
ExportOutcome preview_document(const std::filesystem::path& data_folder,
                               const std::optional<std::filesystem::path>& path,
                               std::string_view writing_format, std::string_view text,
                               const FileOpener& open = open_with_desktop);

}  // namespace quilmo::word
