#include "utilities/quilmo_data_manager/variant.h"

namespace quilmo::datamanager {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = APP_TITLE;
    // It starts whether or not a screen reader runs, and several copies may run.
    v.guard.required_processes = {};
    v.foreground.activation_delays_ms = {};

    auto& d = v.data_location;
    d.app_name = "DataManager";
    d.default_data_dir_windows = R"(C:\QuilmoData\DataManager)";

    auto& h = v.context_help;
    h.width = 640;
    h.height = 420;
    h.min_width = 480;
    h.min_height = 300;
    h.text_name = "Quilmo Help text";
    h.shift_allowed = false;
    h.keep_existing_footer = false;
    h.self_help =
        "This is the Quilmo Help window. The help text is in a read-only edit field so you can "
        "review it with the arrow keys. Press Tab to move to the Close button.";

    // Spoken only, never interrupting: no Braille status, no status bar.
    v.speech.braille = false;
    v.speech.allow_interrupt = false;
    v.speech.status_bar_fallback = false;
    return v;
}

}  // namespace

const shell::ShellVariant& data_manager_variant() {
    static const shell::ShellVariant variant = make_variant();
    return variant;
}

}  // namespace quilmo::datamanager
