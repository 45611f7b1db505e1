// QuilmoWord's record of the shell: its guard, activation, data folder, speech
// and single instance.
#pragma once

#include "shell/variant.h"

namespace quilmo::word {

const shell::ShellVariant& quilmo_word_variant();

}  // namespace quilmo::word
