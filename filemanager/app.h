// The program's start: the start folder from the command line, the window, and
// bringing it to the front.
#pragma once

class wxWindow;

namespace quilmo::shell {
class ProgramStart;
}

namespace quilmo::filemanager {

wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::filemanager
