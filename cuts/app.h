// QuilmoCuts' part of the start: its command line, the hand-off of a second start
// to the running copy, and the main window over the data folder in force.
#pragma once

#include "shell/program.h"

class wxWindow;

namespace quilmo::cuts {

shell::ProgramHooks start_hooks();
wxWindow* open_main_window(shell::ProgramStart& start);

/// The name file a start may read and delete: DocumentName.txt at its fixed
/// place, or a regular file under the data root or the temporary folder.
bool startup_name_file_allowed(const std::filesystem::path& file);

}  // namespace quilmo::cuts
