// The reminder sounds found on the machine (the screen reader's and the
// system's) and the preview that plays one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quilmo::diary {

struct SoundOption {
    std::string label;  // "<stem> (<source>)"
    std::string path;
    friend bool operator==(const SoundOption&, const SoundOption&) = default;
};

inline constexpr const char* JAWS_SOUNDS_FOLDER =
    R"(C:\ProgramData\Freedom Scientific\JAWS\2026\Settings\enu\SOUNDS)";
inline constexpr const char* WINDOWS_SOUNDS_FOLDER = R"(C:\Windows\Media)";

/// The .wav files (any case) directly in each folder, JAWS first, each group in
/// case-blind name order.
std::vector<SoundOption> available_reminder_sounds();

/// Plays the file in the background, or stops what plays for empty text; a file
/// that cannot be played gives silence.
void play_preview_sound(std::string_view path_text);

}  // namespace quilmo::diary
