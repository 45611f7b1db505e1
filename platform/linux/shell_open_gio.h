// The shell's open verb on GIO's default handlers (backend of shell_open).
#pragma once

#include <string>

namespace quilmo::platform {

int gio_shell_open(const std::string& target);

/// "scheme:" as RFC 3986 spells it, at least two letters so that a drive letter is
/// no scheme.
bool has_uri_scheme(const std::string& text);

}  // namespace quilmo::platform
