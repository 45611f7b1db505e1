#include "connect/data_location_config.h"

#include <algorithm>
#include <ctime>
#include <fstream>

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "connect/contact_store.h"
#include "shell/data_location.h"

namespace fs = std::filesystem;

namespace quilmo::connect {

namespace {}  // namespace

const shell::DataLocationVariant& connect_location_rule() {
    static const shell::DataLocationVariant v = [] {
        shell::DataLocationVariant d;
        d.app_name = APP_STORAGE_FOLDER_NAME;
        d.default_data_dir_windows = DEFAULT_DATA_DIR_TEXT;
        d.main_data_file = DATA_FILE_NAME;
        d.existing_target = shell::ExistingTargetPolicy::MergeIntoEmptyTarget;
        d.backup_stamp_before_extension = true;  // contacts_backup_<stamp>.json
        d.backup_infix = "_backup_";
        d.backup_stamp_format = "%Y%m%d_%H%M%S";
        return d;
    }();
    return v;
}

namespace {

fs::path absolute_resolved(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) return path;
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute : resolved;
}

}  // namespace

fs::path get_default_data_dir() { return platform::map_windows_path(DEFAULT_DATA_DIR_TEXT); }

fs::path get_runtime_base_dir() {
    return absolute_resolved(platform::executable_path()).parent_path();
}

bool is_path_under_program_files(const fs::path& path) {
    const std::string folded = base::casefold(absolute_resolved(path).string());
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)"}) {
        const std::string value = base::env(name);
        if (value.empty()) continue;
        const std::string root = base::casefold(fs::path(value).lexically_normal().string());
        if (folded.rfind(root, 0) == 0) return true;
    }
    return false;
}

bool is_directory_writable(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return false;
    const fs::path probe = path / ".__quilmo_write_test__";
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        out << "test";
        if (!out.flush()) return false;
    }
    return fs::remove(probe, ec) && !ec;
}

fs::path get_pointer_file_path() {
    const fs::path base_dir = get_runtime_base_dir();
    if (!is_path_under_program_files(base_dir) && is_directory_writable(base_dir))
        return base_dir / POINTER_FILE_NAME;
    std::string local = base::env("LOCALAPPDATA");
    const fs::path folder = local.empty()
                                ? platform::known_folder(platform::KnownFolder::LocalAppData)
                                : fs::path(local);
    return folder / APP_STORAGE_FOLDER_NAME / POINTER_FILE_NAME;
}

std::string clean_typed_path(std::string_view text) {
    std::string cleaned = base::python_strip(text);
    if (cleaned.size() >= 2 && cleaned.front() == '"' && cleaned.back() == '"')
        cleaned = base::python_strip(std::string_view(cleaned).substr(1, cleaned.size() - 2));
    cleaned = base::expand_environment_variables(cleaned);
    if (!cleaned.empty() && cleaned.front() == '~') {
        const std::string home = platform::known_folder(platform::KnownFolder::Home).string();
        if (cleaned.size() == 1 || cleaned[1] == '/' || cleaned[1] == '\\')
            cleaned = home + cleaned.substr(1);
    }
    return cleaned;
}

DataLocationConfig resolve_final_data_dir_from_path(std::string_view text) {
    const std::string cleaned = clean_typed_path(text);
    if (cleaned.empty()) throw DataLocationInputError(EMPTY_LOCATION_MESSAGE);
    // Windows forms the suite writes (C:\QuilmoData\...) map to this machine.
    const fs::path chosen = platform::map_windows_path(cleaned);
    try {
        return {cleaned, shell::resolve_final_data_folder(connect_location_rule(), chosen)};
    } catch (const shell::DataLocationError& error) {
        throw DataLocationInputError(error.what());  // a relative path, say
    }
}

DataLocationConfig default_data_location_config() {
    return {DEFAULT_DATA_DIR_TEXT, get_default_data_dir()};
}

DataLocationConfig read_data_location_config() {
    try {
        const auto json = base::read_json_file(get_pointer_file_path(), base::BomPolicy::Reject);
        if (json && json->is_object()) {
            const auto it = json->find("requested_path");
            if (it != json->end() && it->is_string()) {
                const std::string value = base::python_strip(it->get<std::string>());
                if (!value.empty()) return resolve_final_data_dir_from_path(value);
            }
        }
    } catch (...) {
    }
    return default_data_location_config();
}

void save_data_location_pointer(const DataLocationConfig& config) {
    const fs::path pointer = get_pointer_file_path();
    if (shell::same_path(config.final_dir, get_default_data_dir())) {
        fs::remove(pointer);
        return;
    }
    fs::create_directories(pointer.parent_path());
    nlohmann::ordered_json json = {{"requested_path", config.requested_path}};
    base::write_json_file(pointer, json, {2, false, true, true});
}

std::optional<fs::path> backup_existing_file(const fs::path& path,
                                             std::chrono::system_clock::time_point now) {
    return shell::copy_to_dated_backup(connect_location_rule(), path, now);
}

void migrate_data_to_location(const fs::path& current_dir, const DataLocationConfig& target,
                              bool restore_to_default) {
    // Restoring backs up the target's contacts.json and copies everything over it;
    // a plain move copies only into a folder without one, keeping what is there.
    // The pointer names the copy within the move's journal: a kill undoes both or neither.
    shell::copy_data_folder(connect_location_rule(), current_dir, target.final_dir,
                            restore_to_default, get_pointer_file_path(),
                            [&] { save_data_location_pointer(target); });
}

fs::path resolve_data_path() { return read_data_location_config().final_dir / DATA_FILE_NAME; }

}  // namespace quilmo::connect
