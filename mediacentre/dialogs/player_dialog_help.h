// Context help of the player's small dialogs, bound the media centre's way.
#pragma once

#include <string>

class wxDialog;

namespace quilmo::media {

/// Binds Ctrl+Alt+Z on the dialog to its generic help with this purpose.
void bind_player_dialog_help(wxDialog* dialog, const std::string& purpose);

}  // namespace quilmo::media
