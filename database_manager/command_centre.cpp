/*
 * Builds the command centre's settings for the database program and hands them out as one shared,
 * read-only object. The matching and Enter rules, the texts and the layout are filled into a table
 * first, which shell::command_centre_record then turns into the finished spec. This happens on the
 * first call to the accessor, and later calls return the same object.
 */
#include "database_manager/command_centre.h"

#include "shell/command_centre_record.h"

namespace quilmo::database {

namespace {

shell::CommandCentreSpec make_spec() {
    shell::CommandCentreTable t;
    auto& r = t.rules;
    r.match = shell::MatchRule::AllWords;
    r.blank_lists_all = true;
    r.field_enter = shell::FieldEnterRule::FirstWhenTyped;
    r.first_row_when_none_selected = true;
    t.ok_key = false;
    t.cancel_key = false;
    t.nothing_to_run = "No matching commands";
    t.list_selected = "{name}, {position} of {count}";
    t.list_unselected = "";
    t.list_empty = "no matches";
    t.field_typed = "{text}, {count} matching {commands}";
    t.field_blank = "{count} matching {commands}";
    auto& h = t.help;
    h.list =
        "Quilmo Command Centre, Matching commands list.\n\nUse Up Arrow and Down Arrow to choose a "
        "command. "
        "Press Enter or Numpad Enter to run it. Type in the Command edit field to narrow the list. "
        "Press Escape to close the Command Centre.";
    h.ok = "OK button.\n\nTab to OK and press Enter or Space to run the selected command.";
    h.cancel =
        "Cancel button.\n\nTab to Cancel and press Enter or Space to close the Command Centre.";
    h.field =
        "Quilmo Command Centre, Command edit field.\n\nType part of a command name, shortcut, or "
        "related word. "
        "Press Enter to run the first matching command. Press Tab to move to the list of matching "
        "commands, "
        "then use Up Arrow and Down Arrow to choose one. Press Escape to close the Command Centre.";
    // Copies the field text, so this has to stay after h.field is set.
    h.other = h.field;
    t.layout.width = 520;
    t.layout.height = 420;
    t.layout.border = 5;
    return shell::command_centre_record(t);
}

}  // namespace

const shell::CommandCentreSpec& database_command_centre() {
    // A function-local static is built once, even if threads race for the first call, and the
    // reference stays valid until the program ends.
    static const shell::CommandCentreSpec spec = make_spec();
    return spec;
}

}  // namespace quilmo::database
