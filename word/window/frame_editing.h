// The search, undo, export, preview and character and paragraph formatting
// commands on QuilmoWord's main window.
#pragma once

namespace quilmo::word {

class QuilmoWordFrame;

/// Puts Find, Find Backward, Find Next, Find Previous, Undo, Redo, Export As HTML,
/// Preview as HTML, Export Markdown as HTML and as Word, the bold, italic and
/// underline toggles, Font, Increase and Decrease Indent and the four alignments
/// in the frame's handler map.
void install_editing_commands(QuilmoWordFrame& frame);

/// Find Next (forwards) or Find Previous of the tab's find text from the cursor,
/// a match at the cursor counting with `include_current`.
void find_next(QuilmoWordFrame& frame, bool forward, bool include_current);

}  // namespace quilmo::word
