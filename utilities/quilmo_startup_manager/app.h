// QuilmoStartupManager's main window maker for the shell's program start.
#pragma once

class wxWindow;

namespace quilmo::shell {
class ProgramStart;
}

namespace quilmo::startup_manager {

/// The window, shown and brought to the front with the focus on its list.
wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::startup_manager
