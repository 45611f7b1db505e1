#include "spellcheck/spell_check_frame.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>

#include "shell/context_help.h"
#include "shell/data_location.h"
#include "shell/foreground.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/spell_session.h"
#include "spellcheck/variant.h"
#include "spellcheck/announcements.h"
#include "spellcheck/options_dialog.h"

namespace fs = std::filesystem;

namespace quilmo::spellcheck {

namespace {

const shell::ShellVariant& variant() { return spellcheck_variant(); }

wxString wx_text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

enum : int {
  ID_OPTIONS = wxID_HIGHEST + 1,
  ID_READ_SENTENCE,
  ID_AFTER_OK_TIMER,
  ID_AFTER_RESTORE_TIMER,
  ID_SUGGESTION_TIMER,
};

bool is_within(wxWindow* focus, wxWindow* control) {
  for (wxWindow* w = focus; w; w = w->GetParent())
    if (w == control) return true;
  return false;
}

}  // namespace

int show_foreground_message_dialog(wxWindow* parent, const wxString& message,
                                   const wxString& title, long style) {
  auto* dialog = new wxMessageDialog(parent, message, title, style);
  shell::schedule_foreground_activation(dialog, nullptr, variant().foreground);
  int result = dialog->ShowModal();
  dialog->Destroy();
  return result;
}

SpellCheckFrame::SpellCheckFrame(const std::string& text, const fs::path& data_folder,
                                 WindowHandle originating_window, SpellCheckHooks hooks)
    : wxFrame(nullptr, wxID_ANY, APP_TITLE, wxDefaultPosition, wxSize(760, 420)),
      data_folder_(data_folder),
      originating_window_(originating_window),
      hooks_(std::move(hooks)),
      after_ok_timer_(this, ID_AFTER_OK_TIMER),
      after_restore_timer_(this, ID_AFTER_RESTORE_TIMER),
      suggestion_timer_(this, ID_SUGGESTION_TIMER) {
  build_window();
  settings_ = load_settings();
  try {
    session_ = std::make_unique<shell::SpellSession>(text, current_language(),
                                                     shell::personal_words_path(data_folder_));
  } catch (const std::exception& e) {
    session_error_ = e.what();
    return;
  }
  CallAfter([this] { show_next_issue(); });
}

SpellCheckFrame::~SpellCheckFrame() = default;

void SpellCheckFrame::build_window() {
  using platform::set_accessible_name;
  auto* panel = new wxPanel(this);
  auto* grid = new wxFlexGridSizer(2, 8, 8);
  grid->AddGrowableCol(1);

  auto add_row = [&](const char* label, wxWindow* control, int label_align) {
    grid->Add(new wxStaticText(panel, wxID_ANY, label), 0, label_align);
    grid->Add(control, 0, wxEXPAND);
    set_accessible_name(control, label);
  };
  word_ = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  add_row("Misspelled word", word_, wxALIGN_CENTER_VERTICAL);
  context_ = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 70),
                            wxTE_MULTILINE | wxTE_READONLY);
  add_row("Context", context_, wxALIGN_TOP);
  suggestions_ = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 110));
  add_row("Suggestions", suggestions_, wxALIGN_TOP);
  replacement_ = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                wxTE_PROCESS_ENTER);
  add_row("Replacement", replacement_, wxALIGN_CENTER_VERTICAL);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto add_button = [&](const char* label, const char* name, void (SpellCheckFrame::*handler)()) {
    auto* button = new wxButton(panel, wxID_ANY, label);
    set_accessible_name(button, name);
    button->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
    buttons->Add(button, 0, buttons->IsEmpty() ? 0 : wxLEFT, 6);
    return button;
  };
  change_ = add_button("&Change", "Change", &SpellCheckFrame::on_change);
  change_all_ = add_button("Change &All", "Change All", &SpellCheckFrame::on_change_all);
  ignore_ = add_button("&Ignore", "Ignore", &SpellCheckFrame::on_ignore);
  ignore_all_ = add_button("I&gnore All", "Ignore All", &SpellCheckFrame::on_ignore_all);
  add_ = add_button("A&dd", "Add", &SpellCheckFrame::on_add);
  finish_ = add_button("&Finish", "Finish", &SpellCheckFrame::on_finish);
  cancel_ = add_button("&Cancel", "Cancel", &SpellCheckFrame::on_cancel);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(grid, 1, wxEXPAND | wxALL, 10);
  column->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  panel->SetSizer(column);
  SetSize(wxSize(760, 420));
  Centre(wxBOTH);

  suggestions_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_suggestion(); });
  suggestions_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_change(); });
  replacement_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_change(); });
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { on_options(); }, ID_OPTIONS);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { on_read_sentence(); }, ID_READ_SENTENCE);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { paste_corrected_text_and_close(); }, ID_AFTER_OK_TIMER);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { send_paste_and_close(); }, ID_AFTER_RESTORE_TIMER);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { spell_focused_suggestion(); }, ID_SUGGESTION_TIMER);

  wxAcceleratorEntry entries[] = {
      wxAcceleratorEntry(wxACCEL_CTRL, ',', ID_OPTIONS),
      wxAcceleratorEntry(wxACCEL_CTRL, 'R', ID_READ_SENTENCE),
      shell::context_help_accelerator_entry(),
  };
  SetAcceleratorTable(wxAcceleratorTable(3, entries));
  shell::bind_context_help(this, [this] { return context_help_text(); }, variant().context_help);
  // Bound after the help: the window's own keys are seen first, the rest pass on.
  Bind(wxEVT_CHAR_HOOK, &SpellCheckFrame::on_key, this);
}

