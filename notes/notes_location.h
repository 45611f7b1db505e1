// Where QuilmoNotes keeps its data folder: the default folder (the environment's,
// a portable installation's Data, or the suite root's Notes), a chosen folder
// remembered in the pointer file, and moving to a chosen folder or back.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "notes/notes_data.h"

namespace quilmo::notes {

/// The default data folder (the environment's, a portable one, or the suite root's).
fs::path default_data_dir();
/// Trimmed, nested outer quotes dropped, variables and ~ expanded; nothing when empty.
std::optional<fs::path> clean_location_path(std::string_view text);
/// ...\QuilmoData\Notes unchanged, ...\QuilmoData gets \Notes, else \QuilmoData\Notes.
fs::path notes_data_dir_for_base_location(const fs::path& folder);
/// The pointer's cleaned folder; nothing when missing, unreadable or empty.
std::optional<fs::path> load_data_location_setting();
/// Writes the pointer, or removes it for nothing.
void save_data_location_setting(const std::optional<fs::path>& folder);
/// The active folder at start: the environment's, else the pointer's, else the default.
fs::path initialise_data_location();
/// The data file (only into a target without one, unless overwriting), then
/// Attachments and Backups merged.
void copy_data_folder_contents(const fs::path& source, const fs::path& target,
                               bool overwrite_data_file = false);
/// A dated copy of the folder's data file in its Backups; nothing without one.
std::optional<fs::path> backup_data_file_in_folder(const fs::path& folder,
                                                   std::chrono::system_clock::time_point now);

/// Moves to the folder the location rule gives for `folder_text`: `active` becomes
/// it. False when that is the active folder. Throws with the reason.
bool change_data_location(fs::path& active, std::string_view folder_text, const Clock& clock = {});
/// Moves back to the default folder, replacing its data file by the active one.
bool restore_default_data_location(fs::path& active, const Clock& clock = {});

}  // namespace quilmo::notes
