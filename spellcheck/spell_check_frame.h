// The review window: one misspelling at a time with its context and suggestions,
// the user's decision by button or key, Options, and the three ends of a review.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <wx/frame.h>
#include <wx/timer.h>

#include "spellcheck/paste_back.h"

class wxButton;
class wxKeyEvent;
class wxListBox;
class wxTextCtrl;

namespace quilmo::shell {
class SpellSession;
class Speaker;
class SpeechOutput;
}  // namespace quilmo::shell

namespace quilmo::spellcheck {

class OptionsDialog;

/// Where the window meets modal dialogs and speech; tests replace them.
struct SpellCheckHooks {
  /// A message box; returns the id of the button that closed it. Default:
  /// show_foreground_message_dialog, or a plain wxMessageDialog when `foreground` is false.
  std::function<int(wxWindow* parent, const wxString& message, const wxString& title, long style,
                    bool foreground)>
      message;
  /// Runs the Options dialog modally; returns its closing id. Default: ShowModal.
  std::function<int(OptionsDialog& dialog)> run_options;
  /// The speech output (default: the running screen reader's).
  std::function<std::unique_ptr<shell::SpeechOutput>()> make_speech_output;
  /// How long after the user moves to a suggestion it is spelled.
  int suggestion_spell_delay_ms = 600;
};

/// A modal message dialog that forces itself to the front (now, after 100 ms and
/// after 350 ms); returns the id of the button that closed it.
int show_foreground_message_dialog(wxWindow* parent, const wxString& message,
                                   const wxString& title, long style);

class SpellCheckFrame : public wxFrame {
public:
  SpellCheckFrame(const std::string& text, const std::filesystem::path& data_folder,
                  WindowHandle originating_window, SpellCheckHooks hooks = {});
  ~SpellCheckFrame() override;

  /// Why the spelling session could not be opened; empty when it was.
  const std::string& session_error() const { return session_error_; }

  nlohmann::ordered_json load_settings();
  std::string current_language() const;
  /// False (after telling the user) when the settings could not be written.
  bool save_settings();
  void show_next_issue();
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

  void finish_spell_check();
  void paste_corrected_text_and_close();
  void send_paste_and_close();
  void no_errors_found();

  const std::filesystem::path& data_folder() const { return data_folder_; }
  const nlohmann::ordered_json& settings() const { return settings_; }
  shell::SpellSession* session() const { return session_.get(); }
  bool seen_an_issue() const { return seen_an_issue_; }
  bool activation_scheduled() const { return activation_scheduled_; }
  /// Whether the finish end is on its way to the paste (window hidden, timers set).
  bool finishing() const { return finishing_; }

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
  void say(const std::string& message);
  int message(const wxString& text, const wxString& title, long style, bool foreground = false);
  /// A new session over the current text; false (after telling the user) when it
  /// cannot be opened, and the old session stays.
  bool restart_session(const std::string& language);
  void spell_focused_suggestion();

  std::filesystem::path data_folder_;
  WindowHandle originating_window_;
  SpellCheckHooks hooks_;
  nlohmann::ordered_json settings_;
  std::unique_ptr<shell::SpellSession> session_;
  std::unique_ptr<shell::Speaker> speaker_;
  std::string session_error_;
  bool seen_an_issue_ = false;
  bool activation_scheduled_ = false;
  bool finishing_ = false;
  wxTimer after_ok_timer_;       // completion message closed -> restore the noted window
  wxTimer after_restore_timer_;  // noted window restored -> paste
  wxTimer suggestion_timer_;     // the user moved to a suggestion -> spell it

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
