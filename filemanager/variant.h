// QuilmoFileManager's record of the shell.
#pragma once

#include "shell/variant.h"

namespace quilmo::filemanager {

const shell::ShellVariant& quilmo_file_manager_variant();

}  // namespace quilmo::filemanager
