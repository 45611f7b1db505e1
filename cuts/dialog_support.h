// What the windows of QuilmoCuts share: the focused control's name as the
// where-am-I reports say it.
#pragma once

#include <string>

class wxDialog;
class wxWindow;

namespace quilmo::cuts {

/// The focused control of `root`: its accessible name, else its label without
/// mnemonics, else its class name, else "field"; "unknown field" with no focus.
std::string focused_control_name(wxWindow* root);
/// "<n> character" or "<n> characters" for the text of a text field, else 0.
std::string textctrl_character_count(wxWindow* control);
/// Sizes the dialog to its contents, at least `min_width` pixels wide, over its parent.
void fit_and_centre(wxDialog* dialog, int min_width);

}  // namespace quilmo::cuts
