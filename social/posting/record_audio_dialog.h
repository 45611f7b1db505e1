// Records a short audio message from the default recording input into a WAV and
// has ffmpeg make the MP3 that the compose dialog attaches; the WAV never
// outlives the encoding, and a cancelled recording leaves no file behind.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <wx/dialog.h>

#include "shell/background_task.h"

class wxButton;
class wxCheckBox;
class wxStaticText;

namespace quilmo::platform {
class MicrophoneStream;
class WavWriter;
}  // namespace quilmo::platform

namespace quilmo::social {

class RecordAudioDialog : public wxDialog {
  public:
    static constexpr int SAMPLE_RATE = 44100;
    static constexpr int CHANNELS = 1;
    static constexpr int SAMPLE_WIDTH = 2;
    static constexpr const char* MP3_BITRATE = "128k";

    RecordAudioDialog(wxWindow* parent, const std::filesystem::path& recording_folder);
    ~RecordAudioDialog() override;

    /// The MP3 after Save, while it exists.
    std::optional<std::filesystem::path> recording_path() const;

    void on_start();
    void on_pause();
    void on_stop();
    void on_play();
    void on_save();
    void cancel_recording();
    void on_where_am_i();
    std::string context_help_text() const;

    bool recording() const { return recording_; }
    bool paused() const { return paused_; }
    bool encoding() const { return encoding_; }
    std::string status() const;
    const std::optional<std::filesystem::path>& wav_path() const { return wav_path_; }
    const std::optional<std::filesystem::path>& mp3_path() const { return mp3_path_; }
    wxCheckBox* stereo_box() const { return stereo_; }
    wxButton* button(int index) const { return buttons_[index]; }  // Start ... Cancel

  private:
    void set_status(const std::string& text, bool speak = true);
    void show_recording_error(const std::string& message);
    void update_buttons();
    void stop_stream();
    void cleanup_files();
    void prepare_paths();
    void on_encoding_finished(const std::string& failure);
    bool mp3_exists() const;

    std::filesystem::path folder_;
    std::string ffmpeg_;
    std::unique_ptr<platform::MicrophoneStream> stream_;
    std::mutex audio_lock_;  // the WAV writer and the two flags the audio thread reads
    std::unique_ptr<platform::WavWriter> wav_;
    std::optional<std::filesystem::path> wav_path_;
    std::optional<std::filesystem::path> mp3_path_;
    bool recording_ = false;
    bool paused_ = false;
    bool encoding_ = false;
    bool saved_ = false;
    std::unique_ptr<shell::BackgroundTask> encoder_;
    wxStaticText* status_ = nullptr;
    wxCheckBox* stereo_ = nullptr;
    wxButton* buttons_[6] = {};
};

}  // namespace quilmo::social
