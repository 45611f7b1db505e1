// The text side of context help: footers, help lines and the help key test,
// without any window.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "shell/variant.h"

namespace quilmo::shell {

/// The help text as the help window shows it: the variant's footer after a blank
/// line (once), its text for an empty help, click written as activate where it says so.
std::string with_help_footer(std::string_view text, const ContextHelpVariant& v);

/// Parts joined by line feeds; an empty part gives an empty line.
std::string help_lines(std::initializer_list<std::string_view> parts);

/// Whether a key with these modifiers and this key code opens the help:
/// Ctrl+Alt+Z or z (Shift as the variant allows).
bool is_context_help_key(bool ctrl, bool alt, bool shift, int key_code,
                         const ContextHelpVariant& v);

}  // namespace quilmo::shell
