// Spelling while typing and the personal word list of QuilmoWord's window: the
// alert sound after a space, and Add and Remove Word on the list QuilmoWord
// shares with the suite's other spelling programs, and the jumps between
// misspellings (Alt+semicolon, Alt+apostrophe). Every message is speech only.
#include <wx/log.h>
#include <wx/menu.h>

#include <quilmo/platform/paths.h>

#include "shell/prompts.h"
#include "shell/spell_check_dialog.h"
#include "shell/spell_session.h"
#include "word/engine/markdown_support.h"
#include "word/engine/variant.h"
#include "word/engine/word_spelling.h"
#include "word/window/command_ids.h"
#include "word/window/editor_commands.h"
#include "word/window/live_spelling.h"
#include "word/window/misspelled_words_dialog.h"
#include "word/window/quilmo_word_frame.h"

namespace quilmo::word {

// The path and the chosen writing format are asked first. The look of the text counts only while
// the document has no path, so a saved .txt file full of Markdown signs is still checked as plain
// text unless its format says otherwise.
bool QuilmoWordFrame::spell_check_document_is_markdown(const std::string& text) {
    const DocumentState* document = active_document();
    if (document && document->path && is_markdown_path(*document->path)) return true;
    if (document && document->writing_format == "Markdown") return true;
    return (!document || !document->path) && text_looks_like_markdown(text);
}

// Makes sure a dictionary for the present language is loaded, and reuses the one at hand while the
// language is the same. Other methods reset the pointer to force a fresh read of the personal
// words; the next call here then does the loading.
bool QuilmoWordFrame::prepare_live_spell_dictionary() {
    const std::string language = spell_check_language();
    if (live_spell_dictionary_ && live_spell_language_ == language) return true;
    try {
        // Built in a local variable first: if loading throws, the members keep their old
        // dictionary and language together instead of a mismatched pair.
        auto dictionary =
            std::make_unique<shell::SpellDictionary>(language, shared_personal_words_file());
        live_spell_dictionary_ = std::move(dictionary);
        live_spell_language_ = language;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The new state is stored before the dictionary is tried, so turning the alerts off never depends
// on a dictionary being available.
void QuilmoWordFrame::on_toggle_live_spell_alert() {
    live_spell_alert_enabled_ = !live_spell_alert_enabled_;
    settings_["live_spell_alert_enabled"] = live_spell_alert_enabled_;
    (void)save_settings();
    if (!live_spell_alert_enabled_) {
        announce("Live spelling alerts off", false);
        return;
    }
    // Without a dictionary the alerts could never sound, so the setting is turned off again and
    // saved a second time. The stored state then agrees with what is announced.
    if (!prepare_live_spell_dictionary()) {
        live_spell_alert_enabled_ = false;
        settings_["live_spell_alert_enabled"] = false;
        (void)save_settings();
        announce("Live spelling alerts are not available", false);
        return;
    }
    announce("Live spelling alerts on", false);
}

bool QuilmoWordFrame::live_spell_word_is_misspelled(const std::string& word) {
    return word::live_spell_word_is_misspelled(live_spell_dictionary_.get(), word);
}

// Decides whether the word just finished deserves the sound. The cheap tests come first, and since
// the dictionary is prepared here, a changed language or word list takes effect at the next
// completed word. A selection means there is no plain typing position, so nothing is checked.
void QuilmoWordFrame::schedule_live_spell_alert_for_completed_word() {
    DocumentEditor* page_editor = editor();
    if (!live_spell_alert_enabled_ || !page_editor || !prepare_live_spell_dictionary()) return;
    const Text text = editor_document_text(*page_editor);
    const EditorSelection selection = editor_commands().editor_selection(text);
    if (!selection.empty()) return;
    if (!live_spell_alert_due(text, selection.start,
                              spell_check_document_is_markdown(to_utf8(text)),
                              live_spell_dictionary_.get()))
        return;
    // The sound is posted rather than played at once, so the window may be gone by the time it
    // runs. The weak pointer does not keep the window alive; once it has expired, the posted code
    // returns before touching any member.
    std::weak_ptr<bool> alive = alive_;
    scheduler_->post([this, alive] {
        if (alive.expired()) return;
        ++live_misspelling_reports_;
        play_sound_file(platform::map_windows_path(MISSPELLING_SOUND_FILE));
    });
}

// Takes the word from the selection or cursor through word_for_dictionary_add(), and gets an empty
// one when there is no editor. The list on disk is changed first; the dictionary in memory is not
// edited but dropped, so it is built again from the list.
void QuilmoWordFrame::on_add_word_to_dictionary() {
    DocumentEditor* page_editor = editor();
    const Text text = page_editor ? editor_document_text(*page_editor) : Text();
    const std::string word =
        page_editor
            ? to_utf8(word_for_dictionary_add(text, editor_commands().editor_selection(text)))
            : std::string();
    if (word.empty()) {
        announce("No word selected", false);
        return;
    }
    if (!append_personal_word(shared_personal_words_file(), word)) {
        live_spell_dictionary_.reset();
        announce("Could not add word", false);
        return;
    }
    if (live_spell_dictionary_) {
        // The list holds it now; the live dictionary reads it again at the next check.
        live_spell_dictionary_.reset();
    }
    announce("Added " + normalized_dictionary_word(word) + " to dictionary", false);
}

void QuilmoWordFrame::on_remove_word_from_dictionary() {
    DocumentEditor* page_editor = editor();
    const Text text = page_editor ? editor_document_text(*page_editor) : Text();
    const std::string word =
        page_editor
            ? to_utf8(word_for_dictionary_add(text, editor_commands().editor_selection(text)))
            : std::string();
    if (word.empty()) {
        announce("No word selected", false);
        return;
    }
    if (remove_personal_word(shared_personal_words_file(), word) != PersonalWordRemoval::removed) {
        announce("Word was not in dictionary", false);
        return;
    }
    // Dropped so that the next check loads the list without this word; the old dictionary would go
    // on accepting it.
    live_spell_dictionary_.reset();
    announce("Removed " + normalized_dictionary_word(word) + " from dictionary", false);
}

// Opens a fresh session over the whole text for each jump, with the document's ignored words, the
// parts to skip and a starting point. The session gets its own copy of the ignored words, so words
// ignored later count only in sessions opened after that.
std::unique_ptr<shell::SpellSession> QuilmoWordFrame::quick_spelling_session(
    const std::string& text, std::size_t start_position) {
    std::unordered_set<std::string> ignored;
    if (const DocumentState* document = active_document(); document && document->spell_ignore_all)
        ignored.insert(document->spell_ignore_all->begin(), document->spell_ignore_all->end());
    // Measured in the editor's text units, not in UTF-8 bytes, because the start position counts
    // those units. For "é a" the length is 3 although the UTF-8 form has 4 bytes, so the byte
    // length would let a start position past the end through.
    const std::size_t length = to_text(text).size();
    return open_word_spell_session(
        text, spell_check_language(), shared_personal_words_file(),
        std::min(start_position, length), std::move(ignored),
        word_spell_skip_ranges(text, spell_check_document_is_markdown(text)));
}

// Connects the editor's keys to the methods below. The hooks hold this window by pointer, so they
// must not be called once it is gone.
void QuilmoWordFrame::install_spelling_hooks(EditorKeyHooks& hooks) {
    hooks.spelling_navigation = [this](const EditorKey& key) {
        const std::string target =
            spelling_navigation_target(key.key_code, key.unicode, key.raw_key_code, key.shift);
        // An empty target means the key is none of the spelling jumps, and it is left without
        // effect or speech.
        if (!target.empty()) navigate_spelling_error(target);
    };
    hooks.quick_spelling_menu = [this] {
        if (!show_quick_spelling_menu_if_available()) announce("No spelling options", false);
    };
    // The editor's context-menu request (the Applications key reaches the editor so)
    // is taken in quick navigation mode as the keys are.
    hooks.quick_spelling_context_menu = [this] {
        // False tells the caller that the request was not taken. Inside the mode it counts as
        // taken even when there was nothing to show, as the user has already been told so.
        if (!quick_navigation_mode_) return false;
        if (!show_quick_spelling_menu_if_available()) announce("No spelling options", false);
        return true;
    };
}

// Selects and speaks the first, last, next or previous misspelling; any target other than the
// first three names means previous. Every path returns true, including those that find nothing,
// because the key has been dealt with and the result spoken.
bool QuilmoWordFrame::navigate_spelling_error(const std::string& target) {
    DocumentEditor* page_editor = editor();
    if (!page_editor) return true;
    const Text text = editor_document_text(*page_editor);
    const std::string utf8 = to_utf8(text);
    const EditorSelection selection = editor_commands().editor_selection(text);
    const std::size_t current = selection.start;
    std::unique_ptr<shell::SpellSession> pass;
    std::optional<shell::SpellingIssue> issue;
    try {
        // The pass whose current issue is the found one (a later "next" starts after it).
        auto settle_on = [&](const std::optional<shell::SpellingIssue>& found) {
            issue = found;
            if (!found) return;
            // The search for the last or previous issue has already run past the one wanted. A
            // second session starting at that issue finds it again at once, and so has it as its
            // current issue for the menu and for the next jump.
            pass = quick_spelling_session(utf8, found->start);
            pass->find_next();
        };
        if (target == "first") {
            pass = quick_spelling_session(utf8, 0);
            issue = pass->find_next();
        } else if (target == "last") {
            pass = quick_spelling_session(utf8, 0);
            std::optional<shell::SpellingIssue> last;
            while (auto found = pass->find_next()) last = found;
            settle_on(last);
        } else if (target == "next") {
            // Starting from the beginning of the word lets a cursor in the middle of a misspelled
            // word find that very word instead of skipping it.
            std::size_t start = word_start_at_or_before_position(text, static_cast<long>(current));
            if (quick_spell_session_ && quick_spell_session_->current_issue()) {
                const shell::SpellingIssue& shown = *quick_spell_session_->current_issue();
                // If the issue shown last is still exactly selected, the search goes on from its
                // end. With an issue at 10 to 15 selected, starting at 10 would report it again
                // for ever, while 15 moves on.
                if (selection.start == shown.start && selection.end == shown.end) start = shown.end;
            }
            pass = quick_spelling_session(utf8, start);
            issue = pass->find_next();
        } else {
            // A session only runs forwards, so the previous issue is found by walking from the top
            // and keeping the last one that starts before the cursor. With issues at 4, 12 and 30
            // and the cursor at 12, the walk keeps 4 and stops at 12.
            pass = quick_spelling_session(utf8, 0);
            std::optional<shell::SpellingIssue> before;
            while (auto found = pass->find_next()) {
                if (found->start >= current) break;
                before = found;
            }
            settle_on(before);
        }
    } catch (const std::exception&) {
        announce("Spell check is not available", false);
        return true;
    }
    // The session of the earlier jump is kept in this case, as is the selection, so a jump that
    // finds nothing does not take away the menu for the word still shown.
    if (!issue) {
        announce("No misspelling found", false);
        return true;
    }
    // Replaced only after a hit. The menu takes its word and suggestions from this session, and
    // the next jump compares the selection with its current issue.
    quick_spell_session_ = std::move(pass);
    editor_commands().select_text_range(text, issue->start, issue->end);
    update_line_status();
    announce("Misspelled word " + shell::spell_for_speech(issue->word), false);
    return true;
}

// Any direction that is not positive, zero included, goes to the previous misspelling.
bool QuilmoWordFrame::quick_navigate_misspelling(int direction) {
    return navigate_spelling_error(direction > 0 ? "next" : "previous");
}

constexpr int QUICK_SPELLING_MENU_SUGGESTIONS = 8;
constexpr int QUICK_SPELLING_SUGGESTION_DELAY_MS = 650;

// The menu belongs to the issue last jumped to, so the selection must still match it at both ends.
// Once the cursor has moved or the selection has changed, this returns false and the callers say
// that there are no options, rather than correcting a word the user has left.
bool QuilmoWordFrame::show_quick_spelling_menu_if_available() {
    DocumentEditor* page_editor = editor();
    if (!quick_navigation_mode_ || !page_editor || !quick_spell_session_ ||
        !quick_spell_session_->current_issue())
        return false;
    const Text text = editor_document_text(*page_editor);
    const EditorSelection selection = editor_commands().editor_selection(text);
    const shell::SpellingIssue& issue = *quick_spell_session_->current_issue();
    if (selection.start != issue.start || selection.end != issue.end) return false;
    show_quick_spelling_menu();
    return true;
}

// Builds the menu, waits for the choice and then carries it out. The menu's own handler only notes
// the identifier, which is why it can use local variables: they outlive the popup.
void QuilmoWordFrame::show_quick_spelling_menu() {
    DocumentEditor* page_editor = editor();
    if (!page_editor || !quick_spell_session_) return;
    std::vector<std::string> suggestions;
    // A failed lookup of suggestions leaves the list empty, and the menu still offers the ignore
    // and add commands.
    try {
        suggestions = quick_spell_session_->suggestions();
    } catch (const std::exception&) {
    }
    wxMenu menu;
    // Identifiers are reused from one menu to the next. An entry left from a longer list would tie
    // an identifier to a suggestion meant for another word.
    quick_spelling_suggestion_menu_ids_.clear();
    for (int i = 0; i < QUICK_SPELLING_MENU_SUGGESTIONS && i < static_cast<int>(suggestions.size());
         ++i) {
        // The third suggestion, for example, gets the base identifier plus 2, and the same number
        // leads back to its text after the choice and while it is highlighted.
        quick_spelling_suggestion_menu_ids_[QUICK_SPELLING_SUGGESTION_BASE_ID + i] = suggestions[i];
        menu.Append(QUICK_SPELLING_SUGGESTION_BASE_ID + i, wxString::FromUTF8(suggestions[i]));
    }
    if (!suggestions.empty()) menu.AppendSeparator();
    menu.Append(QUICK_SPELLING_IGNORE_ID, "Ignore");
    menu.Append(QUICK_SPELLING_IGNORE_ALL_ID, "Ignore All");
    menu.Append(QUICK_SPELLING_ADD_ID, "Add to Dictionary");
    // Stays at this value when the menu is dismissed, and then none of the branches at the end
    // applies.
    int chosen = wxID_NONE;
    menu.Bind(wxEVT_MENU, [&chosen](wxCommandEvent& event) { chosen = event.GetId(); });
    menu.Bind(wxEVT_MENU_HIGHLIGHT,
              [this](wxMenuEvent& event) { on_quick_spelling_menu_highlight(event.GetId()); });
    page_editor->PopupMenu(&menu);
    // A suggestion still waiting to be spoken would otherwise be heard after the menu has closed,
    // over the announcement of the choice.
    if (quick_spelling_suggestion_timer_) quick_spelling_suggestion_timer_->stop();
    // The choice runs once the menu is gone, so its speech follows the menu's closing.
    if (const auto it = quick_spelling_suggestion_menu_ids_.find(chosen);
        it != quick_spelling_suggestion_menu_ids_.end())
        apply_quick_spelling_replacement(it->second);
    else if (chosen == QUICK_SPELLING_IGNORE_ID)
        on_quick_spelling_ignore();
    else if (chosen == QUICK_SPELLING_IGNORE_ALL_ID)
        on_quick_spelling_ignore_all();
    else if (chosen == QUICK_SPELLING_ADD_ID)
        on_quick_spelling_add();
}

// Speaks a suggestion only after the user has rested on it for 650 milliseconds. Each new
// highlight stops the timer first, so moving quickly through the list speaks just the item where
// the movement ends.
void QuilmoWordFrame::on_quick_spelling_menu_highlight(int id) {
    if (quick_spelling_suggestion_timer_) quick_spelling_suggestion_timer_->stop();
    const auto it = quick_spelling_suggestion_menu_ids_.find(id);
    // The fixed commands are not in this map, so reaching one of them cancels the pending speech
    // and starts none.
    if (it == quick_spelling_suggestion_menu_ids_.end()) return;
    quick_spelling_pending_suggestion_ = it->second;
    // One timer serves all menus. Its callback reads the pending suggestion when it fires, not
    // when it was made, so it speaks the latest one.
    if (!quick_spelling_suggestion_timer_) {
        std::weak_ptr<bool> alive = alive_;
        quick_spelling_suggestion_timer_ = scheduler_->make_timer([this, alive] {
            if (alive.expired()) return;
            // Speech only: the spelled suggestion is not brailled.
            services_.speaker->say(
                shell::suggestion_for_speech(quick_spelling_pending_suggestion_));
        });
    }
    if (quick_spelling_suggestion_timer_)
        quick_spelling_suggestion_timer_->start(
            shell::Milliseconds(QUICK_SPELLING_SUGGESTION_DELAY_MS));
}

// Corrects the current issue in place. The positions come from the session, so the text must not
// have changed since the jump; show_quick_spelling_menu_if_available() has compared them with the
// selection just before the menu opened.
void QuilmoWordFrame::apply_quick_spelling_replacement(const std::string& replacement) {
    DocumentEditor* page_editor = editor();
    if (!page_editor || !quick_spell_session_ || !quick_spell_session_->current_issue()) return;
    const shell::SpellingIssue issue = *quick_spell_session_->current_issue();
    const Text text = editor_document_text(*page_editor);
    try {
        (void)create_backup(to_utf8(text), current_path());
    } catch (const std::exception& error) {
        // The correction still goes in; the backups' folder is what failed.
        wxLogDebug("No backup before the spelling correction: %s", error.what());
    }
    editor_commands().select_text_range(text, issue.start, issue.end);
    editor_commands().replace_editor_text_range(*page_editor, text, static_cast<long>(issue.start),
                                                static_cast<long>(issue.end), to_text(replacement));
    mark_document_changed(active_document());
    update_title();
    update_line_status();
    announce("Changed to " + replacement, false);
}

// Nothing is recorded, so the same word is still reported elsewhere. The selection stays on the
// issue, which makes the next jump start after it.
void QuilmoWordFrame::on_quick_spelling_ignore() { announce("Ignored", false); }

// The word goes into the document's own set under its dictionary key, and the set is created at
// the first use. Each jump opens a new session from this set, so the word is passed over from the
// next jump on.
void QuilmoWordFrame::on_quick_spelling_ignore_all() {
    DocumentState* document = active_document();
    if (document && quick_spell_session_ && quick_spell_session_->current_issue()) {
        if (!document->spell_ignore_all) document->spell_ignore_all.emplace();
        document->spell_ignore_all->insert(
            shell::dictionary_key(quick_spell_session_->current_issue()->word));
    }
    announce("Ignored all", false);
}

void QuilmoWordFrame::on_quick_spelling_add() {
    if (quick_spell_session_ && quick_spell_session_->current_issue()) {
        // Through the list's lock, as the dictionary commands write it.
        if (append_personal_word(shared_personal_words_file(),
                                 quick_spell_session_->current_issue()->word))
            live_spell_dictionary_.reset();
    }
    announce("Word added", false);
}

// Checks the selection, or the whole text when nothing is selected, in a dialog that works on its
// own copy. Positions inside the dialog count from the start of that part, so the start is added
// whenever one is used in the editor.
void QuilmoWordFrame::on_spell_check() {
    DocumentEditor* page_editor = editor();
    DocumentState* document = active_document();
    if (!page_editor || !document) return;
    const Text text = editor_document_text(*page_editor);
    const EditorSelection selection = editor_commands().editor_selection(text);
    const std::size_t start = selection.empty() ? 0 : selection.start;
    const std::size_t end = selection.empty() ? text.size() : selection.end;
    const std::string whole = to_utf8(text);
    const std::string checked = to_utf8(TextView(text).substr(start, end - start));
    if (checked.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
        announce("There is no text to spell check", false);
        return;
    }
    // The ranges to skip are worked out on the whole text, as Markdown that begins before the
    // selection can reach into it. They are then moved to the selected part, the only text the
    // session sees.
    const auto skip = translate_ranges_to_slice(
        word_spell_skip_ranges(whole, spell_check_document_is_markdown(whole)), start, end);
    std::unordered_set<std::string> ignored;
    if (document->spell_ignore_all)
        ignored.insert(document->spell_ignore_all->begin(), document->spell_ignore_all->end());
    // Declared outside the try block because opening the session can throw before any dialog
    // exists, while the code after the block needs the pointer.
    shell::SpellCheckDialog* dialog = nullptr;
    // The dialog speaks through the speech output only: nothing of it is brailled.
    const auto say = [this](const std::string& message) { services_.speaker->say(message); };
    try {
        shell::SpellDialogVariant variant;
        variant.help = shell::SpellDialogVariant::HelpTexts::Word;
        variant.speak_when_clean = true;
        dialog = new shell::SpellCheckDialog(
            this,
            open_word_spell_session(checked, spell_check_language(), shared_personal_words_file(),
                                    0, std::move(ignored), skip),
            variant, quilmo_word_variant().context_help, say, scheduler_);
    } catch (const std::exception& error) {
        shell::show_error_box(this, error.what(), "Spell Check");
        announce("Spell check is not available", false);
        return;
    }
    const int result = dialog->ShowModal();
    // All results are copied out here because the dialog must not be used after Destroy().
    const std::string corrected = dialog->corrected_text();
    const std::size_t cursor = dialog->session().cursor();
    const std::optional<std::size_t> cancel_position = dialog->cancel_position();
    // Words ignored in the dialog are kept for the document even when the dialog is cancelled. The
    // session began with the old set, so its set can take the place of the document's.
    document->spell_ignore_all.emplace(dialog->session().ignore_all().begin(),
                                       dialog->session().ignore_all().end());
    dialog->Destroy();
    if (result != wxID_OK) {
        // The corrections made in the dialog are dropped: the text stays as it was.
        if (cancel_position) {
            page_editor->SetFocus();
            // The clamp keeps the cursor within the part that was checked, in the unchanged text.
            // For a part from 100 to 150, a cancel position of 12 gives 112, and one of 70 gives
            // 150.
            editor_commands().set_text_insertion_point(
                text, start + std::min(*cancel_position, end - start));
            page_editor->ShowPosition(page_editor->GetInsertionPoint());
            update_line_status();
        }
        return;
    }
    const Text replacement = to_text(corrected);
    // With no corrections there is no backup and no change mark, so a clean check does not leave
    // the document looking unsaved.
    if (corrected != checked) {
        try {
            (void)create_backup(to_utf8(text), current_path());
        } catch (const std::exception& error) {
            wxLogDebug("No backup before the spell check's corrections: %s", error.what());
        }
        const Text now = editor_commands().replace_editor_text_range(
            *page_editor, text, static_cast<long>(start), static_cast<long>(end), replacement);
        // The cursor is placed in the text as it is after the replacement, whose length may differ
        // from the old one. With a start of 100 and a replacement of 48 units, a cursor of 60 is
        // held at 148.
        editor_commands().set_text_insertion_point(now,
                                                   start + std::min(cursor, replacement.size()));
        mark_document_changed(document);
        update_title();
        update_line_status();
    }
    announce("Spell check complete", false);
}

// Lists the misspellings of the selection or the whole text and goes to the one chosen. The text
// itself is never changed, so there is no backup and no change mark.
void QuilmoWordFrame::on_misspelled_words() {
    DocumentEditor* page_editor = editor();
    DocumentState* document = active_document();
    if (!page_editor || !document) return;
    const Text text = editor_document_text(*page_editor);
    const EditorSelection selection = editor_commands().editor_selection(text);
    const std::size_t start = selection.empty() ? 0 : selection.start;
    const std::size_t end = selection.empty() ? text.size() : selection.end;
    const std::string whole = to_utf8(text);
    const std::string checked = to_utf8(TextView(text).substr(start, end - start));
    if (checked.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
        announce("There is no text to check", false);
        return;
    }
    std::unordered_set<std::string> ignored;
    if (document->spell_ignore_all)
        ignored.insert(document->spell_ignore_all->begin(), document->spell_ignore_all->end());
    std::vector<LinedSpellingIssue> issues;
    try {
        const auto session = open_word_spell_session(
            checked, spell_check_language(), shared_personal_words_file(), 0, std::move(ignored),
            translate_ranges_to_slice(
                word_spell_skip_ranges(whole, spell_check_document_is_markdown(whole)), start,
                end));
        // Lines are counted once along the text rather than from its start per issue.
        std::size_t line = 1, counted = 0;
        while (const std::optional<shell::SpellingIssue> found = session->find_next()) {
            shell::SpellingIssue issue = *found;
            // Moved from the checked part to the whole document before the lines are counted, so a
            // selection further down still gets the document's line numbers.
            issue.start += start;
            issue.end += start;
            for (; counted < issue.start && counted < text.size(); ++counted)
                if (text[counted] == '\n') ++line;
            issues.push_back({issue, line});
        }
        document->spell_ignore_all.emplace(session->ignore_all().begin(),
                                           session->ignore_all().end());
    } catch (const std::exception& error) {
        shell::show_error_box(this, error.what(), "Misspelled Words");
        announce("Spell check is not available", false);
        return;
    }
    if (issues.empty()) {
        shell::show_information_box(this, "No misspelled words were found.", "Misspelled Words");
        return;
    }
    // The choice is copied out so that the dialog is gone before the focus returns to the editor.
    std::optional<LinedSpellingIssue> chosen;
    {
        MisspelledWordsDialog dialog(this, std::move(issues), [this](const std::string& message) {
            services_.speaker->say(message);
        });
        if (dialog.ShowModal() != wxID_OK) return;
        chosen = dialog.selected_issue();
    }
    if (!chosen) return;
    page_editor->SetFocus();
    // The listed positions already count from the start of the document, so no offset is added
    // here.
    editor_commands().select_text_range(text, chosen->issue.start, chosen->issue.end);
    page_editor->ShowPosition(page_editor->GetInsertionPoint());
    update_line_status();
    announce("Misspelled word " + shell::spell_for_speech(chosen->issue.word), false);
}

}  // namespace quilmo::word
