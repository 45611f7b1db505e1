// The JSON conventions of the launch menus' files, which other programs append to: values taken as
// text or as truth the way their files were first written, keys sorted at every level, and reading
// through the kit's road, which sets a damaged file aside before anything is saved over it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quilmo::shell {

using JsonText = nlohmann::ordered_json;

/// A value as text: texts as they are, numbers and true/false/null as Python
/// prints them ("1", "2.5", "True", "None").
std::string as_text(const JsonText& value);
/// A value's truth as Python sees it: false, null, 0, "", [] and {} are false.
bool truth(const JsonText& value);
/// A copy with every object's keys in sorted order.
JsonText sorted_keys(const JsonText& value);
/// Writes the value with sorted keys, two-space indentation, ASCII escapes and no
/// final line break, through a temporary file and a rename; creates the folder.
void write_sorted_json(const std::filesystem::path& path, const JsonText& value);
/// Reads an object from a file through the kit's road, or nothing. A file that
/// exists but does not hold a JSON object is set aside first, so that the next
/// save cannot lose it; `notice` (when given) then receives the sentence to say.
std::optional<JsonText> read_object(const std::filesystem::path& path,
                                    std::string* notice = nullptr);

}  // namespace quilmo::shell
