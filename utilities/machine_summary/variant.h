// MachineSummary's record of the shell: no screen-reader guard, no single
// instance, a fixed data folder without a pointer, speech without Braille.
#pragma once

#include "shell/variant.h"

namespace quilmo::machine_summary {

inline constexpr const char* APP_TITLE = "Machine Summary";

const shell::ShellVariant& machine_summary_variant();

}  // namespace quilmo::machine_summary
