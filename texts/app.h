// QuilmoTexts' start on the shell's road: the start mode, the hand-off to a
// copy that already listens on its port (tried before the instance lock), the
// one copy per session, and the store, speaker and engine made and started.
#pragma once

#include "shell/program.h"

class wxWindow;

namespace quilmo::texts {

shell::ProgramHooks texts_program_hooks();
wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::texts
