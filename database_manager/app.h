#pragma once

class wxWindow;

namespace quilmo::shell {
class ProgramStart;
}

namespace quilmo::database {

/// Makes the data file sure, opens the store and shows the main window; an
/// unusable data file gives an error box naming it and ends the start.
wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::database
