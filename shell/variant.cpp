#include "shell/variant.h"

namespace quilmo::shell {

namespace {

const char* const HELP_FOOTER_TEXT = "Press Escape to close this window.";
const char* const BRAILLE_STATUS_FILE = R"(C:\QuilmoData\BrailleSupport\BrailleStatus.txt)";
const char* const JAWS_API_LIBRARY = R"(C:\Windows\JFWAPI.dll)";

ShellVariant make_spellcheck() {
    ShellVariant v;
    v.title = "Quilmo Spell Check";
    v.guard.required_processes = {"jfw.exe"};
    v.guard.missing_reason = "JAWS process not detected";
    v.foreground.activation_delays_ms = {100, 350};
    v.foreground.stay_on_top_pulse_ms = 75;
    v.foreground.toolkit_steps = true;

    auto& h = v.context_help;
    h.title = "Quilmo Help";
    h.width = 620;
    h.height = 360;
    h.border = 10;
    h.footer = HELP_FOOTER_TEXT;
    h.text_name = "Help text";
    h.close_label = "Close";
    h.close_name = "Close";
    h.shift_allowed = true;
    h.keep_existing_footer = true;

    auto& d = v.data_location;
    d.app_name = "QuilmoSpellCheck";
    d.default_data_dir_windows = R"(C:\QuilmoData\QuilmoSpellCheck)";
    d.pointer_file_windows = R"(C:\QuilmoData\AppSettings\QuilmoSpellCheck_location.json)";
    d.pointer_key = "data_folder";
    d.pointer_final_newline = false;
    d.resolve_stored_pointer = false;
    d.make_relative_absolute = true;
    d.empty_typed_is_default = false;
    d.default_compare_resolves = true;
    d.standard_subfolders = {"Backups", "Cache", "Settings"};

    // Its speech sink is quiet; the sentence reader queues and never interrupts.
    auto& s = v.speech;
    s.braille_status_file_windows = BRAILLE_STATUS_FILE;
    s.braille_script = "BrailleQuilmoStatus";
    s.braille_delay_ms = 120;
    s.jaws_api_library_windows = JAWS_API_LIBRARY;
    s.braille = false;
    s.speak_empty_text = false;
    s.allow_interrupt = false;
    s.status_bar_fallback = false;

    v.clipboard.persistent = true;
    return v;
}

ShellVariant make_media_centre() {
    ShellVariant v;
    v.title = "Quilmo Media Centre";
    v.guard.required_processes = {"jfw.exe"};
    v.guard.missing_reason = "JAWS process not detected";
    v.guard.refused_processes = {{"nvda.exe", "NVDA process detected"},
                                 {"narrator.exe", "Narrator process detected"}};
    v.foreground.activation_delays_ms = {};
    v.foreground.stay_on_top_pulse_ms = 0;
    v.foreground.toolkit_steps = false;

    auto& h = v.context_help;
    h.title = "Quilmo Help";
    h.width = 620;
    h.height = 460;
    h.border = 8;
    h.footer = HELP_FOOTER_TEXT;
    h.text_name = "Help text";
    h.close_label = "&Close";
    h.close_name = "Close";
    h.shift_allowed = false;
    h.keep_existing_footer = false;
    h.trim_start = true;
    h.empty_text = "No specific help is available for this control.";
    h.click_to_activate = true;
    h.word_wrap = true;

    auto& d = v.data_location;
    d.app_name = "MediaCentre";
    d.default_data_dir_windows = R"(C:\QuilmoData\MediaCentre)";
    d.pointer_file_windows = R"(C:\QuilmoData\MediaCentre\data_location.json)";
    d.pointer_key = "data_location";
    d.pointer_final_newline = true;
    d.resolve_stored_pointer = true;
    d.make_relative_absolute = false;
    d.empty_typed_is_default = true;
    d.default_compare_resolves = false;
    d.standard_subfolders = {};

    auto& s = v.speech;
    s.braille_status_file_windows = BRAILLE_STATUS_FILE;
    s.braille_script = "BrailleQuilmoStatus";
    s.braille_delay_ms = 120;
    s.jaws_api_library_windows = JAWS_API_LIBRARY;
    s.braille = true;
    s.speak_empty_text = true;
    s.allow_interrupt = true;
    s.status_bar_fallback = true;

    auto& g = v.diagnostics;
    g.log_file = "media_centre_diagnostics.txt";
    g.share_log_file = "quilmo_social_share_diagnostics.txt";
    g.env_var = "QUILMO_MEDIA_CENTRE_DIAGNOSTICS";
    g.switches = {"--diagnostics", "--detailed-diagnostics"};
    g.settings_file = "settings.json";
    g.settings_key = "detailed_diagnostics";

    v.clipboard.persistent = false;
    return v;
}

}  // namespace

const ShellVariant& spellcheck_variant() {
    static const ShellVariant v = make_spellcheck();
    return v;
}

const ShellVariant& media_centre_variant() {
    static const ShellVariant v = make_media_centre();
    return v;
}

}  // namespace quilmo::shell
