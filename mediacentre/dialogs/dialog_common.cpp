/*
 * Gives the dialogs their shared help variant and a helper that strips outer double quotes.
 */
#include "mediacentre/dialogs/dialog_common.h"

#include "mediacentre/engine/media_variant.h"
#include "shell/variant.h"

namespace quilmo::media {

const shell::ContextHelpVariant& media_help() { return media_centre_variant().context_help; }

// Unpaired quotes go too; quotes inside the text stay.
std::string strip_double_quotes(std::string text) {
    while (!text.empty() && text.front() == '"') text.erase(0, 1);
    while (!text.empty() && text.back() == '"') text.pop_back();
    return text;
}

}  // namespace quilmo::media
