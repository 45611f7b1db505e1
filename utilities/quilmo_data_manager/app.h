// QuilmoDataManager's main window maker for the shell's program start.
#pragma once

#include "utilities/quilmo_data_manager/command_line.h"

class wxWindow;

namespace quilmo::shell {
class ProgramStart;
}

namespace quilmo::datamanager {

/// The window, shown; or, with an update switch, kept hidden for one update check
/// that starts once the event loop runs.
wxWindow* open_main_window(shell::ProgramStart& start, const UpdateSwitches& switches);

}  // namespace quilmo::datamanager
