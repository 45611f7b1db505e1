// QuilmoTexts' start: the start mode taken from the command line, the fixed
// instance port, and the start-up entry that starts it hidden at logon.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quilmo::texts {

inline constexpr const char* STARTUP_MODE_LIST = "list";
inline constexpr const char* STARTUP_MODE_VIEW = "view";
inline constexpr const char* STARTUP_MODE_EDIT_TEXT = "edit_text";
inline constexpr const char* STARTUP_MODE_NEW_FROM_CLIPBOARD = "new_from_clipboard";
inline constexpr const char* STARTUP_MODE_HIDDEN = "hidden";
inline constexpr const char* STARTUP_MODE_MANAGER = "manager";

inline constexpr std::uint16_t INSTANCE_SERVER_PORT = 45578;
/// The same port for every program path.
std::uint16_t instance_server_port(const std::filesystem::path& program_path = {});

struct ParsedArguments {
    std::string word = STARTUP_MODE_MANAGER;
    /// Set when the process ends here: 0 after the usage text, 2 for an unknown switch.
    std::optional<int> exit_code;
    std::string standard_output;
    std::string standard_error;
};

/// The switches may be combined and shortened to any unambiguous beginning.
ParsedArguments parse_arguments(const std::vector<std::string>& arguments);

inline constexpr const char* STARTUP_ENTRY_NAME = "QuilmoTexts";
inline constexpr const char* LEGACY_STARTUP_LAUNCHER = "QuilmoTexts Startup.cmd";

std::filesystem::path startup_shortcut_path();
std::filesystem::path legacy_startup_launcher_path();
/// Throws shell::StartupEntryError with the cause.
std::filesystem::path create_startup_launcher(const std::filesystem::path& program_path);
void remove_startup_launcher();

}  // namespace quilmo::texts
