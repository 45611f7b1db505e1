#include "filemanager/variant.h"

#include "filemanager/constants.h"

namespace quilmo::filemanager {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = APP_NAME;
    // Only JAWS is looked for, and only at the start.
    v.guard.required_processes = {"jfw.exe"};
    v.guard.refused_exit_code = 1;
    v.foreground.activation_delays_ms = {100, 350};
    v.foreground.stay_on_top_pulse_ms = 75;
    v.foreground.stop_once_seen = true;
    // The status file and the script follow the last message of a burst, 150 ms on.
    auto& s = v.speech;
    s.braille_delay_ms = 150;
    s.braille_write_after_pause = true;
    s.status_bar_fallback = false;
    auto& h = v.context_help;
    h.width = 640;
    h.height = 460;
    h.text_name = "Quilmo Help";
    h.close_label = "&Close";
    h.close_name = "Close";
    h.shift_allowed = false;
    h.enter_closes = true;
    h.self_help =
        "This is the Quilmo Help window.\r\nUse the arrow keys to read the help text line by "
        "line.\r\n"
        "Press Escape or Enter to close it.";
    return v;
}

}  // namespace

const shell::ShellVariant& quilmo_file_manager_variant() {
    static const shell::ShellVariant v = make_variant();
    return v;
}

}  // namespace quilmo::filemanager
