// Where a program keeps its writable data: the default folder or one the user
// chose, recorded in a small pointer file; choosing, comparing and copying folders.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/variant.h"

namespace quilmo::shell {

struct DataLocation {
    std::filesystem::path folder;
    bool is_custom = false;  // true when the folder came from the pointer file
};

/// A data location the shell refuses, with the text to show: a move into the
/// folder itself or a folder inside it, an empty location or one that is not a
/// full path.
struct DataLocationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The default data folder and the pointer file, mapped to this machine.
std::filesystem::path default_data_folder(const DataLocationVariant& v);
std::filesystem::path pointer_file_path(const DataLocationVariant& v);

/// The active data folder; the default for a missing or damaged pointer. Never throws.
DataLocation read_location(const DataLocationVariant& v);

/// Writes the pointer, or removes it when `folder` is the default folder. Refuses
/// (DataLocationError) an empty or relative folder.
void save_location(const DataLocationVariant& v, const std::filesystem::path& folder);

/// A typed or pasted path: trimmed, outer quotes dropped, %VAR%/$VAR/${VAR} and
/// a leading ~ expanded. Empty gives an empty path (or the default folder where
/// the variant says so).
std::filesystem::path clean_typed_path(const DataLocationVariant& v, std::string_view typed);

/// The data folder for a chosen base folder: ...\QuilmoData\<program folder>.
/// Refuses (DataLocationError) an empty or relative folder: a relative one would
/// name another folder whenever the program starts in another working folder.
std::filesystem::path resolve_final_data_folder(const DataLocationVariant& v,
                                                const std::filesystem::path& chosen,
                                                std::string_view program_folder = {});

/// clean_typed_path, then resolve_final_data_folder.
std::filesystem::path resolve_data_location(const DataLocationVariant& v, std::string_view typed);

/// Whether two paths name the same folder (absolute, links resolved, exact).
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

/// Whether `folder` is the variant's default folder, compared as the variant says.
bool is_default_folder(const DataLocationVariant& v, const std::filesystem::path& folder);

/// Renames an existing file, folder or link to <name><infix>YYYYMMDD-HHMMSS beside it
/// (local time; then -2, -3, ... when taken), replacing nothing, and returns where it
/// is now; empty when nothing is there. Throws when it cannot be renamed.
std::filesystem::path set_aside_dated(const std::filesystem::path& path, std::string_view infix,
                                      std::chrono::system_clock::time_point now);

/// Refuses (DataLocationError) copying a folder into a folder inside it, or into one
/// that holds it: either would copy its own copies, or empty the source into itself.
void refuse_nested_folders(const std::filesystem::path& source,
                           const std::filesystem::path& target);

/// Renames an existing file to the first free <name>.bak<N>; returns the new path.
std::filesystem::path backup_existing_file(const std::filesystem::path& path);

/// Renames an existing file (or link) to <name>.backup-YYYYMMDD-HHMMSS beside it
/// (then -2, -3, ... when taken), replacing nothing; nothing when it does not exist.
/// With `stamp_before_extension` the name is <stem>.backup-YYYYMMDD-HHMMSS<extension>
/// (numbered before the extension).
void backup_existing_path(const std::filesystem::path& path);
void backup_existing_path(const std::filesystem::path& path,
                          std::chrono::system_clock::time_point now,
                          bool stamp_before_extension = false);

/// `<name>.<YYYYmmdd-HHMMSS>.bak` beside the file, local time, or while that is taken
/// `<name>.<stamp>-2.bak`, -3, ...: the first free name; creates nothing.
std::filesystem::path backup_path(
    const std::filesystem::path& path,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

/// Moves an existing file (or link) aside under the variant's backup name, replacing
/// nothing; nothing when it does not exist.
void back_up_existing(const DataLocationVariant& v, const std::filesystem::path& path);

/// Copies an existing file (or what a link there names) to its dated backup name in
/// the variant's form, beside it: <name><infix><stamp>, or <stem><infix><stamp><extension>,
/// numbered -2, -3 ... when taken. Nothing when there is no file.
std::optional<std::filesystem::path> copy_to_dated_backup(
    const DataLocationVariant& v, const std::filesystem::path& path,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

/// Copies everything in `source` into `target` (contents, modification times and
/// permissions). With NumberedBackup, a file the copy would overwrite, at any depth,
/// is first moved aside to <name>.bak<N>, and the main data file first of all.
/// With KeepUnlessOverwriting, a target that holds the main data file is used as it
/// is (only created) unless `overwrite`; files already at the target stay, or with
/// `overwrite` are first moved aside by backup_existing_path; a missing source
/// leaves an empty target. With SecondsBackup the copy always merges, copying
/// each file it overwrites aside first, and leaves out a target that lies inside
/// the source (the nesting refusals below do not apply). Either way the pointer file is not copied,
/// linked folders are not descended, and sockets, pipes and devices are skipped. Refuses
/// (DataLocationError) a target inside the source or a source inside the target;
/// the same folder copies nothing. MergeKeepingTopLevelFiles and MergeIntoEmptyTarget
/// copy as their names say, making a dated backup copy before the main data file is
/// replaced. A link at the target is replaced, never written through. Each file is
/// placed whole by rename; the copy is journalled beside the pointer file before its
/// first change, and a failure rolls it back (the files it made removed, what it set
/// aside put back) and is thrown as a sentence.
void copy_data_folder(const DataLocationVariant& v, const std::filesystem::path& source,
                      const std::filesystem::path& target, bool overwrite = false);
/// The same, with the caller's pointer to the copy written by `point_to_target` once
/// the copy is whole and before the journal ends: `pointer`, the file it writes, is
/// recorded as it was first, so a kill at any point leaves the next start either the
/// move done and pointed at, or the data and the pointer both as they were.
void copy_data_folder(const DataLocationVariant& v, const std::filesystem::path& source,
                      const std::filesystem::path& target, bool overwrite,
                      const std::filesystem::path& pointer,
                      const std::function<void()>& point_to_target);

/// Ends the data-folder copies a killed run left: rolls each back (or, when it was
/// whole, removes only what it replaced) and returns a sentence for each rolled back.
/// Never throws.
std::vector<std::string> end_stopped_data_moves(const DataLocationVariant& v);

/// When `folder` holds the main data file, copies it (keeping its times) into the
/// variant's data_file_backup_folder there as <stem>.backup-YYYYMMDD-HHMMSS-UUUUUU<ext>
/// and returns the copy; nothing otherwise.
std::optional<std::filesystem::path> backup_data_file_in_folder(
    const DataLocationVariant& v, const std::filesystem::path& folder,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

/// Creates the folder and the variant's standard subfolders.
void ensure_data_folder(const DataLocationVariant& v, const std::filesystem::path& folder);

}  // namespace quilmo::shell
