// The review window: a view over the review session (review_session.h), which
// holds the review, its options and its ends. The window shows one misspelling at
// a time with its context and suggestions and takes the user's decision by button
// or key.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <wx/frame.h>
#include <nlohmann/json.hpp>

#include "spellcheck/paste_back.h"
#include "spellcheck/review_session.h"

class wxButton;
class wxKeyEvent;
class wxListBox;
class wxTextCtrl;

namespace quilmo::shell {
class Scheduler;
class SpellSession;
class Speaker;
class SpeechOutput;
}  // namespace quilmo::shell

namespace quilmo::spellcheck {

class OptionsDialog;

/// Where the window meets the Options dialog, speech and time; tests replace them
/// (its boxes go through shell::prompts()).
struct SpellCheckHooks {
    /// Runs the Options dialog modally; returns its closing id. Default: ShowModal.
    std::function<int(OptionsDialog& dialog)> run_options;
    /// The speech output (default: the running screen reader's).
    std::function<std::unique_ptr<shell::SpeechOutput>()> make_speech_output;
    /// How long after the user moves to a suggestion it is spelled.
    int suggestion_spell_delay_ms = SUGGESTION_SPELL_DELAY_MS;
    /// Where the review's delays and the activations run (default: the UI scheduler).
    shell::Scheduler* scheduler = nullptr;
};

class SpellCheckFrame : public wxFrame, private ReviewView {
  public:
    SpellCheckFrame(const std::string& text, const std::filesystem::path& data_folder,
                    WindowHandle originating_window, SpellCheckHooks hooks = {});
    ~SpellCheckFrame() override;

    /// Why the spelling session could not be opened; empty when it was.
    const std::string& session_error() const { return review_->session_error(); }

    nlohmann::ordered_json load_settings() { return review_->load_settings(); }
    std::string current_language() const { return review_->current_language(); }
    /// False (after telling the user) when the settings could not be written.
    bool save_settings() { return review_->save_settings(); }
    void show_next_issue() { review_->show_next_issue(); }
    std::string selected_replacement() const;
    std::string context_help_text() const;

    void on_suggestion();
    void on_change();
    void on_change_all();
    void on_ignore();
    void on_ignore_all();
    void on_add();
    void on_options();
    void on_read_sentence();
    void on_finish();
    void on_cancel();
    void on_key(wxKeyEvent& event);

    void finish_spell_check() { review_->finish_spell_check(); }
    void paste_corrected_text_and_close() { review_->paste_corrected_text_and_close(); }
    void send_paste_and_close() { review_->send_paste_and_close(); }
    void no_errors_found() { review_->no_errors_found(); }

    ReviewSession& review() const { return *review_; }
    const std::filesystem::path& data_folder() const { return review_->data_folder(); }
    const nlohmann::ordered_json& settings() const { return review_->settings(); }
    shell::SpellSession* session() const { return review_->session(); }
    bool seen_an_issue() const { return review_->seen_an_issue(); }
    bool activation_scheduled() const { return review_->activation_scheduled(); }
    /// Whether the finish end is on its way to the paste (window hidden, timers set).
    bool finishing() const { return review_->finishing(); }

    wxTextCtrl* word_field() const { return word_; }
    wxTextCtrl* context_field() const { return context_; }
    wxListBox* suggestions_list() const { return suggestions_; }
    wxTextCtrl* replacement_field() const { return replacement_; }
    wxButton* change_button() const { return change_; }
    wxButton* change_all_button() const { return change_all_; }
    wxButton* ignore_button() const { return ignore_; }
    wxButton* ignore_all_button() const { return ignore_all_; }
    wxButton* add_button() const { return add_; }
    wxButton* finish_button() const { return finish_; }
    wxButton* cancel_button() const { return cancel_; }

  private:
    void build_window();

    // The view the review session drives.
    void show_issue(const std::string& word, const std::string& context,
                    const std::vector<std::string>& suggestions) override;
    std::optional<std::string> focused_suggestion() const override;
    wxWindow* box_parent() override;
    void say(const std::string& text) override;
    bool is_shown() const override { return IsShown(); }
    void schedule_activation() override;
    void bring_to_front() override;
    void hide() override { Hide(); }
    void close() override { Close(true); }

    SpellCheckHooks hooks_;
    shell::Scheduler* scheduler_;
    std::unique_ptr<shell::Speaker> speaker_;
    std::unique_ptr<ReviewSession> review_;
    wxWindow* issue_focus_ = nullptr;  // where show_issue put the focus

    wxTextCtrl* word_ = nullptr;
    wxTextCtrl* context_ = nullptr;
    wxListBox* suggestions_ = nullptr;
    wxTextCtrl* replacement_ = nullptr;
    wxButton* change_ = nullptr;
    wxButton* change_all_ = nullptr;
    wxButton* ignore_ = nullptr;
    wxButton* ignore_all_ = nullptr;
    wxButton* add_ = nullptr;
    wxButton* finish_ = nullptr;
    wxButton* cancel_ = nullptr;
};

}  // namespace quilmo::spellcheck
