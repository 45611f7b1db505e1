// FormatShifter: converts one Markdown file into a web page or a Word document.
#include "shell/program.h"
#include "utilities/format_shifter/app.h"
#include "utilities/format_shifter/variant.h"

int main(int argc, char** argv) {
    using namespace quilmo;
    return shell::run_program({formatshifter::format_shifter_variant(), argc, argv},
                              formatshifter::open_main_window);
}
