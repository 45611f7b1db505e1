// SpeechToEnglish: one window that sends a local audio file to AssemblyAI and shows
// its speech as English text, read-only for copying or saving; built as Transcribe
// is, with its own checks of the file, words and views.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "cloudtools/assemblyai_client.h"
#include "cloudtools/cloud_tool_frame.h"
#include "shell/background_task.h"

// Lets the user pick an audio file, runs its translation as a background job and shows the English
// text in a second view. on_translate starts a job, which ends in the results view, as cancelled
// or through report_error. The setup and results views share one window, with on_clear going back
// to setup.
class wxGauge;

namespace quilmo::cloudtools {

inline constexpr const char* SPEECH_TO_ENGLISH_TITLE = "Translate Audio To English";
inline constexpr const char* SPEECH_TO_ENGLISH_SETTINGS_FILE =
    R"(C:\QuilmoData\QuilmoApps\SpeechToEnglish\speech_to_english_settings.json)";
// 50 MB counted as 50 * 1024 * 1024 bytes. A file of exactly this size is sent; one byte more is
// refused.
inline constexpr std::uint64_t SPEECH_TO_ENGLISH_MAX_BYTES = 52428800;

/// Whether the extension (any case) is one SpeechToEnglish sends.
bool is_supported_audio_file(const std::filesystem::path& file);

class SpeechToEnglishFrame : public CloudToolFrame {
  public:
    SpeechToEnglishFrame(shell::Speaker& speaker, shell::Scheduler& scheduler,
                         std::string base_url = "");
    ~SpeechToEnglishFrame() override;

    void on_browse();
    void on_translate();
    void on_cancel() override;
    void on_copy();
    void on_save();
    void on_clear();
    std::string get_context_help_text() const;

    void on_upload_progress(std::uint64_t sent, std::uint64_t total);
    void on_remote_status_changed(const std::string& status);
    void on_translation_ready(const std::string& text);
    void on_operation_cancelled();
    void report_error(const std::string& message);

    bool in_results_view() const { return results_view_; }
    wxButton* translate_button() const { return translate_; }
    wxButton* copy_button() const { return copy_; }
    wxButton* save_button() const { return save_; }
    wxButton* clear_button() const { return clear_; }
    wxButton* exit_button() const { return exit_; }
    wxTextCtrl* result_field() const { return result_; }
    // Stands in for the wait between status requests, so set it before on_translate starts a job.
    void set_client_sleep(AssemblyAIClient::Sleep sleep) { client_sleep_ = std::move(sleep); }

  private:
    void build();
    void show_results_view(bool results);
    void on_close_window(wxCloseEvent& event);

    std::string base_url_;
    AssemblyAIClient::Sleep client_sleep_;
    // Shared ownership keeps the flag alive for any holder of a copy, even after the window is
    // gone.
    std::shared_ptr<std::atomic<bool>> cancel_flag_ = std::make_shared<std::atomic<bool>>(false);
    int spoken_quarter_ = -1;
    std::string translation_;
    bool results_view_ = false;
    std::vector<wxWindow*> setup_only_;
    std::vector<wxWindow*> results_only_;
    wxButton* translate_ = nullptr;
    wxButton* clear_ = nullptr;
    wxButton* exit_ = nullptr;
    wxButton* copy_ = nullptr;
    wxButton* save_ = nullptr;
    wxTextCtrl* result_ = nullptr;
    // Declared last and so destroyed first, while the flag, strings and pointers above still
    // exist.
    shell::BackgroundTask job_;
};

}  // namespace quilmo::cloudtools
