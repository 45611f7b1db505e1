#include "utilities/machine_summary/variant.h"

namespace quilmo::machine_summary {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = APP_TITLE;
    // It starts whether or not a screen reader runs, and several copies may run.
    v.guard.required_processes = {};
    v.foreground.activation_delays_ms = {};

    auto& d = v.data_location;
    d.app_name = "MachineSummary";
    d.default_data_dir_windows = R"(C:\QuilmoData\MachineSummary)";

    auto& h = v.context_help;
    h.width = 620;
    h.height = 420;
    h.text_name = "Help text";
    h.keep_existing_footer = false;

    // Spoken only, never interrupting: no Braille status, no status bar.
    v.speech.braille = false;
    v.speech.allow_interrupt = false;
    v.speech.status_bar_fallback = false;
    return v;
}

}  // namespace

const shell::ShellVariant& machine_summary_variant() {
    static const shell::ShellVariant variant = make_variant();
    return variant;
}

}  // namespace quilmo::machine_summary
