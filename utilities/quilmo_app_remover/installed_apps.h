// What is installed: the desktop programs the registry's Uninstall keys name, and
// the system's Debian packages, named by the desktop entries they own. An
// uninstall starts the program's own uninstaller by argv and logs it; packages are
// never removed from here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <quilmo/platform/registry.h>

namespace quilmo::app_remover {

inline constexpr const char* PROGRAM_TITLE = "Quilmo App Remover";
inline constexpr const char* UNINSTALL_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr const char* DESKTOP_SOURCE = "Desktop app";
inline constexpr const char* PACKAGE_SOURCE = "Debian package";
inline constexpr const char* LOG_FILE_NAME = "app_remover_log.json";
inline constexpr const char* LOG_FOLDER = "C:\\QuilmoData\\QuilmoStart Menu";
inline constexpr const char* LOG_FOLDER_VARIABLE = "QUILMO_MENU_DATA";
inline constexpr size_t LOG_ENTRIES = 100;

struct InstalledApp {
    std::string name;
    std::string source;
    std::string uninstall_kind;  ///< "desktop" or "package"
    std::string uninstall_command;
    std::string quiet_uninstall_command;
    std::string package_full_name;  ///< a package's name as dpkg lists it
    std::string publisher;
    std::string version;
    std::string install_date;
    std::int64_t size_kb = 0;
    std::string location;
    bool is_protected = false;
    bool advanced = false;

    std::string key() const;
    std::string list_label() const;  ///< "<name>, <source>"
    bool can_uninstall() const;
};

/// An eight-digit YYYYMMDD as DD/MM/YYYY; anything else trimmed as it is.
std::string format_install_date(const std::string& value);
/// A whole number, 0 for anything else.
std::int64_t parse_int(const std::string& value);

/// The desktop programs of one Uninstall key.
std::vector<InstalledApp> enumerate_uninstall_registry_view(platform::RegistryRoot root,
                                                            platform::RegistryView view,
                                                            const std::string& source_label);
std::vector<InstalledApp> enumerate_desktop_apps();
/// The installed packages: named by their first desktop entry; without one,
/// advanced under the package's name; Essential or required ones protected.
std::vector<InstalledApp> enumerate_packages();
/// Everything, each once, sorted by name.
std::vector<InstalledApp> enumerate_installed_apps();

/// Starts the uninstaller by argv, not waiting for it: (started, error text).
std::pair<bool, std::string> launch_desktop_uninstaller(const InstalledApp& item);
/// Opens a desktop page (the software manager, the apps settings); this desktop
/// names none, so always false.
bool open_shell_target(const std::string& target);

std::filesystem::path log_file();
/// Adds an entry to the log (the last 100 kept); never fails.
void append_log(const InstalledApp& item, const std::string& action);

/// The application's explanation by the language model; throws with the message.
std::string explain_installed_app(const InstalledApp& item);

}  // namespace quilmo::app_remover
