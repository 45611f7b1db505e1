// QuilmoDataManager: backs up, restores and moves the suite's data and the JAWS
// settings, and installs the suite's updates.
#include "shell/program.h"
#include "utilities/quilmo_data_manager/app.h"
#include "utilities/quilmo_data_manager/command_line.h"
#include "utilities/quilmo_data_manager/variant.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    const datamanager::UpdateSwitches switches = datamanager::read_update_switches(argc, argv);
    return shell::run_program({datamanager::data_manager_variant(), argc, argv},
                              [switches](shell::ProgramStart& start) {
                                  return datamanager::open_main_window(start, switches);
                              });
}
