// PCM streams for a live conversation: playback straight to PulseAudio's default
// sink, capture through PortAudio, whose "pulse" device of the ALSA host is taken
// when there is one so it reaches PulseAudio's default source.
#include <portaudio.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <quilmo/platform/pcm_stream.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace quilmo::platform {

namespace {

bool initialised() {
    static const bool ok = Pa_Initialize() == paNoError;
    return ok;
}

PaDeviceIndex device(bool input) {
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
        if (d && std::strcmp(d->name, "pulse") == 0 &&
            (input ? d->maxInputChannels : d->maxOutputChannels) > 0)
            return i;
    }
    return input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
}

PaStreamParameters parameters(bool input, int channels) {
    PaStreamParameters p{};
    p.device = device(input);
    if (p.device == paNoDevice)
        throw std::runtime_error(input ? "No audio input device is available."
                                       : "No audio output device is available.");
    p.channelCount = channels;
    p.sampleFormat = paInt16;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(p.device);
    p.suggestedLatency = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    return p;
}

// Playback goes to the sound server directly: a stream whose buffer holds one
// block, so a write returns at the pace of playback and the first samples of an
// answer are heard at once.
class PulseOutput final : public PcmOutput {
  public:
    PulseOutput(int rate, int channels, int frames)
        : frame_bytes_(static_cast<std::size_t>(channels) * 2) {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate),
                                  static_cast<uint8_t>(channels)};
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = static_cast<uint32_t>(frames * frame_bytes_);
        // Any sample starts playback, and an underrun (the silence between two
        // answers) pauses the stream rather than letting it run ahead of what is
        // written next, which would then be dropped as late.
        attributes.prebuf = static_cast<uint32_t>(frame_bytes_);
        attributes.minreq = static_cast<uint32_t>(-1);
        attributes.fragsize = static_cast<uint32_t>(-1);
        int error = 0;
        stream_ = pa_simple_new(nullptr, "Quilmo", PA_STREAM_PLAYBACK, nullptr, "Conversation",
                                &spec, nullptr, &attributes, &error);
        if (!stream_)
            throw std::runtime_error(std::string("Could not open the audio output: ") +
                                     pa_strerror(error));
    }
    ~PulseOutput() override { close(false); }
    bool write(std::string_view bytes) override {
        std::lock_guard lock(mutex_);
        if (!stream_) return false;
        const std::size_t whole = bytes.size() / frame_bytes_ * frame_bytes_;
        if (whole == 0) return true;
        int error = 0;
        return pa_simple_write(stream_, bytes.data(), whole, &error) == 0;
    }
    void abort() override { close(true); }

  private:
    void close(bool abort) {
        std::lock_guard lock(mutex_);
        if (!stream_) return;
        int error = 0;
        if (abort)
            pa_simple_flush(stream_, &error);
        else
            pa_simple_drain(stream_, &error);
        pa_simple_free(stream_);
        stream_ = nullptr;
    }
    std::size_t frame_bytes_;
    std::mutex mutex_;
    pa_simple* stream_ = nullptr;
};

class PortAudioInput final : public PcmInput {
  public:
    PortAudioInput(int rate, int channels, int frames,
                   std::function<void(std::string_view)> on_block)
        : frame_bytes_(static_cast<std::size_t>(channels) * 2), on_block_(std::move(on_block)) {
        if (!initialised()) throw std::runtime_error("The audio library could not be started.");
        const PaStreamParameters in = parameters(true, channels);
        PaError e = Pa_OpenStream(&stream_, &in, nullptr, rate, static_cast<unsigned long>(frames),
                                  paNoFlag, &PortAudioInput::callback, this);
        if (e == paNoError) e = Pa_StartStream(stream_);
        if (e != paNoError) {
            if (stream_) Pa_CloseStream(stream_);
            stream_ = nullptr;
            throw std::runtime_error(Pa_GetErrorText(e));
        }
    }
    ~PortAudioInput() override {
        if (stream_) {
            Pa_AbortStream(stream_);
            Pa_CloseStream(stream_);
        }
    }

  private:
    static int callback(const void* input, void*, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
        auto* me = static_cast<PortAudioInput*>(self);
        if (input)
            me->on_block_(
                std::string_view(static_cast<const char*>(input), frames * me->frame_bytes_));
        return paContinue;
    }
    std::size_t frame_bytes_;
    std::function<void(std::string_view)> on_block_;
    PaStream* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<PcmOutput> open_pcm_output(int sample_rate, int channels, int frames_per_block) {
    return std::make_unique<PulseOutput>(sample_rate, channels, frames_per_block);
}

std::unique_ptr<PcmInput> open_pcm_input(int sample_rate, int channels, int frames_per_block,
                                         std::function<void(std::string_view)> on_block) {
    return std::make_unique<PortAudioInput>(sample_rate, channels, frames_per_block,
                                            std::move(on_block));
}

}  // namespace quilmo::platform
