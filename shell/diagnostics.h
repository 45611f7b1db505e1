// The diagnostics log: important lines always, routine and timing lines only while
// detailed diagnostics are on (settings key, command-line switch or environment
// variable). Logging never throws. Logs rotate at a size cap.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/variant.h"

namespace quilmo::shell {

/// The time in local time as strftime writes it with `format`.
std::string local_time_text(std::chrono::system_clock::time_point when, const char* format);

/// "YYYY-MM-DD HH:MM:SS" in local time.
std::string local_time_stamp(std::chrono::system_clock::time_point when);

/// Whole milliseconds of the wall clock since the Unix epoch.
long long now_ms();

/// "<kind>: <text>" of a failure, kind being the exception's class name.
std::string describe_error(const std::exception& error);

/// Whether a message reads as a failure ("error", "could not", "not found", ...).
bool is_important_diagnostic(std::string_view message);

/// A one-line description of a file for log lines; never throws.
std::string safe_file_diagnostic(const std::filesystem::path& path);

/// Appends `text` to `file` in one write, creating its folder; first rotates the
/// file (<name>.1 ... <name>.<keep>) when the text would take it past the cap.
/// Returns false on any failure; never throws.
bool append_to_log(const std::filesystem::path& file, std::string_view text,
                   const RotationPolicy& rotation);

/// One program's diagnostics. Safe to call from any thread.
class Diagnostics {
  public:
    /// Writes nothing until configured.
    Diagnostics();
    explicit Diagnostics(DiagnosticsVariant variant);
    ~Diagnostics();

    /// Replaces the variant (file names, switches); keeps the folder and arguments.
    void configure(const DiagnosticsVariant& variant);
    /// The folder the logs live in and the settings file is read from; follows moves.
    void set_data_folder(const std::filesystem::path& folder);
    std::filesystem::path data_folder() const;
    /// The program's arguments, searched for the diagnostics switches.
    void set_command_line(std::vector<std::string> arguments);
    std::filesystem::path log_path() const;

    bool detailed_diagnostics_enabled();
    /// The settings file was saved by us: read it again at the next check.
    void forget_settings_time();

    void write_diagnostic(std::string_view message, bool important = false);
    void write_timing(std::string_view message);
    void write_suggested_chapter_diagnostic(std::string_view message);
    void write_podcast_diagnostic(std::string_view message);
    void write_quilmo_social_share_diagnostic(std::string_view message);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

/// The process's diagnostics; writes nothing until configured.
Diagnostics& diagnostics();
void configure_diagnostics(const DiagnosticsVariant& variant,
                           const std::filesystem::path& data_folder,
                           std::vector<std::string> arguments = {});

/// diagnostics().write_diagnostic
void write_diagnostic(std::string_view message, bool important = false);

}  // namespace quilmo::shell
