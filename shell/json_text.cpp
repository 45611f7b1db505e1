/*
 * Turns loosely typed JSON values into text or truth, and moves such values to and from files.
 * Writing passes through sorted_keys, so equal data is written in the same key order however it
 * was built; reading gives a value only for an object.
 */
#include "shell/json_text.h"

#include <algorithm>

#include "base/files.h"
#include "base/json.h"
#include "shell/data_files.h"

namespace fs = std::filesystem;

namespace quilmo::shell {

std::string as_text(const JsonText& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "None";
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    // Strings have returned above, so the text "1" and the number 1 both come out as 1, without
    // quotes.
    return base::to_python_json(value, {-1, false});
}

bool truth(const JsonText& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return true;
}

JsonText sorted_keys(const JsonText& value) {
    if (value.is_array()) {
        JsonText out = JsonText::array();
        for (const auto& element : value) out.push_back(sorted_keys(element));
        return out;
    }
    if (!value.is_object()) return value;
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    // JsonText keeps insertion order, so filling a new object in sorted order is what fixes the
    // result. Arrays keep the order of their elements.
    JsonText out = JsonText::object();
    for (const auto& key : keys) out[key] = sorted_keys(value.at(key));
    return out;
}

void write_sorted_json(const fs::path& path, const JsonText& value) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    base::write_json_file(path, sorted_keys(value), base::JsonWriteOptions{2, true, false, false});
}

std::optional<JsonText> read_object(const fs::path& path, std::string* notice) {
    shell::DataFileRead read = shell::read_json_data_file(path, {shell::JsonShape::Object});
    // Taken before the success check, so that the caller gets the notice when the read yields no
    // value.
    if (notice) *notice = shell::set_aside_notice(read);
    if (!read.read()) return std::nullopt;
    return std::move(read.value);
}

}  // namespace quilmo::shell
