/*
 * Builds the rows of a file list from a directory or a set of drives, and finds rows in them by
 * whole name or typed prefix. Folder sorting, the exact lookup and the typed search all compare
 * the case-folded search name, so a new kind of row needs one folded the same way. The path
 * helpers work on text alone and leave the disk untouched. Only the typed search keeps state
 * between calls, and its letters pile up until it is cleared.
 */
#include "word/window/simple_file_model.h"

#include <algorithm>
#include <system_error>

#include "base/text.h"
#include "word/engine/document_opening.h"

namespace quilmo::word {

namespace fs = std::filesystem;

namespace {

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

// The extension is folded with its dot, so a list entry matches only if it is in folded form and
// starts with a dot.
bool openable(const std::string& name) {
    const std::string extension = base::casefold(name_extension(name));
    return !extension.empty() &&
           std::find(OPENABLE_DOCUMENT_EXTENSIONS.begin(), OPENABLE_DOCUMENT_EXTENSIONS.end(),
                     extension) != OPENABLE_DOCUMENT_EXTENSIONS.end();
}

void sort_rows(std::vector<FileRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const FileRow& a, const FileRow& b) {
        return a.search_name < b.search_name;
    });
}

}  // namespace

std::string clean_dialog_path(std::string_view text) {
    std::string cleaned = trim(text);
    // The length test stops a lone quote from counting as both ends of a pair.
    if (cleaned.size() >= 2 && cleaned.front() == '"' && cleaned.back() == '"')
        cleaned = trim(std::string_view(cleaned).substr(1, cleaned.size() - 2));
    return cleaned;
}

std::string name_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    // ".profile" and "notes." have no extension, while "a.tar.gz" gives ".gz".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return std::string(name.substr(dot));
}

fs::path with_format_suffix(const fs::path& path, const std::string& suffix) {
    const std::string name = path.filename().string();
    if (name.empty() || suffix.empty()) return path;
    const std::string extension = name_extension(name);
    if (!extension.empty() && base::casefold(extension) == base::casefold(suffix)) return path;
    // Whatever follows the last inner dot is replaced: "v1.2" with ".txt" becomes "v1.txt".
    const std::string stem =
        extension.empty() ? name : name.substr(0, name.size() - extension.size());
    return path.parent_path() / (stem + suffix);
}

std::string empty_folder_text(bool save_mode) {
    return save_mode ? "Folder contains files only" : "Empty Folder";
}

std::vector<FileRow> folder_rows(const fs::path& folder, bool save_mode) {
    std::vector<FileRow> folders, files;
    std::error_code error;
    // A folder that fails to open skips the loop; a failure part way ends it and keeps the rows
    // read so far.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // A separate error code, so one entry whose kind cannot be read is left out without ending
        // the loop.
        std::error_code kind_error;
        if (it->is_directory(kind_error))
            folders.push_back(
                {FileRowKind::folder, it->path(), name + ", folder", base::casefold(name)});
        else if (!save_mode && it->is_regular_file(kind_error) && openable(name))
            files.push_back({FileRowKind::file, it->path(), name, base::casefold(name)});
    }
    sort_rows(folders);
    sort_rows(files);
    folders.insert(folders.end(), files.begin(), files.end());
    if (folders.empty())
        folders.push_back({FileRowKind::empty, {}, empty_folder_text(save_mode), ""});
    return folders;
}

std::vector<FileRow> drive_rows(const std::vector<fs::path>& drives) {
    std::vector<FileRow> rows;
    // "/" is no mount of its own in a container or chroot; every file is under it.
    if (std::find(drives.begin(), drives.end(), fs::path("/")) == drives.end())
        rows.push_back({FileRowKind::drive, "/", "/, drive", "/"});
    for (const fs::path& drive : drives)
        rows.push_back({FileRowKind::drive, drive, drive.string() + ", drive",
                        base::casefold(drive.string())});
    return rows;
}

std::optional<std::size_t> row_named(const std::vector<FileRow>& rows, std::string_view name) {
    const std::string folded = base::casefold(name);
    // The placeholder has an empty search name, so without the kind test an empty name would
    // select it.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind != FileRowKind::empty && rows[i].search_name == folded) return i;
    return std::nullopt;
}

bool is_drive_root(const fs::path& folder, const std::vector<fs::path>& drives) {
    if (folder == folder.root_path()) return true;
    return std::find(drives.begin(), drives.end(), folder) != drives.end();
}

std::optional<std::size_t> TypedSearch::type(std::string_view character,
                                             const std::vector<FileRow>& rows,
                                             std::optional<std::size_t> selected) {
    typed_ += base::casefold(character);
    if (rows.empty()) return std::nullopt;
    const bool first_letter = ++count_ == 1;
    // The first letter starts below the selection and wraps, so "b" typed on "beta" moves on to
    // "bravo"; later letters search from the top with the whole prefix, so a following "e" gives
    // "beta" again.
    const std::size_t start = first_letter && selected ? (*selected + 1) % rows.size() : 0;
    for (std::size_t step = 0; step < rows.size(); ++step) {
        const std::size_t row = (start + step) % rows.size();
        if (rows[row].kind != FileRowKind::empty && rows[row].search_name.rfind(typed_, 0) == 0)
            return row;
    }
    return std::nullopt;
}

}  // namespace quilmo::word
