// The podcast transcript dialog: read, copy and save a finished transcript, and
// ask the transcription service for a short summary, made on a worker thread
// while a reminder is spoken every 15 seconds.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <wx/dialog.h>

#include "shell/background_task.h"
#include "shell/wx_scheduler.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::shell {
class OneShotTimer;
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::media {

inline constexpr int PODCAST_TRANSCRIPTION_PROGRESS_MS = 15000;
inline constexpr const char* TEXT_FILE_WILDCARD = "Text files (*.txt)|*.txt|All files (*.*)|*.*";

/// The text with every line break as CR LF (CR LF stays one, a lone LF becomes CR LF).
std::string with_crlf_line_breaks(const std::string& text);

class PodcastTranscriptDialog : public wxDialog {
  public:
    /// `scheduler` times the reminders (nullptr: the UI scheduler).
    PodcastTranscriptDialog(wxWindow* parent, const std::string& episode_title,
                            const std::string& transcript_text,
                            const std::string& transcript_id = "",
                            shell::Speaker* speaker = nullptr,
                            shell::Scheduler* scheduler = nullptr);
    ~PodcastTranscriptDialog() override;

    /// "<title made safe for a file name> <suffix>.txt"
    std::string default_output_name(const std::string& suffix) const;
    void copy_text_to_clipboard(const std::string& text, const std::string& success,
                                const std::string& failure);
    void save_text_to_file(const std::string& text, const std::string& proposed_name,
                           const std::string& success, const std::string& failure,
                           const std::string& title);
    void on_create_summary();

    const std::string& episode_title() const { return episode_title_; }
    const std::string& summary_text() const { return summary_text_; }
    bool summary_in_progress() const { return summary_in_progress_; }

    wxTextCtrl* episode_field = nullptr;
    wxTextCtrl* transcript_field = nullptr;
    wxStaticText* summary_label = nullptr;
    wxTextCtrl* summary_field = nullptr;
    wxStaticText* status_text = nullptr;
    wxButton* create_summary_button = nullptr;
    wxButton* copy_transcript_button = nullptr;
    wxButton* save_transcript_button = nullptr;
    wxButton* copy_summary_button = nullptr;
    wxButton* save_summary_button = nullptr;
    wxButton* close_button = nullptr;

  private:
    void say(const std::string& text);
    void set_status(const std::string& text);
    void run_summary_worker();
    void on_summary_timer();
    void finish_summary(const std::string& text);
    void finish_summary_error(const std::string& message);
    void on_close();

    std::string episode_title_;
    std::string transcript_text_;
    std::string transcript_id_;
    std::string summary_text_;
    bool summary_in_progress_ = false;
    shell::Speaker* speaker_;
    shell::Scheduler* scheduler_;
    std::unique_ptr<shell::OneShotTimer> progress_timer_;
    wxWindow* panel_ = nullptr;
    // Cancelled when the dialog closes: an outcome arriving later is dropped.
    shell::BackgroundTask summary_{shell::ui_scheduler(), shell::BackgroundTask::OnCancel::Abandon};
};

}  // namespace quilmo::media
