// The launch menus' JSON conventions: values taken as text or as truth the way
// their files were first written, keys sorted at every level, and the backup name
// a damaged file is copied to before anything is saved over it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quilmo::launch_menus {

using Json = nlohmann::ordered_json;

/// A value as text: texts as they are, numbers and true/false/null as Python
/// prints them ("1", "2.5", "True", "None").
std::string as_text(const Json& value);
/// A value's truth as Python sees it: false, null, 0, "", [] and {} are false.
bool truth(const Json& value);
/// A copy with every object's keys in sorted order.
Json sorted_keys(const Json& value);
/// Writes the value with sorted keys, two-space indentation, ASCII escapes and no
/// final line break, through a temporary file and a rename; creates the folder.
void write_sorted_json(const std::filesystem::path& path, const Json& value);
/// `<file name>.<YYYYmmdd-HHMMSS>.bak` beside the file, local time; creates nothing.
std::filesystem::path backup_path(const std::filesystem::path& path);
/// Reads an object from a file, or nothing. A file that exists but does not hold
/// a JSON object is first copied to its backup_path, so that the next save cannot
/// lose it.
std::optional<Json> read_object_keeping_damaged(const std::filesystem::path& path);

}  // namespace quilmo::launch_menus
