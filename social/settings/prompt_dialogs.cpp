/*
 * Lays out five input prompts and hands back what was entered. Each constructor builds its
 * controls through a shell::Form, finishes the form, then calls the shared frame step that binds
 * the help, centres the window and sets the first focus. The getters keep no copy of the input:
 * they read the controls when called, so a caller has to read them before the dialog is destroyed.
 * Except for a password, text is trimmed on the way out, and names also lose leading "@"
 * characters. Help text in three of the dialogs depends on which control has the focus at that
 * moment.
 */
#include "social/settings/prompt_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "social/core/constants.h"
#include "social/core/help_texts.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"

namespace quilmo::social {

using shell::wx;

namespace {

// Label shown and category returned, in the row order of the Reason choice. ReportDialog maps a
// selected row straight to an index here, so the choice must be filled from this table in the same
// order. The first entry is the preselected one.
const std::vector<std::pair<std::string, std::string>> REPORT_REASONS = {
    {"Other", "other"}, {"Spam", "spam"}, {"Legal", "legal"}};

// Only "@" characters at the front go: "@@ann@host" becomes "ann@host". Text that is empty or
// nothing but "@" has no start position, and substr would throw on npos, so it becomes an empty
// string.
std::string without_leading_ats(std::string text) {
    const std::size_t start = text.find_first_not_of('@');
    return start == std::string::npos ? std::string() : text.substr(start);
}

std::string text_of(const wxTextCtrl* field) { return field->GetValue().utf8_string(); }

void ok_cancel(shell::Form& form) {
    const auto buttons = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    buttons[0]->SetDefault();
}

// The common frame: where-am-I and help keys, centred, the first control focused.
void finish_frame(wxDialog* dialog, wxWindow* first, shell::HelpProvider help, bool fit = true) {
    bind_dialog_where_am_i(dialog, {}, std::move(help));
    // Sizing comes before centring, because the centred position depends on the size. A caller
    // that passes fit = false has set its own size, which Fit would replace.
    if (fit) dialog->Fit();
    dialog->CentreOnParent();
    focus_when_shown(dialog, first);
}

// An empty result means the focus is not on a button, or that nothing has it, since the cast of a
// null pointer is null too. The callers take it as a sign to go on to their general help.
std::string button_help(wxWindow* focus, const std::string& title) {
    auto* button = dynamic_cast<wxButton*>(focus);
    if (!button) return "";
    const std::string label = button->GetLabel().utf8_string();
    return "This is the " + shell::strip_mnemonic(label) + " button in " + title + ". " +
           common_button_help_text(label);
}

}  // namespace

std::string username_from_choice(const std::string& entry) {
    // For "Author: @dave" the part after the colon is " @dave"; the second strip removes its
    // space, as otherwise the "@" would not be the first character and would stay. The result is
    // "dave". Without a colon, only the trim and the "@" removal apply.
    std::string text = base::python_strip(entry);
    if (const std::size_t colon = text.find(':'); colon != std::string::npos)
        text = base::python_strip(text.substr(colon + 1));
    return without_leading_ats(text);
}

// ---- single field ----

SingleFieldDialog::SingleFieldDialog(wxWindow* parent, const std::string& title,
                                     const std::string& label, const std::string& value,
                                     bool password)
    : wxDialog(parent, wxID_ANY, wx(title)), password_(password) {
    shell::Form form(this);
    // The password flag decides two things: the masked style here and the untouched return in
    // get_value.
    field_ = form.text(label, value, password ? wxTE_PASSWORD : 0);
    field_->SetToolTip(wx(label));
    ok_cancel(form);
    form.finish();
    finish_frame(this, field_, [this] { return generic_context_help(this); });
}

std::string SingleFieldDialog::get_value() const {
    // An app password is handed on exactly as typed.
    if (password_) return text_of(field_);
    // Trimming first lets " @ann " lose its "@" as well, since only characters at the very front
    // are removed.
    return without_leading_ats(base::python_strip(text_of(field_)));
}

// ---- find ----

FindDialog::FindDialog(wxWindow* parent, const std::string& value, bool forward)
    : wxDialog(parent, wxID_ANY, "Find") {
    shell::Form form(this);
    field_ = form.text("Find text", value);
    field_->SetToolTip("Find text");
    auto line = form.line();
    forward_ = line.radio("Search forward");
    backward_ = line.radio("Search backward");
    forward_->SetToolTip("Search forward");
    backward_->SetToolTip("Search backward");
    (forward ? forward_ : backward_)->SetValue(true);
    ok_cancel(form);
    form.finish();
    finish_frame(this, field_, [this] { return context_help_text(); });
}

std::string FindDialog::get_value() const { return base::python_strip(text_of(field_)); }
// Only the forward button is asked; a false result stands for searching backward.
bool FindDialog::search_forward() const { return forward_->GetValue(); }

// Tries the controls first, then the buttons, and ends with a general sentence, so there is an
// answer even when nothing has the focus.
std::string FindDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (focus == field_)
        return "Find text searches only the posts already loaded in the visible list, never the "
               "server. Tab moves to Search forward.";
    if (focus == forward_)
        return "Search forward searches from the focused post towards later items and wraps to "
               "the beginning at the end. Press Space to select it.";
    if (focus == backward_)
        return "Search backward searches from the focused post towards earlier items and wraps to "
               "the end. Press Space to select it.";
    if (const std::string text = button_help(focus, "Find"); !text.empty()) return text;
    return "Type the text to find, choose the direction and press Enter. Escape cancels.";
}

