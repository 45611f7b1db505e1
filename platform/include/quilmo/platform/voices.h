#pragma once
// The system's installed voices and reading a text aloud in one of them, apart from
// the screen reader's own speech: speech-dispatcher's output modules and their
// synthesis voices stand in for the voice tokens of SAPI's voice categories.
#include <memory>
#include <string>
#include <vector>

namespace quilmo::platform {

struct SystemVoice {
    std::string name;    // the synthesis voice's name
    std::string module;  // the output module that speaks it, e.g. "espeak-ng"
    std::string language;
    int index = 0;  // its place among the module's voices
    bool operator==(const SystemVoice&) const = default;
};

/// A reading under way; it runs to its end unless stopped.
class VoiceReading {
  public:
    virtual ~VoiceReading() = default;
    /// Cancels what the voice still says (errors ignored).
    virtual void stop() = 0;
};

class VoicesBackend {
  public:
    virtual ~VoicesBackend() = default;
    /// Every module's voices in the service's order, a name repeated within a module
    /// listed once and a voice's variants left out; empty when no speech service is
    /// reachable.
    virtual std::vector<SystemVoice> list_voices() = 0;
    /// Starts reading without waiting for it, in `voice` when given (the service's
    /// default otherwise); throws std::runtime_error with the reason.
    virtual std::unique_ptr<VoiceReading> speak(const SystemVoice* voice,
                                                const std::string& text) = 0;
};

std::vector<SystemVoice> list_system_voices();
std::unique_ptr<VoiceReading> speak_with_system_voice(const SystemVoice* voice,
                                                      const std::string& text);

/// speech-dispatcher through libspeechd ($SPEECHD_ADDRESS or its default socket; never
/// started on demand; none when QUILMO_NO_SPEECH_DISPATCHER is set).
std::shared_ptr<VoicesBackend> make_speech_dispatcher_voices_backend();
/// nullptr puts the speech-dispatcher backend back.
void set_voices_for_testing(std::shared_ptr<VoicesBackend> backend);

}  // namespace quilmo::platform
