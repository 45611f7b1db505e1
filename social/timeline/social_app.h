// QuilmoSocial's start: the single-instance lock of the user, the hand-over of
// a second start to the running copy, and the main window.
#pragma once

#include <string>
#include <vector>

#include "shell/program.h"

namespace quilmo::social {

inline constexpr const char* ALREADY_RUNNING_MESSAGE =
    "QuilmoSocial is already running, but it could not be brought to the foreground.";

/// "QuilmoSocial-<login name>".
std::string instance_lock_name();
shell::ProgramHooks start_hooks(int argc, char** argv);
wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::social
