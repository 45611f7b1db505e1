// settings.json of the main window: read once, changed in memory, written at
// once or after a quiet spell, with the settings backups kept at most every
// half hour; and the per-account block every per-account setting lives in.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/data_files.h"
#include "shell/scheduler.h"
#include "social/core/accounts.h"
#include "social/core/clock.h"
#include "social/core/settings_backups.h"

namespace quilmo::social {

class DiagnosticLogger;

inline constexpr int SETTINGS_SAVE_DELAY_MS = 1200;
inline constexpr int POSITION_SAVE_DELAY_MS = 650;

/// The settings of a file that is missing or cannot be used.
nlohmann::ordered_json default_settings();

/// The block of `key` (`default` for an empty one) inside settings["accounts"],
/// made on demand. A block made now that is the only one takes the older
/// top-level forms of the order, extra timelines, positions, speech flags and
/// start-up marks.
nlohmann::ordered_json& account_settings_block(nlohmann::ordered_json& settings,
                                               std::string_view key);

/// The stored active account when it is still signed in, else the first one's
/// key, else "".
std::string initial_active_account_key(const nlohmann::ordered_json& settings,
                                       const std::vector<Account>& accounts);

class SettingsFile {
  public:
    struct Services {
        shell::Scheduler* scheduler = nullptr;
        std::shared_ptr<Clock> clock;
        DiagnosticLogger* diagnostics = nullptr;  // may be null
        /// A save made by a timer failed; the window shows it.
        std::function<void(const shell::SaveResult&)> on_timed_save_failed;
    };

    SettingsFile(std::filesystem::path data_folder, Services services);
    ~SettingsFile();

    /// Reads settings.json; an unusable one gives the defaults and is set aside
    /// first. Returns the sentence about a file set aside ("" when none).
    std::string load();
    nlohmann::ordered_json& settings() { return settings_; }
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& data_folder() const { return data_folder_; }

    nlohmann::ordered_json& account_settings(std::string_view key) {
        return account_settings_block(settings_, key);
    }

    /// Writes now, then an unforced backup attempt.
    [[nodiscard]] shell::SaveResult save();
    /// Restarts the debounced save (`delay` ms of quiet).
    void save_soon(int delay_ms = SETTINGS_SAVE_DELAY_MS);
    /// The same after a reading position moved, on its own timer.
    void save_position_soon();
    /// Drops both pending saves (the close writes the settings itself).
    void cancel_pending_saves();
    bool save_pending() const;

    /// Backs up accounts.json and settings.json unless an unforced attempt comes
    /// within the interval of the last finished one. Failures are logged.
    void create_backup(bool force, std::string_view reason);

  private:
    void timed_save();
    std::filesystem::path data_folder_;
    std::filesystem::path path_;
    Services services_;
    nlohmann::ordered_json settings_;
    SettingsBackupSchedule backups_;
    std::unique_ptr<shell::OneShotTimer> settings_timer_;
    std::unique_ptr<shell::OneShotTimer> position_timer_;
};

}  // namespace quilmo::social
