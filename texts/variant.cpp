/*
 * Builds the two records that adapt the shell to this program: its general settings and its
 * command palette. Each is made on the first call of its accessor and then kept, so callers share
 * one constant object whose reference stays valid until the program exits. A field that is not
 * assigned here keeps the shell's default.
 */
#include "texts/variant.h"

#include "shell/command_centre_record.h"
#include "texts/data_store.h"

namespace quilmo::texts {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = APP_TITLE;

    // JAWS first, then each other screen reader with its own sentence.
    auto& g = v.guard;
    g.required_processes = {"jfw.exe"};
    g.required_first = true;
    g.missing_reason = "jaws_not_running";
    // Each row holds a process name, a short reason code and the sentence for the user.
    g.refused_processes = {
        {"nvda.exe", "nvda_running", "This application cannot be used while NVDA is running."},
        {"narrator.exe", "narrator_running",
         "This application cannot be used while Narrator is running."}};
    g.refused_message = "This application cannot be used unless a screen reader is running.";

    v.foreground.activation_delays_ms = {100, 350};
    v.foreground.stay_on_top_pulse_ms = 75;

    auto& h = v.context_help;
    h.width = 620;
    h.height = 420;
    // Also used by the help functions in texts_dialogs.cpp when the trimmed help is empty.
    h.empty_text = "No help is available for this control.";
    h.trim_start = true;
    h.close_label = "&Close";
    h.self_help =
        "This is the Quilmo Help window.\nUse the arrow keys to read the help text line by "
        "line.\nPress Escape or the Close button to close it.";

    auto& d = v.data_location;
    d.app_name = "Texts";
    d.default_data_dir_windows = R"(C:\QuilmoData\Texts)";
    d.pointer_file_in_default_folder = "quilmo_texts_location.json";
    // The key that goes with the pointer file named above.
    d.pointer_key = "data_dir";
    d.main_data_file = DATA_FILE_NAME;
    // Only the data file moves, and only into a folder without one.
    d.existing_target = shell::ExistingTargetPolicy::MergeSubfolders;
    d.clean_pointer_and_env = true;

    // Braille at once with each message, cut to 500 characters; no status bar.
    auto& s = v.speech;
    s.braille_collapse_white_space = true;
    s.braille_max_chars = 500;
    s.braille_delay_ms = 0;
    s.speak_empty_text = false;
    s.status_bar_fallback = false;

    v.single_instance.lock_name = R"(Local\QuilmoTextsSingleInstance)";
    v.confirmation.default_title = APP_TITLE;
    // NVDA or Narrator end the program at the next check; JAWS may be gone 300 s.
    v.screen_reader_watch.interval_ms = 30000;
    // With a check each 30000 ms, this grace spans ten intervals.
    v.screen_reader_watch.missing_grace_ms = 300000;
    // Repeats the process names from the guard above, which has its own list: a reader added to
    // one must be added to the other to be refused both at the guard and during the watch.
    v.screen_reader_watch.refused_processes = {"nvda.exe", "narrator.exe"};
    return v;
}

shell::CommandCentreSpec make_palette() {
    // The order of the texts matters: help for the results list first, then help for the command
    // field.
    return shell::command_centre_record(shell::counting_command_centre_table(
        "This is the Matching commands list in Quilmo Command Centre.\nUse Up Arrow and Down "
        "Arrow to choose a command. Press Enter to run the selected command, or Escape to close "
        "Quilmo Command Centre.",
        "This is the Command field in Quilmo Command Centre.\nType part of a command name, "
        "shortcut, or related word to filter the commands. Tab to Matching commands to review "
        "the results. If this field is blank, all available commands are shown."));
}

}  // namespace

const shell::ShellVariant& quilmo_texts_variant() {
    // Initialised once, even if several threads make the first call together.
    static const shell::ShellVariant v = make_variant();
    return v;
}

const shell::CommandCentreSpec& texts_command_centre_spec() {
    static const shell::CommandCentreSpec p = make_palette();
    return p;
}

}  // namespace quilmo::texts
