// FormatShifter's main window maker for the shell's program start.
#pragma once

class wxWindow;

namespace quilmo::shell {
class ProgramStart;
}

namespace quilmo::formatshifter {

/// The converter window, with its settings beside the program.
wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::formatshifter
