/*
 * Supplies the settings with which the shared shell behaves as QuilmoConnect: one record for the
 * window, speech, clipboard and JAWS watch, and one for the Command Centre. Two private functions
 * fill these records, and the two public accessors build them on first use and then hand out the
 * same constant object. Code that needs different values, as the window tests do, takes a copy.
 */
#include "connect/variant.h"

#include "shell/command_centre_record.h"

namespace quilmo::connect {

namespace {

shell::ShellVariant make_variant() {
    // Fields not assigned below keep the defaults of ShellVariant.
    shell::ShellVariant v;
    v.title = APP_TITLE;
    // JAWS alone is asked for; the refusal ends the program normally.
    v.guard.refused_exit_code = 0;
    v.foreground.activation_delays_ms = {100, 350};
    v.foreground.stay_on_top_pulse_ms = 60;

    auto& h = v.context_help;
    h.height = 420;
    h.border = 12;
    h.trim_start = true;
    h.close_label = "&Close";

    // Its own pointer rule (beside the program); the shell reads no data folder.
    auto& s = v.speech;
    s.braille_delay_ms = 175;
    s.allow_interrupt = false;
    s.speak_empty_text = false;
    s.status_bar_fallback = false;
    s.braille_collapse_white_space = true;
    s.braille_write_after_pause = true;

    v.confirmation.default_title = APP_TITLE;
    // Copied text stays on the clipboard after the program has ended.
    v.clipboard.persistent = true;
    // A check runs every 30 seconds and two misses in a row are needed, so the program closes
    // between 30 and 60 seconds after JAWS has gone. One successful check in between starts the
    // count again.
    v.screen_reader_watch.interval_ms = 30000;
    v.screen_reader_watch.missed_checks = 2;
    return v;
}

shell::CommandCentreSpec make_palette() {
    shell::CommandCentreTable t;
    t.rules = {shell::MatchRule::WholeText,      false, true,
               shell::FieldEnterRule::OnlyMatch, false, true};
    t.field_keys = true;
    t.cancel_key = false;
    t.sentence_end = ".";
    // The names in braces are placeholders, filled in when the text is spoken; keep their spelling
    // when rewording these lines.
    t.list_selected = "{name}, {position} of {count}";
    t.list_unselected = "{count} available";
    t.list_empty = "no matches";
    t.button = "Quilmo Command Centre, {control}.";
    t.other = "Quilmo Command Centre.";
    auto& help = t.help;
    help.field =
        "This is the Command field. Type part of a command name, shortcut or keyword; the "
        "Matching commands list shows every command that contains the typed text. Press Tab "
        "from a blank field to review all commands.";
    help.list =
        "This is the Matching commands list. Use Up Arrow and Down Arrow to choose a command. "
        "Press Enter or Numpad Enter to run the selected command. Press Shift+Tab to return to "
        "the Command field.";
    help.ok =
        "Press Enter or Space to run the selected command. If no command is selected, return to "
        "the Matching commands list first.";
    help.cancel = "Press Enter or Space to close Quilmo Command Centre without running a command.";
    help.other =
        "This is Quilmo Command Centre. Type in the Command field to find a command, then run "
        "it from the Matching commands list.";
    t.layout = {0, 0, 12, true, 8, 460, 220};
    t.speech = {false, false};
    return shell::command_centre_record(t);
}

}  // namespace

const shell::ShellVariant& quilmo_connect_variant() {
    // A local static is initialised once, even with several threads calling, and the reference
    // stays valid until the program ends.
    static const shell::ShellVariant v = make_variant();
    return v;
}

const shell::CommandCentreSpec& connect_command_centre_spec() {
    static const shell::CommandCentreSpec s = make_palette();
    return s;
}

}  // namespace quilmo::connect
