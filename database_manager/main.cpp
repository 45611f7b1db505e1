// QuilmoDatabaseManager: databases of typed fields and records, kept in one file.
#include "database_manager/app.h"
#include "database_manager/variant.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program({database::database_manager_variant(), argc, argv, {}},
                              database::open_main_window);
}
