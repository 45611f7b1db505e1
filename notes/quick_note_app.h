// The quick-note process: QuilmoNotes started with --quick-note shows only the
// Quick Note dialog, stores the note beside a running copy and ends.
#pragma once

#include <string>
#include <vector>

namespace quilmo::notes {

/// Whether an argument is --quick-note in any letter case.
bool wants_quick_note(const std::vector<std::string>& arguments);

/// Runs the dialog in an application object of its own; the exit code.
int run_quick_note_process(int argc, char** argv);

}  // namespace quilmo::notes
