// The media centre's part of the start: the data folder and switches before the
// application exists, the hand-off of a second start, and the main window with
// the first branch of the start-up request.
#pragma once

#include "shell/program.h"

namespace quilmo::media {

shell::ProgramHooks start_hooks();

/// Builds the main window and carries out the start's branch; nullptr (after the
/// error box) when the window could not be built.
wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::media
