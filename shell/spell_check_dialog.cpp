/*
 * Walks the user through the misspelled words of a text. The session holds the text and the
 * current issue; the dialog shows that issue, passes the user's choice to the session and calls
 * show_next_issue() again until none is left. The ways out meet in end(), which acts once.
 * finish() takes the session's text as the result, while cancel() notes where the user was. Speech
 * goes through announce_: the word at once, and a suggestion's letters after a delay so that they
 * follow what the screen reader says itself.
 */
#include "shell/spell_check_dialog.h"

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "shell/context_help.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/where_am_i.h"
#include "shell/wx_scheduler.h"

namespace fs = std::filesystem;

namespace quilmo::shell {

namespace {

// The values index BUTTON_LABELS, buttons_ and both BUTTON_HELP tables, so a new or moved button
// must change in all of them, along with the loops that count to 7.
enum ButtonIndex { CHANGE, CHANGE_ALL, IGNORE, IGNORE_ALL, ADD, FINISH, CANCEL };

// Alt+C is Change's, so Cancel takes N (a plain "Cancel" would get the toolkit's
// stock "_Cancel" and its Alt+C too); Escape cancels as well.
const char* const BUTTON_LABELS[] = {"&Change", "Change &All", "&Ignore", "I&gnore All",
                                     "A&dd",    "&Finish",     "Ca&ncel"};

// Splits by code point, so that a letter of several bytes stays whole when spaced() puts blanks
// between letters.
std::u32string code_points(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) out.push_back(base::next_code_point(s, i));
    return out;
}

// "cat" becomes "c a t", which makes speech read letters instead of a word.
std::string spaced(std::string_view word) {
    std::string out;
    for (char32_t c : code_points(word)) {
        if (!out.empty()) out.push_back(' ');
        base::append_utf8(out, c);
    }
    return out;
}

// focus is one of the area names context_help_text() sets; an empty one, as for the buttons, gets
// the general text at the end. An empty word is replaced by a phrase, so the sentences still read
// well.
std::string notes_help(const std::string& focus, const std::string& word) {
    const std::string item = word.empty() ? "the current spelling item" : word;
    if (focus == "Suggestions")
        return help_lines({"This is the Suggestions list for " + item + ".",
                           "Use Up Arrow and Down Arrow to review suggestions.",
                           "Press Enter to replace the misspelled word with the selected "
                           "suggestion.",
                           "Tab to Ignore, Ignore All, Add, Change, Change All, Finish, or Cancel "
                           "and press Enter or Space.",
                           "Press Control+R to read the current sentence."});
    if (focus == "Replacement")
        return help_lines({"This is the Replacement edit field for " + item + ".",
                           "Type the replacement text you want to use.",
                           "Press Enter to change the current spelling item.",
                           "Tab to Change All if every matching item should be changed."});
    if (focus == "Context")
        return help_lines({"This is the Context field.",
                           "It shows nearby text so you can decide whether the spelling item is "
                           "really wrong.",
                           "Press Control+R to read the current sentence."});
    return help_lines({"This is the Spell Check dialog. The current item is " + item + ".",
                       "Use the Suggestions list or Replacement edit field to choose a correction.",
                       "Tab to Ignore to skip this item, Ignore All to skip this word for this "
                       "spell check, or Add to add it to your dictionary.",
                       "Tab to Finish and press Enter or Space when you are done."});
}

// The area names are tested before the button, and context_help_text() passes -1 when no button
// has the focus, which leads to the general text. Any other value is used directly as an index
// into BUTTON_HELP.
std::string word_help(const std::string& focus, int button, const std::string& word) {
    const std::string item = word.empty() ? "the current word" : word;
    const std::string intro = "This is the Spell Check dialog.";
    if (focus == "Suggestions")
        return help_lines({intro, "The focus is on Suggestions for " + item + ".",
                           "Use Up Arrow and Down Arrow to review suggested replacements.", "",
                           "Enter replaces this occurrence.", "Tab moves to Change.",
                           "Enter or Space on Change replaces this occurrence.",
                           "Change All replaces all matching occurrences.",
                           "Ignore skips this occurrence.",
                           "Ignore All skips this word throughout the check.",
                           "Add adds the word to the spelling dictionary."});
    if (focus == "Context")
        return help_lines({intro,
                           "The focus is on Context, a read-only edit field showing surrounding "
                           "text for the current spelling issue.",
                           "Use the Arrow keys to review the context.",
                           "Control+R reads the current sentence."});
    if (focus == "Replacement")
        return help_lines(
            {intro, "The focus is on Replacement.",
             "Type your own replacement for the misspelled word.", "", "Tab moves to Change.",
             "Enter or Space on Change replaces this occurrence.", "Tab moves to Change All.",
             "Enter or Space on Change All replaces all matching occurrences."});
    static const char* const BUTTON_HELP[] = {
        "The Change button replaces this occurrence with the selected suggestion or replacement "
        "text.",
        "The Change All button replaces all matching occurrences found during this spell check.",
        "The Ignore button skips this occurrence and moves to the next spelling issue.",
        "The Ignore All button skips this word throughout this spell check session.",
        "The Add button adds the current word to the spelling dictionary.",
        "The Finish button accepts the corrections already made and closes spell check.",
        "The Cancel button stops spell checking and returns to the document near the last "
        "spelling issue."};
    if (button >= 0) return help_lines({intro, BUTTON_HELP[button]});
    return help_lines({intro, "The current misspelled word is " + item + ".",
                       "Tab moves to Suggestions, Replacement, or the action buttons.",
                       "Control+R reads the current sentence."});
}

// Compares windows and not area names, because this set of texts also covers the Misspelled word
// field and has extra lines for two of the buttons. fields must come as misspelled word, context,
// replacement.
std::string social_help(wxWindow* focus, wxTextCtrl* const fields[3], wxListBox* suggestions,
                        wxButton* const buttons[7]) {
    static const char* const BUTTON_HELP[] = {
        "Change replaces this occurrence with the replacement text.",
        "Change All replaces every matching occurrence with the replacement text.",
        "Ignore skips this occurrence and moves to the next spelling issue.",
        "Ignore All skips all matching occurrences in this spell check session.",
        "Add adds the current word to the personal dictionary.",
        "Finish accepts the current spell check changes and returns to the text you were "
        "editing.",
        "Cancel closes spell check without applying remaining changes."};
    const char* const PRESS = "Press Enter or Space to activate it.";
    if (focus_within(focus, fields[0]))
        return help_lines({"Misspelled word shows the word currently being checked.",
                           "It is read-only.",
                           "Tab moves on through Context, Suggestions, Replacement and the "
                           "buttons; Shift+Tab moves back."});
    if (focus_within(focus, fields[1]))
        return help_lines({"Context shows the sentence around the current spelling issue.",
                           "Use the Arrow keys to review it.",
                           "Control+R reads the current sentence."});
    if (focus_within(focus, suggestions))
        return help_lines({"Suggestions lists possible replacements for the misspelled word.",
                           "Use Up and Down Arrow to move through them. The first suggestion is "
                           "spelled when the word is shown, and the one you stop on is spelled "
                           "too.",
                           "Enter changes the word to the selected suggestion."});
    if (focus_within(focus, fields[2]))
        return help_lines(
            {"Replacement contains the word that will be used if you choose "
             "Change.",
             "Type a replacement of your own here.",
             "Press Enter to change the word, or Tab to Change and press Enter or "
             "Space."});
    for (int i = 0; i < 7; ++i) {
        if (!focus_within(focus, buttons[i])) continue;
        // Ignore and Cancel have a key of their own in on_char_hook(), and their help names it.
        if (i == IGNORE) return help_lines({BUTTON_HELP[i], PRESS, "Delete also ignores."});
        if (i == CANCEL) return help_lines({BUTTON_HELP[i], PRESS, "Escape also cancels."});
        return help_lines({BUTTON_HELP[i], PRESS});
    }
    return help_lines({"This is the Spell Check dialog.",
                       "Choose a replacement in Suggestions or type one in Replacement.",
                       "Enter on a suggestion changes the word.", "Delete ignores the misspelling.",
                       "Control+R reads the current sentence.", "Escape cancels spell check."});
}

}  // namespace

