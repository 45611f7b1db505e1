/*
 * Builds four modal dialogs that gather or show text for the AI tools and translation. In the
 * three that ask for something, OK runs on_ok, which checks the input, stores the answer in
 * members and only then ends the dialog; a failed check speaks its reason and leaves the dialog
 * open. Callers read the stored answer after ShowModal returns wxID_OK. Each dialog also binds a
 * where_am_i that speaks its title, the current field and a position or length.
 */
#include "social/posting/ai_text_dialogs.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/spell_session.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"
#include "social/ui/speaker.h"

namespace quilmo::social {

namespace {

using shell::wx;

void say(const std::string& text) { speaker().speak(text); }

// Shift is let through, but Ctrl+Enter and Alt+Enter do not count as Enter.
bool is_enter(const wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    return (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.ControlDown() &&
           !event.AltDown();
}

std::string characters(wxTextCtrl* text) {
    return std::to_string(text->GetValue().length()) + " characters";
}

// With the third of eight rows selected this gives the row's text and ", 3 of 8"; with none
// selected it gives the count and the plural, such as "8 tools".
std::string list_position(wxListBox* list, const std::string& plural) {
    const int count = int(list->GetCount());
    const int selection = list->GetSelection();
    if (selection == wxNOT_FOUND) return std::to_string(count) + " " + plural;
    return list->GetString(unsigned(selection)).utf8_string() + ", " +
           std::to_string(selection + 1) + " of " + std::to_string(count);
}

// OK (the default) and Cancel in the closing row.
void ok_cancel_row(shell::Form& form) {
    const auto buttons = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    buttons[0]->SetDefault();
}

// These two actions look up a single word, so on_tool_changed swaps the Text field for them.
// run_chatgpt_text_tools_for_control tests the same two names, and the two places must agree.
bool is_word_action(const std::string& action) {
    return action == "thesaurus" || action == "dictionary";
}

}  // namespace

// ---- tools ----

ChatGPTTextToolsDialog::ChatGPTTextToolsDialog(wxWindow* parent, std::vector<ChatGPTTextTool> tools,
                                               const std::string& initial_text,
                                               const std::string& current_word,
                                               bool whole_field_scope)
    : wxDialog(parent, wxID_ANY, "ChatGPT Text Tools", wxDefaultPosition, wxSize(760, 560),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      tools_(std::move(tools)),
      initial_text_(initial_text),
      current_word_(current_word),
      whole_field_scope_(whole_field_scope) {
    std::vector<std::string> names;
    for (const ChatGPTTextTool& tool : tools_) names.push_back(tool.name);
    shell::Form form(this);
    tools_list_ = form.list("Tools", names, 200, 1);
    // Selecting from code sends no wxEVT_LISTBOX, so on_tool_changed does not run here and the
    // field opens with initial_text.
    if (!names.empty()) tools_list_->SetSelection(0);
    text_ = form.multiline("Text", initial_text, 160, 0, 1);
    ok_cancel_row(form);
    form.finish();

    tools_list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_tool_changed(); });
    tools_list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_ok(); });
    // The handler does not skip the event, so wxDialog's own OK handling never closes the dialog
    // past the checks in on_ok.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); }, wxID_OK);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Limited to the list, because Enter in the multi-line Text field has to reach the control
        // and start a new line.
        if (is_enter(event) && shell::focus_within(FindFocus(), tools_list_)) {
            on_ok();
            return;
        }
        event.Skip();
    });
    bind_dialog_where_am_i(this, [this] { where_am_i(); });
    SetSize(760, 560);
    CentreOnParent();
    focus_when_shown(this, tools_list_);
}

std::string ChatGPTTextToolsDialog::selected_text() const {
    return text_->GetValue().utf8_string();
}

// Keeps the Text field in step with the kind of tool. With "a quick fox" as the whole field and
// "quick" as the current word, moving to the thesaurus shows "quick", and moving on to a tool for
// whole texts shows "a quick fox" again.
void ChatGPTTextToolsDialog::on_tool_changed() {
    const int selection = tools_list_->GetSelection();
    const bool word_tool = selection != wxNOT_FOUND && selection < int(tools_.size()) &&
                           is_word_action(tools_[std::size_t(selection)].action);
    if (whole_field_scope_ && !current_word_.empty() && word_tool) {
        // The flag makes the swap happen once: going from thesaurus to dictionary leaves the field
        // alone, with whatever the user typed over the word.
        if (!word_tool_text_active_) {
            text_->ChangeValue(wx(current_word_));
            word_tool_text_active_ = true;
        }
    } else if (word_tool_text_active_) {
        // Reached only after a swap, so moving between tools that are not word tools keeps the
        // user's edits. The text put back is the one the dialog opened with.
        text_->ChangeValue(wx(initial_text_));
        word_tool_text_active_ = false;
    }
}

// selected_tool_ is filled only when both checks pass, so it stays empty after Cancel and callers
// can test it as well as the return code.
void ChatGPTTextToolsDialog::on_ok() {
    const int selection = tools_list_->GetSelection();
    if (selection == wxNOT_FOUND || selection >= int(tools_.size())) {
        say("No tool selected");
        return;
    }
    if (shell::is_blank_text(selected_text())) {
        say("Enter text first");
        text_->SetFocus();
        return;
    }
    // A copy, so the caller's tool does not depend on the list selection afterwards.
    selected_tool_ = tools_[std::size_t(selection)];
    shell::end_dialog(this, wxID_OK);
}

