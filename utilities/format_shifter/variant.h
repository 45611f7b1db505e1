// FormatShifter's record of the shell: no screen-reader guard, no single instance, no
// forced activation; its own help window form.
#pragma once

#include "shell/variant.h"

namespace quilmo::formatshifter {

inline constexpr const char* APP_NAME = "Format Shifter";

const shell::ShellVariant& format_shifter_variant();

}  // namespace quilmo::formatshifter
