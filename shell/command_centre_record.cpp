/*
 * Builds a Command Centre's full record from a short table. A program fills a table, or starts
 * from the counting one and changes it, then passes it on to be expanded; the placeholders in
 * braces are copied through unfilled.
 */
#include "shell/command_centre_record.h"

#include <utility>

namespace quilmo::shell {

CommandCentreSpec command_centre_record(const CommandCentreTable& table) {
    CommandCentreSpec s;
    s.rules = table.rules;
    auto& t = s.texts;
    t.title = "Quilmo Command Centre";
    // The access key mark goes into the label only; the name stays plain whatever the table says.
    t.field_label = table.field_keys ? "&Command" : "Command";
    t.field_name = "Command";
    t.list_label = table.field_keys ? "&Matching commands" : "Matching commands";
    t.list_name = "Matching commands";
    t.ok_label = table.ok_key ? "&OK" : "OK";
    t.ok_name = "OK";
    t.cancel_label = table.cancel_key ? "&Cancel" : "Cancel";
    t.cancel_name = "Cancel";
    t.nothing_to_run = table.nothing_to_run;
    t.field_no_match = table.field_no_match;
    t.cancelled = table.cancelled;
    const std::string field = "Quilmo Command Centre, Command, ";
    const std::string list = "Quilmo Command Centre, Matching commands, ";
    const std::string& end = table.sentence_end;
    auto& w = t.where_am_i;
    // With "." as the sentence end, the default empty list reads "Quilmo Command Centre, Matching
    // commands, 0 matching commands."
    w.field_typed = field + table.field_typed + end;
    w.field_blank = field + table.field_blank + end;
    w.list_selected = list + table.list_selected + end;
    // The fallback is the finished sentence, so the opening and the end are not added twice.
    w.list_unselected =
        table.list_unselected.empty() ? w.list_selected : list + table.list_unselected + end;
    w.list_empty = list + table.list_empty + end;
    w.other = table.other;
    w.button = table.button.empty() ? table.other : table.button;
    w.unnamed_control = table.unnamed_control;
    t.help = table.help;
    s.layout = table.layout;
    s.speech = table.speech;
    return s;
}

CommandCentreTable counting_command_centre_table(std::string list_help, std::string field_help) {
    CommandCentreTable t;
    t.rules.match = MatchRule::AllWords;
    t.rules.blank_lists_all = true;
    t.rules.field_enter = FieldEnterRule::SelectedRow;
    t.rules.first_row_when_none_selected = true;
    t.field_keys = true;
    t.cancel_key = false;
    t.nothing_to_run = "No matching commands";
    t.list_unselected = "no selection, {count} {items}";
    // A copy: a program that later changes one of the two must change the other as well.
    t.list_empty = t.list_unselected;
    t.field_typed = "{text}, {count} matching {commands}";
    t.field_blank = "blank, {count} matching {commands}";
    // Carries its own opening, since the record takes this text as it stands.
    t.other = "Quilmo Command Centre, Command, {text}, {count} matching {commands}";
    t.help.list = std::move(list_help);
    t.help.field = std::move(field_help);
    // Reads the stored field help, because the parameter has been moved from by now.
    t.help.other = t.help.field;
    t.layout.width = 520;
    t.layout.height = 360;
    t.speech = {true, false};
    return t;
}

}  // namespace quilmo::shell
