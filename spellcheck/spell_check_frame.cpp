/*
 * Builds the review window by hand from wxWidgets controls and links it both ways to a
 * ReviewSession. User events go down as calls on the session, with the text of the replacement
 * field where a correction is needed, and the session comes back through the ReviewView overrides
 * to fill the fields, speak, raise, hide or close the window. The window keeps little state of its
 * own: the controls, a speaker made on first use and the control that last received the focus for
 * an issue. The controls must exist before the session does, since the view calls use them without
 * a null check.
 */
#include "spellcheck/spell_check_frame.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>

#include "shell/context_help.h"
#include "shell/data_location.h"
#include "shell/foreground.h"
#include "shell/help_catalogue.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/spell_session.h"
#include "shell/wx_scheduler.h"
#include "spellcheck/announcements.h"
#include "spellcheck/options_dialog.h"
#include "spellcheck/variant.h"

namespace fs = std::filesystem;

namespace quilmo::spellcheck {

namespace {

const shell::ShellVariant& variant() { return spellcheck_variant(); }

// The review hands over UTF-8 strings. FromUTF8 gives an empty string for bytes that are not valid
// UTF-8, so such a text would show as an empty field.
wxString wx_text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

// Counting from above wxID_HIGHEST keeps these ids apart from the stock ones wxWidgets uses for
// its own commands.
enum : int {
    ID_OPTIONS = wxID_HIGHEST + 1,
    ID_READ_SENTENCE,
};

}  // namespace

// scheduler_ reads the member hooks_, not the parameter, which has been moved from by then. This
// works because the header declares hooks_ before scheduler_, and members are initialized in the
// order of declaration.
SpellCheckFrame::SpellCheckFrame(const std::string& text, const fs::path& data_folder,
                                 WindowHandle originating_window, SpellCheckHooks hooks)
    : wxFrame(nullptr, wxID_ANY, APP_TITLE, wxDefaultPosition, wxSize(760, 420)),
      hooks_(std::move(hooks)),
      scheduler_(hooks_.scheduler ? hooks_.scheduler : &shell::ui_scheduler()) {
    // Comes before the session is made: show_issue writes straight into these controls.
    build_window();
    review_ = std::make_unique<ReviewSession>(text, data_folder, originating_window,
                                              static_cast<ReviewView&>(*this), shell::prompts(),
                                              *scheduler_, hooks_.suggestion_spell_delay_ms);
    // The first search waits until the current event is over, so the constructor returns first and
    // the caller can look at session_error() before an issue appears.
    review_->start();
}

// Defined here because the header only forward-declares shell::Speaker, and unique_ptr needs the
// complete type to delete it. Members go in reverse order of declaration: the session is destroyed
// before the speaker and the hooks its calls reach.
SpellCheckFrame::~SpellCheckFrame() = default;

// Rows and buttons are created in the order in which Tab visits them: word, context, suggestions,
// replacement, then the buttons. Moving a block here therefore changes keyboard navigation as well
// as the layout.
void SpellCheckFrame::build_window() {
    using platform::set_accessible_name;
    auto* panel = new wxPanel(this);
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    // Only the column of controls takes extra width; the labels keep theirs.
    grid->AddGrowableCol(1);

    // Each label is made before its control and linked to it: otherwise the toolkit
    // takes the label before a control for its label, one row off.
    auto add_row = [&](const char* label, int label_align, auto make) {
        auto* text = new wxStaticText(panel, wxID_ANY, label);
        auto* control = make();
        grid->Add(text, 0, label_align);
        grid->Add(control, 0, wxEXPAND);
        set_accessible_name(control, label);
        platform::set_label_target(text, control);
        return control;
    };
    word_ = add_row("Misspelled word", wxALIGN_CENTER_VERTICAL, [&] {
        return new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    });
    context_ = add_row("Context", wxALIGN_TOP, [&] {
        return new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 70),
                              wxTE_MULTILINE | wxTE_READONLY);
    });
    suggestions_ = add_row("Suggestions", wxALIGN_TOP, [&] {
        return new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 110));
    });
    // Without wxTE_PROCESS_ENTER the field would not send the wxEVT_TEXT_ENTER event bound further
    // down, and Enter would not make the change.
    replacement_ = add_row("Replacement", wxALIGN_CENTER_VERTICAL, [&] {
        return new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                              wxTE_PROCESS_ENTER);
    });

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The label carries the & that marks the Alt key, while the accessible name is given without
    // it.
    auto add_button = [&](const char* label, const char* name, void (SpellCheckFrame::*handler)()) {
        auto* button = new wxButton(panel, wxID_ANY, label);
        set_accessible_name(button, name);
        button->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
        // The sizer is asked before the button is added, so the first button gets no gap and each
        // later one gets 6 pixels on its left.
        buttons->Add(button, 0, buttons->IsEmpty() ? 0 : wxLEFT, 6);
        return button;
    };
    // The Alt letters must stay distinct: C, A, I, G, D and F are taken by these six buttons.
    change_ = add_button("&Change", "Change", &SpellCheckFrame::on_change);
    change_all_ = add_button("Change &All", "Change All", &SpellCheckFrame::on_change_all);
    ignore_ = add_button("&Ignore", "Ignore", &SpellCheckFrame::on_ignore);
    ignore_all_ = add_button("I&gnore All", "Ignore All", &SpellCheckFrame::on_ignore_all);
    add_ = add_button("A&dd", "Add", &SpellCheckFrame::on_add);
    finish_ = add_button("&Finish", "Finish", &SpellCheckFrame::on_finish);
    // Escape is Cancel's key: Alt+C belongs to Change.
    cancel_ = add_button("Cancel", "Cancel", &SpellCheckFrame::on_cancel);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 1, wxEXPAND | wxALL, 10);
    column->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    panel->SetSizer(column);
    SetSize(wxSize(760, 420));
    Centre(wxBOTH);

    suggestions_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_suggestion(); });
    suggestions_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_change(); });
    replacement_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_change(); });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { on_options(); }, ID_OPTIONS);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { on_read_sentence(); }, ID_READ_SENTENCE);

    wxAcceleratorEntry entries[] = {
        wxAcceleratorEntry(wxACCEL_CTRL, ',', ID_OPTIONS),
        wxAcceleratorEntry(wxACCEL_CTRL, 'R', ID_READ_SENTENCE),
        shell::context_help_accelerator_entry(),
    };
    // The count must match the number of entries above; an entry added without raising it would be
    // ignored.
    SetAcceleratorTable(wxAcceleratorTable(3, entries));
    shell::bind_context_help(
        this, [this] { return context_help_text(); }, variant().context_help);
    // Bound after the help: the window's own keys are seen first, the rest pass on.
    Bind(wxEVT_CHAR_HOOK, &SpellCheckFrame::on_key, this);
}

