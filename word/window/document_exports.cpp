/*
 * Turns a document's text into HTML or Word files and browser previews, and reports each result as
 * an ExportOutcome with its wording ready to speak or show. The HTML commands build the whole page
 * in memory before they write it, and the preview then hands the written file to an opener. The
 * first step that fails ends the command with a box text and a spoken message. On the Markdown
 * routes the text is first parsed into blocks, and the number of blocks is what the messages
 * announce as sections.
 */
#include "word/window/document_exports.h"

#include <exception>
#include <system_error>

#include <quilmo/platform/launching.h>
#include "base/regex.h"
#include "base/text.h"
#include "shell/data_files.h"
#include "word/engine/document_opening.h"
#include "word/engine/markdown_support.h"

namespace fs = std::filesystem;

namespace quilmo::word {

namespace {

// Leaves ok false, sections 0 and file empty, so a failed outcome names no file. The box text is
// the first line, a blank line and then the reason.
ExportOutcome failed(std::string box_first_line, std::string spoken, std::string_view reason) {
    ExportOutcome outcome;
    outcome.box = std::move(box_first_line) + "\n\n" + std::string(reason);
    outcome.spoken = std::move(spoken);
    return outcome;
}

ExportOutcome succeeded(std::string spoken, const fs::path& file, std::size_t sections = 0) {
    ExportOutcome outcome;
    outcome.ok = true;
    outcome.spoken = std::move(spoken);
    outcome.sections = sections;
    outcome.file = file;
    return outcome;
}

std::string sections_text(std::size_t n) { return std::to_string(n) + " sections."; }

}  // namespace

std::string html_preview_text(std::string_view text, std::string_view title) {
    // Both patterns are searched for in the whole text, so a comment before the doctype does not
    // hide a page. The second accepts "<HTML lang=" and "<html>" but not "<htmlx>", because white
    // space or ">" must follow the name.
    static const base::Regex doctype(R"(<!doctype\s+html)", {.caseless = true});
    static const base::Regex html_tag(R"(<html[\s>])", {.caseless = true});
    if (doctype.search(text) || html_tag.search(text)) return std::string(text);
    std::string page = "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
    // A title with "<" or "&" in it would break the title element, so it is escaped. The text is
    // added as it stands, and its own tags take effect in the browser.
    page += base::escape_markup(title);
    page += "</title>\n</head>\n<body>\n";
    page += text;
    page += "\n</body>\n</html>\n";
    return page;
}

bool should_preview_as_markdown(const std::optional<fs::path>& path,
                                std::string_view writing_format, std::string_view text) {
    // A path settles the question alone: with a suffix that is not Markdown, neither the writing
    // format nor the look of the text is asked. An empty path counts as no path.
    if (path && !path->empty()) return is_markdown_path(*path);
    return writing_format == "Markdown" || text_looks_like_markdown(text);
}

std::pair<std::string, std::size_t> markdown_html_text(std::string_view text,
                                                       std::string_view title) {
    const auto blocks = markdown_blocks_from_text(text);
    const std::string page = load_format_shifter().to_html(blocks, title);
    // The count comes from the parsed blocks, not from headings in the finished page. Exceptions
    // pass through to the callers, which turn them into failed outcomes.
    return {repair_markdown_links_in_html(page), blocks.size()};
}

std::string suggested_export_name(std::string_view title, std::string_view suffix) {
    return std::string(title) + std::string(suffix);
}

ExportOutcome export_html(const fs::path& file, std::string_view text) {
    const shell::SaveResult saved =
        shell::write_data_file(file, text_to_html_document(text), shell::unbounded_file());
    if (!saved)
        return failed("The document could not be exported.", "Document could not be exported",
                      saved.reason());
    return succeeded("Exported " + file.filename().string(), file);
}

ExportOutcome export_markdown_html(const fs::path& file, std::string_view text,
                                   std::string_view title) {
    static constexpr const char* BOX = "The Markdown HTML could not be exported.";
    static constexpr const char* SPOKEN = "Markdown HTML could not be exported";
    std::pair<std::string, std::size_t> page;
    // The page is built before the target is touched, so text that cannot be converted leaves an
    // existing file as it was.
    try {
        page = markdown_html_text(text, title);
    } catch (const std::exception& error) {
        return failed(BOX, SPOKEN, error.what());
    }
    const shell::SaveResult saved =
        shell::write_data_file(file, page.first, shell::unbounded_file());
    if (!saved) return failed(BOX, SPOKEN, saved.reason());
    return succeeded("Markdown HTML exported. " + sections_text(page.second), file, page.second);
}

ExportOutcome export_markdown_word(const fs::path& file, std::string_view text) {
    fs::path target = file;
    // The comparison ignores case, so "Report.DOCX" keeps its name, while "report" and
    // "report.html" both become "report.docx". Only the last suffix is replaced: "notes.v2"
    // becomes "notes.docx".
    if (base::casefold(target.extension().string()) != ".docx") target.replace_extension(".docx");
    try {
        const auto blocks = markdown_blocks_from_text(text);
        load_format_shifter().write_docx(blocks, target);
        // Reports target rather than file, because the suffix may have changed and the caller
        // needs the name that was written.
        return succeeded("Markdown Word document exported. " + sections_text(blocks.size()), target,
                         blocks.size());
    } catch (const std::exception& error) {
        return failed("The Markdown Word document could not be exported.",
                      "Markdown Word document could not be exported", error.what());
    }
}

std::string open_with_desktop(const fs::path& file) {
    switch (platform::shell_execute(file.string())) {
        case platform::SHELL_STARTED:
            // The empty string is the success value that preview_document tests for; any other
            // answer is shown to the user as the reason.
            return "";
        case platform::SHELL_FILE_NOT_FOUND:
            return "The file " + file.string() + " was not found.";
        case platform::SHELL_ACCESS_DENIED:
            return "Opening " + file.string() + " was not allowed.";
        case platform::SHELL_NO_ASSOCIATION:
            return "No program is set to open " + file.filename().string() + ".";
        default:
            return "The desktop could not open " + file.string() + ".";
    }
}

ExportOutcome preview_document(const fs::path& data_folder, const std::optional<fs::path>& path,
                               std::string_view writing_format, std::string_view text,
                               const FileOpener& open) {
    const std::string title = markdown_document_title(path);
    const bool markdown = should_preview_as_markdown(path, writing_format, text);
    const char* box = markdown ? "The Markdown preview could not be created."
                               : "The HTML preview could not be created.";
    const char* spoken =
        markdown ? "Markdown preview could not be created" : "HTML preview could not be created";
    std::string page;
    std::size_t sections = 0;
    // Rendering comes before any folder or file is made, so a failure here leaves the previous
    // preview in place.
    try {
        if (markdown)
            std::tie(page, sections) = markdown_html_text(text, title);
        else
            page = html_preview_text(text, title);
    } catch (const std::exception& error) {
        return failed(box, spoken, error.what());
    }
    // The names are fixed, so each preview replaces the last one of its kind, while the Markdown
    // and HTML previews never overwrite each other.
    const fs::path folder =
        data_folder / (markdown ? MARKDOWN_PREVIEW_FOLDER : HTML_PREVIEW_FOLDER);
    const fs::path file = folder / (markdown ? MARKDOWN_PREVIEW_FILE : HTML_PREVIEW_FILE);
    std::error_code error;
    // A folder that already exists is no error here. The error_code overload reports a failure as
    // a value, which becomes a failed outcome instead of an exception.
    fs::create_directories(folder, error);
    if (error) return failed(box, spoken, folder.string() + ": " + error.message());
    const shell::SaveResult saved = shell::write_data_file(file, page, shell::unbounded_file());
    if (!saved) return failed(box, spoken, saved.reason());
    // The opener runs only after the file is written. If it refuses, the outcome is a failure
    // although the preview file stays on disk.
    if (const std::string refused = open(file); !refused.empty())
        return failed(box, spoken, refused);
    if (markdown)
        return succeeded("Markdown preview opened. " + sections_text(sections), file, sections);
    return succeeded("HTML preview opened", file);
}

}  // namespace quilmo::word
