// Context help of the player's small dialogs: the dialog's title and purpose and
// the key hints for the kind of control that has the focus.
#pragma once

#include <string>

class wxDialog;

namespace quilmo::media {

/// "This is the <title> dialog. <purpose>" followed by the focused control's hints.
std::string player_dialog_help_text(wxDialog* dialog, const std::string& purpose);

/// Binds Ctrl+Alt+Z on the dialog to player_dialog_help_text with this purpose.
void bind_player_dialog_help(wxDialog* dialog, const std::string& purpose);

}  // namespace quilmo::media
