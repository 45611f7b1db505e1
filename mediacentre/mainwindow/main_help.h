// The main window's context help: the text Ctrl+Alt+Z shows for the focused
// control, chosen from the window's controls in order, then by the task shown.
#pragma once

#include <string>

#include "mediacentre/mainwindow/main_controls.h"

class wxWindow;

namespace quilmo::media {

/// The task the help and where-am-I speak of: the chooser's selection, "Radio"
/// when nothing is chosen.
std::string chosen_task(const MainWindowControls& c);

/// The help text for `focus` (nullptr: nothing focused) while `task` is shown;
/// the station list's text tells when favourites are shown. The help window adds
/// its closing line (shell::with_help_footer).
std::string context_help_text(const MainWindowControls& c, wxWindow* focus, const std::string& task,
                              bool showing_favourites);

}  // namespace quilmo::media
