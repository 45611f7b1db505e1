// Windows that own modal dialogs. A window destroyed while a dialog it owns runs
// modally takes the dialog with it from under the dialog's own loop, which then
// runs on freed memory. Every modal dialog of the process is known here as it
// runs, and a window whose work ends while the user reads such a dialog (its help,
// a prompt) goes through here: the dialogs it owns are ended first, and it goes
// once their loops have unwound.
#pragma once

class wxWindow;

namespace quilmo::shell {

/// Whether a modal dialog owned by `window` (or by a window inside it) runs now.
bool owns_modal_dialog(wxWindow* window);

/// Destroys `window`: at once when it owns no running modal dialog. Otherwise the
/// dialogs it owns are ended with Cancel, innermost first (a dialog of another
/// owner running above them is left to its user and waited for), and `window` is
/// destroyed once their loops have unwound.
void destroy_when_unowned(wxWindow* window);

}  // namespace quilmo::shell
