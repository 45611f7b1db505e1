// QuilmoStartupManager's record of the shell: it needs JAWS at start and closes on
// the second check in a row (30 seconds apart) without it; speech that never
// interrupts and has no fallback; the launch menus' help window.
#pragma once

#include "shell/variant.h"

namespace quilmo::startup_manager {

const shell::ShellVariant& startup_manager_variant();

}  // namespace quilmo::startup_manager
