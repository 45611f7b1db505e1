// The shell's open verb on GIO's default handlers (backend of shell_open).
#pragma once

#include <string>

namespace quilmo::platform {

int gio_shell_open(const std::string& target);

}  // namespace quilmo::platform
