// QuilmoSpellCheck's record of the shell: the model units as this program carries them.
#pragma once

#include "shell/variant.h"

namespace quilmo::spellcheck {

const shell::ShellVariant& spellcheck_variant();

}  // namespace quilmo::spellcheck
