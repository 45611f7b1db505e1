/*
 * Loads and saves the converter window's settings as JSON through the shell's data-file functions,
 * so that a file which can't be read yields an empty object rather than an error.
 */
#include "word/format_shifter/converter_settings.h"

#include <nlohmann/json.hpp>

#include "base/json.h"

namespace quilmo::format_shifter {

nlohmann::ordered_json load_settings(const std::filesystem::path& path, std::string* notice) {
    const shell::DataFileRead read = shell::read_json_data_file(path);
    // Set on every call, also after a good read.
    if (notice) *notice = shell::set_aside_notice(read);
    if (!read.read()) return nlohmann::ordered_json::object();
    return read.value;
}

shell::SaveResult save_settings(const std::filesystem::path& path,
                                const nlohmann::ordered_json& settings) {
    base::JsonWriteOptions options;
    options.indent = 2;
    options.ensure_ascii = true;
    return shell::write_json_data_file(path, settings, options);
}

}  // namespace quilmo::format_shifter
