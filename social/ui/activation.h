// Windows to the front with the right control focused, and the Yes/No
// question that honours the user's setting to skip confirmations.
#pragma once

#include <functional>
#include <string>

#include "shell/prompts.h"

class wxDialog;
class wxWindow;

namespace quilmo::social {

/// Shows, restores, raises and activates the window with a 150 ms stay-on-top
/// pulse, then focuses `focus_control` (or the window).
void force_foreground_window(wxWindow* window, wxWindow* focus_control = nullptr);
/// force_foreground_window after the current event, after 100 ms and after 350 ms.
void schedule_foreground_activation(wxWindow* window, wxWindow* focus_control = nullptr);
/// The dialog focuses `control` when it initialises and whenever it is shown.
void focus_when_shown(wxDialog* dialog, wxWindow* control);
/// The same for the control `control` names at each showing (a list on the
/// notebook page shown then, say).
void focus_when_shown(wxDialog* dialog, std::function<wxWindow*()> control);

/// Yes/No (Yes the default unless `no_is_default`); true for Yes. Asks nothing and
/// answers Yes when a window above `parent` says confirmations are off.
bool confirmation_dialog(wxWindow* parent, const std::string& message, const std::string& title,
                         bool no_is_default = false);

}  // namespace quilmo::social
