// QuilmoNotes' part of the start: the quick-note process, the hand-over of a second
// start and the main window.
#pragma once

#include "shell/program.h"

namespace quilmo::notes {

shell::ProgramHooks start_hooks(int argc, char** argv);

/// A second start that could not reach the running copy: spoken, then shown.
int hand_over_to_running_copy();

wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::notes
