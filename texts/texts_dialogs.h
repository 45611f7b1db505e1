// QuilmoTexts' help window (Ctrl+Alt+Z in every window and dialog) and its
// Command Centre, on the shell's windows with this program's record.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "shell/command_table.h"

class wxWindow;

namespace quilmo::texts {

class StatusSpeaker;

/// The help text or a function that gives it at the moment of asking.
using HelpSource = std::variant<std::string, std::function<std::string()>>;

/// The text the help window shows: the help trimmed, a blank line and "Press
/// Escape to close this window.", or "No help is available for this control."
/// in its place when nothing is left.
std::string help_text_with_close_instruction(const std::string& text);
/// Shows the help window modally over `parent` and destroys it afterwards.
void show_context_help(wxWindow* parent, const HelpSource& help);

/// Runs the Command Centre over `commands`; the chosen command runs once the
/// palette has gone. `speaker` may be null: the palette then makes its own.
void run_command_centre(wxWindow* parent, std::vector<shell::CommandDefinition> commands,
                        StatusSpeaker* speaker);

}  // namespace quilmo::texts
