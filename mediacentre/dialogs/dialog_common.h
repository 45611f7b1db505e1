// What the media centre's dialogs share: the help binding, the error box (which
// tests replace), and ending a dialog that may be shown modelessly in tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxDialog;
class wxWindow;
class wxSizer;
class wxButton;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::media {

/// What the main window offers the dialogs it parents: its one speaker.
class SpeakerHost {
  public:
    virtual ~SpeakerHost() = default;
    virtual shell::Speaker* host_speaker() = 0;
};

/// The speaker of `parent` when it is a SpeakerHost, else null.
shell::Speaker* parent_speaker(wxWindow* parent);

/// Speaks through the parent's speaker, when it has one.
void say_through_parent(wxWindow* parent, const std::string& message);

/// Sets the parent's status bar text, when the parent is a frame with a status bar.
void set_parent_status_text(wxWindow* parent, const std::string& text);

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

/// Ends `column` with a right-aligned row of these buttons.
void add_button_row(wxSizer* column, const std::vector<wxButton*>& buttons);

/// Gives `column` the dialogs' margin inside `panel`, and the panel the whole dialog.
void finish_dialog_layout(wxDialog* dialog, wxWindow* panel, wxSizer* column);

/// An information box (information icon, OK button); tests see it through the
/// error-box hook.
void show_information_box(wxWindow* parent, const std::string& message, const std::string& title);

/// A modal Yes/No question with a question icon; true only for Yes. `no_is_default`
/// makes No the default button.
bool ask_question(wxWindow* parent, const std::string& message, const std::string& title,
                  bool no_is_default = false);

/// The standard chooser of an existing folder, starting at `start`; none on Cancel.
std::optional<std::string> choose_existing_folder(wxWindow* parent, const std::string& message,
                                                  const std::string& start);

using QuestionBox = std::function<bool(wxWindow*, const std::string&, const std::string&)>;
/// Replaces the question box (tests); an empty function restores it.
void set_question_box_for_testing(QuestionBox box);

}  // namespace quilmo::media
