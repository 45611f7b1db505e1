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
/// The value of --compose-from-file <path> or --compose-from-file=<path>, "" when absent.
std::string compose_file_argument(const std::vector<std::string>& arguments);
/// The arguments that do not begin with a hyphen, without the compose switch's value.
std::vector<std::string> launch_file_arguments(const std::vector<std::string>& arguments);
/// The activation line a second start sends: ASCII-only JSON and a line feed.
std::string activation_request_line(const std::vector<std::string>& paths,
                                    const std::string& compose_file);
/// Sends it to 127.0.0.1:49731 within 1 s; false on any failure.
bool send_activation_request(const std::vector<std::string>& paths,
                             const std::string& compose_file);

shell::ProgramHooks start_hooks(int argc, char** argv);
wxWindow* open_main_window(shell::ProgramStart& start);

}  // namespace quilmo::social
