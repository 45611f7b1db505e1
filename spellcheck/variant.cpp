#include "spellcheck/variant.h"

#include "spellcheck/paste_back.h"

namespace quilmo::spellcheck {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = APP_TITLE;
    v.foreground.activation_delays_ms = {100, 350};
    v.foreground.stay_on_top_pulse_ms = 75;
    v.foreground.toolkit_steps = true;

    auto& d = v.data_location;
    d.app_name = "QuilmoSpellCheck";
    d.default_data_dir_windows = R"(C:\QuilmoData\QuilmoSpellCheck)";
    d.pointer_file_windows = R"(C:\QuilmoData\AppSettings\QuilmoSpellCheck_location.json)";
    d.pointer_key = "data_folder";
    d.standard_subfolders = {"Backups", "Cache", "Settings"};

    // Its speech sink is quiet; the sentence reader queues and never interrupts.
    auto& s = v.speech;
    s.braille = false;
    s.speak_empty_text = false;
    s.allow_interrupt = false;
    s.status_bar_fallback = false;

    // It exits right after the paste, so the corrected text must outlive it.
    v.clipboard.persistent = true;
    return v;
}

}  // namespace

const shell::ShellVariant& spellcheck_variant() {
    static const shell::ShellVariant v = make_variant();
    return v;
}

}  // namespace quilmo::spellcheck
