#include "word/window/command_centre.h"

#include "shell/help_text.h"

namespace quilmo::word {

const shell::CommandCentreSpec& word_command_centre_spec() {
    static const shell::CommandCentreSpec spec = [] {
        shell::CommandCentreSpec s;
        s.rules.match = shell::MatchRule::AllWords;
        s.rules.blank_lists_all = true;
        s.rules.field_enter = shell::FieldEnterRule::OnlyMatchElseList;
        auto& t = s.texts;
        t.title = "Quilmo Command Centre";
        t.field_label = "Command";
        t.field_name = "Command";
        t.list_label = "Matching commands";
        t.list_name = "Matching commands";
        t.ok_label = "&OK";
        t.ok_name = "OK";
        t.cancel_label = "&Cancel";
        t.cancel_name = "Cancel";
        t.nothing_to_run = "No command selected";
        t.field_no_match = "No matching commands";
        auto& w = t.where_am_i;
        w.field_typed = "Quilmo Command Centre, Command, {text}, {count} matching commands";
        w.field_blank = "Quilmo Command Centre, Command, blank, {count} matching commands";
        w.list_selected = "Quilmo Command Centre, Matching commands, {line}, {position} of {count}";
        w.list_unselected = "Quilmo Command Centre, Matching commands, {count} matching commands";
        w.list_empty = "Quilmo Command Centre, Matching commands, 0 matching commands";
        auto& h = t.help;
        h.list = shell::help_lines(
            {"This is Quilmo Command Centre.", "The focus is on Matching commands.",
             "Use Up Arrow and Down Arrow to review commands matching what you typed.", "",
             "Enter runs the selected command.", "Escape closes without running a command."});
        h.other = shell::help_lines(
            {"This is Quilmo Command Centre.", "The focus is on Command.",
             "Type part of a command name, shortcut, or related word to filter the command list.",
             "", "Tab moves to Matching commands.",
             "Enter runs the clear match when there is one clear match."});
        s.layout = {560, 420, 8, false, 0, -1, -1};
        // Where-am-I goes to speech only.
        s.speech = {false, false};
        return s;
    }();
    return spec;
}

}  // namespace quilmo::word
