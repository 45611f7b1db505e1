// The batch tag editor's loading work, kept free of windows so it can run on a
// worker thread: which files of a folder are listed, in what order, and how each
// one's tags are read.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mediacentre/engine/audio_tags.h"

namespace quilmo::media {

/// One loaded file of the batch editor.
struct BatchTagEntry {
    std::string path;
    AudioTags tags;             // all eight keys empty when the file could not be read
    bool modified = false;      // the fields hold edits of this file that are not saved
    std::string error;          // the last read or write failure; empty when none
    bool write_failed = false;  // that failure was a write: the file was read
};

/// The editable audio files of `folder` (with `include_subfolders`, at any depth),
/// ordered by their full path text casefolded. A folder that cannot be listed, or
/// the unlistable parts of one, give no files (logged).
std::vector<std::filesystem::path> list_batch_tag_files(const std::filesystem::path& folder,
                                                        bool include_subfolders);

/// An entry for `path` with its tags read; a failed read keeps empty tags, stores
/// the failure text and is logged.
BatchTagEntry read_batch_tag_entry(const std::filesystem::path& path);

/// Called after every 25th file read with the count so far.
using BatchLoadProgress = std::function<void(std::size_t)>;

/// Lists and reads a folder. Stops early (returning what was read) once `stop` is set.
std::vector<BatchTagEntry> load_batch_tag_folder(const std::filesystem::path& folder,
                                                 bool include_subfolders,
                                                 const BatchLoadProgress& progress = {},
                                                 const std::atomic<bool>* stop = nullptr);

/// Reads the given files with an editable extension, in the order given.
std::vector<BatchTagEntry> load_batch_tag_paths(const std::vector<std::string>& paths,
                                                const std::atomic<bool>* stop = nullptr);

}  // namespace quilmo::media
