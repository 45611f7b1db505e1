// The review without its window: one misspelling at a time, the user's decisions
// (replace, ignore, add), the dictionary and data-folder options, what is said,
// and the three ends of a review with the timed paste-back. Its window is a view
// (ReviewView); its delays run on the injectable scheduler.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/scheduler.h"
#include "spellcheck/paste_back.h"

class wxWindow;

namespace quilmo::shell {
class Prompts;
class SpellSession;
}  // namespace quilmo::shell

namespace quilmo::spellcheck {

/// How long after the user moves to a suggestion it is spelled.
inline constexpr int SUGGESTION_SPELL_DELAY_MS = 600;

/// What the review needs of its window.
class ReviewView {
  public:
    virtual ~ReviewView() = default;
    /// Shows a misspelling with its context and suggestions: the first suggestion
    /// selected and in the replacement field with the focus on the list, or the
    /// word itself in the replacement field with the focus there when there are none.
    virtual void show_issue(const std::string& word, const std::string& context,
                            const std::vector<std::string>& suggestions) = 0;
    /// The suggestion selected in the list while the list has the focus.
    virtual std::optional<std::string> focused_suggestion() const = 0;
    /// The window the review's boxes belong to: the review window while it is
    /// shown, none once it has been hidden.
    virtual wxWindow* box_parent() = 0;
    virtual void say(const std::string& text) = 0;
    virtual bool is_shown() const = 0;
    /// Brings the window forward now and after the record's activation delays.
    virtual void schedule_activation() = 0;
    /// Forces the window to the front once.
    virtual void bring_to_front() = 0;
    virtual void hide() = 0;
    virtual void close() = 0;
};

class ReviewSession {
  public:
    /// Loads the settings and opens the spelling session; session_error() says why
    /// it could not be opened. Boxes and questions go through `prompts`.
    ReviewSession(const std::string& text, const std::filesystem::path& data_folder,
                  WindowHandle originating_window, ReviewView& view, shell::Prompts& prompts,
                  shell::Scheduler& scheduler,
                  int suggestion_spell_delay_ms = SUGGESTION_SPELL_DELAY_MS);
    ~ReviewSession();
    ReviewSession(const ReviewSession&) = delete;
    ReviewSession& operator=(const ReviewSession&) = delete;

    const std::string& session_error() const { return session_error_; }
    /// Asks for the first misspelling after the current event.
    void start();

    /// The settings of the data folder; a damaged file is set aside and said once,
    /// when the review starts.
    nlohmann::ordered_json load_settings();
    std::string current_language() const;
    /// False (after telling the user) when the settings could not be written.
    bool save_settings();

    void show_next_issue();
    /// The typed replacement trimmed; the current word when nothing is typed.
    std::string replacement_for(const std::string& typed) const;
    void change(const std::string& typed);
    void change_all(const std::string& typed);
    void ignore();
    void ignore_all();
    void add();
    void read_sentence();
    /// The user moved to another suggestion: spell it after a pause, while focused.
    void suggestion_moved();

    /// Whether the Options dialog may open now.
    bool options_available() const;
    /// The choices of a confirmed Options dialog: a new dictionary restarts the
    /// review; a new folder (after the user agrees) gets the data copied there.
    void apply_options(const std::string& language, const std::filesystem::path& folder);

    void finish_spell_check();
    void paste_corrected_text_and_close();
    void send_paste_and_close();
    void no_errors_found();

    const std::filesystem::path& data_folder() const { return data_folder_; }
    const nlohmann::ordered_json& settings() const { return settings_; }
    shell::SpellSession* session() const { return session_.get(); }
    const std::string& current_word() const { return current_word_; }
    bool seen_an_issue() const { return seen_an_issue_; }
    bool activation_scheduled() const { return activation_scheduled_; }
    /// Whether the finish end is on its way to the paste (window hidden, timers set).
    bool finishing() const { return finishing_; }

  private:
    /// A new session over the current text; false (after telling the user) when it
    /// cannot be opened, and the old session stays.
    bool restart_session(const std::string& language);
    void spell_focused_suggestion();
    void show_error(const std::string& text, const std::string& title);
    /// The ends' boxes: brought to the front as the program's record says, since the
    /// review window may be hidden or behind another program's window by then.
    void show_foreground_message_dialog(const std::string& text, const std::string& title);
    /// A save of `file` that failed: the box with `box_text` the first time, then
    /// "<file> still could not be saved." once, then `brief` alone, so that no second
    /// box takes the keys meant for the review.
    void tell_failed_save(const std::filesystem::path& file, const std::string& brief,
                          const std::string& box_text);
    /// A save of `file` that succeeded: its next failure is boxed again.
    void saved(const std::filesystem::path& file);
    /// Starts a one-shot timer, or acts at once when the scheduler made none.
    void after(shell::OneShotTimer* timer, int delay_ms, void (ReviewSession::*step)());

    ReviewView& view_;
    shell::Prompts& prompts_;
    shell::Scheduler& scheduler_;
    std::filesystem::path data_folder_;
    WindowHandle originating_window_;
    int suggestion_spell_delay_ms_;
    nlohmann::ordered_json settings_;
    std::unique_ptr<shell::SpellSession> session_;
    std::string session_error_;
    std::string settings_notice_;  // said when the review starts
    std::string current_word_;
    std::set<std::filesystem::path> failed_saves_told_;
    std::set<std::filesystem::path> failed_saves_said_again_;
    bool seen_an_issue_ = false;
    bool activation_scheduled_ = false;
    bool finishing_ = false;
    std::unique_ptr<shell::OneShotTimer> after_ok_timer_;       // message closed -> restore
    std::unique_ptr<shell::OneShotTimer> after_restore_timer_;  // restored -> paste
    std::unique_ptr<shell::OneShotTimer> suggestion_timer_;     // moved -> spell it
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);     // posted calls check it
};

}  // namespace quilmo::spellcheck
