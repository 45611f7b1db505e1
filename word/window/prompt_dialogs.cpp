/*
 * Builds four small dialogs from the same steps: a form with one text field and its buttons, a
 * help text, a where-am-I line, then size and focus. The help text is put together once in the
 * constructor, while the where-am-I line counts the field's characters each time it is asked for.
 * The one-line prompts also end with OK on Enter. The three dialogs that take input give it back
 * through value(), which reads the control, so it must be called while the dialog still exists.
 */
#include "word/window/prompt_dialogs.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "word/engine/variant.h"

namespace quilmo::word {

namespace {

// With everything selected, the first typed character replaces the proposed text, while an arrow
// key keeps it for editing.
void open_with_text_selected(wxTextCtrl* field) {
    field->SetFocus();
    field->SelectAll();
}

// Enter in a one-line field ends the dialog with OK.
void enter_is_ok(wxDialog* dialog, wxTextCtrl* field) {
    // This takes effect only for a field created with wxTE_PROCESS_ENTER; otherwise wxWidgets does
    // not send the event.
    field->Bind(wxEVT_TEXT_ENTER,
                [dialog](wxCommandEvent&) { shell::end_dialog(dialog, wxID_OK); });
}

std::string characters(const wxTextCtrl* field) {
    return std::to_string(field_character_count(field)) + " characters";
}

}  // namespace

// "Enter continues. / Tab moves to OK." becomes two lines. The separator needs a space on both
// sides, so a slash inside a word stays.
std::string help_text_lines(const std::string& text) {
    return base::replace_all(text, " / ", "\n");
}

std::size_t field_character_count(const wxTextCtrl* field) {
    // wxString holds code points here (wchar_t is 32 bits).
    return field->GetValue().length();
}

// The title and prompt serve three purposes: they label the dialog, are built into its help and
// open its where-am-I line. The lambdas copy them because they run after the constructor has
// returned, when the caller's strings may be gone.
TextEntryDialog::TextEntryDialog(wxWindow* parent, const std::string& title,
                                 const std::string& prompt, const std::string& value,
                                 shell::Announce announce)
    : wxDialog(parent, wxID_ANY, shell::wx(title)) {
    shell::Form form(this);
    field_ = form.text(prompt, value, wxTE_PROCESS_ENTER);
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    const std::string help = help_text_lines(
        "This is the " + title + " dialog. / The focus is on " + prompt +
        ". / Type the requested text. / / Enter continues. / Tab moves to OK. / Enter or Space "
        "on OK continues. / Escape closes the dialog without making a change. / Enter or Space "
        "on Cancel closes the dialog without making a change.");
    form.finish([help] { return help; }, quilmo_word_variant().context_help);
    enter_is_ok(this, field_);
    shell::bind_where_am_i(
        this, [this, title, prompt] { return title + ", " + prompt + ", " + characters(field_); },
        std::move(announce));
    Fit();
    // Fit has just set the smallest size that shows the controls, and this only widens it: 300
    // becomes 380, 450 stays 450. The fitted height then becomes the minimum height as well.
    SetSize(std::max(GetSize().x, 380), GetSize().y);
    SetMinSize(wxSize(380, GetSize().y));
    CentreOnParent();
    open_with_text_selected(field_);
}

std::string TextEntryDialog::value() const { return field_->GetValue().utf8_string(); }

// The point number appears only in the title, so number 3 gives "Set Quilmo Point 3" in the
// caption, the help and the where-am-I line. The field opens with the given line for the user to
// accept or edit.
QuilmoPointDialog::QuilmoPointDialog(wxWindow* parent, int point_number,
                                     const std::string& line_text, shell::Announce announce)
    : wxDialog(parent, wxID_ANY, shell::wx("Set Quilmo Point " + std::to_string(point_number))) {
    const std::string title = "Set Quilmo Point " + std::to_string(point_number);
    shell::Form form(this);
    field_ = form.text("Current line", line_text, wxTE_PROCESS_ENTER);
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    const std::string help = help_text_lines(
        "This is the " + title +
        " dialog. / The focus is on Current line. / Review or edit the line of text QuilmoWord "
        "will use to recognise this point later. / / Enter continues. / Tab moves to OK. / "
        "Enter or Space on OK saves the Quilmo Point. / Escape closes the dialog without "
        "setting the point. / Enter or Space on Cancel closes the dialog without setting the "
        "point.");
    form.finish([help] { return help; }, quilmo_word_variant().context_help);
    enter_is_ok(this, field_);
    shell::bind_where_am_i(
        this, [this, title] { return title + ", Current line, " + characters(field_); },
        std::move(announce));
    Fit();
    SetSize(std::max(GetSize().x, 560), GetSize().y);
    SetMinSize(wxSize(560, GetSize().y));
    CentreOnParent();
    open_with_text_selected(field_);
}

// A field of white space alone gives an empty string. OK does not refuse that here, so the caller
// has to expect it.
std::string QuilmoPointDialog::value() const {
    return base::python_strip(field_->GetValue().utf8_string());
}

// There is no enter_is_ok here, because Enter has to start a new line in this field; the help
// therefore sends the user to OK with Tab. The dialog can be resized and opens at a fixed size
// instead of being fitted to its contents.
MultiLineTextEntryDialog::MultiLineTextEntryDialog(wxWindow* parent, const std::string& title,
                                                   const std::string& prompt,
                                                   const std::string& value,
                                                   shell::Announce announce)
    : wxDialog(parent, wxID_ANY, shell::wx(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    field_ = form.multiline(prompt, value, -1, 0, 1);
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    const std::string help = help_text_lines(
        "This is the " + title + " dialog. / The focus is on " + prompt +
        ". / Type or paste the requested text. Use one line for each item where appropriate. / "
        "/ Tab moves to OK. / Enter or Space on OK continues. / Escape closes without making a "
        "change. / Enter or Space on Cancel closes without making a change.");
    form.finish([help] { return help; }, quilmo_word_variant().context_help);
    shell::bind_where_am_i(
        this, [this, title, prompt] { return title + ", " + prompt + ", " + characters(field_); },
        std::move(announce));
    SetSize(560, 360);
    CentreOnParent();
    open_with_text_selected(field_);
}

std::string MultiLineTextEntryDialog::value() const {
    std::string text = field_->GetValue().utf8_string();
    // Pasted text may bring other line breaks, so they are unified in place before the text is
    // handed out.
    base::unify_line_breaks(text);
    return text;
}

// Nothing is read back from this dialog, so the field is a local pointer and not a member. The
// control belongs to the dialog as its child window, which keeps the pointer captured for the
// where-am-I line valid as long as the dialog lives.
ReadOnlyTextDialog::ReadOnlyTextDialog(wxWindow* parent, const std::string& title,
                                       const std::string& label, const std::string& text,
                                       shell::Announce announce)
    : wxDialog(parent, wxID_ANY, shell::wx(title)) {
    shell::Form form(this);
    wxTextCtrl* field = form.multiline(label, text, -1, wxTE_READONLY, 1);
    form.buttons({{wxID_OK, "&OK", ""}});
    const std::string help = help_text_lines(
        "This is the " + title + " dialog. / The focus is on " + label +
        ", a read-only edit field. / Use the Arrow keys to review the text. / Control+Home "
        "moves to the start. / Control+End moves to the end. / / Escape closes the dialog. / "
        "Tab moves to OK. / Enter or Space on OK closes the dialog.");
    form.finish([help] { return help; }, quilmo_word_variant().context_help);
    // Its only button is OK, so Escape ends it with OK.
    SetEscapeId(wxID_OK);
    shell::bind_where_am_i(
        this, [field, title, label] { return title + ", " + label + ", " + characters(field); },
        std::move(announce));
    SetSize(700, 450);
    CentreOnParent();
    field->SetFocus();
    // The caret goes to the start and nothing is selected, so reading begins at the first line.
    field->SetInsertionPoint(0);
}

}  // namespace quilmo::word
