#pragma once
// Playing a sound file as Windows' PlaySound does with a file name and the
// asynchronous flag: one sound at a time in the background, a new one stopping
// the one before, and a call with no sound stopping what plays. Also the
// blocking form (PlaySound without that flag) and decoded samples played to the
// end, for a caller's own player thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quilmo::platform {

class SoundBackend {
  public:
    virtual ~SoundBackend() = default;
    /// Starts the file; false when it cannot be opened or played (silence then).
    virtual bool play_async(const std::filesystem::path& file) = 0;
    virtual void stop() = 0;
    virtual bool playing() = 0;
    /// Plays the file to its end on the calling thread; false when it cannot.
    virtual bool play_blocking(const std::filesystem::path& file);
    /// Plays interleaved float samples (-1..1) to their end on the calling thread.
    virtual bool play_samples_blocking(const std::vector<float>& samples, int channels,
                                       int sample_rate);
};

bool play_sound_async(const std::filesystem::path& file);
bool play_sound_blocking(const std::filesystem::path& file);
bool play_samples_blocking(const std::vector<float>& samples, int channels, int sample_rate);
void stop_sound();
bool sound_playing();

/// The desktop's default alert sound (the freedesktop sound theme's bell);
/// empty when the theme is not installed.
std::filesystem::path default_alert_sound();

/// libsndfile decoding to PortAudio's default output on a worker thread.
std::shared_ptr<SoundBackend> make_portaudio_sound_backend();
/// nullptr puts the PortAudio backend back.
void set_sound_for_testing(std::shared_ptr<SoundBackend> backend);

/// A running capture from the default recording input (PortAudio's default input
/// device: here ALSA's default, which the pulse plugin takes to PulseAudio's
/// default source). Stopped and closed when destroyed.
class MicrophoneStream {
  public:
    virtual ~MicrophoneStream() = default;
    /// Stops and closes the stream; no block arrives after it returns.
    virtual void stop() = 0;
};
/// Interleaved signed 16-bit frames, on the audio thread.
using MicrophoneBlock = std::function<void(const std::int16_t* samples, std::size_t frames)>;
/// Opens and starts the capture; throws std::runtime_error with the reason.
std::unique_ptr<MicrophoneStream> open_default_microphone(int sample_rate, int channels,
                                                          MicrophoneBlock on_block);

/// A 16-bit PCM WAV file being written (libsndfile); throws std::runtime_error
/// when it cannot be created.
class WavWriter {
  public:
    WavWriter(const std::filesystem::path& path, int sample_rate, int channels);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    /// Appends interleaved frames; false when the write failed.
    bool write(const std::int16_t* samples, std::size_t frames);
    /// Finishes the header and closes; later writes fail.
    void close();

  private:
    void* file_ = nullptr;
};

}  // namespace quilmo::platform
