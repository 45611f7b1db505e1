// The audio converter's rules without any window: cleaning a typed folder, the
// files a list or a folder gives, where each converted file goes, and the run
// itself (one file after another, failures counted and logged, never fatal).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilmo::media {

/// A typed or pasted folder: trimmed, one pair of matching outer quotes dropped,
/// variables and a leading ~ expanded. Nothing for empty text.
std::optional<std::filesystem::path> clean_folder_text(std::string_view text);

/// The existing files with a convertible extension, in the given order, each file
/// once: two spellings of one file (.., links) count as the same file.
std::vector<std::filesystem::path> convertible_files(
    const std::vector<std::filesystem::path>& paths);

/// The convertible files directly in `folder` (or in its whole tree), ordered by
/// full path ignoring case. Unreadable subfolders are skipped.
std::vector<std::filesystem::path> collect_convertible_files(const std::filesystem::path& folder,
                                                             bool include_subfolders);

/// The profile to convert to: `name` when it is a conversion profile, else "WAV".
std::string conversion_profile_or_wav(std::string_view name);

/// Where a run writes: `output` for single files, else `output` joined with the
/// source folder's name ("Converted folder" for a nameless root, "<name> converted"
/// when that would be the source folder itself).
std::filesystem::path destination_root(const std::filesystem::path& output,
                                       const std::optional<std::filesystem::path>& source_folder);

/// The folder for one source: `root`, or below it the source's folder relative to
/// the source folder when mirroring a tree.
std::filesystem::path destination_folder(const std::filesystem::path& root,
                                         const std::filesystem::path& source,
                                         const std::optional<std::filesystem::path>& source_folder,
                                         bool mirror);

/// What a run needs; the UI thread leaves it alone while the run lasts.
struct ConversionJob {
    std::vector<std::filesystem::path> files;
    std::filesystem::path root;
    std::optional<std::filesystem::path> source_folder;
    bool mirror = false;
    std::string profile;
};

struct ConversionOutcome {
    std::vector<std::filesystem::path> converted;
    std::vector<std::pair<std::filesystem::path, std::string>> failures;  // source, failure text
    std::string refused;  // why the run did not start, a sentence; empty when it ran
};

/// Converts every file of the job, choosing each destination just before its file
/// so that no existing file is overwritten. `progress` gets "Converting <i> of <n>,
/// <file name>." before each file. Never throws for a file that fails. With a
/// journal folder (the program's data folder), the run records itself there and
/// each destination before its partial file is made, so the next start can end a
/// killed run; a run that cannot be recorded does not start.
ConversionOutcome run_conversion(const ConversionJob& job,
                                 const std::function<void(const std::string&)>& progress,
                                 const std::filesystem::path& journal_folder = {});

/// The spoken outcome of a run.
std::string conversion_outcome_message(std::size_t converted, std::size_t failed);

}  // namespace quilmo::media
