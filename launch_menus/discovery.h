// What the Start Menu offers and how its items start: the application entries of
// the menu folders (freedesktop .desktop files here), the start-apps list, the
// launch of an item, the two sibling tools, and desktop and Startup shortcuts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launch_menus/start_menu_file.h"

namespace quilmo::launch_menus {

/// The folders searched, machine-wide ones first, then the user's:
/// each $XDG_DATA_DIRS/applications, then $XDG_DATA_HOME/applications.
std::vector<std::filesystem::path> start_menu_dirs();

/// A shortcut file's display name: the file name without its last extension, less
/// a trailing " - shortcut" in any case.
std::string clean_shortcut_name(const std::filesystem::path& path);

/// Every visible application entry and start app, sorted by case-folded name.
/// Throws on a file-system failure other than a missing or unreadable folder.
std::vector<start_menu::MenuItem> enumerate_start_menu_items();

/// The start apps whose case-folded names are not among `existing_names`.
std::vector<start_menu::MenuItem> enumerate_windows_app_items(
    const std::vector<std::string>& existing_names);

/// The entries as (name, path) pairs in folder order, for the Main Menu's defaults.
std::vector<std::pair<std::string, std::string>> enumerate_start_menu_shortcuts();
/// The path of the first entry named by any candidate (case-insensitive), or "".
std::string find_start_menu_target(const std::vector<std::string>& names);

struct LaunchResult {
    bool ok = false;
    std::string message;  // empty on success
};

/// A failed start's result in words: "It was not found." and the like.
std::string error_code_message(int code);

/// Starts a Start Menu item's target.
LaunchResult launch_path(const std::string& target);
/// Starts a Main Menu entry: power entries through the power actions, the rest
/// through the shell with the arguments split as a command line.
LaunchResult launch_path(const std::string& target, const std::string& args);

std::filesystem::path application_root();
std::optional<std::filesystem::path> find_app_remover_launcher();
std::optional<std::filesystem::path> find_startup_manager_launcher();
LaunchResult launch_app_remover();
LaunchResult launch_startup_manager();

std::string safe_shortcut_filename(const std::string& name);
std::filesystem::path desktop_folder();
std::filesystem::path startup_folder();
std::filesystem::path desktop_shortcut_path_for_item(const start_menu::MenuItem& item);
std::filesystem::path startup_shortcut_path_for_item(const start_menu::MenuItem& item);
bool desktop_shortcut_exists(const start_menu::MenuItem& item);
bool startup_shortcut_exists(const start_menu::MenuItem& item);
std::filesystem::path create_desktop_shortcut(const start_menu::MenuItem& item);
std::filesystem::path create_startup_shortcut(const start_menu::MenuItem& item);
std::filesystem::path remove_desktop_shortcut(const start_menu::MenuItem& item);

/// The Startup folder's launcher of QuilmoMainMenu, and whether it exists.
std::filesystem::path main_menu_startup_shortcut_path();
bool main_menu_starts_automatically();
std::filesystem::path create_main_menu_startup_shortcut();
std::filesystem::path remove_main_menu_startup_shortcut();

}  // namespace quilmo::launch_menus
