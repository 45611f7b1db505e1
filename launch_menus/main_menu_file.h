// QuilmoMainMenu's item file is the shell's unit, since other programs append to it.
#pragma once

#include "launch_menus/json_text.h"
#include "shell/main_menu_file.h"

namespace quilmo::launch_menus {

namespace main_menu = shell::main_menu;

}  // namespace quilmo::launch_menus