fs::path shared_spell_check_folder() {
    return platform::map_windows_path(R"(C:\QuilmoData\QuilmoSpellCheck)");
}

// The language and the personal words come from the same shared folder, so programs that open
// their session here share one dictionary and one choice of language.
std::unique_ptr<SpellSession> open_shared_spell_session(std::string_view text,
                                                        SpellSessionOptions options) {
    const fs::path folder = shared_spell_check_folder();
    return std::make_unique<SpellSession>(text,
                                          spell_settings_language(load_spell_settings(folder)),
                                          personal_words_path(folder), std::move(options));
}

// "cat" becomes "cat, c a t": the word as a whole, then its letters.
std::string spell_for_speech(std::string_view word) {
    return std::string(word) + ", " + spaced(word);
}

// "cat" becomes "C A T". The capitals are made on the wide string, before the split, so that
// letters outside ASCII can change as well.
std::string suggestion_for_speech(std::string_view word) {
    return spaced(wx(std::string(word)).Upper().utf8_string());
}

// session is moved into session_ first, which is why the text is read from the member.
// corrected_text_ starts as the text the session came with, and only finish() replaces it. Without
// a scheduler the delays run on the user interface's own.
SpellCheckDialog::SpellCheckDialog(wxWindow* parent, std::unique_ptr<SpellSession> session,
                                   const SpellDialogVariant& variant,
                                   const ContextHelpVariant& help, Announce announce,
                                   Scheduler* scheduler)
    : wxDialog(parent, wxID_ANY, "Spell Check", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      session_(std::move(session)),
      variant_(variant),
      help_(help),
      announce_(std::move(announce)),
      scheduler_(scheduler ? scheduler : &ui_scheduler()),
      corrected_text_(session_->text()) {
    auto* panel = new wxPanel(this);
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->AddGrowableCol(1, 1);
    // Row 1 is Context, so extra height goes to the field with several lines.
    grid->AddGrowableRow(1, 1);
    // Each label is made before its control, so the screen reader is told it labels
    // that control and not the one after it.
    auto labelled = [&](const char* label, auto make) {
        auto* text = new wxStaticText(panel, wxID_ANY, label);
        auto* control = make();
        grid->Add(text, 0, wxALIGN_TOP);
        grid->Add(control, 1, wxEXPAND);
        platform::set_accessible_name(control, label);
        platform::set_label_target(text, control);
        return control;
    };
    word_ = labelled("Misspelled word", [&] {
        return new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    });
    context_ = labelled("Context", [&] {
        return new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 90),
                              wxTE_MULTILINE | wxTE_READONLY);
    });
    suggestions_ = labelled("Suggestions", [&] {
        return new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 140));
    });
    replacement_ = labelled("Replacement", [&] {
        // Without wxTE_PROCESS_ENTER the field would not send the wxEVT_TEXT_ENTER bound below.
        return new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                              wxTE_PROCESS_ENTER);
    });

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < 7; ++i) {
        buttons_[i] = make_button(panel, i == CANCEL ? wxID_CANCEL : wxID_ANY, BUTTON_LABELS[i]);
        row->Add(buttons_[i], 0, wxRIGHT, 6);
    }
    // Enter where no other control takes it changes the word.
    buttons_[CHANGE]->SetDefault();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 1, wxEXPAND | wxALL, 8);
    column->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    panel->SetSizer(column);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
    SetMinClientSize(wxSize(760, 430));
    SetClientSize(wxSize(760, 430));
    CentreOnParent();

    buttons_[CHANGE]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { change(); });
    buttons_[CHANGE_ALL]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { change_all(); });
    buttons_[IGNORE]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ignore(); });
    buttons_[IGNORE_ALL]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ignore_all(); });
    buttons_[ADD]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { add_word(); });
    buttons_[FINISH]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { finish(); });
    // The handler does not skip the event, so the default handling of wxID_CANCEL in wxDialog does
    // not close the window as well, and cancel() can note the position first.
    buttons_[CANCEL]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    suggestions_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { change(); });
    suggestions_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        const int chosen = suggestions_->GetSelection();
        if (chosen == wxNOT_FOUND) return;
        const std::string text = suggestions_->GetString(chosen).utf8_string();
        // ChangeValue() sends no text event, unlike SetValue(). Moving to another row replaces
        // whatever was typed in Replacement, so Change uses the row the user stopped on.
        replacement_->ChangeValue(wx(text));
        speak_suggestion_later(text, variant_.chosen_suggestion_delay_ms);
    });
    replacement_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { change(); });
    // The hook sees a key before the focused control does, which lets the dialog's keys work from
    // every field.
    Bind(wxEVT_CHAR_HOOK, &SpellCheckDialog::on_char_hook, this);
    bind_context_help(
        this, [this] { return context_help_text(); }, help_);
    if (variant_.where_am_i)
        bind_where_am_i(
            this,
            [this] {
                // The program's function is handed the dialog and the parts and does the rest;
                // hence the empty text returned and the second callback that ignores it.
                variant_.where_am_i(*this, where_am_i_parts());
                return std::string();
            },
            [](const std::string&) {});
    else
        bind_where_am_i(
            this, [this] { return where_am_i_text(); },
            [this](const std::string& text) {
                if (announce_) announce_(text);
            });
    // The first word is put in and focused before the dialog shows, so that the first
    // keys act on it: a focus given once the loop runs could come after them on a
    // busy machine. It is told once the dialog itself has been.
    if (std::optional<SpellingIssue> issue = session_->find_next()) {
        show_issue(*issue);
        // The issue is captured by value because the optional ends with this block. A first key
        // may already have ended the dialog by the time the call runs, so ended_ is asked again.
        CallAfter([this, issue = *issue] {
            if (!ended_) tell_issue(issue);
        });
    } else {
        // With nothing to correct, show_next_issue() will end the dialog, and that has to wait
        // until the constructor is done and events are being handled.
        CallAfter([this] { show_next_issue(); });
    }
}

