#pragma once
// platform_ui: X11's PRIMARY selection is owned by whichever program last selected
// text, and a program losing it drops its selection. A program that works on the
// selection of another (copy there, paste back) must not take PRIMARY: focusing an
// entry or a selectable label would, and so would any text the user selects in it.

namespace quilmo::platform {

/// Stops this process's text fields and labels from selecting their text when they
/// receive the focus. Call once the GUI toolkit is initialised.
void keep_focus_from_selecting_text();

/// From now on, text selected in this process's windows stays their own and never
/// takes PRIMARY from the program that holds it; the rest of the toolkit's selection
/// handling, the clipboard included, is unchanged.
void leave_primary_selection_alone();

}  // namespace quilmo::platform
