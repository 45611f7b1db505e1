// QuilmoDiary's command palette as the shell's palette with the diary's rules
// and texts: the whole trimmed query found in a name, a shortcut or one alias.
#pragma once

#include "shell/command_palette_rules.h"

namespace quilmo::diary {

const shell::CommandCentreSpec& diary_command_centre_spec();

}  // namespace quilmo::diary
