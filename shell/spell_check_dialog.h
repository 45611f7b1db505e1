// The spelling dialog of the programs that check their own text (notes, documents,
// posts): one misspelling at a time from a SpellSession, spoken and spelled letter
// by letter, with the first suggestion spelled after a pause. A program's
// differences (its help texts, its speech road) are the record and the announcer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <wx/dialog.h>

#include "shell/scheduler.h"
#include "shell/spell_session.h"
#include "shell/variant.h"

class wxButton;
class wxKeyEvent;
class wxListBox;
class wxTextCtrl;

namespace quilmo::shell {

class SpellCheckDialog;

struct SpellDialogVariant {
    /// Whose help texts Ctrl+Alt+Z shows.
    enum class HelpTexts { Notes, Word, Social };
    HelpTexts help = HelpTexts::Notes;
    int first_suggestion_delay_ms = 750;
    int chosen_suggestion_delay_ms = 650;
    /// A suggestion is spelled as written ("t h e"), not in capitals ("T H E").
    bool suggestion_as_written = false;
    /// A text without misspellings is said ("No spelling errors were found"), not boxed.
    bool speak_when_clean = false;
    /// Delete ignores with any modifiers held, not only alone.
    bool delete_with_modifiers = false;
    /// A suggestion already scheduled is still spelled after the dialog has ended,
    /// from a copy of its text.
    bool spelling_outlives_dialog = false;
    /// Speaks where-am-I from the dialog's parts (where_am_i_parts); empty: the
    /// shell's own sentence (where_am_i_text) through the announcer.
    std::function<void(SpellCheckDialog&, const std::string& parts)> where_am_i;
};

/// The shared spell-check files (QuilmoSpellCheck's settings.json and
/// personal_words.txt), which never follow any program's data location.
std::filesystem::path shared_spell_check_folder();

/// A session over `text` in the shared settings' language with the shared word
/// list; throws SpellError when the dictionary cannot be opened.
std::unique_ptr<SpellSession> open_shared_spell_session(std::string_view text,
                                                        SpellSessionOptions options);

/// "teh, t e h": the word, then its characters separated by blanks.
std::string spell_for_speech(std::string_view word);
/// "T H E": the characters in upper case separated by blanks.
std::string suggestion_for_speech(std::string_view word);

class SpellCheckDialog : public wxDialog {
  public:
    using Announce = std::function<void(const std::string&)>;

    /// `scheduler` times the spelled suggestions (nullptr: the UI scheduler).
    SpellCheckDialog(wxWindow* parent, std::unique_ptr<SpellSession> session,
                     const SpellDialogVariant& variant, const ContextHelpVariant& help,
                     Announce announce, Scheduler* scheduler = nullptr);
    ~SpellCheckDialog() override;

    /// The text handed back: the initial text until the check finishes.
    const std::string& corrected_text() const { return corrected_text_; }
    /// Start of the misspelling that was current when the user cancelled.
    std::optional<std::size_t> cancel_position() const { return cancel_position_; }
    const SpellSession& session() const { return *session_; }

    /// Shows the next misspelling, or finishes (posted once when the dialog opens).
    void show_next_issue();
    /// Puts the issue's word, context and suggestions in and focuses where the user
    /// answers it.
    void show_issue(const SpellingIssue& issue);
    /// Says the issue shown: the word spelled out, then its first suggestion.
    void tell_issue(const SpellingIssue& issue);
    void change();
    void change_all();
    void ignore();
    void ignore_all();
    void add_word();
    void finish();
    void cancel();
    void read_sentence();
    std::string where_am_i_text() const;
    /// "misspelled word teh, t e h, suggestion 1 of 3, the, replacement the": the
    /// parts that apply, joined by comma and space.
    std::string where_am_i_parts() const;
    std::string context_help_text() const;

    wxTextCtrl* word_field() const { return word_; }
    wxTextCtrl* context_field() const { return context_; }
    wxListBox* suggestions_list() const { return suggestions_; }
    wxTextCtrl* replacement_field() const { return replacement_; }
    wxButton* button(int index) const { return buttons_[index]; }

  private:
    std::string replacement() const;
    void speak_suggestion_later(const std::string& suggestion, int delay_ms);
    void on_char_hook(wxKeyEvent& event);
    void end(int code);

    std::unique_ptr<SpellSession> session_;
    SpellDialogVariant variant_;
    ContextHelpVariant help_;
    Announce announce_;
    Scheduler* scheduler_;
    std::unique_ptr<Scheduler> own_scheduler_;
    std::unique_ptr<OneShotTimer> suggestion_timer_;
    // Bumped to drop a spelling that outlives the dialog; shared with its call.
    std::shared_ptr<std::uint64_t> spelling_generation_ = std::make_shared<std::uint64_t>(0);
    std::string pending_suggestion_;
    std::string corrected_text_;
    std::optional<std::size_t> cancel_position_;
    bool seen_issue_ = false;
    std::string first_suggestion_;  // of the issue shown
    bool ended_ = false;
    wxTextCtrl* word_ = nullptr;
    wxTextCtrl* context_ = nullptr;
    wxListBox* suggestions_ = nullptr;
    wxTextCtrl* replacement_ = nullptr;
    wxButton* buttons_[7] = {};
};

}  // namespace quilmo::shell
