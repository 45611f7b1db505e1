#include "mediacentre/dialogs/dialog_common.h"

#include "mediacentre/engine/media_variant.h"
#include "shell/variant.h"

namespace quilmo::media {

const shell::ContextHelpVariant& media_help() { return media_centre_variant().context_help; }

}  // namespace quilmo::media
