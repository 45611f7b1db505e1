#include "utilities/format_shifter/variant.h"

namespace quilmo::formatshifter {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = APP_NAME;
    // No guard: the program starts whether or not a screen reader runs.
    v.guard.required_processes = {};
    v.foreground.activation_delays_ms = {};

    auto& h = v.context_help;
    h.width = 640;
    h.height = 420;
    h.text_name = "Quilmo Help text";
    h.keep_existing_footer = false;
    h.self_help =
        "This is the Quilmo Help window. The help text is in a read-only edit field so you can "
        "review it with the arrow keys. Press Tab to move to the Close button.";

    // Speech only: the window's status line shows every message.
    v.speech.braille = false;
    v.speech.status_bar_fallback = false;
    return v;
}

}  // namespace

const shell::ShellVariant& format_shifter_variant() {
    static const shell::ShellVariant variant = make_variant();
    return variant;
}

}  // namespace quilmo::formatshifter
