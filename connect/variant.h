// QuilmoConnect's record of the shell and its Command Centre.
#pragma once

#include "shell/command_palette_rules.h"
#include "shell/variant.h"

namespace quilmo::connect {

inline constexpr const char* APP_TITLE = "QuilmoConnect";

const shell::ShellVariant& quilmo_connect_variant();
const shell::CommandCentreSpec& connect_command_centre_spec();

}  // namespace quilmo::connect
