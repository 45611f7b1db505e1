// QuilmoStartupManager: reviews what starts at sign-in and switches entries off and
// on without losing them.
#include "shell/program.h"
#include "utilities/quilmo_startup_manager/app.h"
#include "utilities/quilmo_startup_manager/variant.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program(
        {startup_manager::startup_manager_variant(), argc, argv},
        [](shell::ProgramStart& start) { return startup_manager::open_main_window(start); });
}
