// QuilmoDiary's start on the shell's road: the hand-off to a running copy, one
// copy per data file, the data file found (or made) and read, and the main
// window shown or kept in the tray.
#pragma once

#include "shell/program.h"

class wxWindow;

namespace quilmo::diary {

shell::ProgramHooks diary_program_hooks();
wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::diary
