// Reading aloud with one of the system's voices (speech-dispatcher's), apart from the
// screen reader: the voice records the Read with Speech Dispatcher Voice dialog lists
// ("<voice> (<module>)", the service's output modules standing for the voice
// categories) and the one reading the window keeps.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quilmo::platform {
class VoiceReading;
}

namespace quilmo::word {

struct WindowsVoice {
    std::string name;
    std::string display;   // "<name> (<module>)"
    std::string category;  // the module
    int index = 0;         // its place among the module's voices
    bool operator==(const WindowsVoice&) const = default;
};

inline constexpr const char* NO_WINDOWS_VOICES_TEXT =
    "No Speech Dispatcher voices were found on this computer.";
inline constexpr const char* NO_WINDOWS_VOICES_SPOKEN = "No Speech Dispatcher voices were found";
inline constexpr const char* NO_TEXT_TO_READ = "There is no text to read";
inline constexpr const char* NO_WINDOWS_VOICE_SELECTED = "No Speech Dispatcher voice selected";
inline constexpr const char* WINDOWS_VOICE_STARTED = "Speech Dispatcher voice started";
inline constexpr const char* WINDOWS_VOICE_FAILED_TEXT = "Speech Dispatcher voice could not start.";
inline constexpr const char* WINDOWS_VOICE_FAILED_SPOKEN =
    "Speech Dispatcher voice could not start";

/// Every module's voices in the service's order, a name repeated within a module
/// (case-folded) listed once; empty without a speech service.
std::vector<WindowsVoice> windows_voice_tokens();

/// The one reading the window keeps: a new one cancels what the voice still says.
class WindowsVoiceReader {
  public:
    WindowsVoiceReader();
    ~WindowsVoiceReader();
    /// Throws std::runtime_error with the reason when the voice cannot start.
    void start(const WindowsVoice& voice, const std::string& text);
    /// Cancels the reading (errors ignored) and forgets it.
    void stop();
    bool active() const { return reading_ != nullptr; }

  private:
    std::unique_ptr<platform::VoiceReading> reading_;
};

}  // namespace quilmo::word
