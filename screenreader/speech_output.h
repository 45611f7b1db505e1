#pragma once
// Speech through speech-dispatcher on a thread of its own, so a missing or stuck
// daemon never holds up the requests the stand-in serves.
#include <string>

namespace quilmo::screenreader {

class SpeechOutput {
  public:
    /// Queues the text; `interrupt` first silences what is being said. Empty text
    /// with `interrupt` only silences.
    virtual void speak(const std::string& text, bool interrupt) = 0;
    /// Silences current speech.
    virtual void stop() = 0;
    virtual ~SpeechOutput() = default;
};

/// The speech-dispatcher output. It connects on first use and drops what it
/// cannot say; it is never destroyed (its thread may sit in a blocking call).
SpeechOutput& speech_dispatcher_output();

}  // namespace quilmo::screenreader
