// QuilmoAppRemover's main window maker for the shell's program start.
#pragma once

class wxWindow;

namespace quilmo::shell {
class ProgramStart;
}

namespace quilmo::app_remover {

/// The window, shown and brought to the front once with the focus in the filter.
wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::app_remover