SpellCheckDialog::~SpellCheckDialog() {
    // The timer's callback holds this, so the timer goes first, even when the dialog is destroyed
    // without passing through end().
    suggestion_timer_.reset();
    if (!variant_.spelling_outlives_dialog) ++*spelling_generation_;
}

// The first caller decides the return code; a second key or click that arrives while the dialog is
// closing changes nothing.
void SpellCheckDialog::end(int code) {
    if (ended_) return;
    ended_ = true;
    if (suggestion_timer_) suggestion_timer_->stop();
    if (!variant_.spelling_outlives_dialog) ++*spelling_generation_;
    end_dialog(this, code);
}

// Moves the session on and has three results. An issue is shown and told. No further issue after
// at least one was seen counts as finishing, so the corrections are kept. No issue at all gives a
// message and ends as cancelled, since there is nothing to take over.
void SpellCheckDialog::show_next_issue() {
    if (ended_) return;
    std::optional<SpellingIssue> issue = session_->find_next();
    if (!issue) {
        if (seen_issue_) {
            finish();
            return;
        }
        // Either way the user is told before the window closes; the spoken form spares them a box
        // to dismiss.
        if (variant_.speak_when_clean) {
            if (announce_) announce_("No spelling errors were found");
        } else {
            show_information_box(this, "No spelling errors were found.", "Spell Check Complete");
        }
        end(wxID_CANCEL);
        return;
    }
    show_issue(*issue);
    tell_issue(*issue);
}