// ---- settings ----

nlohmann::ordered_json SpellCheckFrame::load_settings() {
  try {
    shell::ensure_data_folder(variant().data_location, data_folder_);
  } catch (const std::exception&) {
    // Reading goes on: a folder that cannot be made just has no settings yet.
  }
  return shell::load_spell_settings(data_folder_);
}

std::string SpellCheckFrame::current_language() const {
  return shell::spell_settings_language(settings_);
}

bool SpellCheckFrame::save_settings() {
  try {
    shell::ensure_data_folder(variant().data_location, data_folder_);
    shell::save_spell_settings(data_folder_, settings_);
    return true;
  } catch (const std::exception& e) {
    say("Settings could not be saved");
    message(wx_text(std::string("The settings could not be saved.\n\n") + e.what()), APP_TITLE,
            wxOK | wxICON_ERROR);
    return false;
  }
}

// ---- the review ----

void SpellCheckFrame::show_next_issue() {
  if (!session_ || finishing_) return;
  std::optional<shell::SpellingIssue> issue = session_->find_next();
  if (!issue) {
    if (!seen_an_issue_)
      no_errors_found();
    else
      finish_spell_check();
    return;
  }
  seen_an_issue_ = true;
  suggestion_timer_.Stop();
  word_->ChangeValue(wx_text(issue->word));
  context_->ChangeValue(wx_text(session_->context_for_current()));
  std::vector<std::string> list = session_->suggestions();
  wxArrayString items;
  for (const std::string& s : list) items.Add(wx_text(s));
  suggestions_->Set(items);
  wxWindow* focus = nullptr;
  if (!list.empty()) {
    suggestions_->SetSelection(0);
    replacement_->ChangeValue(items[0]);
    focus = suggestions_;
  } else {
    replacement_->ChangeValue(wx_text(issue->word));
    focus = replacement_;
  }
  focus->SetFocus();
  say(misspelled_word_announcement(issue->word));
  if (!activation_scheduled_ && IsShown()) {
    activation_scheduled_ = true;
    shell::schedule_foreground_activation(this, focus, variant().foreground);
  }
}

std::string SpellCheckFrame::selected_replacement() const {
  wxString typed = replacement_->GetValue();
  typed.Trim(true).Trim(false);
  if (typed.empty()) return word_->GetValue().utf8_string();
  return typed.utf8_string();
}

void SpellCheckFrame::on_suggestion() {
  int selection = suggestions_->GetSelection();
  if (selection == wxNOT_FOUND) return;
  replacement_->ChangeValue(suggestions_->GetString(selection));
  suggestion_timer_.StartOnce(hooks_.suggestion_spell_delay_ms);
}

void SpellCheckFrame::spell_focused_suggestion() {
  int selection = suggestions_->GetSelection();
  if (selection == wxNOT_FOUND || !is_within(wxWindow::FindFocus(), suggestions_)) return;
  say(spelled_out(suggestions_->GetString(selection).utf8_string()));
}

void SpellCheckFrame::on_change() {
  if (!session_) return;
  session_->replace_current(selected_replacement());
  show_next_issue();
}

void SpellCheckFrame::on_change_all() {
  if (!session_) return;
  session_->replace_current_all(selected_replacement());
  show_next_issue();
}

