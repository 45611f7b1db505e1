// QuilmoMainMenu: the short list of the suite's programs and the user's own
// programs, documents, folders and web addresses.
#include "launch_menus/app.h"
#include "launch_menus/menu_shell.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program(
        {launch_menus::main_menu_variant(), argc, argv, launch_menus::main_menu_hooks()},
        launch_menus::open_main_menu);
}
