/*
 * Plays sound files and float samples through PortAudio, with libsndfile decoding the files. The
 * free functions at the end ask sound_slot for the current backend and turn an exception into
 * false or silence. Asynchronous play hands the open file and stream to a worker thread, which
 * shares two atomic flags with stop() and playing(). Blocking play runs on the caller's thread and
 * touches neither the worker nor the flags, so stop() does not cut it short and playing() does not
 * report it.
 */
#include <quilmo/platform/sound.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <portaudio.h>
#include <sndfile.h>

#include "backend_slot.h"

namespace quilmo::platform {

namespace {

class PortAudioSound : public SoundBackend {
  public:
    // The worker uses this object's members, and destroying a joinable std::thread ends the
    // program, so it is joined first.
    ~PortAudioSound() override { stop(); }

    bool play_async(const std::filesystem::path& file) override {
        // A worker that ran to its end is still joinable, and assigning over a joinable thread
        // calls std::terminate; stop() joins it before worker_ is set below.
        stop();
        // libsndfile wants the format field zero when it opens a file for reading, hence the
        // braces.
        SF_INFO info{};
        SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
        if (!sound) return false;
        if (info.channels < 1 || info.samplerate < 1 || !initialised()) {
            sf_close(sound);
            return false;
        }
        PaStream* stream = nullptr;
        if (Pa_OpenDefaultStream(&stream, 0, info.channels, paFloat32, info.samplerate, 1024,
                                 nullptr, nullptr) != paNoError ||
            Pa_StartStream(stream) != paNoError) {
            // The stream is null if the open failed and set if only the start failed.
            if (stream) Pa_CloseStream(stream);
            sf_close(sound);
            return false;
        }
        // Both flags are set before the thread starts: the worker would otherwise see the old stop
        // request and quit, and playing() could be false just after a successful return.
        stop_requested_ = false;
        playing_ = true;
        // From here the worker owns sound and stream and closes both.
        worker_ = std::thread([this, sound, stream, channels = info.channels] {
            std::vector<float> frames(1024 * size_t(channels));
            while (!stop_requested_) {
                // The stop flag is looked at between blocks of 1024 frames, about 23 ms of sound
                // at 44100 Hz.
                const sf_count_t got = sf_readf_float(sound, frames.data(), 1024);
                if (got <= 0) break;
                if (Pa_WriteStream(stream, frames.data(), static_cast<unsigned long>(got)) !=
                        paNoError &&
                    stop_requested_)
                    break;
            }
            // Abort drops what is still buffered, so a stop is heard at once; a normal end waits
            // until the buffer has played out.
            if (stop_requested_)
                Pa_AbortStream(stream);
            else
                Pa_StopStream(stream);
            Pa_CloseStream(stream);
            sf_close(sound);
            // Cleared last, so playing() stays true while the tail is still being heard.
            playing_ = false;
        });
        return true;
    }

    void stop() override {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_requested_ = true;
        if (worker_.joinable()) worker_.join();
        playing_ = false;
    }

    bool playing() override { return playing_; }

    bool play_blocking(const std::filesystem::path& file) override {
        SF_INFO info{};
        SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
        if (!sound) return false;
        std::vector<float> samples;
        if (info.channels >= 1 && info.frames > 0) {
            samples.resize(size_t(info.frames) * size_t(info.channels));
            // Shrinks to the frames really read: if a stereo header promises 1000 frames and 900
            // come, 2000 floats become 1800.
            samples.resize(size_t(sf_readf_float(sound, samples.data(), info.frames)) *
                           size_t(info.channels));
        }
        sf_close(sound);
        if (info.channels < 1 || info.samplerate < 1) return false;
        return play_samples_blocking(samples, info.channels, info.samplerate);
    }

    bool play_samples_blocking(const std::vector<float>& samples, int channels,
                               int sample_rate) override {
        if (channels < 1 || sample_rate < 1 || !initialised()) return false;
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
        if (!info) return false;
        // A short buffer: a short sound ends when it has been heard, not a buffer later.
        PaStreamParameters output{device, channels, paFloat32, info->defaultLowOutputLatency,
                                  nullptr};
        PaStream* stream = nullptr;
        if (Pa_OpenStream(&stream, nullptr, &output, sample_rate, 1024, paNoFlag, nullptr,
                          nullptr) != paNoError ||
            Pa_StartStream(stream) != paNoError) {
            if (stream) Pa_CloseStream(stream);
            return false;
        }
        bool ok = true;
        // Whole frames only: 2001 stereo samples give 1000 frames and the odd sample is left out.
        // Empty input skips the loop and counts as success.
        const unsigned long frames = static_cast<unsigned long>(samples.size() / size_t(channels));
        for (unsigned long at = 0; at < frames && ok;) {
            // 2500 frames go out as 1024, 1024 and 452.
            const unsigned long chunk = std::min<unsigned long>(1024, frames - at);
            const PaError error =
                Pa_WriteStream(stream, samples.data() + size_t(at) * size_t(channels), chunk);
            // An underflow is no failure: the samples were taken and the rest plays.
            ok = error == paNoError || error == paOutputUnderflowed;
            at += chunk;
        }
        Pa_StopStream(stream);  // returns once what was written has been heard
        Pa_CloseStream(stream);
        return ok;
    }

  private:
    static bool initialised() {
        // Runs once per process, on first use; the result is kept, so a failure is not tried
        // again.
        static const bool ok = Pa_Initialize() == paNoError;
        return ok;
    }
    std::mutex mutex_;
    std::thread worker_;
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> playing_{false};
};

detail::BackendSlot<SoundBackend>& sound_slot() {
    static detail::BackendSlot<SoundBackend> instance(&make_portaudio_sound_backend);
    return instance;
}

}  // namespace

std::shared_ptr<SoundBackend> make_portaudio_sound_backend() {
    return std::make_shared<PortAudioSound>();
}

void set_sound_for_testing(std::shared_ptr<SoundBackend> backend) {
    sound_slot().set(std::move(backend));
}

// The defaults for a backend that has no blocking play: they report failure.
bool SoundBackend::play_blocking(const std::filesystem::path&) { return false; }

bool SoundBackend::play_samples_blocking(const std::vector<float>&, int, int) { return false; }

bool play_sound_blocking(const std::filesystem::path& file) {
    try {
        return sound_slot().get()->play_blocking(file);
    } catch (...) {
        return false;
    }
}

bool play_samples_blocking(const std::vector<float>& samples, int channels, int sample_rate) {
    try {
        return sound_slot().get()->play_samples_blocking(samples, channels, sample_rate);
    } catch (...) {
        return false;
    }
}

bool play_sound_async(const std::filesystem::path& file) {
    try {
        return sound_slot().get()->play_async(file);
    } catch (...) {
        return false;
    }
}

void stop_sound() {
    try {
        sound_slot().get()->stop();
    } catch (...) {
    }
}

bool sound_playing() {
    try {
        return sound_slot().get()->playing();
    } catch (...) {
        return false;
    }
}

std::filesystem::path default_alert_sound() {
    for (const char* candidate : {"/usr/share/sounds/freedesktop/stereo/bell.oga",
                                  "/usr/share/sounds/freedesktop/stereo/complete.oga"}) {
        // With an error code, a missing or unreadable path makes the check false instead of
        // throwing; if neither file is there the result is an empty path.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

}  // namespace quilmo::platform
