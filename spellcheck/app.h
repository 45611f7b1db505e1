// QuilmoSpellCheck's start-up: the guard, the window in front, the clipboard text,
// the review window and the event loop.
#pragma once

#include <string>

namespace quilmo::spellcheck {

inline constexpr const char* JAWS_MISSING_MESSAGE =
    "This application cannot be used unless JAWS for Windows is running.";

/// An error box titled "Quilmo Spell Check"; makes a temporary GUI application for
/// it when none exists yet.
void show_startup_error(const std::string& message);

/// Start-up, review and exit; returns the process exit code.
int main(int argc, char** argv, bool jaws_already_checked = false);

}  // namespace quilmo::spellcheck
