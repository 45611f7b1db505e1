#include "cuts/variant.h"

#include "cuts/cuts_files.h"
#include "cuts/data_location.h"
#include "shell/command_centre_record.h"

namespace quilmo::cuts {

namespace {

shell::ShellVariant make_variant() {
    shell::ShellVariant v;
    v.title = APP_TITLE;

    v.guard.refused_processes = {{"nvda.exe", "NVDA is running."},
                                 {"narrator.exe", "Narrator is running."}};
    v.guard.missing_reason = "No screen reader is running.";
    v.guard.refused_message = "This application cannot be used unless a screen reader is running.";
    v.guard.refused_process_message =
        "This application cannot be used while NVDA or Narrator is running.";

    v.foreground.activation_delays_ms = {100, 350};

    v.context_help.height = 420;
    v.context_help.empty_text = "No help is available for this control.";
    v.context_help.trim_start = true;
    v.context_help.close_label = "&Close";

    // The environment variable, the portable layout, then the suite's folder; the
    // pointer lies in the default folder. A chosen folder named QuilmoCuts is used
    // wherever it lies, a folder holding its own data file is used as it is, and a
    // file the way back replaces is kept as <name>.<stamp>.bak.
    auto& d = v.data_location;
    d.app_name = "QuilmoCuts";
    d.default_data_dir_windows = R"(C:\QuilmoData\QuilmoCuts)";
    d.default_data_dir_env = DATA_DIR_ENV;
    d.portable_folder_name = "QuilmoCutsPortable";
    d.pointer_file_in_default_folder = POINTER_FILE;
    d.pointer_key = "data_folder";
    d.pointer_tolerant = true;
    d.main_data_file = DATA_FILE;
    d.existing_target = shell::ExistingTargetPolicy::KeepUnlessOverwriting;
    d.program_folder_anywhere = true;
    d.backup_path_names = true;
    d.never_copied_names = {POINTER_FILE};

    auto& i = v.single_instance;
    i.lock_name = "QuilmoCutsSingleInstance";
    i.message_name = "QuilmoCutsSingleInstance";
    i.command_file = "single_instance_handoff.json";

    // Every text interrupts; nothing is said for an empty one, and the status bar
    // is the window's own business.
    auto& s = v.speech;
    s.braille_delay_ms = 120;
    // Only the last text of a burst is written, once the pause has passed.
    s.braille_write_after_pause = true;
    s.speak_empty_text = false;
    s.status_bar_fallback = false;
    return v;
}

shell::CommandCentreSpec make_palette() {
    return shell::command_centre_record(shell::counting_command_centre_table(
        "This is the Matching commands list. Use the Up and Down Arrow keys to move through the "
        "commands.\nPress Enter or Numpad Enter to run the selected command.\nPress Shift+Tab to "
        "return to the Command field, or Escape to close the Quilmo Command Centre.",
        "Type part of a command name, shortcut or related word in the Command field.\nPress Tab "
        "to move to the Matching commands list.\nIf this field is blank, the Matching commands "
        "list shows all available commands.\nPress Escape to close the Quilmo Command Centre."));
}

}  // namespace

const shell::ShellVariant& quilmo_cuts_variant() {
    static const shell::ShellVariant v = make_variant();
    return v;
}

const shell::CommandCentreSpec& cuts_command_centre_spec() {
    static const shell::CommandCentreSpec p = make_palette();
    return p;
}

}  // namespace quilmo::cuts
