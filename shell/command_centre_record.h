// A program's Command Centre record from its own table: what differs between the
// programs' palettes (rules, access keys, the where-am-I wording after the fixed
// "Quilmo Command Centre, <control>, " opening, help, layout), the rest the same
// everywhere.
#pragma once

#include <string>

#include "shell/command_palette_rules.h"

namespace quilmo::shell {

struct CommandCentreTable {
    PaletteRules rules;
    bool field_keys = false;  // "&Command" and "&Matching commands"
    bool ok_key = true;       // "&OK"
    bool cancel_key = true;   // "&Cancel"
    /// Where-am-I after the field's or the list's opening; {text} and the other
    /// keys are those of PaletteWhereAmITexts. An empty `list_unselected` says the
    /// selected row's sentence.
    std::string field_typed = "{text}, {count} matching commands";
    std::string field_blank = "blank, {count} matching commands";
    std::string list_selected = "{line}, {position} of {count}";
    std::string list_unselected = "{count} matching commands";
    std::string list_empty = "0 matching commands";
    std::string sentence_end;     // put after each of the five, "." for a full stop
    std::string other;            // where-am-I on a button or elsewhere, whole
    std::string button;           // where-am-I on a button, whole ("" = `other`)
    std::string unnamed_control;  // {control} for a control without a name
    std::string nothing_to_run;
    std::string field_no_match;  // Enter in the field with nothing listed
    std::string cancelled;
    PaletteHelpTexts help;
    PaletteLayout layout;
    SpeechRoute speech;
};

CommandCentreSpec command_centre_record(const CommandCentreTable& table);

/// The table of a Command Centre whose where-am-I counts in words what it lists
/// ("blank, 1 matching command", "no selection, 3 items"): every typed word must
/// match, a blank field lists every command, Enter in the field takes the selected
/// row or else the first, the field and the list have access keys and Cancel has
/// none (Alt+C is the field's), 520 by 360; where-am-I interrupts and stays off
/// the status bar. The field's help is also the help everywhere but the list.
CommandCentreTable counting_command_centre_table(std::string list_help, std::string field_help);

}  // namespace quilmo::shell
