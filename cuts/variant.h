// QuilmoCuts' record of the shell.
#pragma once

#include "shell/command_palette_rules.h"
#include "shell/variant.h"

namespace quilmo::cuts {

inline constexpr const char* APP_TITLE = "QuilmoCuts";

const shell::ShellVariant& quilmo_cuts_variant();
/// The Command Centre's rules and texts.
const shell::CommandCentreSpec& cuts_command_centre_spec();
/// Every announcement: the status bar, and speech that interrupts.
inline constexpr shell::SpeechRoute CUTS_SPEECH = {true, true};

}  // namespace quilmo::cuts
