#include "diary/command_centre.h"

namespace quilmo::diary {

namespace {

shell::CommandCentreSpec make_spec() {
    shell::CommandCentreSpec s;
    s.rules.match = shell::MatchRule::WholeText;
    s.rules.blank_lists_all = true;
    s.rules.field_enter = shell::FieldEnterRule::OnlyMatchElseList;
    s.rules.aliases_apart = true;
    auto& t = s.texts;
    t.title = "Quilmo Command Centre";
    t.field_label = "&Command";
    t.field_name = "Command";
    t.list_label = "&Matching commands";
    t.list_name = "Matching commands";
    t.ok_label = "&OK";
    t.ok_name = "OK";
    t.cancel_label = "&Cancel";
    t.cancel_name = "Cancel";
    auto& w = t.where_am_i;
    w.field_typed = "Quilmo Command Centre, Command, {text}, {count} matching commands";
    w.field_blank = "Quilmo Command Centre, Command, blank, {count} matching commands";
    w.list_selected = "Quilmo Command Centre, Matching commands, {name}, {position} of {count}";
    w.list_unselected = "Quilmo Command Centre, Matching commands, no matching commands";
    w.list_empty = "Quilmo Command Centre, Matching commands, no matching commands";
    w.other =
        "Quilmo Command Centre. Type a command name or alias, then move to Matching commands to "
        "run it.";
    w.button = w.other;
    auto& h = t.help;
    h.field =
        "Quilmo Command Centre command field. Type part of a command name or a plain-language "
        "alias. Press Tab to move to Matching commands and review the filtered results.";
    h.list =
        "Matching commands. Use Up Arrow and Down Arrow to review the results. Press Enter or "
        "Numpad Enter to run the selected command.";
    h.other =
        "Quilmo Command Centre. Type a command in the Command field, move to Matching commands "
        "to review results, then press Enter to run the selected command.";
    h.ok = h.other;
    h.cancel = h.other;
    s.layout = {620, 420, 12, false, 8, -1, -1};
    return s;
}

}  // namespace

const shell::CommandCentreSpec& diary_command_centre_spec() {
    static const shell::CommandCentreSpec s = make_spec();
    return s;
}

}  // namespace quilmo::diary
