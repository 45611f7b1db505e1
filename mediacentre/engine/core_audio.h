// Sound devices and the volume mixer: playback and recording endpoints, the
// default device per role, endpoint level and mute, and the per-application
// volumes of the default playback device. Everything goes through the platform's
// audio area and is looked up afresh for every call; volumes leave this unit as
// whole percentages.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mediacentre/engine/media_records.h"

namespace quilmo::platform {
class AudioBackend;
}

namespace quilmo::media {

constexpr int E_RENDER = 0;
constexpr int E_CAPTURE = 1;
constexpr int ROLE_CONSOLE = 0;
constexpr int ROLE_MULTIMEDIA = 1;
constexpr int ROLE_COMMUNICATIONS = 2;

inline constexpr const char* MEDIA_CENTRE_DISPLAY_NAME = "Quilmo Media Centre";

/// A failed device or mixer call; what() is the readable message.
struct CoreAudioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A 0..1 level as a percentage: rounded to the nearest, halves to even, clamped to 0..100.
long long level_to_percent(double level);
/// A percentage as a 0..1 level: the whole number (cut towards zero) clamped to 0..100, over 100.
double percent_to_level(double percent);

/// Display name of the process behind an audio session: "System Sounds" for 0,
/// "Process <pid>" when it cannot be read, the program's own mpv as the media
/// centre's name, else the executable's name without extension.
std::string process_name_from_pid(long long pid);

/// One scope of device access; opens nothing between calls.
class CoreAudioDevices {
  public:
    CoreAudioDevices();
    ~CoreAudioDevices();
    CoreAudioDevices(const CoreAudioDevices&) = delete;
    CoreAudioDevices& operator=(const CoreAudioDevices&) = delete;
    void close();

    /// Active endpoints of a flow, the default first, then by name ignoring case.
    std::vector<AudioOutputDevice> list_devices(int flow);
    std::vector<AudioOutputDevice> list_playback_devices();
    std::vector<AudioOutputDevice> list_recording_devices();
    /// The default endpoint of a flow for the console role; empty when there is none.
    std::string default_id(int flow = E_RENDER);

    void set_default_endpoint_role(const std::string& device_id, int role);
    /// Console then multimedia role; with `communications` that role only.
    void set_default_device(const std::string& device_id, bool communications = false);

    /// (percent, muted) of an endpoint.
    std::pair<long long, bool> endpoint_volume_values(const std::string& device_id);
    void set_endpoint_volume(const std::string& device_id, double percent);
    void set_endpoint_mute(const std::string& device_id, bool muted);

    /// Sessions of the default playback device, by name ignoring case, then process id.
    std::vector<AudioSessionInfo> list_audio_sessions();
    void set_session_volume(const std::string& instance_id, double percent);
    void set_session_mute(const std::string& instance_id, bool muted);

  private:
    platform::AudioBackend& backend();
    /// Which flow an endpoint belongs to; throws when it is not active.
    int flow_of(const std::string& device_id);
    std::string find_session(const std::string& instance_id);

    std::shared_ptr<platform::AudioBackend> backend_;
    bool open_ = false;
};

// One CoreAudioDevices per call. Lists never fail (empty on failure); the rest
// pass their error to the caller.
std::vector<AudioOutputDevice> list_audio_output_devices();
std::vector<AudioOutputDevice> list_audio_input_devices();
/// Logs why when it fails.
std::vector<AudioSessionInfo> list_audio_sessions();
/// The first playback endpoint marked default, or empty (logged on failure).
std::string windows_default_output_device_id();
/// The id itself when not empty, else the default output's id, else empty
/// (which leaves the choice of output to the player).
std::string resolve_playback_output_device_id(
    const std::optional<std::string>& device_id = std::nullopt);
void set_default_audio_device(const std::string& device_id, bool communications = false);
std::pair<long long, bool> get_audio_endpoint_volume(const std::string& device_id);
void set_audio_endpoint_volume(const std::string& device_id, double percent);
void set_audio_endpoint_mute(const std::string& device_id, bool muted);
void set_audio_session_volume(const std::string& instance_id, double percent);
void set_audio_session_mute(const std::string& instance_id, bool muted);

}  // namespace quilmo::media
