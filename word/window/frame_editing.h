// The search, undo, export, preview and character and paragraph formatting
// commands on QuilmoWord's main window.
#pragma once

#include <functional>

#include "shell/scheduler.h"

namespace quilmo::word {

class QuilmoWordFrame;

/// Puts Find, Find Backward, Find Next, Find Previous, Find and Replace, Undo, Redo,
/// Export As HTML, Preview as HTML, Export Markdown as HTML and as Word, Recent
/// Files, the bold, italic and underline toggles, Font, Increase and Decrease
/// Indent, the four alignments, the three case changes and Sort Lines in the
/// frame's handler map. Each command that rewrites text backs it up first and
/// writes one edit. Gives what the editor calls after Up or Down: with
/// their settings on, the indent level 80 and 180 ms later and the code indentation
/// 90 and 190 ms later, each said when it differs from the one said last and only
/// for the newest movement.
std::function<void()> install_editing_commands(QuilmoWordFrame& frame, shell::Scheduler& scheduler);

/// Find Next (forwards) or Find Previous of the tab's find text from the cursor,
/// a match at the cursor counting with `include_current`.
void find_next(QuilmoWordFrame& frame, bool forward, bool include_current);

}  // namespace quilmo::word
