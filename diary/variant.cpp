/*
 * Fills in the shell's settings for the diary and hands them out as one constant object, built on
 * the first request. The read-only message window starts from a copy of that object's help
 * settings and changes only what differs, so a later change to the help window reaches it too
 * unless it is overridden there.
 */
#include "diary/variant.h"

namespace quilmo::diary {

namespace {

// Returned by value, so the main window and the help window each hold their own copy and the help
// can turn off text selection without affecting the other.
shell::ForegroundVariant diary_foreground() {
    shell::ForegroundVariant f;
    f.activation_delays_ms = {100, 350};
    f.stay_on_top_pulse_ms = 150;
    f.keep_stay_on_top = true;
    f.native_after_raise = true;
    f.select_text_on_focus = true;
    return f;
}

// Fields not assigned here keep the defaults of the shell's own types.
shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = APP_TITLE;

    auto& g = v.guard;
    g.required_processes = {"jfw.exe"};
    g.missing_reason = "jaws_not_running";
    g.refused_processes = {{"nvda.exe", "nvda_running"}, {"narrator.exe", "narrator_running"}};
    g.required_first = true;
    g.refused_message =
        "Quilmo has detected that no screen reader is running. This application has closed.";
    g.blocked_stderr_prefix = "Startup blocked by screen reader guard: ";

    v.foreground = diary_foreground();

    auto& h = v.context_help;
    h.height = 420;
    h.min_width = 620;
    h.min_height = 420;
    h.border = 12;
    h.keep_existing_footer = false;
    h.blank_opens_nothing = true;
    h.shift_allowed = false;
    h.refocus_delays_ms = {100, 350};
    h.foreground = diary_foreground();
    // The caret goes to the start of the help, nothing selected.
    h.foreground.select_text_on_focus = false;

    auto& d = v.data_location;
    d.app_name = "Calendar";
    d.default_data_dir_windows = R"(C:\QuilmoData\Calendar)";
    d.pointer_file_in_default_folder = "quilmo_diary_location.json";
    d.pointer_key = "data_dir";
    d.standard_subfolders = {"Attachments", "Backups", "Cache", "Settings"};
    d.main_data_file = "quilmo_diary_data.json";
    d.existing_target = shell::ExistingTargetPolicy::MergeSubfolders;
    d.data_file_backup_folder = "Backups";

    // Speech only: no Braille status file, no script, no status-bar fallback.
    auto& s = v.speech;
    s.braille = false;
    s.speak_empty_text = false;
    s.status_bar_fallback = false;

    v.confirmation.default_title = APP_TITLE;
    v.screen_reader_watch.interval_ms = 30000;
    v.screen_reader_watch.missed_checks = 1;
    return v;
}

}  // namespace

const shell::ShellVariant& quilmo_diary_variant() {
    // A local static is initialised once, even with several threads calling, and the returned
    // reference stays valid until the program's static objects are destroyed.
    static const shell::ShellVariant v = make_variant();
    return v;
}

shell::ContextHelpVariant read_only_message_variant(const std::string& title) {
    // A copy, so the edits below leave the shared settings untouched.
    shell::ContextHelpVariant h = quilmo_diary_variant().context_help;
    h.title = title;
    h.height = 360;
    h.min_height = 360;
    h.footer.clear();
    h.text_name = title;
    h.close_label = "OK";
    h.close_name = "OK";
    h.enter_closes = true;
    h.blank_opens_nothing = false;
    return h;
}

}  // namespace quilmo::diary
