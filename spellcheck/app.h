// QuilmoSpellCheck's part of the start: the window in front noted before any
// window of ours exists, the clipboard text and the review window. The rest of
// the start (guard, data folder, error box, event loop) is shell::run_program.
#pragma once

#include "shell/program.h"

namespace quilmo::spellcheck {

/// Notes the window that was in front at launch.
shell::ProgramHooks start_hooks();

/// Reads the clipboard and opens the review window; nullptr (after the error box)
/// when the clipboard holds no text or the spelling session cannot be opened.
wxWindow* open_review_window(shell::ProgramStart& start);

}  // namespace quilmo::spellcheck
