/*
 * Turns a folder or a list of paths into entries for the batch tag editor. A folder is first
 * listed in full, filtered and sorted, then its files are read one by one; given paths skip the
 * listing and keep their order. A file that fails to read still yields an entry carrying its
 * error, so one bad file does not end the load. The stop flag is looked at between files.
 */
#include "mediacentre/dialogs/batch_tag_loader.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "mediacentre/engine/media_folders.h"
#include "shell/diagnostics.h"

namespace fs = std::filesystem;

namespace quilmo::media {

namespace {

// With 60 files, progress is reported at 25 and 50; the last ten go unreported.
constexpr std::size_t PROGRESS_EVERY = 25;

bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

// The error code overload makes a file that cannot be examined count as not regular instead of
// throwing.
bool is_editable_regular_file(const fs::path& path) {
    std::error_code ec;
    return is_editable_tag_file(path) && fs::is_regular_file(path, ec);
}

template <typename Iterator>
void collect(Iterator it, std::vector<fs::path>& found, const fs::path& folder) {
    std::error_code ec;
    // A default-constructed iterator is the end. A failed increment also turns the iterator into
    // the end, so the paths found so far are kept and ec still holds the failure for the log.
    for (const Iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        found.push_back(it->path());
    }
    if (ec)
        shell::write_diagnostic("Batch tag folder listing failed: folder=" + folder.string() +
                                    "; error=" + ec.message(),
                                true);
}

}  // namespace

std::vector<fs::path> list_batch_tag_files(const fs::path& folder, bool include_subfolders) {
    std::vector<fs::path> listed;
    std::error_code ec;
    // Folders without read permission are passed over with no error, so the walk goes on past
    // them.
    const auto options = fs::directory_options::skip_permission_denied;
    if (include_subfolders) {
        fs::recursive_directory_iterator it(folder, options, ec);
        if (!ec) collect(std::move(it), listed, folder);
    } else {
        fs::directory_iterator it(folder, options, ec);
        if (!ec) collect(std::move(it), listed, folder);
    }
    if (ec)
        shell::write_diagnostic("Batch tag folder listing failed: folder=" + folder.string() +
                                    "; error=" + ec.message(),
                                true);

    // Casefolding is costly: once per path, not once per comparison.
    std::vector<std::pair<std::string, fs::path>> keyed;
    keyed.reserve(listed.size());
    for (auto& path : listed)
        if (is_editable_regular_file(path))
            keyed.emplace_back(casefold(path.string()), std::move(path));
    // Paths whose casefolded texts are equal keep the order in which they were listed.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> files;
    files.reserve(keyed.size());
    for (auto& [key, path] : keyed) files.push_back(std::move(path));
    return files;
}

BatchTagEntry read_batch_tag_entry(const fs::path& path) {
    BatchTagEntry entry;
    entry.path = path.string();
    // Set before the read, so that a throw below leaves these blank tags in place.
    entry.tags = blank_audio_tags();
    try {
        entry.tags = read_audio_tags(path);
    } catch (const std::exception& error) {
        entry.error = error.what();
        shell::write_diagnostic(
            "Batch tag read failed: file=" + entry.path + "; error=" + shell::describe_error(error),
            true);
    }
    return entry;
}

std::vector<BatchTagEntry> load_batch_tag_folder(const fs::path& folder, bool include_subfolders,
                                                 const BatchLoadProgress& progress,
                                                 const std::atomic<bool>* stop) {
    std::vector<BatchTagEntry> entries;
    const auto files = list_batch_tag_files(folder, include_subfolders);
    entries.reserve(files.size());
    for (const auto& file : files) {
        // Tested before each read; the listing above has already run to its end by then.
        if (stopped(stop)) break;
        entries.push_back(read_batch_tag_entry(file));
        if (progress && entries.size() % PROGRESS_EVERY == 0) progress(entries.size());
    }
    return entries;
}

// Does not test for a regular file as the folder listing does, and a path given twice yields two
// entries.
std::vector<BatchTagEntry> load_batch_tag_paths(const std::vector<std::string>& paths,
                                                const std::atomic<bool>* stop) {
    std::vector<BatchTagEntry> entries;
    for (const auto& path : paths) {
        if (stopped(stop)) break;
        if (is_editable_tag_file(path)) entries.push_back(read_batch_tag_entry(path));
    }
    return entries;
}

}  // namespace quilmo::media