// ---- the view ----

void SpellCheckFrame::show_issue(const std::string& word, const std::string& context,
                                 const std::vector<std::string>& suggestions) {
    // ChangeValue, unlike SetValue, sends no text event, so filling the fields is not taken for
    // typing by the user.
    word_->ChangeValue(wx_text(word));
    context_->ChangeValue(wx_text(context));
    // In place: the screen reader hears the new first suggestion once.
    shell::replace_items(suggestions_, suggestions,
                         suggestions.empty() ? std::nullopt : std::optional<size_t>(0));
    // With the suggestions "their" and "there", the field gets "their" and the list the focus, so
    // Enter accepts it at once. With none, the word itself is put in the field, ready to be
    // edited.
    if (!suggestions.empty()) {
        replacement_->ChangeValue(wx_text(suggestions[0]));
        issue_focus_ = suggestions_;
    } else {
        replacement_->ChangeValue(wx_text(word));
        issue_focus_ = replacement_;
    }
    // The control is also remembered in issue_focus_, because schedule_activation passes it on
    // when the window is brought forward later.
    issue_focus_->SetFocus();
}

// Reads the selection and the focus at the moment of the call. A delayed spelling that asks after
// the user has tabbed away gets nullopt, even though the list still has a selected row.
std::optional<std::string> SpellCheckFrame::focused_suggestion() const {
    int selection = suggestions_->GetSelection();
    if (selection == wxNOT_FOUND || !shell::focus_within(wxWindow::FindFocus(), suggestions_))
        return std::nullopt;
    return suggestions_->GetString(selection).utf8_string();
}

