// QuilmoNotes: a tree of categories and notes; --quick-note takes one note beside
// a running copy.
#include <string>
#include <vector>

#include "notes/app.h"
#include "notes/variant.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program(
        {notes::quilmo_notes_variant(), argc, argv, notes::start_hooks(argc, argv)},
        notes::open_main_window);
}
