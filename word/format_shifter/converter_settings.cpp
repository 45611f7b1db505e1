#include "word/format_shifter/converter_settings.h"

#include <nlohmann/json.hpp>

#include "base/json.h"

namespace quilmo::format_shifter {

nlohmann::ordered_json load_settings(const std::filesystem::path& path) {
    auto value = base::read_json_file(path);
    if (!value || !value->is_object()) return nlohmann::ordered_json::object();
    return std::move(*value);
}

bool save_settings(const std::filesystem::path& path, const nlohmann::ordered_json& settings) {
    try {
        base::JsonWriteOptions options;
        options.indent = 2;
        options.ensure_ascii = true;
        base::write_json_file(path, settings, options);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace quilmo::format_shifter
