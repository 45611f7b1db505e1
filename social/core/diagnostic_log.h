// The data folder's diagnostic texts: the lag log (lines queued by any thread,
// written by one background writer), the fault log, and the compose log that
// an environment variable switches on.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilmo::social {

inline constexpr bool DIAGNOSTIC_LOG_ENABLED = true;
inline constexpr std::uintmax_t DIAGNOSTIC_LOG_MAX_BYTES = 2000000;
inline constexpr size_t DIAGNOSTIC_DETAIL_MAX_CHARS = 600;
inline constexpr const char* COMPOSE_DIAGNOSTICS_VARIABLE = "QUILMOSOCIAL_COMPOSE_DIAGNOSTICS";

/// A detail's value in its text form (flags as True or False).
struct LogValue {
    LogValue(std::string text) : text(std::move(text)) {}
    LogValue(const char* text) : text(text ? text : "") {}
    LogValue(std::string_view text) : text(text) {}
    LogValue(bool flag) : text(flag ? "True" : "False") {}
    LogValue(int number) : text(std::to_string(number)) {}
    LogValue(long number) : text(std::to_string(number)) {}
    LogValue(long long number) : text(std::to_string(number)) {}
    LogValue(unsigned number) : text(std::to_string(number)) {}
    LogValue(unsigned long number) : text(std::to_string(number)) {}
    LogValue(unsigned long long number) : text(std::to_string(number)) {}
    LogValue(double number);
    std::string text;
};
using LogDetails = std::vector<std::pair<std::string, LogValue>>;

/// A detail for the lag log: line breaks become blanks, trimmed, cut to 597
/// characters and "..." past 600, then a JSON string literal (non-ASCII kept).
std::string clean_log_value(const LogValue& value);

class DiagnosticLogger {
  public:
    struct Options {
        bool enabled = DIAGNOSTIC_LOG_ENABLED;
        /// How long close() waits for the writer.
        std::chrono::milliseconds close_wait{1000};
    };

    /// Creates Diagnostics, sets an oversized log aside and starts the writer.
    explicit DiagnosticLogger(const std::filesystem::path& data_folder);
    DiagnosticLogger(const std::filesystem::path& data_folder, Options options);
    ~DiagnosticLogger();
    DiagnosticLogger(const DiagnosticLogger&) = delete;
    DiagnosticLogger& operator=(const DiagnosticLogger&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool enabled() const { return options_.enabled; }

    /// Queues one line; never touches the disk. Any thread.
    void log(std::string_view event, const LogDetails& details = {});
    /// Writes the lines still queued and all later ones under `data_folder`,
    /// which a data move has already copied the log into.
    void move_to(const std::filesystem::path& data_folder);
    /// Ends the writer after what is queued, waiting at most the close wait.
    void close();
    /// LagLog.txt above the size limit becomes LagLog.previous.txt.
    static void rotate_if_needed(const std::filesystem::path& log_path);

  private:
    struct Shared;
    std::filesystem::path path_;
    Options options_;
    std::shared_ptr<Shared> shared_;
};

/// The fault log, open for the whole run; faults are reported into it until
/// it is closed.
class FaultLog {
  public:
    explicit FaultLog(int fd) : fd_(fd) {}
    ~FaultLog();
    FaultLog(const FaultLog&) = delete;
    FaultLog& operator=(const FaultLog&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

/// Opens Diagnostics/FaultLog.txt, writes the start line and reports faults of
/// any thread into it; nothing when any step fails.
std::unique_ptr<FaultLog> enable_fault_logging(const std::filesystem::path& data_folder);

/// Whether a value of the compose switch turns it on ("1", "on", "yes", "true",
/// trimmed, any case).
bool compose_switch_value_is_on(std::string_view value);
/// The switch as the environment set it when first asked.
bool compose_diagnostics_enabled();
void set_compose_diagnostics_for_testing(std::optional<bool> enabled);

/// One line of the compose log, on the calling thread; failures are swallowed.
void compose_diagnostic_log(std::string_view event_name, const LogDetails& details = {});

/// A key press as the compose log names it.
struct KeyPress {
    int key_code = 0;
    bool control = false;
    bool alt = false;
    bool shift = false;
};
/// "Left" ... "PageDown", "Enter", "NumpadEnter", else the key code in digits.
std::string compose_key_name(const KeyPress& key);
/// "Control", "Alt", "Shift" held, joined by "+"; "None".
std::string compose_key_modifiers(const KeyPress& key);
bool is_text_navigation_key(const KeyPress& key);

}  // namespace quilmo::social
