// QuilmoAppRemover: reviews what is installed and starts a program's own
// uninstaller, asked twice.
#include "shell/program.h"
#include "utilities/quilmo_app_remover/app.h"
#include "utilities/quilmo_app_remover/variant.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program(
        {app_remover::app_remover_variant(), argc, argv},
        [](shell::ProgramStart& start) { return app_remover::open_main_window(start); });
}
