// QuilmoStartMenu's start_menu.json: the user's removals, own items, order and
// display names, the close-after-launch choice and the cache of the last scan;
// its repair on loading, and the rules that turn file and scan into the list.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "launch_menus/json_text.h"
#include "shell/data_files.h"

namespace quilmo::launch_menus::start_menu {

inline constexpr const char* SOURCE_START_MENU = "Start Menu";
inline constexpr const char* SOURCE_WINDOWS_APP = "Windows App";
inline constexpr const char* SOURCE_CUSTOM = "Custom";

struct MenuItem {
    std::string name;
    std::string target;
    std::string source = SOURCE_START_MENU;
    /// The item's identity: its target lower-cased.
    std::string key() const;
    bool operator==(const MenuItem&) const = default;
};

std::string item_key(const std::string& target);

/// The six keys with their defaults.
Json default_data();
/// The repaired content of the file; never fails. A damaged file is set aside
/// first, and `notice` (when given) receives the sentence that says so.
Json load_json(const std::filesystem::path& path, std::string* notice = nullptr);
/// Writes the whole object (sorted keys, ASCII escapes, no final line break).
shell::SaveResult save_json(const std::filesystem::path& path, const Json& data);
/// Moves (or copies) the legacy file into place when there is no data file yet.
void migrate_start_menu_data(const std::filesystem::path& data_file,
                             const std::filesystem::path& legacy_file);

std::vector<MenuItem> menu_items_from_cache(const Json& data);
Json cached_menu_item_data(const std::vector<MenuItem>& items);
std::string menu_item_signature(const std::vector<MenuItem>& items);
std::vector<MenuItem> load_custom_items(const Json& data);
std::vector<MenuItem> apply_renamed_items(std::vector<MenuItem> items, const Json& renamed);
std::vector<MenuItem> order_items(std::vector<MenuItem> items, const Json& saved_order);
/// Custom items, then the discovered ones, renamed and ordered.
std::vector<MenuItem> build_all_items(const Json& data, const std::vector<MenuItem>& discovered);

}  // namespace quilmo::launch_menus::start_menu
