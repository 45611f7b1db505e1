// QuilmoConnect's part of the start: the main window over the contacts file in force.
#pragma once

class wxWindow;

namespace quilmo::shell {
class ProgramStart;
}

namespace quilmo::connect {

wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::connect
