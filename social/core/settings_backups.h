// Dated backups of the two critical settings files, made when their content
// changes, pruned to the ten newest, and restored through temporary copies; and
// the flag reader every on/off setting goes through.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::social {

inline constexpr const char* CRITICAL_SETTINGS_FILES[] = {"accounts.json", "settings.json"};
inline constexpr int SETTINGS_BACKUP_RETENTION = 10;
inline constexpr int SETTINGS_BACKUP_MIN_INTERVAL_SECONDS = 1800;

struct SettingsBackupEntry {
    std::filesystem::path path;
    std::chrono::system_clock::time_point created;
    std::string label;
};

std::filesystem::path settings_backup_root(const std::filesystem::path& data_folder);
std::vector<std::pair<std::string, std::filesystem::path>> critical_settings_paths(
    const std::filesystem::path& data_folder);
/// Both files read as UTF-8 JSON, accounts an array and settings an object.
bool settings_files_are_valid(const std::filesystem::path& data_folder);
/// SHA-256 of name, NUL, bytes, NUL for each file; read failures are thrown.
std::string settings_backup_hash(const std::filesystem::path& data_folder);
/// "March 5 2026, 9:07 AM" in the user's locale.
std::string readable_backup_label(std::chrono::system_clock::time_point created_at);
std::filesystem::path backup_manifest_path(const std::filesystem::path& backup_dir);
std::optional<std::chrono::system_clock::time_point> backup_created_datetime(
    const std::filesystem::path& backup_dir);
/// Backups holding both files with a readable time, newest first.
std::vector<SettingsBackupEntry> list_settings_backups(const std::filesystem::path& data_folder);
/// Removes the backups after the ten newest; `keep` is never removed.
void prune_settings_backups(const std::filesystem::path& data_folder,
                            const std::filesystem::path& keep = {});
/// The new backup folder; nothing when the files are damaged or unchanged since
/// the newest backup. Failures are thrown. `now` names the folder.
std::optional<std::filesystem::path> create_settings_backup(
    const std::filesystem::path& data_folder,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
    const std::filesystem::path& keep = {});
/// Puts both files of the backup in place, each in one rename; "The selected
/// backup is not valid." (thrown) when they do not hold an array and an object.
void restore_settings_backup_files(const std::filesystem::path& backup_dir,
                                   const std::filesystem::path& data_folder);

/// When the main window backs up: forced requests always, an unforced one not
/// within the interval of the last attempt that finished.
class SettingsBackupSchedule {
  public:
    /// True when a backup attempt should be made now.
    bool should_attempt(bool forced, std::chrono::steady_clock::time_point now) const;
    void attempt_finished(std::chrono::steady_clock::time_point now) { last_ = now; }
    /// The data folder moved: the next unforced request is not held back.
    void clear() { last_.reset(); }

  private:
    std::optional<std::chrono::steady_clock::time_point> last_;
};

/// A flag of a settings object: true/false, the words on/off, yes/no, 1/0,
/// true/false, checked/unchecked (trimmed, any case), a number not zero; else
/// the default.
bool setting_bool(const nlohmann::ordered_json& settings, std::string_view key,
                  bool fallback = false);

}  // namespace quilmo::social
