#include "launch_menus/menu_shell.h"

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "base/text.h"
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
    d.make_relative_absolute = false;
    d.main_data_file = data_file;

    auto& s = v.speech;
    s.braille_delay_ms = 150;
    s.braille_write_after_delay = true;
    s.speak_empty_text = false;
    s.status_bar_fallback = false;
    return v;
}

}  // namespace

const shell::ShellVariant& start_menu_variant() {
    static const shell::ShellVariant v = make_variant(
        START_MENU_TITLE, "QuilmoStart Menu", "QUILMO_START_MENU_DATA", START_MENU_DATA_FILE);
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

}  // namespace quilmo::launch_menus
