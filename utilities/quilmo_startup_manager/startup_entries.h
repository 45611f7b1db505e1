// What starts at sign-in: the Run values of the registry's two roots in both
// views, and the user's and all users' autostart folders. Switching an entry off
// keeps it: a value's data goes into a store of disabled entries, a file moves into
// a folder of ours; switching it on puts either back. Entries of the JAWS screen
// reader are never listed nor changed.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <quilmo/platform/registry.h>

namespace quilmo::startup_manager {

inline constexpr const char* PROGRAM_TITLE = "Quilmo Startup Manager";
inline constexpr const char* DATA_FOLDER = "C:\\QuilmoData\\QuilmoStartupManager";
inline constexpr const char* DATA_FOLDER_VARIABLE = "QUILMO_STARTUP_MANAGER_DATA";
inline constexpr const char* STORE_FILE_NAME = "disabled_startup_items.json";
inline constexpr const char* DISABLED_FOLDER_NAME = "Disabled Startup Folder Items";
inline constexpr const char* OLD_DISABLED_SUFFIX = ".quilmo-disabled";
inline constexpr const char* RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* CURRENT_USER_HIVE = "HKEY_CURRENT_USER";
inline constexpr const char* LOCAL_MACHINE_HIVE = "HKEY_LOCAL_MACHINE";
inline constexpr int REGISTRY_VIEW_32 = 512;  // KEY_WOW64_32KEY
inline constexpr int REG_SZ = 1;
inline constexpr int REG_EXPAND_SZ = 2;
inline constexpr int REG_DWORD = 4;

struct RunLocation {
    const char* label;
    platform::RegistryRoot root;
    int registry_view;
};
/// The Run keys in the order they are read.
const std::vector<RunLocation>& registry_run_locations();

struct StartupFolder {
    std::string label;
    std::filesystem::path folder;
};
/// The two autostart folders: the user's, then all users'.
std::vector<StartupFolder> startup_folders();

struct StartupItem {
    std::string name;
    std::string source;
    std::string status = "Enabled";
    std::string kind;
    std::string command;
    std::string path;
    std::string publisher;
    std::string registry_hive;
    std::string registry_path;
    int registry_view = 0;
    int registry_value_type = REG_SZ;
    std::string disabled_id;
    std::string original_path;

    /// The listed entry's identity (kind, source, name, command, path, disabled id).
    std::string key() const;
    std::string list_label() const;  ///< "<name>, <status>, <source>"
    bool is_disabled() const;
    bool is_protected() const;
    bool operator==(const StartupItem&) const = default;
};

/// The program's data folder: $QUILMO_STARTUP_MANAGER_DATA, else its folder in the
/// suite's data root.
std::filesystem::path data_folder();
std::filesystem::path store_file();
std::filesystem::path disabled_folder();
/// Makes the data folder and the disabled folder.
void ensure_data_folder();

/// A disabled entry's identity: the prefix, "_" and the parts joined, cleaned and
/// cut at 150 characters. A cut identity ends in "_" and 8 hex digits of the whole
/// text, so two long ones that agree in their first 150 characters stay apart.
std::string make_disabled_id(const std::string& prefix, const std::vector<std::string>& parts);
/// The identity a cut one had before the hash was added; empty when not cut.
std::string legacy_disabled_id(const std::string& prefix, const std::vector<std::string>& parts);
/// A registry entry's identity from its fields; a folder entry's stored one.
std::string disabled_id_for_item(const StartupItem& item);

/// The store's records: a missing file or one without records is empty; an unusable
/// one is set aside first (`notice` gets the sentence about it).
std::vector<StartupItem> load_disabled_items(std::string* notice = nullptr);
/// Writes the records whole; throws std::runtime_error with the reason.
void save_disabled_items(const std::vector<StartupItem>& items);
/// The store's file text for `items`.
std::string disabled_items_json(const std::vector<StartupItem>& items);
void add_disabled_record(const StartupItem& item);
void remove_disabled_record(const std::string& disabled_id);

/// Where a file from a Startup folder goes in the disabled folder.
std::filesystem::path disabled_shortcut_path_for(const std::filesystem::path& original);
/// The path without the old in-place suffix ".quilmo-disabled".
std::string infer_original_startup_path(const std::string& path);

/// The executable a command names, when it exists; else empty.
std::string extract_executable_path(const std::string& command);
/// The maintainer of the installed package that owns the command's executable.
std::string publisher_for_path(const std::string& command);
/// A shortcut's target and arguments: a desktop entry's Exec line, a .lnk's nothing.
std::string shortcut_target(const std::filesystem::path& file);

std::string registry_hive_name(platform::RegistryRoot root);
/// Throws std::runtime_error("Unsupported registry hive") for another name.
platform::RegistryRoot registry_hive_from_name(const std::string& name);

std::vector<StartupItem> enumerate_registry_items();
std::vector<StartupItem> enumerate_startup_folder_items();
/// Moves files an older version disabled in place into the disabled folder.
void migrate_disabled_startup_folder_records(std::string* notice = nullptr);
std::vector<StartupItem> enumerate_disabled_items(std::string* notice = nullptr);
/// Everything, sorted by name, status and source.
std::vector<StartupItem> enumerate_startup_items(std::string* notice = nullptr);

/// Switch an entry off or on; throw with the user's sentence or the system's error.
void disable_startup_item(const StartupItem& item);
void enable_startup_item(const StartupItem& item);

bool is_running_as_admin();
bool is_access_denied_error(const std::exception& error);
/// Starts this program again as an administrator with `arguments`; true when the
/// start was accepted.
bool relaunch_as_admin(const std::vector<std::string>& arguments);

}  // namespace quilmo::startup_manager
