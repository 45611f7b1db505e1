/*
 * Fills in the settings with which the shared shell runs as the notes program: its texts, help
 * window, data folder rules, clipboard, single instance lock and screen reader watch. A private
 * builder starts from the shell's defaults and overrides fields, so any field not set here keeps
 * its default. The public accessor runs the builder once and hands out the same read-only record
 * after that.
 */
#include "notes/variant.h"

#include "notes/notes_data.h"

namespace quilmo::notes {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = APP_NAME;
    v.guard.refused_message = JAWS_REQUIRED_MESSAGE;
    v.foreground.activation_delays_ms = {100, 350};
    v.foreground.stay_on_top_pulse_ms = 60;

    auto& h = v.context_help;
    h.title = "Quilmo Help";
    h.width = 720;
    h.height = 460;
    h.text_name = "Quilmo Help";
    h.close_label = "&Close";
    h.shift_allowed = false;
    h.empty_text = "No context help is available for this control.";

    auto& d = v.data_location;
    d.app_name = "Notes";
    d.default_data_dir_windows = R"(C:\QuilmoData\Notes)";
    d.pointer_file_in_default_folder = DATA_LOCATION_SETTINGS;
    d.pointer_key = "data_dir";
    d.default_data_dir_env = DATA_DIR_ENV;
    d.env_ignores_pointer = true;
    d.clean_pointer_and_env = true;
    d.strip_nested_quotes = true;
    d.pointer_crlf = false;
    d.pointer_ensure_ascii = false;
    d.portable_folder_name = "QuilmoNotesPortable";
    d.standard_subfolders = {ATTACHMENTS_FOLDER_NAME, BACKUPS_FOLDER_NAME};
    d.main_data_file = DATA_FILE_NAME;
    d.existing_target = shell::ExistingTargetPolicy::MergeSubfolders;

    v.confirmation.default_title = APP_NAME;
    v.clipboard.persistent = true;
    v.single_instance.lock_name = MAIN_INSTANCE_MUTEX_NAME;
    v.screen_reader_watch.interval_ms = JAWS_CHECK_INTERVAL_MS;
    v.screen_reader_watch.missed_checks = JAWS_MISSED_CHECKS_BEFORE_CLOSE;
    return v;
}

}  // namespace

// The local static is built on the first call, and C++ makes that safe when threads race. The
// reference stays valid until static objects are destroyed at exit.
const shell::ShellVariant& quilmo_notes_variant() {
    static const shell::ShellVariant v = make_variant();
    return v;
}

}  // namespace quilmo::notes
