/*
 * Runs one review from the first misspelling to the paste, while the view shows and speaks, the
 * prompts ask and the scheduler times. start() posts the first step; after that the user's
 * decisions lead back to show_next_issue() until the session has no issue left. A text without
 * issues ends with a message. Any other goes to the clipboard, and two delayed steps restore the
 * noted window and paste. The session must match the language in settings_ and the word list in
 * data_folder_, so a change of either makes a new session.
 */
#include "spellcheck/review_session.h"

#include <utility>

#include "base/text.h"
#include "shell/data_location.h"
#include "shell/prompts.h"
#include "shell/spell_session.h"
#include "spellcheck/announcements.h"
#include "spellcheck/variant.h"

namespace fs = std::filesystem;

namespace quilmo::spellcheck {

namespace {

const shell::DataLocationVariant& location_variant() { return spellcheck_variant().data_location; }

}  // namespace

ReviewSession::ReviewSession(const std::string& text, const fs::path& data_folder,
                             WindowHandle originating_window, ReviewView& view,
                             shell::Prompts& prompts, shell::Scheduler& scheduler,
                             int suggestion_spell_delay_ms)
    : view_(view),
      prompts_(prompts),
      scheduler_(scheduler),
      data_folder_(data_folder),
      originating_window_(originating_window),
      suggestion_spell_delay_ms_(suggestion_spell_delay_ms) {
    after_ok_timer_ = scheduler_.make_timer([this] { paste_corrected_text_and_close(); });
    after_restore_timer_ = scheduler_.make_timer([this] { send_paste_and_close(); });
    suggestion_timer_ = scheduler_.make_timer([this] { spell_focused_suggestion(); });
    // Comes before the session, because current_language() reads settings_.
    settings_ = load_settings();
    // A failure leaves session_ null and its reason in session_error_, so the object still exists
    // but has nothing to review. The methods below test session_ before they use it.
    try {
        session_ = std::make_unique<shell::SpellSession>(text, current_language(),
                                                         shell::personal_words_path(data_folder_));
    } catch (const std::exception& e) {
        session_error_ = e.what();
    }
}

// Deleting session_ needs the complete type of shell::SpellSession, which this file includes.
ReviewSession::~ReviewSession() = default;

void ReviewSession::start() {
    if (!session_) return;
    scheduler_.post([this, alive = std::weak_ptr<int>(alive_)] {
        // The posted step can run after this object is gone. alive_ goes with the object, so the
        // lock fails and no member is touched.
        if (!alive.lock()) return;
        // exchange empties the notice as it is said, so it is heard once, ahead of the first word.
        if (!settings_notice_.empty()) view_.say(std::exchange(settings_notice_, {}));
        show_next_issue();
    });
}

void ReviewSession::show_error(const std::string& text, const std::string& title) {
    prompts_.message(view_.box_parent(), shell::MessageKind::Error, text, title, {});
}

void ReviewSession::show_foreground_message_dialog(const std::string& text,
                                                   const std::string& title) {
    shell::MessageOptions options;
    options.foreground = spellcheck_variant().foreground;
    prompts_.message(view_.box_parent(), shell::MessageKind::Information, text, title, options);
}

// Without a timer the step runs before this returns, and a step can lead as far as closing the
// view. Keep the call the last statement of its caller.
void ReviewSession::after(shell::OneShotTimer* timer, int delay_ms, void (ReviewSession::*step)()) {
    if (timer)
        timer->start(shell::Milliseconds(delay_ms));
    else
        (this->*step)();
}

// ---- settings ----

nlohmann::ordered_json ReviewSession::load_settings() {
    try {
        shell::ensure_data_folder(location_variant(), data_folder_);
    } catch (const std::exception&) {
        // Reading goes on: a folder that cannot be made just has no settings yet.
    }
    return shell::load_spell_settings(data_folder_, &settings_notice_);
}

std::string ReviewSession::current_language() const {
    return shell::spell_settings_language(settings_);
}

// Grows quieter as the same file keeps failing. The first failure is spoken and shown in a box,
// the second says that the file still could not be saved, and later ones only speak the brief
// text. Each file is counted apart.
void ReviewSession::tell_failed_save(const fs::path& file, const std::string& brief,
                                     const std::string& box_text) {
    if (failed_saves_told_.insert(file).second) {
        view_.say(brief);
        show_error(box_text, APP_TITLE);
    } else if (failed_saves_said_again_.insert(file).second) {
        view_.say(file.filename().string() + " still could not be saved.");
    } else {
        view_.say(brief);
    }
}

// Starts the count again, so the next failure after a good save gets its box.
void ReviewSession::saved(const fs::path& file) {
    failed_saves_told_.erase(file);
    failed_saves_said_again_.erase(file);
}

bool ReviewSession::save_settings() {
    const fs::path file = data_folder_ / shell::SPELL_SETTINGS_FILE;
    try {
        // load_settings() passes over a folder that cannot be made, so it is tried again here,
        // where a failure is told.
        shell::ensure_data_folder(location_variant(), data_folder_);
        shell::save_spell_settings(data_folder_, settings_);
        saved(file);
        return true;
    } catch (const std::exception& e) {
        tell_failed_save(file, "Settings could not be saved",
                         std::string("The settings could not be saved.\n\n") + e.what());
        return false;
    }
}

// ---- the review ----

void ReviewSession::show_next_issue() {
    if (!session_ || finishing_) return;
    std::optional<shell::SpellingIssue> issue = session_->find_next();
    if (!issue) {
        // seen_an_issue_ is not reset by a new session. A text already corrected is therefore
        // still pasted when a newly chosen dictionary finds nothing more.
        if (!seen_an_issue_)
            no_errors_found();
        else
            finish_spell_check();
        return;
    }
    seen_an_issue_ = true;
    // A suggestion of the previous word may still be waiting to be spelled and would be heard
    // after the new word.
    if (suggestion_timer_) suggestion_timer_->stop();
    current_word_ = issue->word;
    view_.show_issue(issue->word, session_->context_for_current(), session_->suggestions());
    view_.say(misspelled_word_announcement(issue->word));
    // Activation is asked for once, at the first issue met with the window shown; later issues do
    // not ask again.
    if (!activation_scheduled_ && view_.is_shown()) {
        activation_scheduled_ = true;
        view_.schedule_activation();
    }
}

// An empty field keeps the word as it is. With "Teh" on show, " the " gives "the" and blanks alone
// give "Teh".
std::string ReviewSession::replacement_for(const std::string& typed) const {
    std::string trimmed = base::trim(typed);
    return trimmed.empty() ? current_word_ : trimmed;
}

void ReviewSession::change(const std::string& typed) {
    if (!session_) return;
    session_->replace_current(replacement_for(typed));
    show_next_issue();
}

void ReviewSession::change_all(const std::string& typed) {
    if (!session_) return;
    session_->replace_current_all(replacement_for(typed));
    show_next_issue();
}

// Moving on without a replacement leaves this one occurrence as written; ignore_all() tells the
// session about the word first.
void ReviewSession::ignore() { show_next_issue(); }

void ReviewSession::ignore_all() {
    if (!session_) return;
    session_->ignore_current_all();
    show_next_issue();
}

void ReviewSession::add() {
    if (!session_) return;
    const fs::path file = shell::personal_words_path(data_folder_);
    try {
        session_->add_current_to_dictionary();
    } catch (const std::exception& e) {
        // The misspelling stays on show, so the user can decide otherwise.
        tell_failed_save(file, "Word not added", e.what());
        return;
    }
    saved(file);
    view_.say("Word added");
    show_next_issue();
}

void ReviewSession::read_sentence() {
    std::string sentence = session_ ? session_->sentence_for_current() : std::string();
    view_.say(sentence.empty() ? "No current sentence." : sentence);
}

void ReviewSession::suggestion_moved() {
    after(suggestion_timer_.get(), suggestion_spell_delay_ms_,
          &ReviewSession::spell_focused_suggestion);
}

void ReviewSession::spell_focused_suggestion() {
    // Asked when the delay is over, so the suggestion focused by then is the one spelled. With
    // none focused nothing is said.
    if (std::optional<std::string> suggestion = view_.focused_suggestion())
        view_.say(spelled_out(*suggestion));
}

// ---- options ----

bool ReviewSession::options_available() const { return session_ && !finishing_; }

bool ReviewSession::restart_session(const std::string& language) {
    try {
        // The new session takes the text as corrected so far. It is complete before the old one is
        // released, so a throw leaves the old session in use.
        session_ = std::make_unique<shell::SpellSession>(session_->text(), language,
                                                         shell::personal_words_path(data_folder_));
        return true;
    } catch (const std::exception& e) {
        view_.say("Dictionary error");
        show_error(e.what(), APP_TITLE);
        return false;
    }
}

void ReviewSession::apply_options(const std::string& language, const fs::path& folder) {
    if (!options_available()) return;
    bool new_session = false;

    // The language comes before the folder, so that its settings are saved before the data is
    // copied.
    if (language != current_language()) {
        // Kept so that a dictionary that cannot be opened does not stay behind as the chosen
        // language.
        nlohmann::ordered_json before = settings_;
        settings_["language"] = language;
        if (restart_session(language)) {
            new_session = true;
            // Said only once the choice is kept; a failed save has said why.
            if (save_settings()) view_.say("Dictionary changed");
        } else {
            settings_ = before;
        }
    }

    // Compared as paths, so another spelling of the present folder does not count as a move.
    if (!shell::same_path(folder, data_folder_)) {
        const std::string question =
            "Change data location to " + folder.string() +
            "? Existing data will be copied there. Old data will not be deleted.";
        shell::Question confirm;
        confirm.message = question;
        confirm.title = "Confirm Data Location";
        // Any answer but Yes leaves the folder alone; a language changed above stays changed.
        if (prompts_.ask(view_.box_parent(), confirm) == shell::Answer::Yes) {
            try {
                // The pointer goes within the move's journal: a kill undoes both or neither.
                shell::copy_data_folder(location_variant(), data_folder_, folder, false,
                                        shell::pointer_file_path(location_variant()),
                                        [&] { shell::save_location(location_variant(), folder); });
                // Reached only once the copy has succeeded. The settings and the word list are
                // then read from the new folder, in that order, because the session needs the
                // language.
                data_folder_ = folder;
                settings_ = load_settings();
                session_ = std::make_unique<shell::SpellSession>(
                    session_->text(), current_language(), shell::personal_words_path(data_folder_));
                new_session = true;
                view_.say("Data location changed");
                prompts_.message(view_.box_parent(), shell::MessageKind::Information,
                                 "Data location changed.", "Options", {});
            } catch (const std::exception& e) {
                view_.say("Data location error");
                show_error(std::string("Data location could not be changed.\n\n") + e.what(),
                           "Error");
            }
        }
    }
    // Done once after both parts, so changing language and folder together announces one word and
    // not two. Without a new session the issue on show stays.
    if (new_session) show_next_issue();
}

// ---- the ends of a review ----

void ReviewSession::finish_spell_check() {
    if (!session_ || finishing_) return;
    // Comes first: when it fails, finishing_ is still false and the window stays open with the
    // corrections in its session.
    if (!write_clipboard_text(session_->text())) {
        show_error("The corrected text could not be copied to the clipboard.", "Clipboard Error");
        return;
    }
    // The result is not used, since a failed save has been told and should not hold back the
    // paste.
    save_settings();
    // Set before the message, which can let other events in while it is open; show_next_issue()
    // and the options then do nothing.
    finishing_ = true;
    show_foreground_message_dialog(
        "Spell check is complete, the selected text will be replaced when you press Enter.",
        "Spell Check Complete");
    // Hidden and not closed, because the two delayed steps still belong to this object.
    view_.hide();
    // The paste follows about 1,650 ms after the message closes: 1,200 to the restoring and 450
    // more to the paste.
    after(after_ok_timer_.get(), PASTE_AFTER_OK_DELAY_MS,
          &ReviewSession::paste_corrected_text_and_close);
}

void ReviewSession::paste_corrected_text_and_close() {
    // Does nothing when no window was noted or it has gone. The next step then cannot send the
    // paste and says so.
    restore_foreground_window(originating_window_);
    after(after_restore_timer_.get(), PASTE_AFTER_RESTORE_DELAY_MS,
          &ReviewSession::send_paste_and_close);
}

void ReviewSession::send_paste_and_close() {
    if (!send_paste_message(originating_window_)) {
        view_.say(NOT_PASTED_MESSAGE);
        show_foreground_message_dialog(NOT_PASTED_MESSAGE, "Spell Check Complete");
    }
    view_.close();
}

// Reached only when no issue was ever shown, so the text is unchanged and the clipboard is left
// alone.
void ReviewSession::no_errors_found() {
    save_settings();
    view_.bring_to_front();
    show_foreground_message_dialog("No spelling errors were found.", "Spell Check Complete");
    view_.close();
}

}  // namespace quilmo::spellcheck
