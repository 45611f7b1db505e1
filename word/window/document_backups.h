// A document's safety net outside the editor: timestamped text backups under the
// document's key (the newest 50 kept), the labels the restore list shows, the
// recent-files list and the cursor positions kept in the settings.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quilmo::word {

inline constexpr std::size_t BACKUPS_KEPT = 50;

/// <data folder>/Backups/<document key>.
std::filesystem::path backup_folder(const std::filesystem::path& data_folder,
                                    const std::optional<std::filesystem::path>& document_path);

/// YYYYMMDD-HHMMSS-microseconds in local time.
std::string backup_stamp(std::chrono::system_clock::time_point when);

/// Writes <stem>.<stamp>.txt with `text` into the document's backup folder (made
/// when missing), then deletes the folder's .txt files beyond the newest 50 by
/// modification time (one that cannot be deleted stays). Gives the new file.
/// Throws std::runtime_error when the folder or the file cannot be written.
std::filesystem::path write_document_backup(
    const std::filesystem::path& data_folder,
    const std::optional<std::filesystem::path>& document_path, const std::string& text,
    std::chrono::system_clock::time_point when);

/// "March 1 2026 2:05:09 PM": local time, without leading zeros of day and hour.
std::string backup_label(std::chrono::system_clock::time_point when);

/// Up to 50 (label, backup file) pairs of the document's backups, newest first.
std::vector<std::pair<std::string, std::filesystem::path>> document_backup_choices(
    const std::filesystem::path& data_folder,
    const std::optional<std::filesystem::path>& document_path);

/// The text a saved file holds now, for its backup before it is overwritten: a
/// Word document's text through the DOCX reader, else the decoded text file.
/// Throws when the file cannot be read.
std::string saved_document_text(const std::filesystem::path& path);

/// Puts the path first in the settings' recent_files, without other entries equal
/// to it (compared exactly, as document keys are), cut to the recent-file limit.
void put_recent_file(nlohmann::ordered_json& settings, const std::filesystem::path& path);

/// Stores a text position under the document's key in cursor_positions, with
/// position_formats "text".
void store_cursor_position(nlohmann::ordered_json& settings,
                           const std::optional<std::filesystem::path>& document_path,
                           long position);
/// The stored position clamped to 0..length; 0 without one, or with
/// restore_last_position off.
long stored_cursor_position(const nlohmann::ordered_json& settings,
                            const std::optional<std::filesystem::path>& document_path, long length);

/// The settings maps that hold a document's information under its key.
inline constexpr const char* DOCUMENT_INFORMATION_MAPS[] = {
    "bookmarks", "document_notes", "cursor_positions", "position_formats", "quilmo_points"};

/// Whether any of those maps has an entry for the path's key, or its backup folder exists.
bool has_document_information(const nlohmann::ordered_json& settings,
                              const std::filesystem::path& data_folder,
                              const std::filesystem::path& path);

/// Moves a document's map entries and backups from the old path's key to the new
/// one's (the new key's entries replaced; backups merged, the new folder's files
/// kept) and puts the new path first in the recent files without either path.
/// False, with nothing changed, when the keys are equal or nothing was there.
bool move_document_information(nlohmann::ordered_json& settings,
                               const std::filesystem::path& data_folder,
                               const std::filesystem::path& old_path,
                               const std::filesystem::path& new_path);

}  // namespace quilmo::word
