// The layer of both launch menus below their windows: their shell records, their
// data folders and files, the JAWS test and the way to QuilmoMainMenu's item file,
// which QuilmoStartMenu appends to.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/variant.h"

namespace quilmo::launch_menus {

inline constexpr const char* START_MENU_TITLE = "Quilmo Start Menu";
inline constexpr const char* MAIN_MENU_TITLE = "Quilmo Main Menu";
inline constexpr const char* LOCATION_POINTER_FILE_NAME = "data_location.json";
inline constexpr const char* START_MENU_DATA_FILE = "start_menu.json";
inline constexpr const char* MAIN_MENU_DATA_FILE = "main_menu.json";
inline constexpr int JAWS_CHECK_INTERVAL_MS = 30000;

const shell::ShellVariant& start_menu_variant();
const shell::ShellVariant& main_menu_variant();

/// The program's current data folder: the one its pointer names, else the default.
std::filesystem::path current_data_folder(const shell::ShellVariant& v);

/// QuilmoStartMenu's legacy list: menu.json in $QUILMO_START_MENU_LEGACY_DATA or
/// C:\QuilmoData\Apps\QuilmoStartMenu.
std::filesystem::path legacy_start_menu_file();

/// QuilmoMainMenu's data folder as its pointer names it now, and its item file.
std::filesystem::path get_main_menu_data_folder();
std::filesystem::path get_main_menu_file();

/// Where QuilmoMainMenu takes an older list from when it has none: the list in the
/// folder the old shared folder's pointer names, then the one in that folder.
std::vector<std::filesystem::path> main_menu_migration_sources();

bool is_jaws_running();

}  // namespace quilmo::launch_menus

namespace quilmo::launch_menus {

/// The folder a typed base folder resolves to (QuilmoData\<program folder>).
std::filesystem::path resolve_quilmo_data_folder(const shell::ShellVariant& v,
                                                 const std::string& typed);

/// Moves the data to the resolved folder: copies the current folder there unless it
/// already holds the data file, then writes the pointer. Returns the new folder.
std::filesystem::path change_data_location(const shell::ShellVariant& v,
                                           const std::filesystem::path& current,
                                           const std::string& typed);

/// Copies the current folder back over the default one (replaced files kept as
/// backups), deletes the pointer and returns the default folder.
std::filesystem::path restore_default_data_location(const shell::ShellVariant& v,
                                                    const std::filesystem::path& current);

}  // namespace quilmo::launch_menus
