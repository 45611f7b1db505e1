// FormatShifter: converts one Markdown file into a web page or a Word document.
#include <cstdlib>

#include "utilities/format_shifter/app.h"

int main(int argc, char** argv) {
    // The window and key calls speak X11, also inside a Wayland session.
    setenv("GDK_BACKEND", "x11", 1);
    return quilmo::formatshifter::run_format_shifter(argc, argv);
}
