// QuilmoDiary: appointments with recurrence and reminders, and tasks.
#include "diary/app.h"
#include "diary/variant.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program(
        {diary::quilmo_diary_variant(), argc, argv, diary::diary_program_hooks()},
        diary::open_main_window);
}
