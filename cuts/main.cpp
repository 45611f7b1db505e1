// QuilmoCuts: named shortcuts to files, folders and web addresses, in categories.
#include "cuts/app.h"
#include "cuts/variant.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program({cuts::quilmo_cuts_variant(), argc, argv, cuts::start_hooks()},
                              cuts::open_main_window);
}
