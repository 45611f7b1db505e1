/*
 * Reads the command line, settles where the diary's data lies, and manages the entry that starts
 * the program hidden. resolve_data_file() picks the path and may move an older file there;
 * ensure_data_file() creates an empty diary if that path has none. They belong in that order,
 * since a fresh empty file in the default folder would keep the older one from being moved in.
 */
#include "diary/startup.h"

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "diary/data_location.h"
#include "diary/data_store.h"
#include "diary/records.h"
#include "shell/instance_channel.h"
#include "shell/startup_entry.h"

namespace quilmo::diary {

namespace fs = std::filesystem;

StartupSwitches read_switches(const std::vector<std::string>& arguments) {
    StartupSwitches s;
    bool appointment = false, task = false;
    for (const auto& a : arguments) {
        if (a == "--startup-hidden") s.startup_hidden = true;
        if (a == "--new-appointment") appointment = true;
        if (a == "--new-task") task = true;
    }
    // An appointment wins over a task whatever the order of the arguments; with neither, the word
    // stays "restore", and unknown arguments are ignored.
    if (appointment)
        s.command_word = "new_appointment";
    else if (task)
        s.command_word = "new_task";
    return s;
}

fs::path app_entry_path() {
    std::error_code ec;
    const fs::path exe = platform::executable_path();
    const fs::path resolved = fs::weakly_canonical(exe, ec);
    // When links cannot be resolved, the path as reported still serves.
    return ec ? exe : resolved;
}

fs::path resolve_data_file(const fs::path& program_folder) {
    const fs::path fallback = default_data_dir();
    const fs::path configured = load_data_location_setting().value_or(fallback);
    const fs::path data_file = configured / DATA_FILE_NAME;
    std::error_code ec;
    // A configured folder other than the default is returned even when it holds no file yet, so
    // older data is moved only into the default folder.
    if (!paths_match(configured, fallback) || fs::exists(data_file, ec)) return data_file;
    fs::create_directories(configured, ec);
    // The order is the preference: the first name found is used and the other file stays where it
    // is.
    for (const char* older : {"quilmo_diary_data.json", "quilmo_diary_advanced_data.json"}) {
        const fs::path candidate = program_folder / older;
        if (!fs::is_regular_file(candidate, ec)) continue;
        // A rename can fail, for instance between two drives.
        fs::rename(candidate, data_file, ec);
        return ec ? candidate : data_file;
    }
    return data_file;
}

shell::SaveResult ensure_data_file(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) return shell::SaveResult::success(path);
    fs::create_directories(path.parent_path(), ec);
    nlohmann::ordered_json empty = nlohmann::ordered_json::object();
    empty["appointments"] = nlohmann::ordered_json::array();
    empty["tasks"] = nlohmann::ordered_json::array();
    empty["settings"] = nlohmann::ordered_json::object();
    return shell::write_data_file(path, diary_json_text(empty));
}

std::uint16_t instance_server_port(const fs::path& program_path) {
    return shell::instance_port_for_path(program_path);
}

fs::path create_startup_launcher(const fs::path& program_path) {
    // The argument is the switch read_switches() turns into startup_hidden.
    return shell::write_startup_entry(STARTUP_ENTRY_NAME, program_path, {"--startup-hidden"},
                                      {LEGACY_STARTUP_LAUNCHER});
}

void remove_startup_launcher() {
    shell::remove_startup_entry(STARTUP_ENTRY_NAME, {LEGACY_STARTUP_LAUNCHER});
}

}  // namespace quilmo::diary
