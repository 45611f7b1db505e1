#include "launch_menus/menu_shell.h"

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "base/text.h"
#include "launch_menus/json_text.h"
#include "shell/data_location.h"

namespace fs = std::filesystem;

namespace quilmo::launch_menus {

namespace {

shell::ShellVariant make_variant(const char* title, const char* folder, const char* env,
                                 const char* data_file) {
    shell::ShellVariant v;
    v.title = title;
    v.foreground.activation_delays_ms = {100, 350};
    v.foreground.stay_on_top_pulse_ms = 0;

    auto& h = v.context_help;
    h.width = 560;
    h.height = 420;
    h.shift_allowed = true;
    h.keep_existing_footer = false;
    h.trim_start = true;

    auto& d = v.data_location;
    d.app_name = folder;
    d.default_data_dir_windows = std::string("C:\\QuilmoData\\") + folder;
    d.default_data_dir_env = env;
    d.pointer_file_in_default_folder = LOCATION_POINTER_FILE_NAME;
    d.pointer_key = "data_folder";
    d.pointer_tolerant = true;
    d.main_data_file = data_file;
    // A folder holding the data file is used as it is; files the way back
    // replaces are kept as <name>.<stamp>.bak; pointers are never copied.
    d.existing_target = shell::ExistingTargetPolicy::KeepUnlessOverwriting;
    d.backup_path_names = true;
    d.never_copied_names = {LOCATION_POINTER_FILE_NAME};

    // A check every 30 seconds; the second one in a row without JAWS closes.
    v.screen_reader_watch.interval_ms = JAWS_CHECK_INTERVAL_MS;
    v.screen_reader_watch.missed_checks = 2;

    auto& s = v.speech;
    s.braille_delay_ms = 150;
    s.braille_write_after_pause = true;
    s.braille_pause_from_first = true;
    s.speak_empty_text = false;
    s.status_bar_fallback = false;
    return v;
}

}  // namespace

const shell::ShellVariant& start_menu_variant() {
    static const shell::ShellVariant v = [] {
        auto v = make_variant(START_MENU_TITLE, "QuilmoStart Menu", "QUILMO_START_MENU_DATA",
                              START_MENU_DATA_FILE);
        // The Main Menu's list stays with the Main Menu.
        v.data_location.never_copied_names.push_back(MAIN_MENU_DATA_FILE);
        return v;
    }();
    return v;
}

const shell::ShellVariant& main_menu_variant() {
    static const shell::ShellVariant v = [] {
        auto v = make_variant(MAIN_MENU_TITLE, "QuilmoMain Menu", "QUILMO_MAIN_MENU_DATA",
                              MAIN_MENU_DATA_FILE);
        // Five attempts, and a short stay-on-top pulse where the window lacks it.
        v.foreground.activation_delays_ms = {100, 350, 750, 1200};
        v.foreground.stay_on_top_pulse_ms = 75;
        return v;
    }();
    return v;
}

fs::path current_data_folder(const shell::ShellVariant& v) {
    return shell::read_location(v.data_location).folder;
}

fs::path legacy_start_menu_file() {
    const std::string env = base::env("QUILMO_START_MENU_LEGACY_DATA");
    const fs::path folder =
        env.empty() ? platform::map_windows_path("C:\\QuilmoData\\Apps\\QuilmoStartMenu")
                    : fs::path(env);
    return folder / "menu.json";
}

fs::path get_main_menu_data_folder() { return current_data_folder(main_menu_variant()); }

fs::path get_main_menu_file() { return get_main_menu_data_folder() / MAIN_MENU_DATA_FILE; }

std::vector<fs::path> main_menu_migration_sources() {
    // The old shared folder is QuilmoStartMenu's, with its pointer.
    shell::DataLocationVariant shared = start_menu_variant().data_location;
    shared.default_data_dir_env = "QUILMO_SHARED_MENU_DATA";
    std::vector<fs::path> sources;
    const auto location = shell::read_location(shared);
    if (location.is_custom) sources.push_back(location.folder / MAIN_MENU_DATA_FILE);
    sources.push_back(shell::default_data_folder(shared) / MAIN_MENU_DATA_FILE);
    return sources;
}

bool is_jaws_running() { return platform::is_process_running("jfw.exe"); }

fs::path resolve_quilmo_data_folder(const shell::ShellVariant& v, const std::string& typed) {
    return shell::resolve_data_location(v.data_location, typed);
}

fs::path change_data_location(const shell::ShellVariant& v, const fs::path& current,
                              const std::string& typed) {
    const fs::path folder = resolve_quilmo_data_folder(v, typed);
    if (shell::same_path(folder, current)) return current;
    // A folder that already holds the data file is used as it is. The pointer is
    // written within the move's journal, so a kill never leaves an unused whole copy.
    shell::copy_data_folder(v.data_location, current, folder, false,
                            shell::pointer_file_path(v.data_location),
                            [&] { shell::save_location(v.data_location, folder); });
    return folder;
}

fs::path restore_default_data_location(const shell::ShellVariant& v, const fs::path& current) {
    const fs::path def = shell::default_data_folder(v.data_location);
    const fs::path pointer = shell::pointer_file_path(v.data_location);
    const auto remove_pointer = [&] {
        std::error_code ec;
        fs::remove(pointer, ec);
        if (ec) throw fs::filesystem_error("Could not delete the pointer", ec);
    };
    if (!shell::same_path(current, def))
        shell::copy_data_folder(v.data_location, current, def, true, pointer, remove_pointer);
    else
        remove_pointer();
    return def;
}

}  // namespace quilmo::launch_menus