// Must follow a successful find_next(), since the context and the suggestions are asked for the
// session's current issue. It only fills the fields and sets the focus; speaking is left to
// tell_issue(), so that the constructor can do the first part before the dialog is visible.
void SpellCheckDialog::show_issue(const SpellingIssue& issue) {
    seen_issue_ = true;
    word_->ChangeValue(wx(issue.word));
    context_->ChangeValue(wx(session_->context_for_current()));
    const std::vector<std::string> suggestions = session_->suggestions();
    // In place: the screen reader hears the new first suggestion once, not the
    // rows that went and came back.
    replace_items(suggestions_, suggestions,
                  suggestions.empty() ? std::nullopt : std::optional<size_t>(0));
    // The first suggestion is selected and also copied to Replacement, so Enter accepts it
    // straight away.
    if (!suggestions.empty()) {
        replacement_->ChangeValue(wx(suggestions.front()));
        suggestions_->SetFocus();
    } else {
        // Without suggestions the misspelled word itself is put in Replacement and focused, ready
        // to be edited.
        replacement_->ChangeValue(wx(issue.word));
        replacement_->SetFocus();
    }
    // Kept for tell_issue(), which for the first word runs later than this. Empty means there is
    // nothing to spell.
    first_suggestion_ = suggestions.empty() ? std::string() : suggestions.front();
}

