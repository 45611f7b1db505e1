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
    std::string sentence_end;  // put after each of the five, "." for a full stop
    std::string other;         // where-am-I on a button or elsewhere, whole
    std::string nothing_to_run;
    std::string cancelled;
    PaletteHelpTexts help;
    PaletteLayout layout;
    SpeechRoute speech;
};

CommandCentreSpec command_centre_record(const CommandCentreTable& table);

}  // namespace quilmo::shell