// ---- search ----

SearchDialog::SearchDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Search") {
    std::vector<std::string> labels;
    // The rows follow search_choices(), and row 0 is preselected. get_search_type later finds the
    // type by the label's text, not by the row number.
    for (const auto& [label, type] : search_choices()) labels.push_back(label);
    shell::Form form(this);
    field_ = form.text("Search text");
    field_->SetToolTip("Search text");
    kind_ = form.choice("Search by", labels, 0);
    kind_->SetToolTip("Search by");
    ok_cancel(form);
    form.finish();
    finish_frame(this, field_, [this] { return context_help_text(); });
}

std::string SearchDialog::get_query() const { return base::python_strip(text_of(field_)); }

std::string SearchDialog::get_search_type_label() const {
    const int at = kind_->GetSelection();
    // Without a selection the label falls back to "All", which get_search_type then looks up like
    // any other.
    return at == wxNOT_FOUND ? "All" : kind_->GetString(unsigned(at)).utf8_string();
}

// Goes through the same table that filled the choice and returns the type beside the first equal
// label. A label that is not in the table gives an empty string.
std::string SearchDialog::get_search_type() const {
    const std::string label = get_search_type_label();
    for (const auto& [choice, type] : search_choices())
        if (choice == label) return type;
    return "";
}

std::string SearchDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (focus == field_)
        return "Search text is searched for on the server of the current account: words, "
               "phrases, usernames or hashtags.";
    if (focus == kind_)
        return "Search by chooses what is searched for. All searches everything; Posts finds "
               "posts; Users finds accounts; Hashtags finds hashtags without typing the hash "
               "sign. Use Up and Down Arrow to change it.";
    if (const std::string text = button_help(focus, "Search"); !text.empty()) return text;
    return "Type what to search for, choose its kind and press Enter. Escape cancels.";
}

// ---- user choice ----

UserChoiceDialog::UserChoiceDialog(wxWindow* parent, const std::string& title,
                                   const std::vector<std::string>& users)
    : wxDialog(parent, wxID_ANY, wx(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      title_(title),
      users_(users) {
    shell::Form form(this);
    // users_ holds the same entries in the same order as the rows, which lets take_selection use a
    // row number as an index.
    list_ = form.list("Suggested usernames", users, 120, 1);
    field_ = form.text("Username", "", wxTE_PROCESS_ENTER);
    field_->SetToolTip("Username");
    ok_cancel(form);
    form.finish();
    if (!users.empty()) {
        list_->SetSelection(0);
        // The first user is filled in at once, so pressing OK straight away returns the selected
        // row's name. ChangeValue sets the text without sending a text event.
        field_->ChangeValue(wx(username_from_choice(users[0])));
    }
    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { take_selection(); });
    // The char hook sees Enter before the dialog's own key handling does. Enter copies the row
    // into the field, replacing whatever was typed there, and closes with OK. Other keys must be
    // skipped, or arrows and Tab would stop working in the list.
    list_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
            take_selection();
            shell::end_dialog(this, wxID_OK);
            return;
        }
        event.Skip();
    });
    // With wxTE_PROCESS_ENTER the field receives Enter as an event instead of the default button
    // being pressed, so the dialog is closed here. The selection is not taken again, which leaves
    // a typed correction in place.
    field_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    // With no suggestions the list has nothing to choose, so the focus starts in the field. The
    // cast gives both branches the common type wxWindow*.
    finish_frame(this, users.empty() ? static_cast<wxWindow*>(field_) : list_,
                 [this] { return context_help_text(); });
}

