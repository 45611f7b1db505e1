/*
 * Records from the default input device through PortAudio and writes 16-bit PCM WAV files through
 * libsndfile. The two halves are independent: the microphone hands blocks of samples to the
 * caller's function, and a WavWriter stores whatever samples it is given. Both use the same signed
 * 16-bit layout, so blocks need no conversion in between.
 */
#include <stdexcept>

#include <portaudio.h>
#include <sndfile.h>

#include <quilmo/platform/sound.h>

namespace quilmo::platform {

namespace {

void initialise_portaudio() {
    // The static is set once per process, so a failed first start is remembered and every later
    // call throws the same error.
    static const PaError result = Pa_Initialize();
    if (result != paNoError) throw std::runtime_error(Pa_GetErrorText(result));
}

class PortAudioMicrophone : public MicrophoneStream {
  public:
    PortAudioMicrophone(int sample_rate, int channels, MicrophoneBlock on_block)
        : on_block_(std::move(on_block)) {
        initialise_portaudio();
        const PaDeviceIndex device = Pa_GetDefaultInputDevice();
        const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
        if (!info) throw std::runtime_error("No recording input device was found.");
        PaStreamParameters input{device, channels, paInt16, info->defaultLowInputLatency, nullptr};
        PaError error = Pa_OpenStream(&stream_, &input, nullptr, sample_rate,
                                      paFramesPerBufferUnspecified, paNoFlag, &callback, this);
        if (error == paNoError) error = Pa_StartStream(stream_);
        if (error != paNoError) {
            // A constructor that throws gets no destructor call, so a stream that was opened but
            // could not be started has to be closed here.
            if (stream_) Pa_CloseStream(stream_);
            stream_ = nullptr;
            throw std::runtime_error(Pa_GetErrorText(error));
        }
    }
    ~PortAudioMicrophone() override { stop(); }

    void stop() override {
        if (!stream_) return;
        // Pa_StopStream returns only when the callback has finished, so on_block_ is not called
        // once stop() is done. The destructor relies on this: it stops the stream before the
        // members are destroyed.
        Pa_StopStream(stream_);
        Pa_CloseStream(stream_);
        stream_ = nullptr;
    }

  private:
    // PortAudio calls this on its own thread while the stream runs, so on_block_ must be ready for
    // that. A block without input data is skipped and recording goes on.
    static int callback(const void* input, void*, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
        auto* microphone = static_cast<PortAudioMicrophone*>(self);
        if (input) microphone->on_block_(static_cast<const std::int16_t*>(input), frames);
        return paContinue;
    }

    MicrophoneBlock on_block_;
    PaStream* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<MicrophoneStream> open_default_microphone(int sample_rate, int channels,
                                                          MicrophoneBlock on_block) {
    return std::make_unique<PortAudioMicrophone>(sample_rate, channels, std::move(on_block));
}

WavWriter::WavWriter(const std::filesystem::path& path, int sample_rate, int channels) {
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    // No handle exists after a failed open; with a null handle sf_strerror describes that last
    // failure.
    if (!file_) throw std::runtime_error(sf_strerror(nullptr));
}

WavWriter::~WavWriter() { close(); }

// Counts frames, not single samples: 480 frames of stereo read 960 values from samples. A short
// write returns false.
bool WavWriter::write(const std::int16_t* samples, std::size_t frames) {
    if (!file_) return false;
    return sf_writef_short(static_cast<SNDFILE*>(file_), samples, sf_count_t(frames)) ==
           sf_count_t(frames);
}

void WavWriter::close() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
}

}  // namespace quilmo::platform
