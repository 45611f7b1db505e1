// "Record Audio Note": one take from a recording source into a temporary file on a
// worker, with pause, stop and play; the file goes to the opener on Save.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "notes/audio_capture.h"
#include "notes/notes_shell_ui.h"
#include "shell/background_task.h"
#include "shell/scheduler.h"

class wxButton;
class wxChoice;
class wxStaticText;

namespace quilmo::notes {

class AudioNoteDialog : public wxDialog {
  public:
    /// `announce` speaks through the opener; `capture` records a take (tests give
    /// one of their own); `scheduler` carries the worker's reports to the UI thread.
    using Recorder = std::function<void(const AudioSource&, const std::filesystem::path&,
                                        const std::string& format, const CaptureSignals&)>;
    AudioNoteDialog(wxWindow* parent, const std::string& recording_format, Announce announce,
                    shell::Scheduler* scheduler = nullptr, Recorder recorder = {});
    ~AudioNoteDialog() override;

    /// The take's temporary file; empty when nothing was recorded.
    std::string get_path() const { return path_.string(); }

    void on_record();
    void on_pause();
    void on_stop();
    void on_play();
    void on_save();
    void on_cancel();
    std::string status() const;
    std::string context_help_text() const;

    wxChoice* sources() const { return sources_; }
    wxButton* record_button() const { return record_; }
    wxButton* pause_button() const { return pause_; }
    wxButton* stop_button() const { return stop_; }
    wxButton* play_button() const { return play_; }
    wxButton* save_button() const { return save_; }
    wxButton* cancel_button() const { return cancel_; }
    bool recording() const { return running_; }

  private:
    void set_status(const std::string& text);
    /// Record stays off: the reason in the status line and told to the screen reader.
    void record_off_because(const std::string& reason);
    void on_success();
    void on_failure(const std::string& message);
    void discard_file();

    std::string format_;
    Announce announce_;
    shell::Scheduler* scheduler_;
    Recorder recorder_;
    std::unique_ptr<shell::BackgroundTask> task_;
    std::vector<AudioSource> source_list_;
    std::filesystem::path path_;
    std::shared_ptr<std::atomic<bool>> stop_signal_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> pause_signal_ = std::make_shared<std::atomic<bool>>(false);
    bool running_ = false;
    bool finished_ = false;
    bool saved_ = false;
    wxChoice* sources_ = nullptr;
    wxStaticText* status_ = nullptr;
    wxButton* record_ = nullptr;
    wxButton* pause_ = nullptr;
    wxButton* stop_ = nullptr;
    wxButton* play_ = nullptr;
    wxButton* save_ = nullptr;
    wxButton* cancel_ = nullptr;
};

}  // namespace quilmo::notes
