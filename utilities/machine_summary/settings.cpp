/*
 * Keeps the chosen report folder in one small JSON object. Loading takes the stored value only
 * when it is a string, and otherwise falls back to the default, so callers get a folder that is
 * not blank. Saving makes the data folder before it writes the file, and both directions take the
 * file's name from the same helper.
 */
#include "utilities/machine_summary/settings.h"

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"

namespace quilmo::machine_summary {

std::filesystem::path default_report_dir() {
    return platform::known_folder(platform::KnownFolder::Home) / "MachineSummary";
}

std::filesystem::path settings_path(const std::filesystem::path& data_folder) {
    return data_folder / "settings.json";
}

Settings load_settings(const std::filesystem::path& data_folder) {
    shell::JsonReadOptions options;
    options.shape = shell::JsonShape::Object;
    const auto read = shell::read_json_data_file(settings_path(data_folder), options);
    Settings settings;
    settings.notice = shell::set_aside_notice(read);
    if (read.read()) {
        auto it = read.value.find("report_dir");
        if (it != read.value.end() && it->is_string()) settings.report_dir = it->get<std::string>();
    }
    // The test looks at a trimmed copy: a stored value of blanks alone gives the default, while
    // other values keep their outer blanks.
    if (base::trim(settings.report_dir).empty())
        settings.report_dir = default_report_dir().string();
    return settings;
}

shell::SaveResult save_settings(const std::filesystem::path& data_folder,
                                const Settings& settings) {
    const auto file = settings_path(data_folder);
    const auto folder =
        shell::run_save(file, [&] { std::filesystem::create_directories(data_folder); });
    // Without the folder there is nowhere to write, so this failure becomes the result.
    if (!folder) return folder;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["report_dir"] = settings.report_dir;
    return shell::write_json_data_file(file, json, base::JsonWriteOptions{2, false, false, false});
}

}  // namespace quilmo::machine_summary
