// QuilmoMediaCentre's record of the shell: where its guard, activation, context
// help, data location, speech, diagnostics and single instance differ from the model.
#pragma once

#include "shell/variant.h"

namespace quilmo::media {

const shell::ShellVariant& media_centre_variant();

}  // namespace quilmo::media
