// QuilmoCuts' part of the start: the main window over the data folder in force.
#pragma once

class wxWindow;

namespace quilmo::shell {
class ProgramStart;
}

namespace quilmo::cuts {

wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::cuts
