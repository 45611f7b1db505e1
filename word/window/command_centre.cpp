/*
 * Fills in a table of matching rules, messages, help and layout, and has the shell turn it into
 * the record its palette works from.
 */
#include "word/window/command_centre.h"

#include "shell/command_centre_record.h"
#include "shell/help_text.h"

namespace quilmo::word {

const shell::CommandCentreSpec& word_command_centre_spec() {
    // The lambda runs once, on the first call; later calls return the same object, so the
    // reference stays good for the rest of the run and changes to the table show only after a
    // restart.
    static const shell::CommandCentreSpec spec = [] {
        shell::CommandCentreTable t;
        t.rules.match = shell::MatchRule::AllWords;
        t.rules.blank_lists_all = true;
        t.rules.field_enter = shell::FieldEnterRule::OnlyMatchElseList;
        t.nothing_to_run = "No command selected";
        t.field_no_match = "No matching commands";
        auto& h = t.help;
        h.list = shell::help_lines(
            {"This is Quilmo Command Centre.", "The focus is on Matching commands.",
             "Use Up Arrow and Down Arrow to review commands matching what you typed.", "",
             "Enter runs the selected command.", "Escape closes without running a command."});
        // This text describes the OnlyMatchElseList rule set above and names the list as the other
        // help does; change them together.
        h.other = shell::help_lines(
            {"This is Quilmo Command Centre.", "The focus is on Command.",
             "Type part of a command name, shortcut, or related word to filter the command list.",
             "", "Tab moves to Matching commands.",
             "Enter runs the clear match when there is one clear match."});
        t.layout = {560, 420, 8, false, 0, -1, -1};
        // Where-am-I goes to speech only.
        t.speech = {false, false};
        return shell::command_centre_record(t);
    }();
    return spec;
}

}  // namespace quilmo::word