void SpellCheckFrame::on_ignore() { show_next_issue(); }

void SpellCheckFrame::on_ignore_all() {
  if (!session_) return;
  session_->ignore_current_all();
  show_next_issue();
}

void SpellCheckFrame::on_add() {
  if (!session_) return;
  try {
    session_->add_current_to_dictionary();
  } catch (const std::exception& e) {
    // The misspelling stays on show, so the user can decide otherwise.
    say("Word not added");
    message(wx_text(e.what()), APP_TITLE, wxOK | wxICON_ERROR);
    return;
  }
  say("Word added");
  show_next_issue();
}

void SpellCheckFrame::on_read_sentence() {
  std::string sentence = session_ ? session_->sentence_for_current() : std::string();
  say(sentence.empty() ? "No current sentence." : sentence);
}

bool SpellCheckFrame::restart_session(const std::string& language) {
  try {
    session_ = std::make_unique<shell::SpellSession>(session_->text(), language,
                                                     shell::personal_words_path(data_folder_));
    return true;
  } catch (const std::exception& e) {
    say("Dictionary error");
    message(wx_text(e.what()), APP_TITLE, wxOK | wxICON_ERROR);
    return false;
  }
}

void SpellCheckFrame::on_options() {
  if (!session_ || finishing_) return;
  save_settings();
  OptionsDialog dialog(this, data_folder_, current_language());
  int result = hooks_.run_options ? hooks_.run_options(dialog) : dialog.ShowModal();
  if (result != wxID_OK) return;
  std::string language = dialog.selected_language();
  fs::path folder = dialog.selected_folder();
  bool new_session = false;

  if (language != current_language()) {
    nlohmann::ordered_json before = settings_;
    settings_["language"] = language;
    if (restart_session(language)) {
      new_session = true;
      save_settings();
      say("Dictionary changed");
    } else {
      settings_ = before;
    }
  }

  const auto& location = variant().data_location;
  if (!shell::same_path(folder, data_folder_)) {
    wxString question = "Change data location to " + wx_text(folder.string()) +
                        "? Existing data will be copied there. Old data will not be deleted.";
    if (message(question, "Confirm Data Location", wxYES_NO | wxICON_QUESTION) == wxID_YES) {
      try {
        shell::copy_data_folder(location, data_folder_, folder);
        shell::save_location(location, folder);
        data_folder_ = folder;
        settings_ = load_settings();
        session_ = std::make_unique<shell::SpellSession>(session_->text(), current_language(),
                                                         shell::personal_words_path(data_folder_));
        new_session = true;
        say("Data location changed");
        message("Data location changed.", "Options", wxOK | wxICON_INFORMATION);
      } catch (const std::exception& e) {
        say("Data location error");
        message(wx_text(std::string("Data location could not be changed.\n\n") + e.what()), "Error",
                wxOK | wxICON_ERROR);
      }
    }
  }
  if (new_session) show_next_issue();
}

std::string SpellCheckFrame::context_help_text() const {
  wxWindow* focus = wxWindow::FindFocus();
  if (is_within(focus, word_))
    return "This is the Misspelled word field. It shows the word currently being checked. The "
           "word is spoken and spelled when a new spelling issue appears. Use Tab to move to "
           "Suggestions or Replacement to decide what to do with it. Press Escape to cancel spell "
           "checking and close the window.";
  if (is_within(focus, context_))
    return "This is the Context field. It shows nearby text around the current spelling issue. "
           "The field is read-only, and you can use the arrow keys to review the text. From the "
           "main spell check window, press Control+R to hear the current sentence without moving "
           "here. Press Escape to cancel spell checking and close the window.";
  if (is_within(focus, suggestions_))
    return "This is the Suggestions list. Use Up Arrow and Down Arrow to move through spelling "
           "suggestions. JAWS reads the focused suggestion, and Quilmo Spell Check spells it "
           "shortly afterwards. Press Enter to replace the misspelled word with the focused "
           "suggestion. Use Tab if you want to type your own replacement or choose another action.";
  if (is_within(focus, replacement_))
    return "This is the Replacement edit field. Type the correction you want. Press Enter to "
           "change the current word to this replacement. Use Tab and Shift+Tab to move to the "
           "suggestions list or action buttons.";
  if (is_within(focus, change_))
    return "This is the Change button. Press Enter or Space to replace this occurrence with the "
           "text in the Replacement field.";
  if (is_within(focus, change_all_))
    return "This is the Change All button. Press Enter or Space to replace this word throughout "
           "the current spell check with the text in the Replacement field.";
  if (is_within(focus, ignore_))
    return "This is the Ignore button. Press Enter or Space to skip this occurrence and move to "
           "the next issue.";
  if (is_within(focus, ignore_all_))
    return "This is the Ignore All button. Press Enter or Space to skip this word for the rest of "
           "the current spell check.";
  if (is_within(focus, add_))
    return "This is the Add button. Press Enter or Space to add the current word to the personal "
           "dictionary and move to the next issue.";
  if (is_within(focus, finish_))
    return "This is the Finish button. Press Enter or Space to finish the review. The corrected "
           "text is copied to the clipboard, and Quilmo Spell Check closes.";
  if (is_within(focus, cancel_))
    return "This is the Cancel button. Press Enter or Space to close Quilmo Spell Check without "
           "finishing.";
  return "This is Quilmo Spell Check. It checks plain text from the clipboard. When the review is "
         "finished, the corrected text is copied to the clipboard. Use Tab and Shift+Tab to move "
         "through the current word, context, suggestions, replacement field, and action buttons. "
         "Press Enter in the Suggestions list or Replacement field to change the current word. "
         "Press Delete to ignore the current issue. Press Control+R to hear the current sentence. "
         "Press Control+Comma to open Options. Press Escape to activate Cancel, stop spell "
         "checking, and close the window.";
}

