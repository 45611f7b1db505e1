/*
 * Fills a table with the palette's matching rules, spoken texts, help and layout, and has the
 * shell turn it into the spec that callers share by reference.
 */
#include "diary/command_centre.h"

#include "shell/command_centre_record.h"

namespace quilmo::diary {

namespace {

shell::CommandCentreSpec make_spec() {
    shell::CommandCentreTable t;
    t.rules.match = shell::MatchRule::WholeText;
    t.rules.blank_lists_all = true;
    t.rules.field_enter = shell::FieldEnterRule::OnlyMatchElseList;
    t.rules.aliases_apart = true;
    t.field_keys = true;
    t.list_selected = "{name}, {position} of {count}";
    t.list_unselected = "no matching commands";
    t.list_empty = "no matching commands";
    t.other =
        "Quilmo Command Centre. Type a command name or alias, then move to Matching commands to "
        "run it.";
    // A reference, not a copy: the assignments through h must land in t before t is handed over
    // below.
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
    // Both buttons repeat the general help, so h.other has to be set before these two lines read
    // it.
    h.ok = h.other;
    h.cancel = h.other;
    t.layout = {620, 420, 12, false, 8, -1, -1};
    return shell::command_centre_record(t);
}

}  // namespace

const shell::CommandCentreSpec& diary_command_centre_spec() {
    // make_spec runs on the first call only; later calls get the same object.
    static const shell::CommandCentreSpec s = make_spec();
    return s;
}

}  // namespace quilmo::diary