void ChatGPTTextToolsDialog::where_am_i() {
    if (shell::focus_within(FindFocus(), tools_list_))
        say("ChatGPT Text Tools, Tools, " + list_position(tools_list_, "tools"));
    else
        say("ChatGPT Text Tools, Text, " + characters(text_));
}

// ---- translation ----

TranslateTextDialog::TranslateTextDialog(wxWindow* parent, const std::string& initial_text,
                                         const std::string& default_language)
    : wxDialog(parent, wxID_ANY, "Translate Text", wxDefaultPosition, wxSize(760, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    std::vector<std::string> languages(std::begin(TRANSLATE_LANGUAGE_CHOICES),
                                       std::end(TRANSLATE_LANGUAGE_CHOICES));
    shell::Form form(this);
    language_ = form.combo("Translate to", languages, default_language);
    language_->SetToolTip("Translate to");
    // The match is exact, case included. "English" is found at index 0 and selected; a language
    // outside the list is written into the box as free text, which on_ok accepts like a listed
    // one.
    const auto listed = std::find(languages.begin(), languages.end(), default_language);
    if (listed != languages.end())
        language_->SetSelection(int(listed - languages.begin()));
    else
        language_->SetValue(wx(default_language));
    text_ = form.multiline("Text", initial_text, 200, 0, 1);
    text_->SetToolTip("Text");
    ok_cancel_row(form);
    form.finish();

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); }, wxID_OK);
    bind_dialog_where_am_i(this, [this] { where_am_i(); });
    SetSize(760, 520);
    CentreOnParent();
    focus_when_shown(this, language_);
}

void TranslateTextDialog::on_ok() {
    // The language is trimmed, so a box holding only spaces counts as empty. The text below is
    // tested for blankness but stored untrimmed, since its outer spaces belong to what will be
    // replaced.
    const std::string language = base::python_strip(language_->GetValue().utf8_string());
    if (language.empty()) {
        say("Choose or type a language");
        language_->SetFocus();
        return;
    }
    const std::string text = text_->GetValue().utf8_string();
    if (shell::is_blank_text(text)) {
        say("Enter text first");
        text_->SetFocus();
        return;
    }
    // Both answers are stored together after the last check; a refused OK leaves them as they
    // were.
    target_language_ = language;
    source_text_ = text;
    shell::end_dialog(this, wxID_OK);
}

void TranslateTextDialog::where_am_i() {
    if (shell::focus_within(FindFocus(), language_))
        say("Translate Text, Translate to, " + language_->GetValue().utf8_string());
    else
        say("Translate Text, Text, " + characters(text_));
}

// ---- thesaurus ----

ChatGPTThesaurusDialog::ChatGPTThesaurusDialog(wxWindow* parent, const std::string& word,
                                               const std::vector<std::string>& alternatives)
    : wxDialog(parent, wxID_ANY, "Thesaurus", wxDefaultPosition, wxSize(520, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    list_ = new wxListBox(form.panel(), wxID_ANY, wxDefaultPosition, wxSize(-1, 220));
    for (const std::string& alternative : alternatives) list_->Append(wx(alternative));
    // With no alternatives nothing is selected, and on_ok then refuses to close.
    // apply_chatgpt_text_tool_result does not open the dialog for an empty list.
    if (!alternatives.empty()) list_->SetSelection(0);
    form.add(list_, "Alternatives", 1, "Alternatives for " + word);
    ok_cancel_row(form);
    form.finish();

    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_ok(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); }, wxID_OK);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Enter on the list goes through on_ok like the button and the double click, so the chosen
        // word is stored before the dialog ends.
        if (is_enter(event) && shell::focus_within(FindFocus(), list_)) {
            on_ok();
            return;
        }
        event.Skip();
    });
    bind_dialog_where_am_i(this, [this] { where_am_i(); });
    SetSize(520, 420);
    CentreOnParent();
    focus_when_shown(this, list_);
}

void ChatGPTThesaurusDialog::on_ok() {
    const int selection = list_->GetSelection();
    if (selection == wxNOT_FOUND) {
        say("No alternative selected");
        return;
    }
    // The row's text is the answer, not its index. It stays empty unless this line runs, and the
    // caller treats an empty answer like Cancel.
    selected_alternative_ = list_->GetString(unsigned(selection)).utf8_string();
    shell::end_dialog(this, wxID_OK);
}

void ChatGPTThesaurusDialog::where_am_i() {
    say("Thesaurus, Alternatives, " + list_position(list_, "alternatives"));
}

// ---- result ----

ChatGPTTextResultDialog::ChatGPTTextResultDialog(wxWindow* parent, const std::string& title,
                                                 const std::string& label, const std::string& text)
    : wxDialog(parent, wxID_ANY, wx(title), wxDefaultPosition, wxSize(700, 450),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      title_(title),
      label_(label) {
    shell::Form form(this);
    text_ = form.multiline(label, text, 260, wxTE_READONLY, 1);
    // There is nothing to check or store here, so OK has no handler of its own and wxDialog's
    // default one ends the modal loop.
    const auto buttons = form.buttons({{wxID_OK, "&OK", ""}});
    buttons[0]->SetDefault();
    form.finish();
    bind_dialog_where_am_i(this, [this] { where_am_i(); });
    SetSize(700, 450);
    CentreOnParent();
    focus_when_shown(this, text_);
}

// Title and label come from the caller, so the same dialog speaks as a definition, a tool result
// or a translation.
void ChatGPTTextResultDialog::where_am_i() {
    say(title_ + ", " + label_ + ", " + characters(text_));
}

}  // namespace quilmo::social
