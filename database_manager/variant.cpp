#include "database_manager/variant.h"

namespace quilmo::database {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = APP_TITLE;
    // It tests for JAWS once, at start; the default guard and its refusal text.
    v.foreground.activation_delays_ms = {100, 350};
    v.foreground.stay_on_top_pulse_ms = 75;
    v.foreground.toolkit_steps = true;

    auto& h = v.context_help;
    h.width = 660;
    h.height = 430;
    h.border = 5;
    h.text_name = "Quilmo Help";
    h.shift_allowed = false;
    h.keep_existing_footer = false;
    h.trim_start = true;

    auto& d = v.data_location;
    d.app_name = APP_FOLDER_NAME;
    d.default_data_dir_windows = R"(C:\QuilmoData\Database)";
    d.pointer_file_windows = R"(C:\QuilmoData\Database\Settings\data_location.json)";
    d.pointer_key = "data_dir";
    d.main_data_file = "databases.json";
    d.existing_target = shell::ExistingTargetPolicy::MergeKeepingTopLevelFiles;
    d.backup_stamp_before_extension = true;  // databases.backup-<stamp>.json

    // Speech only: never interrupts, no Braille, nothing shown instead.
    auto& s = v.speech;
    s.braille = false;
    s.speak_empty_text = false;
    s.allow_interrupt = false;
    s.status_bar_fallback = false;
    return v;
}

}  // namespace

const shell::ShellVariant& database_manager_variant() {
    static const shell::ShellVariant v = make_variant();
    return v;
}

}  // namespace quilmo::database
