// QuilmoDataManager's record of the shell: no screen-reader guard, no single
// instance, no forced activation; speech that never interrupts and has no
// fallback; its own help window form.
#pragma once

#include "shell/variant.h"

namespace quilmo::datamanager {

inline constexpr const char* APP_TITLE = "Quilmo Data Manager";

const shell::ShellVariant& data_manager_variant();

}  // namespace quilmo::datamanager
