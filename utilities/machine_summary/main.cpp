// MachineSummary: a report on the computer in HTML and plain text.
#include "shell/program.h"
#include "utilities/machine_summary/app.h"
#include "utilities/machine_summary/variant.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program({machine_summary::machine_summary_variant(), argc, argv},
                              machine_summary::open_main_window);
}
