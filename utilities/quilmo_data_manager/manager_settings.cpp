/*
 * Keeps the backup location between runs in one small JSON file. Loading trims the value and
 * passes on any set-aside notice; saving makes the folder first, then writes the file, and hands
 * back the first failure as a result.
 */
#include "utilities/quilmo_data_manager/manager_settings.h"

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::datamanager {

fs::path manager_settings_path() { return platform::map_windows_path(MANAGER_SETTINGS_FILE); }

SavedLocation load_saved_backup_location() {
    const shell::DataFileRead read = shell::read_json_data_file(manager_settings_path());
    SavedLocation saved;
    saved.notice = shell::set_aside_notice(read);
    if (read.read()) saved.location = base::trim(base::json_string(read.value, "backup_location"));
    return saved;
}

shell::SaveResult save_backup_location(const std::string& value) {
    const std::string location = base::trim(value);
    const fs::path file = manager_settings_path();
    // Blank text leaves the location remembered earlier in place.
    if (location.empty()) return shell::SaveResult::success(file);
    // Built afresh on each save, so no other member is carried over.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["backup_location"] = location;
    const shell::SaveResult folder =
        shell::run_save(file, [&] { fs::create_directories(file.parent_path()); });
    if (!folder) return folder;
    return shell::write_json_data_file(file, json, base::JsonWriteOptions{2, true, false, true});
}

}  // namespace quilmo::datamanager
