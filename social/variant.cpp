#include "social/variant.h"

#include "social/core/constants.h"
#include "social/core/guard.h"

namespace quilmo::social {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = APP_NAME;

    // JAWS is tested first: with NVDA running too, the reason names JAWS.
    auto& g = v.guard;
    g.required_processes = {"jfw.exe"};
    g.missing_reason = "jfw.exe_not_running";
    g.refused_processes = {{"nvda.exe", "nvda.exe_running"},
                           {"narrator.exe", "narrator.exe_running"}};
    g.required_first = true;
    g.refused_message = SCREEN_READER_GUARD_MESSAGE;
    g.refused_exit_code = 1;

    auto& d = v.data_location;
    d.app_name = APP_NAME;
    d.default_data_dir_windows = INSTALLED_DEFAULT_DATA_DIR;
    d.pointer_file_windows = INSTALLED_POINTER_FILE;
    d.pointer_key = "data_folder";
    d.standard_subfolders = {"Cache", "Settings"};
    d.existing_target = shell::ExistingTargetPolicy::SecondsBackup;
    d.strip_quotes_per_end = true;
    // It holds the account tokens.
    d.private_folder = true;

    v.foreground.activation_delays_ms = {100, 350};
    v.foreground.stay_on_top_pulse_ms = 150;
    v.foreground.toolkit_steps = true;

    auto& h = v.context_help;
    h.title = "Quilmo Help";
    h.width = 720;
    h.height = 520;
    h.border = 20;  // a 680 by 420 text in the 720 by 520 window
    h.text_name = "Help text";
    h.close_label = "&Close";
    h.shift_allowed = false;
    h.trim_start = true;
    h.footer_anywhere = true;
    h.empty_text = "No help is available for this item.";

    // JAWS alone speaks; each status is written at once and its script runs once
    // a burst has ended, not again for the same text within five seconds.
    auto& s = v.speech;
    s.jaws_only = true;
    s.status_bar_fallback = false;
    s.braille_collapse_white_space = true;
    s.braille_file_keeps_text = true;
    s.braille_repeat_window_ms = 5000;

    v.confirmation.default_title = APP_NAME;
    v.screen_reader_watch.interval_ms = RUNTIME_SCREEN_READER_GUARD_INTERVAL_MS;
    // A screen reader started beside JAWS later ends the program as one at the start does.
    for (const auto& refused : g.refused_processes)
        v.screen_reader_watch.refused_processes.push_back(refused.executable);
    return v;
}

}  // namespace

const shell::ShellVariant& quilmo_social_variant() {
    static const shell::ShellVariant v = make_variant();
    return v;
}

}  // namespace quilmo::social