// The word is announced at once and the first suggestion after its delay, so the letters do not
// run into the word.
void SpellCheckDialog::tell_issue(const SpellingIssue& issue) {
    if (announce_) announce_("Misspelled word " + spell_for_speech(issue.word));
    if (!first_suggestion_.empty())
        speak_suggestion_later(first_suggestion_, variant_.first_suggestion_delay_ms);
}

// Spells a suggestion once the delay has passed, and a newer request replaces one still waiting:
// arrowing quickly through the list spells only the row the user stops on. The variant chooses
// whether the wait belongs to the dialog, with a timer member, or can run on after it closes.
void SpellCheckDialog::speak_suggestion_later(const std::string& suggestion, int delay_ms) {
    if (variant_.spelling_outlives_dialog) {
        // The call owns copies of what it says, so it may run after the dialog is gone;
        // a newer spelling drops it.
        const std::uint64_t generation = ++*spelling_generation_;
        const std::string letters =
            variant_.suggestion_as_written ? spaced(suggestion) : suggestion_for_speech(suggestion);
        scheduler_->call_later(Milliseconds(delay_ms), [state = spelling_generation_, generation,
                                                        letters, announce = announce_] {
            // Each request takes the next number. If two rows take 5 and 6, the call for 5 finds
            // the counter at 6 and stays silent. Nothing here may use this, as the dialog may be
            // gone.
            if (*state == generation && announce) announce(letters);
        });
        return;
    }
    // The timer is made once and reads this member when it fires, so it speaks the latest
    // suggestion and not the one it was made for.
    pending_suggestion_ = suggestion;
    if (!suggestion_timer_)
        suggestion_timer_ = scheduler_->make_timer([this] {
            if (announce_)
                announce_(variant_.suggestion_as_written
                              ? spaced(pending_suggestion_)
                              : suggestion_for_speech(pending_suggestion_));
        });
    // With no timer to be had, the letters are spoken now instead of being lost.
    if (suggestion_timer_)
        suggestion_timer_->start(Milliseconds(delay_ms));
    else if (announce_)
        announce_(variant_.suggestion_as_written ? spaced(suggestion)
                                                 : suggestion_for_speech(suggestion));
}

// An empty or blank field stands for the current word itself, so Change on an emptied field leaves
// the text as it is and does not delete the word.
std::string SpellCheckDialog::replacement() const {
    std::string typed = base::python_strip(replacement_->GetValue().utf8_string());
    if (typed.empty() && session_->current_issue()) return session_->current_issue()->word;
    return typed;
}

// replacement() has to be read before show_next_issue(), which fills the field for the next word.
// Without a current issue there is nothing to replace, so the call does nothing.
void SpellCheckDialog::change() {
    if (!session_->current_issue()) return;
    session_->replace_current(replacement());
    show_next_issue();
}

// As change(), but the session applies the replacement to the matching words too before the walk
// goes on.
void SpellCheckDialog::change_all() {
    if (!session_->current_issue()) return;
    session_->replace_current_all(replacement());
    show_next_issue();
}

// The session is told nothing: the word stays in the text and the walk moves on. Only ignore_all()
// makes the session remember the word.
void SpellCheckDialog::ignore() { show_next_issue(); }

void SpellCheckDialog::ignore_all() {
    session_->ignore_current_all();
    show_next_issue();
}

void SpellCheckDialog::add_word() {
    try {
        session_->add_current_to_dictionary();
        if (announce_) announce_("Word added");
    } catch (const std::exception& error) {
        // After a failure the dialog stays on the same word, so the user can still choose another
        // way to deal with it.
        show_error_box(this, error.what(), "Spell Check");
        return;
    }
    show_next_issue();
}

// Also reached from the Finish button with issues left: changes made so far are kept and the
// remaining words stay as they are.
void SpellCheckDialog::finish() {
    corrected_text_ = session_->text();
    end(wxID_OK);
}

void SpellCheckDialog::cancel() {
    // Set only when there is a current issue. corrected_text_ is left alone, so after a cancel it
    // still holds the opening text, whatever was changed in the session.
    if (const auto& issue = session_->current_issue()) cancel_position_ = issue->start;
    end(wxID_CANCEL);
}

void SpellCheckDialog::read_sentence() {
    const std::string sentence = session_->sentence_for_current();
    if (announce_) announce_(sentence.empty() ? "No current sentence" : sentence);
}

