// What the media centre's dialogs share: the help binding, the error box (which
// tests replace), and ending a dialog that may be shown modelessly in tests.
#pragma once

#include <functional>
#include <string>

class wxDialog;
class wxWindow;
class wxSizer;
class wxButton;

namespace quilmo::media {

/// Binds Ctrl+Alt+Z on the dialog to its generic help with this purpose.
void bind_dialog_help(wxDialog* dialog, const std::string& purpose);

/// A modal error box (error icon, OK button).
void show_error_box(wxWindow* parent, const std::string& message, const std::string& title);

using ErrorBox = std::function<void(wxWindow*, const std::string&, const std::string&)>;
/// Replaces the error box (tests); an empty function restores it.
void set_error_box_for_testing(ErrorBox box);

/// Ends the modal loop with `code`; a dialog shown without one only records it.
void end_dialog(wxDialog* dialog, int code);

/// A button with its accessible name: the label less the mnemonic.
wxButton* make_button(wxWindow* parent, int id, const std::string& label);

}  // namespace quilmo::media
