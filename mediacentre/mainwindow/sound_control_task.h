// The Sound Control task over the main window's panel: output and input devices
// and their defaults, application volumes and mute, input levels, this program's
// own output device, loop-back recording of an output, and the JAWS sound buttons.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mediacentre/engine/media_records.h"

namespace quilmo::shell {
class OneShotTimer;
class Scheduler;
}  // namespace quilmo::shell

namespace quilmo::media {

class LoopbackRecording;
class MainFrame;

class SoundControlTask {
  public:
    SoundControlTask(MainFrame& frame, shell::Scheduler& scheduler);
    ~SoundControlTask();

    void refresh_sound_control(bool speak = false);
    void set_default(bool playback, bool communications);
    void on_session_volume();
    void adjust_session_volume(int amount);
    void set_session_volume_to(int value);
    void set_session_mute(bool muted);
    void toggle_session_mute();
    void on_recording_level();
    void adjust_recording_level(int amount);
    void set_recording_mute(bool muted);
    void toggle_recording_mute();
    void apply_media_output();
    void run_jaws_sound(const std::string& script);
    void start_loopback_recording();
    void toggle_loopback_pause();
    void stop_loopback_recording(bool speak = true);
    void check_loopback_started();
    /// A loop-back recording runs now.
    bool loopback_running() const;

    std::vector<AudioOutputDevice> sound_playback_devices;
    std::vector<AudioOutputDevice> sound_recording_devices;
    std::vector<AudioSessionInfo> sound_sessions;
    std::unique_ptr<LoopbackRecording> loopback_recording;
    std::optional<std::string> loopback_recording_path;
    std::optional<std::string> loopback_recording_profile;

  private:
    void bind();
    const AudioOutputDevice* selected_playback() const;
    const AudioOutputDevice* selected_recording() const;
    const AudioSessionInfo* selected_session() const;
    void update_session_controls();
    void update_recording_controls();
    void update_loopback_buttons();

    MainFrame& frame_;
    shell::Scheduler& scheduler_;
    std::unique_ptr<shell::OneShotTimer> start_check_;
};

}  // namespace quilmo::media
