// MachineSummary's main window maker for the shell's program start.
#pragma once

class wxWindow;

namespace quilmo::shell {
class ProgramStart;
}

namespace quilmo::machine_summary {

/// The report window on the program's data folder.
wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::machine_summary
