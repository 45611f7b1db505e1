// Transcribe: one window that sends a local audio file to AssemblyAI and shows the
// transcript, with or without the speakers told apart, read-only for copying or
// saving. A worker thread runs each job and posts every update to the window.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "cloudtools/assemblyai_client.h"
#include "cloudtools/cloud_tool_frame.h"
#include "shell/background_task.h"

class wxGauge;
class wxRadioButton;

namespace quilmo::cloudtools {

inline constexpr const char* TRANSCRIBE_TITLE = "Audio Transcription";
inline constexpr const char* TRANSCRIBE_SETTINGS_FILE =
    R"(C:\QuilmoData\QuilmoApps\Transcribe\transcribe_settings.json)";

class TranscribeFrame : public CloudToolFrame {
  public:
    /// `base_url` empty: the service's address.
    TranscribeFrame(shell::Speaker& speaker, shell::Scheduler& scheduler,
                    std::string base_url = "");
    ~TranscribeFrame() override;

    void on_browse();
    void on_transcribe();
    void on_cancel() override;
    void on_copy();
    void on_save();
    void on_clear();
    std::string get_context_help_text() const;

    // Worker callbacks, on the UI thread.
    void on_upload_progress(std::uint64_t sent, std::uint64_t total);
    void on_remote_status_changed(const std::string& status);
    void on_transcription_complete(const TranscriptionResult& result);
    void on_transcription_cancelled();
    void report_error(const std::string& message);

    bool in_transcript_view() const { return transcript_view_; }
    wxRadioButton* speaker_button() const { return speaker_; }
    wxRadioButton* plain_button() const { return plain_; }
    wxButton* transcribe_button() const { return transcribe_; }
    wxButton* copy_button() const { return copy_; }
    wxButton* save_button() const { return save_; }
    wxButton* clear_button() const { return clear_; }
    wxButton* exit_button() const { return exit_; }
    wxTextCtrl* transcript_field() const { return transcript_; }
    wxGauge* gauge() const { return gauge_; }
    /// The client of each job waits with this (tests make the waits instant).
    void set_client_sleep(AssemblyAIClient::Sleep sleep) { client_sleep_ = std::move(sleep); }

  private:
    void build();
    void show_transcript_view(bool transcript);
    void store_mode();
    void on_close_window(wxCloseEvent& event);

    std::string base_url_;
    std::string service_key_;  // the job's key, masked in what the user is told
    AssemblyAIClient::Sleep client_sleep_;
    std::shared_ptr<std::atomic<bool>> cancel_flag_ = std::make_shared<std::atomic<bool>>(false);
    int spoken_quarter_ = -1;
    bool transcript_view_ = false;
    std::vector<wxWindow*> workflow_only_;
    wxRadioButton* speaker_ = nullptr;
    wxRadioButton* plain_ = nullptr;
    wxButton* transcribe_ = nullptr;
    wxButton* copy_ = nullptr;
    wxButton* save_ = nullptr;
    wxButton* clear_ = nullptr;
    wxButton* exit_ = nullptr;
    wxStaticText* transcript_label_ = nullptr;
    wxTextCtrl* transcript_ = nullptr;
    shell::BackgroundTask job_;
};

/// The percentage of an upload, half to even; 0 for an empty total.
int upload_percent(std::uint64_t sent, std::uint64_t total);
/// "Status: Transcription queued." and the like for a remote status.
std::string remote_status_text(const std::string& status, const std::string& noun);

}  // namespace quilmo::cloudtools
