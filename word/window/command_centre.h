// QuilmoWord's Command Centre on the shell's palette: every typed word must occur
// in a command's name, shortcut or related words; Enter in the field runs the
// one match or moves to the list.
#pragma once

#include "shell/command_palette_rules.h"

namespace quilmo::word {

const shell::CommandCentreSpec& word_command_centre_spec();

}  // namespace quilmo::word