// issue_focus_ is null until the first issue has been shown.
void SpellCheckFrame::schedule_activation() {
    shell::schedule_foreground_activation(this, issue_focus_, variant().foreground, scheduler_);
}

void SpellCheckFrame::bring_to_front() {
    shell::force_foreground_window(this, nullptr, variant().foreground, scheduler_);
}

// ---- the user's decisions ----

std::string SpellCheckFrame::selected_replacement() const {
    // The session applies the rule for blank input, so the window and the review agree on it: "
    // their " gives "their", and an empty field gives the current word.
    return review_->replacement_for(replacement_->GetValue().utf8_string());
}

// Copies the row into the replacement field before telling the session, since on_change reads that
// field and not the list. With no row selected, the field keeps its text and no spelling is asked
// for.
void SpellCheckFrame::on_suggestion() {
    int selection = suggestions_->GetSelection();
    if (selection == wxNOT_FOUND) return;
    replacement_->ChangeValue(suggestions_->GetString(selection));
    review_->suggestion_moved();
}

// The shared end of four routes: the Change button, a double click on a suggestion, Enter in the
// replacement field and Enter in the list through on_key.
void SpellCheckFrame::on_change() { review_->change(replacement_->GetValue().utf8_string()); }

void SpellCheckFrame::on_change_all() {
    review_->change_all(replacement_->GetValue().utf8_string());
}

void SpellCheckFrame::on_ignore() { review_->ignore(); }

void SpellCheckFrame::on_ignore_all() { review_->ignore_all(); }

void SpellCheckFrame::on_add() { review_->add(); }

void SpellCheckFrame::on_read_sentence() { review_->read_sentence(); }

void SpellCheckFrame::on_options() {
    if (!review_->options_available()) return;
    save_settings();
    OptionsDialog dialog(this, data_folder(), current_language());
    // The hook gets the same dialog object, so whatever it sets there is read back below just as
    // after ShowModal. Any result but wxID_OK leaves the review as it was.
    int result = hooks_.run_options ? hooks_.run_options(dialog) : dialog.ShowModal();
    if (result != wxID_OK) return;
    // Starts as the folder in use, so that if selected_folder() throws, apply_options still gets
    // the chosen language together with an unchanged folder.
    std::filesystem::path folder = data_folder();
    try {
        folder = dialog.selected_folder();
    } catch (const shell::DataLocationError&) {
        // OK refuses such a location; one set without it keeps the folder in use.
    }
    review_->apply_options(dialog.selected_language(), folder);
}

