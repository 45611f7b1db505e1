// QuilmoWindowBookmarks: keeps the active window in one of ten numbered slots and
// brings a kept window back to the front, from the command line.
#include "utilities/quilmo_window_bookmarks/command_line.h"

int main(int argc, char** argv) {
    using namespace quilmo::window_bookmarks;
    return run_command_line(std::vector<std::string>(argv + 1, argv + argc), console_context());
}
