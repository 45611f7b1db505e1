// A program on the kit's start with the kit's own guard: without the screen reader
// it shows the refusal box and ends with 1; beside it, it prints "started".
#include <cstdio>

#include "shell/program.h"

int main(int argc, char** argv) {
    static quilmo::shell::ShellVariant v = [] {
        quilmo::shell::ShellVariant r;
        r.title = "Refusal Probe";
        return r;
    }();
    return quilmo::shell::run_program({v, argc, argv},
                                      [](quilmo::shell::ProgramStart& start) -> wxWindow* {
                                          std::puts("started");
                                          std::fflush(stdout);
                                          start.set_exit_code(0);
                                          return nullptr;
                                      });
}
