#pragma once
// platform_ui: X11's PRIMARY selection is owned by whichever program last selected
// text, and a program losing it drops its selection. A program that works on the
// selection of another (copy there, paste back) must not select text of its own
// behind the user's back: focusing an entry or a selectable label would.

namespace quilmo::platform {

/// Stops this process's text fields and labels from selecting their text when they
/// receive the focus. Call once the GUI toolkit is initialised.
void keep_focus_from_selecting_text();

}  // namespace quilmo::platform
