// QuilmoSocial's start up to its main window: the guard with its refusal box.
// Prints "started" and ends with 0 when the guard lets it start.
#include <cstdio>

#include "shell/program.h"
#include "social/variant.h"

int main(int argc, char** argv) {
    return quilmo::shell::run_program({quilmo::social::quilmo_social_variant(), argc, argv},
                                      [](quilmo::shell::ProgramStart& start) -> wxWindow* {
                                          std::puts("started");
                                          std::fflush(stdout);
                                          start.set_exit_code(0);
                                          return nullptr;
                                      });
}
