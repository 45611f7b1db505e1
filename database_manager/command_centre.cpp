#include "database_manager/command_centre.h"

namespace quilmo::database {

namespace {

shell::CommandCentreSpec make_spec() {
    shell::CommandCentreSpec s;
    auto& r = s.rules;
    r.match = shell::MatchRule::AllWords;
    r.blank_lists_all = true;
    r.field_enter = shell::FieldEnterRule::FirstWhenTyped;
    r.first_row_when_none_selected = true;
    auto& t = s.texts;
    t.title = "Quilmo Command Centre";
    t.field_label = "Command";
    t.field_name = "Command";
    t.list_label = "Matching commands";
    t.list_name = "Matching commands";
    t.ok_label = "OK";
    t.ok_name = "OK";
    t.cancel_label = "Cancel";
    t.cancel_name = "Cancel";
    t.nothing_to_run = "No matching commands";
    auto& w = t.where_am_i;
    w.list_selected = "Quilmo Command Centre, Matching commands, {name}, {position} of {count}";
    w.list_unselected = w.list_selected;
    w.list_empty = "Quilmo Command Centre, Matching commands, no matches";
    w.field_typed = "Quilmo Command Centre, Command, {text}, {count} matching {commands}";
    w.field_blank = "Quilmo Command Centre, Command, {count} matching {commands}";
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
    h.other = h.field;
    s.layout.width = 520;
    s.layout.height = 420;
    s.layout.border = 5;
    return s;
}

}  // namespace

const shell::CommandCentreSpec& database_command_centre() {
    static const shell::CommandCentreSpec spec = make_spec();
    return spec;
}

}  // namespace quilmo::database
