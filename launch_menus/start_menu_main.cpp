// QuilmoStartMenu: every application of the menu folders in one list to filter,
// reorder, hide, rename, extend and launch.
#include "launch_menus/app.h"
#include "launch_menus/menu_shell.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program({launch_menus::start_menu_variant(), argc, argv},
                              launch_menus::open_start_menu);
}
