// Where-am-I: Ctrl+Shift+I on a window speaks one sentence about the focused
// control, made by the program from the pieces in where_am_i_text.h.
#pragma once

#include <functional>
#include <string>

#include <wx/accel.h>

#include "shell/help_catalogue.h"
#include "shell/where_am_i_text.h"

class wxKeyEvent;
class wxWindow;

namespace quilmo::shell {

class Speaker;

/// The command an accelerator entry fires for where-am-I; one id per process.
extern const int WHERE_AM_I_ID;

/// Ctrl+Shift+I firing WHERE_AM_I_ID, for the window's accelerator table.
wxAcceleratorEntry where_am_i_accelerator_entry();

/// Ctrl+Shift+I (I or i) without Alt.
bool is_where_am_i_key(const wxKeyEvent& event);

/// Says a text to the user.
using Announce = std::function<void(const std::string&)>;

/// Speaks through `speaker` (when there is one) as the route says, and puts the
/// text on the status bar of `window`'s frame when the route asks for it.
Announce make_announcer(Speaker* speaker, const SpeechRoute& route, wxWindow* window);

/// Says a text for a dialog of the kit: through the speaker of the window it
/// belongs to, else through a speaker of its own with the program's speech.
Announce dialog_announcer(wxWindow* parent, wxWindow* dialog);

/// The state of a list box (also a check list box or a choice) or a report list
/// (the first column of its selected row); an empty state for anything else.
ListState list_state_of(wxWindow* control);

/// Binds Ctrl+Shift+I (the key and the command) on `window`: the sentence, asked for
/// at the moment of the key, goes to `announce`.
void bind_where_am_i(wxWindow* window, std::function<std::string()> sentence, Announce announce);

/// The same with the sentence chosen by the focused control from `table`.
void bind_where_am_i(wxWindow* window, FocusTextTable table, Announce announce);

}  // namespace quilmo::shell
