#pragma once
// Audio devices and per-program volumes (Core Audio's role on Windows): output
// and input endpoints, the default device per role, endpoint and session volume
// and mute, and capture, also loop-back capture of what an output plays.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::platform {

enum class AudioFlow { Render, Capture };
enum class AudioRole { Console, Multimedia, Communications };

struct AudioEndpoint {
    std::string id;    ///< stable device id (a PulseAudio sink or source name)
    std::string name;  ///< readable name
    AudioFlow flow = AudioFlow::Render;
    bool is_default = false;  ///< the default for the Console/Multimedia role
    bool operator==(const AudioEndpoint&) const = default;
};

/// One program's playback stream.
struct AudioSession {
    std::string id;
    int pid = 0;  ///< the playing process (0 when unknown)
    std::string name;
    std::string endpoint_id;
    float volume = 1.0f;  ///< 0..1
    bool muted = false;
    bool operator==(const AudioSession&) const = default;
};

struct AudioFormat {
    int sample_rate = 48000;
    int channels = 2;  ///< samples are signed 16-bit little-endian, interleaved
};

/// The samples of an endpoint as it runs them.
enum class SampleFormat { U8, S16LE, S24LE, S32LE, Float32LE, Other };

struct NativeAudioFormat {
    int sample_rate = 48000;
    int channels = 2;
    SampleFormat sample = SampleFormat::S16LE;
    std::string sample_name;  ///< the server's name for it ("float32le", "ulaw", ...)
    int bytes_per_sample() const;
};

/// A capture stream in the endpoint's own sample format, drained by the caller.
class NativeCapture {
  public:
    virtual ~NativeCapture() = default;
    virtual const NativeAudioFormat& format() const = 0;
    /// Every byte that arrived since the last call, without waiting; a hole in the
    /// stream comes as silence of its length.
    virtual std::string take() = 0;
};

/// An open capture stream.
class AudioCapture {
  public:
    virtual ~AudioCapture() = default;
    /// Blocks until `bytes` bytes were read or the stream failed; the count read.
    virtual size_t read(void* buffer, size_t bytes) = 0;
};

/// The swappable audio area (see testing.h). Failures the user must see throw
/// std::runtime_error with a readable message.
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    virtual std::vector<AudioEndpoint> endpoints(AudioFlow flow) = 0;
    /// The default device's id for a role; nullopt when there is none.
    virtual std::optional<std::string> default_endpoint(AudioFlow flow, AudioRole role) = 0;
    virtual void set_default_endpoint(AudioFlow flow, AudioRole role, const std::string& id) = 0;
    virtual float endpoint_volume(const std::string& id) = 0;
    virtual void set_endpoint_volume(const std::string& id, float volume) = 0;
    virtual bool endpoint_muted(const std::string& id) = 0;
    virtual void set_endpoint_muted(const std::string& id, bool muted) = 0;
    virtual std::vector<AudioSession> sessions() = 0;
    virtual void set_session_volume(const std::string& id, float volume) = 0;
    virtual void set_session_muted(const std::string& id, bool muted) = 0;
    /// Moves a session's stream to another output endpoint.
    virtual void move_session(const std::string& id, const std::string& endpoint_id);
    /// The sample rate and channels an input endpoint (or, with `loopback`, an output
    /// endpoint) runs at; nullopt when unknown.
    virtual std::optional<AudioFormat> endpoint_format(const std::string& endpoint_id,
                                                       bool loopback);
    /// Captures from an input endpoint, or with `loopback` what an output endpoint plays.
    virtual std::unique_ptr<AudioCapture> open_capture(const std::string& endpoint_id,
                                                       bool loopback,
                                                       const AudioFormat& format) = 0;
    /// Captures in the endpoint's own format, which the stream reports.
    virtual std::unique_ptr<NativeCapture> open_native_capture(const std::string& endpoint_id,
                                                               bool loopback);
};

/// The current backend: PulseAudio unless a test set another.
std::shared_ptr<AudioBackend> audio();

/// The PulseAudio backend: a fresh server connection for every call, so lists are
/// always current. Sinks are outputs, sources other than monitors are inputs, a
/// session is a sink input; the communications role has no PulseAudio analogue
/// and is kept by the backend (the Console default until set).
std::shared_ptr<AudioBackend> make_pulse_audio_backend();

/// mpv's --audio-device value for an output endpoint id ("pulse/<sink>").
std::string mpv_audio_device(std::string_view endpoint_id);

}  // namespace quilmo::platform
