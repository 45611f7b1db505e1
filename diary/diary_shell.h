// The diary's speech, boxes and small windows over the shell: the one speaker
// found up the window chain (or a shared one), the read-only message window,
// the help window, error boxes and the three-step activation.
#pragma once

#include <string>

#include "shell/help_catalogue.h"
#include "shell/speech.h"

class wxWindow;

namespace quilmo::diary {

/// The speaker of the nearest window up the chain that has one (the main
/// window), else one speaker shared by the whole program.
shell::Speaker& resolve_speaker(wxWindow* window);
/// Speaks through resolve_speaker; an empty message says nothing.
void speak(wxWindow* window, const std::string& message, bool interrupt = false);

/// A box titled "QuilmoDiary" with the error icon.
void show_diary_error(wxWindow* parent, const std::string& message);
void show_diary_information(wxWindow* parent, const std::string& message);

/// The message in a read-only text the user reads line by line; Escape, Enter
/// and OK close it.
void show_read_only_message(wxWindow* parent, const std::string& message,
                            const std::string& title = "QuilmoDiary");
/// The help window with the text (nothing for a blank one).
void show_diary_help(wxWindow* parent, const std::string& text);

/// At once, after 100 ms and after 350 ms, with the focus on `focus`.
void schedule_diary_foreground(wxWindow* window, wxWindow* focus);

/// Ctrl+Shift+I speaks the table's text for the focused control.
void bind_diary_where_am_i(wxWindow* window, shell::FocusTextTable table);

}  // namespace quilmo::diary
