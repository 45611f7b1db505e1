// QuilmoAppRemover's record of the shell: it needs JAWS at start and closes on the
// second check in a row (30 seconds apart) without it; speech that interrupts and
// has no fallback; the launch menus' help window; its log lives in QuilmoStartMenu's
// data folder.
#pragma once

#include "shell/variant.h"

namespace quilmo::app_remover {

const shell::ShellVariant& app_remover_variant();

}  // namespace quilmo::app_remover
