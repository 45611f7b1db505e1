#include "word/engine/variant.h"

#include "word/engine/data_folder.h"
#include "word/engine/startup.h"
#include "word/engine/status_output.h"

namespace quilmo::word {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = APP_NAME;

    auto& g = v.guard;
    g.missing_reason = GUARD_JAWS_NOT_RUNNING;
    g.refused_processes = {{"nvda.exe", GUARD_NVDA_RUNNING},
                           {"narrator.exe", GUARD_NARRATOR_RUNNING}};
    g.required_first = true;
    g.refused_message = JAWS_REQUIRED_MESSAGE;
    g.refused_exit_code = 0;

    v.foreground.activation_delays_ms = {100, 350};
    // Added and taken away at once: the window comes above others for a moment.
    v.foreground.stay_on_top_pulse_ms = 1;

    auto& d = v.data_location;
    d.app_name = "Word";
    d.default_data_dir_windows = R"(C:\QuilmoData\Word)";
    d.pointer_file_in_default_folder = DATA_LOCATION_SETTINGS;
    d.pointer_key = "data_dir";
    d.default_data_dir_env = DATA_DIR_ENV;
    d.env_ignores_pointer = true;
    d.clean_pointer_and_env = true;
    d.strip_nested_quotes = true;
    d.pointer_crlf = false;
    d.pointer_ensure_ascii = false;
    d.portable_folder_name = PORTABLE_FOLDER_NAME;
    // Formatted Files moves with the settings: a document keeps its formatting.
    d.standard_subfolders = {BACKUPS_FOLDER_NAME, FORMATTED_FILES_FOLDER_NAME};
    d.main_data_file = SETTINGS_FILE_NAME;
    d.existing_target = shell::ExistingTargetPolicy::MergeSubfolders;
    d.data_file_backup_folder = std::string(BACKUPS_FOLDER_NAME) + "/settings";

    auto& s = v.speech;
    s.braille_delay_ms = BRAILLE_STATUS_DEBOUNCE_MS;
    s.braille_write_after_pause = true;
    s.status_bar_fallback = false;
    // Its window brailles through its own bridge, message by message.
    s.say_brailles = false;

    // The help window of every QuilmoWord window and dialog.
    auto& h = v.context_help;
    h.width = 760;
    h.height = 520;
    h.border = 8;
    h.text_name = "Context help";
    h.close_label = "&Close";
    h.close_name = "Close";
    h.shift_allowed = false;
    h.keep_existing_footer = false;
    h.self_help =
        "This is the Quilmo Help window.\nUse the arrow keys to read the help text line by "
        "line.\n\nEscape or Close closes this window.";

    v.confirmation.default_title = APP_NAME;
    v.single_instance.lock_name = MAIN_INSTANCE_MUTEX_NAME;
    v.screen_reader_watch.interval_ms = SCREEN_READER_GUARD_INTERVAL_MS;
    return v;
}

}  // namespace

const shell::ShellVariant& quilmo_word_variant() {
    static const shell::ShellVariant v = make_variant();
    return v;
}

}  // namespace quilmo::word
