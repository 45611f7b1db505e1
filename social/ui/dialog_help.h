// Ctrl+Shift+I and Ctrl+Alt+Z in every dialog of QuilmoSocial: the spoken
// where-am-I sentence and the help window about the focused control.
#pragma once

#include <functional>
#include <string>

#include "shell/context_help.h"

class wxKeyEvent;
class wxWindow;

namespace quilmo::social {

bool window_contains(wxWindow* parent, wxWindow* child);
/// The name the focused control inside `dialog` is announced by: its name unless
/// unset or the toolkit's default, else its label without '&', else that name.
std::string focused_control_name(wxWindow* dialog);
/// "<title> dialog[, detail][, control]" spoken through the speaker.
void speak_dialog_where_am_i(wxWindow* dialog, const std::string& detail = "");
/// Ctrl+Shift+I and Ctrl+Alt+Z on the dialog: where-am-I (`handler`, else the
/// common report) and context help (`help`, else the generic help).
void bind_dialog_where_am_i(wxWindow* dialog, std::function<void()> handler = {},
                            shell::HelpProvider help = {});
/// Ctrl+Alt+Z (not with Shift).
bool is_context_help_key(const wxKeyEvent& event);
/// Ctrl+Shift+E (not with Alt).
bool is_translate_text_key(const wxKeyEvent& event);
/// The help command and key on the window; the provider defaults to the generic help.
void bind_context_help(wxWindow* window, shell::HelpProvider help = {});
/// The help window over `parent`, modal, destroyed afterwards.
void show_context_help(wxWindow* parent, const std::string& text);
/// Help about the control focused in `window`, by its kind.
std::string generic_context_help(wxWindow* window);

}  // namespace quilmo::social
