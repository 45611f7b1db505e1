// The two kinds of program the shell's units are tested under: the model (a
// one-shot tool like the spell checker) and a resident program like the media
// centre, which differs in nearly every unit. Each test states what it relies on.
#pragma once

#include "shell/variant.h"

namespace quilmo::shell::testing {

const ShellVariant& model_record();
const ShellVariant& media_record();

}  // namespace quilmo::shell::testing
