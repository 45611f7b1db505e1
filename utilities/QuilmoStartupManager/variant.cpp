/*
 * Describes this program to the shell: activation, data location, screen reader watch, help window
 * and speech. The accessor builds the record on its first call and gives the same constant object
 * afterwards.
 */
#include "utilities/QuilmoStartupManager/variant.h"

#include "utilities/QuilmoStartupManager/startup_entries.h"

namespace quilmo::startup_manager {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = PROGRAM_TITLE;
    v.foreground.activation_delays_ms = {100, 350};

    auto& d = v.data_location;
    d.app_name = "QuilmoStartupManager";
    // Folder, variable and file name come from shared constants, so a change to one of them
    // reaches this record without an edit here.
    d.default_data_dir_windows = DATA_FOLDER;
    d.default_data_dir_env = DATA_FOLDER_VARIABLE;
    d.main_data_file = STORE_FILE_NAME;

    v.screen_reader_watch.interval_ms = 30000;
    // Two checks at 30000 ms each allow about a minute, so changing the interval changes the
    // tolerance too.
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
    s.allow_interrupt = false;
    s.status_bar_fallback = false;
    s.speak_empty_text = false;
    return v;
}

}  // namespace

const shell::ShellVariant& startup_manager_variant() {
    static const shell::ShellVariant variant = make_variant();
    return variant;
}

}  // namespace quilmo::startup_manager
