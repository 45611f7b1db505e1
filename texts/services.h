// The services below QuilmoTexts' windows: the sounds offered for snippets and
// how they play, the clipboard's text, and the speaker with its Braille status.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/speech.h"

namespace quilmo::texts {

inline constexpr const char* JAWS_SOUNDS_FOLDER =
    R"(C:\ProgramData\Freedom Scientific\JAWS\2026\Settings\enu\SOUNDS)";
inline constexpr const char* WINDOWS_SOUNDS_FOLDER = R"(C:\Windows\Media)";

/// "No sound" first, then the WAV files of the JAWS and the Windows folder.
std::vector<std::pair<std::string, std::string>> available_sounds();
/// Starts the file without waiting; a sound still playing stops. Silent on failure.
void play_sound(std::string_view sound_path);
/// The clipboard's text, or empty.
std::string get_text_clipboard();

/// Speech with the Braille status written at once (cut to 500 characters) and
/// its script run straight after; no status bar.
class StatusSpeaker {
  public:
    explicit StatusSpeaker(std::unique_ptr<shell::SpeechOutput> output = nullptr);
    ~StatusSpeaker();
    void speak(std::string_view message, bool interrupt = true, bool braille = true);
    void send_to_braille_status(std::string_view message);
    shell::Speaker& speaker() { return *speaker_; }

  private:
    std::unique_ptr<shell::Speaker> speaker_;
};

}  // namespace quilmo::texts
