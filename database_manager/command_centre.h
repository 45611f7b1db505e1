// The palette's record: its matching, Enter rule, texts and layout.
#pragma once

#include "shell/command_palette_rules.h"

namespace quilmo::database {

const shell::CommandCentreSpec& database_command_centre();

}  // namespace quilmo::database
