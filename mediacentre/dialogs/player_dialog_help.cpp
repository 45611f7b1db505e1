/*
 * Hooks a dialog up to context help through a callback that keeps its own copy of the purpose text
 * and a plain pointer to the dialog.
 */
#include "mediacentre/dialogs/player_dialog_help.h"

#include <wx/dialog.h>

#include "shell/context_help.h"
#include "shell/dialog_help.h"
#include "shell/variant.h"

namespace quilmo::media {

void bind_player_dialog_help(wxDialog* dialog, const std::string& purpose) {
    shell::bind_context_help(
        dialog, [dialog, purpose] { return shell::generic_dialog_context_help(dialog, purpose); },
        shell::media_centre_variant().context_help);
}

}  // namespace quilmo::media
