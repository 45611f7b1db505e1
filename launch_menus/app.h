// The two programs' part of the start: the main window made, shown and brought to
// the front, and the Main Menu's take-over of an older list.
#pragma once

#include "shell/program.h"

class wxWindow;

namespace quilmo::launch_menus {

wxWindow* open_start_menu(shell::ProgramStart& start);
wxWindow* open_main_menu(shell::ProgramStart& start);
shell::ProgramHooks main_menu_hooks();

}  // namespace quilmo::launch_menus
