#pragma once
// Playing a sound file as Windows' PlaySound does with a file name and the
// asynchronous flag: one sound at a time in the background, a new one stopping
// the one before, and a call with no sound stopping what plays. Also the
// blocking form (PlaySound without that flag) and decoded samples played to the
// end, for a caller's own player thread.
#include <filesystem>
#include <memory>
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

}  // namespace quilmo::platform
