#pragma once
// Starting what a launch menu lists (programs, desktop entries, documents, folders,
// addresses) with the result numbers a Windows shell gives, the system's list of
// start apps, and the power actions (shut down, restart) behind a swappable backend.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::platform {

/// Above 32: started. The failures keep the Windows shell's numbers.
inline constexpr int SHELL_STARTED = 42;
inline constexpr int SHELL_FILE_NOT_FOUND = 2;
inline constexpr int SHELL_ACCESS_DENIED = 5;
inline constexpr int SHELL_NO_ASSOCIATION = 31;

/// Opens `target`, never through a shell: a desktop entry (.desktop) runs its Exec
/// line as argv (field codes removed) with `arguments` after it; an executable file
/// runs by argv with `arguments`; a folder, document or address goes to the
/// desktop's opener (arguments unused). A program named without a folder is looked
/// up on PATH. Returns SHELL_STARTED, or 2 (missing), 5 (not allowed), 31 (nothing
/// opens it).
int shell_execute(const std::string& target, const std::vector<std::string>& arguments = {},
                  const std::filesystem::path& working_folder = {});

/// Splits an argument text by the Windows command-line rules (blanks separate,
/// double quotes group, backslashes escape only before a quote).
std::vector<std::string> split_windows_arguments(const std::string& text);

/// One entry of the system's list of start apps (Windows' Store apps).
struct StartApp {
    std::string name;
    std::string app_id;
};

/// The start-apps list: the shown application entries that installed Debian
/// packages list (packages.h), named by the entry, identified as
/// "<package>!<entry file name without .desktop>", in the package database's order.
std::vector<StartApp> start_apps();

/// The entry file of a start app's identifier, while an installed package lists
/// it and it is shown; nothing otherwise.
std::optional<std::filesystem::path> start_app_entry(std::string_view app_id);

enum class PowerAction { Shutdown, Restart };

class PowerBackend {
  public:
    virtual ~PowerBackend() = default;
    virtual bool available() = 0;
    /// False when the action could not be started.
    virtual bool run(PowerAction action) = 0;
};

/// Whether this machine can be shut down or restarted from here.
bool power_actions_available();
bool run_power_action(PowerAction action);
/// nullptr puts the Linux backend back: systemctl, or, while $QUILMO_POWER_LOG is
/// set, one line ("shutdown" or "restart") appended to that file instead.
void set_power_for_testing(std::shared_ptr<PowerBackend> backend);

}  // namespace quilmo::platform
