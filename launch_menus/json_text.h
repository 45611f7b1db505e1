// The launch menus' JSON conventions: values taken as text or as truth the way
// their files were first written, keys sorted at every level, and reading through
// the kit's road, which sets a damaged file aside before anything is saved over it.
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
/// Reads an object from a file through the kit's road, or nothing. A file that
/// exists but does not hold a JSON object is set aside first, so that the next
/// save cannot lose it; `notice` (when given) then receives the sentence to say.
std::optional<Json> read_object(const std::filesystem::path& path, std::string* notice = nullptr);

}  // namespace quilmo::launch_menus