// Picks the text by the focus at the moment help is asked for. A new control needs its own branch
// here, or it gets the general text at the end.
std::string SpellCheckFrame::context_help_text() const {
    wxWindow* focus = wxWindow::FindFocus();
    if (shell::focus_within(focus, word_))
        return "This is the Misspelled word field. It shows the word currently being checked. The "
               "word is spoken and spelled when a new spelling issue appears. Use Tab to move to "
               "Suggestions or Replacement to decide what to do with it. Press Escape to cancel "
               "spell "
               "checking and close the window.";
    if (shell::focus_within(focus, context_))
        return "This is the Context field. It shows nearby text around the current spelling issue. "
               "The field is read-only, and you can use the arrow keys to review the text. From "
               "the "
               "main spell check window, press Control+R to hear the current sentence without "
               "moving "
               "here. Press Escape to cancel spell checking and close the window.";
    if (shell::focus_within(focus, suggestions_))
        return "This is the Suggestions list. Use Up Arrow and Down Arrow to move through spelling "
               "suggestions. The screen reader reads the focused suggestion, and Quilmo Spell "
               "Check spells it shortly afterwards. Press Enter to replace the misspelled word "
               "with the focused "
               "suggestion. Use Tab if you want to type your own replacement or choose another "
               "action.";
    if (shell::focus_within(focus, replacement_))
        return "This is the Replacement edit field. Type the correction you want. Press Enter to "
               "change the current word to this replacement. Use Tab and Shift+Tab to move to the "
               "suggestions list or action buttons.";
    if (shell::focus_within(focus, change_))
        return "This is the Change button. Press Enter or Space to replace this occurrence with "
               "the "
               "text in the Replacement field.";
    if (shell::focus_within(focus, change_all_))
        return "This is the Change All button. Press Enter or Space to replace this word "
               "throughout "
               "the current spell check with the text in the Replacement field.";
    if (shell::focus_within(focus, ignore_))
        return "This is the Ignore button. Press Enter or Space to skip this occurrence and move "
               "to "
               "the next issue.";
    if (shell::focus_within(focus, ignore_all_))
        return "This is the Ignore All button. Press Enter or Space to skip this word for the rest "
               "of "
               "the current spell check.";
    if (shell::focus_within(focus, add_))
        return "This is the Add button. Press Enter or Space to add the current word to the "
               "personal "
               "dictionary and move to the next issue.";
    if (shell::focus_within(focus, finish_))
        return "This is the Finish button. Press Enter or Space to finish the review. The "
               "corrected "
               "text is copied to the clipboard, and Quilmo Spell Check closes.";
    if (shell::focus_within(focus, cancel_))
        return "This is the Cancel button. Press Enter or Space to close Quilmo Spell Check "
               "without "
               "finishing.";
    return "This is Quilmo Spell Check. It checks plain text from the clipboard. When the review "
           "is "
           "finished, the corrected text is copied to the clipboard. Use Tab and Shift+Tab to move "
           "through the current word, context, suggestions, replacement field, and action buttons. "
           "Press Enter in the Suggestions list or Replacement field to change the current word. "
           "Press Delete to ignore the current issue. Press Control+R to hear the current "
           "sentence. "
           "Press Control+Comma to open Options. Press Escape to activate Cancel, stop spell "
           "checking, and close the window.";
}

// Sees keys before the focused control does. A branch that returns without Skip() ends the key
// there; so Ctrl+R, which is also in the accelerator table, reads the sentence once and not twice.
void SpellCheckFrame::on_key(wxKeyEvent& event) {
    int code = event.GetKeyCode();
    // Alt and Shift are ruled out, so Ctrl+Shift+R and Ctrl+Alt+R go on to the other handlers.
    if ((code == 'R' || code == 'r') && event.ControlDown() && !event.AltDown() &&
        !event.ShiftDown()) {
        on_read_sentence();
        return;
    }
    if (code == WXK_ESCAPE) {
        on_cancel();
        return;
    }
    // Enter is taken only while the list has the focus. Elsewhere it must pass on: on a button it
    // presses that button, and in the replacement field it raises the field's own Enter event.
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) &&
        shell::focus_within(wxWindow::FindFocus(), suggestions_)) {
        on_change();
        return;
    }
    if (code == WXK_DELETE) {
        on_ignore();
        return;
    }
    // Lets all other keys go on; without it Tab, the arrows and ordinary typing would never reach
    // the controls.
    event.Skip();
}

// ---- the ends of a review ----

void SpellCheckFrame::on_finish() { finish_spell_check(); }

// The true forces the close, so a close handler cannot veto it. The session's close() ends the
// window with the same call.
void SpellCheckFrame::on_cancel() { Close(true); }

// ---- speech and boxes ----

wxWindow* SpellCheckFrame::box_parent() { return IsShown() ? this : nullptr; }

// An empty text returns before a speaker is made. The speaker is created at the first real text
// and kept for the life of the window, so the make_speech_output hook runs at most once.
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

}  // namespace quilmo::spellcheck
