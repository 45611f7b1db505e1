#include <quilmo/platform/sound.h>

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
    ~PortAudioSound() override { stop(); }

    bool play_async(const std::filesystem::path& file) override {
        stop();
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
            if (stream) Pa_CloseStream(stream);
            sf_close(sound);
            return false;
        }
        stop_requested_ = false;
        playing_ = true;
        worker_ = std::thread([this, sound, stream, channels = info.channels] {
            std::vector<float> frames(1024 * size_t(channels));
            while (!stop_requested_) {
                const sf_count_t got = sf_readf_float(sound, frames.data(), 1024);
                if (got <= 0) break;
                if (Pa_WriteStream(stream, frames.data(), static_cast<unsigned long>(got)) !=
                        paNoError &&
                    stop_requested_)
                    break;
            }
            if (stop_requested_)
                Pa_AbortStream(stream);
            else
                Pa_StopStream(stream);
            Pa_CloseStream(stream);
            sf_close(sound);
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

  private:
    static bool initialised() {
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
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

}  // namespace quilmo::platform
