// QuilmoTexts' record of the shell: its guard, activation, help window, data
// location, speech and single instance, and its Command Centre.
#pragma once

#include "shell/command_palette_rules.h"
#include "shell/variant.h"

namespace quilmo::texts {

inline constexpr const char* APP_TITLE = "QuilmoTexts";

const shell::ShellVariant& quilmo_texts_variant();
const shell::CommandCentreSpec& texts_command_centre_spec();

}  // namespace quilmo::texts