void UserChoiceDialog::take_selection() {
    const int at = list_->GetSelection();
    // Leaves the field as it is when no row is selected or the row lies outside users_.
    if (at == wxNOT_FOUND || std::size_t(at) >= users_.size()) return;
    field_->ChangeValue(wx(username_from_choice(users_[std::size_t(at)])));
}

// Typed text gets the same cleaning as a suggestion, so "@ann" and "Author: ann" both return
// "ann".
std::string UserChoiceDialog::get_username() const { return username_from_choice(text_of(field_)); }

// The title is compared word for word; a caller that changes its title gets the general sentence.
std::string UserChoiceDialog::purpose() const {
    if (title_ == "Add User to List")
        return "This dialog lets you choose which account of the focused post goes into a "
               "Mastodon list; the server normally requires you to follow it first.";
    if (title_ == "View Profile") return "This dialog lets you choose whose profile to open.";
    if (title_ == "User Timeline") return "This dialog lets you choose whose posts to open.";
    return "This dialog lets you choose or type a username for the current command.";
}

std::string UserChoiceDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (focus == list_)
        return purpose() +
               "\nUse Up and Down Arrow to choose a user, Enter to accept, and Tab to move to "
               "the Username field.";
    if (focus == field_)
        return purpose() +
               "\nType or correct the username; add the server name for an account on another "
               "server. Enter accepts it.";
    if (const std::string text = button_help(focus, title_); !text.empty()) return text;
    return "This is " + title_ + ".\n" + purpose() + "\nEscape cancels.";
}

// ---- report ----

ReportDialog::ReportDialog(wxWindow* parent, const std::string& title, const std::string& target,
                           bool include_post)
    : wxDialog(parent, wxID_ANY, wx(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    std::vector<std::string> reasons;
    for (const auto& [label, category] : REPORT_REASONS) reasons.push_back(label);
    shell::Form form(this);
    auto* reporting = form.text("Reporting", target, wxTE_READONLY);
    reporting->SetToolTip("Reporting");
    reason_ = form.choice("Reason", reasons, 0);
    reason_->SetToolTip("Reason");
    comment_ = form.multiline("Comment", "", 80, wxTE_DONTWRAP | wxHSCROLL, 1);
    comment_->SetToolTip("Comment");
    include_ = form.check("Include focused post in report", include_post);
    // Without a focused post the box is unchecked and disabled, so it cannot be ticked later.
    include_->Enable(include_post);
    forward_ = form.check("Forward report to remote instance if available");
    ok_cancel(form);
    form.finish();
    // The fixed size holds because the frame step below is told not to fit.
    SetSize(520, 360);
    finish_frame(
        this, reason_, [this] { return generic_context_help(this); }, false);
}

// Row 1, "Spam", returns "spam". No selection or a row outside the table returns "other".
std::string ReportDialog::get_category() const {
    const int at = reason_->GetSelection();
    if (at != wxNOT_FOUND && std::size_t(at) < REPORT_REASONS.size())
        return REPORT_REASONS[std::size_t(at)].second;
    return "other";
}

std::string ReportDialog::get_comment() const { return base::python_strip(text_of(comment_)); }
bool ReportDialog::should_include_post() const {
    return include_->IsEnabled() && include_->GetValue();
}
bool ReportDialog::should_forward() const { return forward_->GetValue(); }

}  // namespace quilmo::social
