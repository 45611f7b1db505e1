/*
 * Turns JSON values into text, truth values and files under Python's conventions, and reads
 * objects back with a safety copy of damaged ones. Writing sorts the keys first, so equal data
 * gives the same key order. Reading hands back an object or nothing, leaving the caller to supply
 * defaults.
 */
#include "launch_menus/json_text.h"

#include <algorithm>
#include <ctime>

#include "base/files.h"
#include "base/json.h"

namespace fs = std::filesystem;

namespace quilmo::launch_menus {

// A string comes back bare, without quotes; only the kinds not handled by name reach the JSON
// writer.
std::string as_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "None";
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    return base::to_python_json(value, {-1, false});
}

// Python's rule: null, false, 0, "" and empty containers are false, so "0" and [0] are true.
bool truth(const Json& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return true;
}

// Rebuilds the value recursively. Arrays keep their order; keys sort by byte, so "B" precedes "a".
Json sorted_keys(const Json& value) {
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& element : value) out.push_back(sorted_keys(element));
        return out;
    }
    if (!value.is_object()) return value;
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    Json out = Json::object();
    for (const auto& key : keys) out[key] = sorted_keys(value.at(key));
    return out;
}

void write_sorted_json(const fs::path& path, const Json& value) {
    // A bare file name has no parent, and create_directories fails on an empty path.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    base::write_json_file(path, sorted_keys(value), base::JsonWriteOptions{2, true, false, false});
}

// The stamp counts whole local seconds, so two calls within one second give the same name.
fs::path backup_path(const fs::path& path) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return path.parent_path() / (path.filename().string() + "." + stamp + ".bak");
}

std::optional<Json> read_object_keeping_damaged(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    auto json = base::read_json_file(path, base::BomPolicy::Skip);
    // Valid JSON that is not an object, such as [1], counts as damaged too.
    if (json && json->is_object()) return json;
    try {
        const fs::path backup = backup_path(path);
        // An existing backup is kept; the damaged file itself stays where it is.
        if (!fs::exists(backup, ec)) base::copy_file_keeping_times(path, backup);
    } catch (...) {
        // The load still gives the defaults; only the safety copy is missing.
    }
    return std::nullopt;
}

}  // namespace quilmo::launch_menus