// Answers for the focused control alone, for example "Spell Check, Suggestions, their, 1 of 4";
// rows count from 0, hence the 1 added. The buttons have no answer of their own and share the last
// line with the Misspelled word field.
std::string SpellCheckDialog::where_am_i_text() const {
    wxWindow* focus = focused_control_of(const_cast<SpellCheckDialog*>(this));
    if (focus_within(focus, suggestions_)) {
        const int count = static_cast<int>(suggestions_->GetCount());
        const int chosen = suggestions_->GetSelection();
        if (chosen == wxNOT_FOUND)
            return "Spell Check, Suggestions, " + std::to_string(count) + " suggestions";
        return "Spell Check, Suggestions, " + suggestions_->GetString(chosen).utf8_string() + ", " +
               std::to_string(chosen + 1) + " of " + std::to_string(count);
    }
    if (focus_within(focus, context_)) return "Spell Check, Context";
    if (focus_within(focus, replacement_))
        return "Spell Check, Replacement, " + replacement_->GetValue().utf8_string();
    return "Spell Check, Misspelled word, " + word_->GetValue().utf8_string();
}

// Unlike where_am_i_text(), this gives the whole state wherever the focus is, leaving out what is
// empty: "misspelled word teh, t e h, suggestion 1 of 3, the, replacement the".
std::string SpellCheckDialog::where_am_i_parts() const {
    std::vector<std::string> parts;
    const std::string word = base::python_strip(word_->GetValue().utf8_string());
    if (!word.empty()) parts.push_back("misspelled word " + spell_for_speech(word));
    const int count = static_cast<int>(suggestions_->GetCount());
    const int chosen = suggestions_->GetSelection();
    if (chosen != wxNOT_FOUND)
        parts.push_back("suggestion " + std::to_string(chosen + 1) + " of " +
                        std::to_string(count) + ", " +
                        suggestions_->GetString(chosen).utf8_string());
    else if (count > 0)
        parts.push_back(std::to_string(count) + " suggestions");
    const std::string replacement = base::python_strip(replacement_->GetValue().utf8_string());
    if (!replacement.empty()) parts.push_back("replacement " + replacement);
    return base::join(parts, ", ");
}

// The social texts work on the windows themselves; the other two sets work on an area name, which
// stays empty for the buttons and the Misspelled word field.
std::string SpellCheckDialog::context_help_text() const {
    wxWindow* focus = focused_control_of(const_cast<SpellCheckDialog*>(this));
    if (variant_.help == SpellDialogVariant::HelpTexts::Social) {
        wxTextCtrl* const fields[3] = {word_, context_, replacement_};
        return social_help(focus, fields, suggestions_, buttons_);
    }
    const std::string word = word_->GetValue().utf8_string();
    std::string area;
    if (focus_within(focus, suggestions_))
        area = "Suggestions";
    else if (focus_within(focus, replacement_))
        area = "Replacement";
    else if (focus_within(focus, context_))
        area = "Context";
    if (variant_.help == SpellDialogVariant::HelpTexts::Notes) return notes_help(area, word);
    int button = -1;
    // Buttons are searched only when no area matched. If none of them has the focus either, button
    // stays -1 and word_help() gives its general text.
    for (int i = 0; i < 7 && area.empty(); ++i)
        if (focus_within(focus, buttons_[i])) button = i;
    return word_help(area, button, word);
}

// A key handled here returns without Skip(), so neither the focused control nor the default button
// sees it.
void SpellCheckDialog::on_char_hook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();
    if (key == WXK_ESCAPE) {
        cancel();
        return;
    }
    // Without delete_with_modifiers, Delete together with Ctrl or Alt is left to the focused
    // control. Shift is not looked at.
    if (key == WXK_DELETE && (variant_.delete_with_modifiers || (!ctrl && !alt))) {
        ignore();
        return;
    }
    if (ctrl && !alt && !shift && (key == 'R' || key == 'r')) {
        read_sentence();
        return;
    }
    // Enter is taken here for the suggestions only. On a button it must still press that button,
    // and Replacement has its own event for it.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !ctrl && !alt &&
        focus_within(FindFocus(), suggestions_)) {
        change();
        return;
    }
    // Other keys have to go on, or typing, Tab and the arrow keys would stop working in the
    // dialog.
    event.Skip();
}

}  // namespace quilmo::shell
