// The cloud tools' help window: the shell's context help in their form (Ctrl+Alt+Z
// without Shift, a resizable window of at least 520 by 340 pixels, the text trimmed
// at both ends and closed by the one footer line).
#pragma once

#include <string>
#include <string_view>

#include "shell/variant.h"

namespace quilmo::cloudtools {

inline constexpr const char* HELP_DIALOG_TITLE = "Quilmo Help";
inline constexpr const char* HELP_CLOSE_TEXT = "Press Escape to close this window.";

const shell::ContextHelpVariant& cloud_help_variant();

/// The text trimmed, with a blank line and HELP_CLOSE_TEXT unless it ends so.
std::string finalise_help_text(std::string_view text);

}  // namespace quilmo::cloudtools