void SpellCheckFrame::on_key(wxKeyEvent& event) {
  int code = event.GetKeyCode();
  if ((code == 'R' || code == 'r') && event.ControlDown() && !event.AltDown() &&
      !event.ShiftDown()) {
    on_read_sentence();
    return;
  }
  if (code == WXK_ESCAPE) {
    on_cancel();
    return;
  }
  if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) &&
      is_within(wxWindow::FindFocus(), suggestions_)) {
    on_change();
    return;
  }
  if (code == WXK_DELETE) {
    on_ignore();
    return;
  }
  event.Skip();
}

// ---- the ends of a review ----

void SpellCheckFrame::on_finish() { finish_spell_check(); }

void SpellCheckFrame::on_cancel() { Close(true); }

void SpellCheckFrame::finish_spell_check() {
  if (!session_ || finishing_) return;
  if (!write_clipboard_text(session_->text())) {
    message("The corrected text could not be copied to the clipboard.", "Clipboard Error",
            wxOK | wxICON_ERROR);
    return;
  }
  save_settings();
  finishing_ = true;
  message("Spell check is complete, the selected text will be replaced when you press Enter.",
          "Spell Check Complete", wxOK | wxICON_INFORMATION, true);
  Hide();
  after_ok_timer_.StartOnce(PASTE_AFTER_OK_DELAY_MS);
}

void SpellCheckFrame::paste_corrected_text_and_close() {
  restore_foreground_window(originating_window_);
  after_restore_timer_.StartOnce(PASTE_AFTER_RESTORE_DELAY_MS);
}

void SpellCheckFrame::send_paste_and_close() {
  if (!send_paste_message(originating_window_)) {
    say(NOT_PASTED_MESSAGE);
    message(NOT_PASTED_MESSAGE, "Spell Check Complete", wxOK | wxICON_INFORMATION, true);
  }
  Close(true);
}

void SpellCheckFrame::no_errors_found() {
  save_settings();
  shell::force_foreground_window(this, nullptr, variant().foreground);
  message("No spelling errors were found.", "Spell Check Complete", wxOK | wxICON_INFORMATION,
          true);
  Close(true);
}

// ---- speech and messages ----

void SpellCheckFrame::say(const std::string& text) {
  if (text.empty()) return;
  if (!speaker_) {
    if (hooks_.make_speech_output)
      speaker_ = std::make_unique<shell::Speaker>(variant().speech, nullptr,
                                                  shell::Speaker::StatusFallback{},
                                                  hooks_.make_speech_output());
    else
      speaker_ = shell::make_speaker(variant().speech);
  }
  speaker_->say(text);
}

int SpellCheckFrame::message(const wxString& text, const wxString& title, long style,
                             bool foreground) {
  wxWindow* parent = IsShown() ? this : nullptr;
  if (hooks_.message) return hooks_.message(parent, text, title, style, foreground);
  if (foreground) return show_foreground_message_dialog(parent, text, title, style);
  wxMessageDialog dialog(parent, text, title, style);
  return dialog.ShowModal();
}

}  // namespace quilmo::spellcheck
