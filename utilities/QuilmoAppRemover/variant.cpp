/*
 * Fills in the shell's settings for this program, starting from the defaults. The record is built
 * on the first call of its accessor and shared as a constant from then on.
 */
#include "utilities/QuilmoAppRemover/variant.h"

#include "utilities/QuilmoAppRemover/installed_apps.h"

namespace quilmo::app_remover {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = PROGRAM_TITLE;
    // Brought to the front once after the window shows (force_to_front).
    v.foreground.activation_delays_ms = {};

    // What the shell is told to treat as this program's data is its log: the folder, the variable
    // that can name it and the file name all come from the log's constants.
    auto& d = v.data_location;
    d.app_name = "QuilmoStart Menu";
    d.default_data_dir_windows = LOG_FOLDER;
    d.default_data_dir_env = LOG_FOLDER_VARIABLE;
    d.main_data_file = LOG_FILE_NAME;

    v.screen_reader_watch.interval_ms = 30000;
    // Tolerance is counted in checks, not milliseconds: two at 30000 ms each make about a minute.
    v.screen_reader_watch.missed_checks = 2;

    auto& h = v.context_help;
    h.width = 560;
    h.height = 420;
    h.keep_existing_footer = false;
    h.trim_start = true;
    h.self_help =
        "This is the Quilmo Help window. The help text is in a read-only edit field so you can "
        "review it with the arrow keys. Press Tab to move to the Close button.";

    auto& s = v.speech;
    s.braille = false;
    s.allow_interrupt = true;
    s.status_bar_fallback = false;
    s.speak_empty_text = false;
    return v;
}

}  // namespace

const shell::ShellVariant& app_remover_variant() {
    static const shell::ShellVariant variant = make_variant();
    return variant;
}

}  // namespace quilmo::app_remover
