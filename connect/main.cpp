// QuilmoConnect: a contacts list with custom fields.
#include "connect/app.h"
#include "connect/variant.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program({connect::quilmo_connect_variant(), argc, argv},
                              connect::open_main_window);
}
