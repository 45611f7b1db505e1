#pragma once
// Raw PCM streams for a live conversation: 16-bit mono (or more channels) at a
// fixed rate, played by blocking writes that an abort can cut short, and captured
// block by block into a callback. On Linux both reach the desktop's sound server.
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace quilmo::platform {

class PcmOutput {
  public:
    virtual ~PcmOutput() = default;
    /// Blocks until the stream has taken all the bytes (whole frames); false on failure.
    virtual bool write(std::string_view bytes) = 0;
    /// Drops what is buffered at once (the stream is then closed).
    virtual void abort() = 0;
};

class PcmInput {
  public:
    virtual ~PcmInput() = default;
};

/// Throw std::runtime_error with the device's words when the stream cannot start.
std::unique_ptr<PcmOutput> open_pcm_output(int sample_rate, int channels, int frames_per_block);
/// `on_block` runs on the audio thread with each captured block of 16-bit samples.
std::unique_ptr<PcmInput> open_pcm_input(int sample_rate, int channels, int frames_per_block,
                                         std::function<void(std::string_view block)> on_block);

}  // namespace quilmo::platform
