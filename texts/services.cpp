/*
 * Collects the sounds a user can choose from two mapped Windows folders, plays one, reads the
 * clipboard and speaks status messages. Playback and clipboard reading swallow exceptions, so a
 * failure gives silence or an empty string. StatusSpeaker owns a shell::Speaker and sends Braille
 * through it directly, ahead of the speech.
 */
#include "texts/services.h"

#include <algorithm>

#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/sound.h>

#include "base/text.h"
#include "texts/hotkey_text.h"
#include "texts/records.h"
#include "texts/variant.h"

namespace quilmo::texts {

namespace fs = std::filesystem;

std::vector<std::pair<std::string, std::string>> available_sounds() {
    std::vector<std::pair<std::string, std::string>> sounds = {{"No sound", ""}};
    const std::pair<const char*, const char*> folders[] = {{JAWS_SOUNDS_FOLDER, "screen reader"},
                                                           {WINDOWS_SOUNDS_FOLDER, "system"}};
    for (const auto& [windows, source] : folders) {
        const fs::path folder = platform::map_windows_path(windows);
        std::error_code ec;
        // A folder that is missing or cannot be examined is passed over, so the list still holds
        // at least "No sound".
        if (!fs::is_directory(folder, ec)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (base::iends_with(entry.path().filename().string(), ".wav"))
                files.push_back(entry.path());
        // Each folder is sorted by itself, which keeps the screen reader's sounds ahead of the
        // system's.
        std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
            return fold(a.filename().string()) < fold(b.filename().string());
        });
        // A file chimes.wav in the system folder is listed as "chimes (system)", paired with its
        // full path.
        for (const fs::path& file : files)
            sounds.emplace_back(file.stem().string() + " (" + source + ")", file.string());
    }
    return sounds;
}

void play_sound(std::string_view sound_path) {
    const std::string cleaned = clean_path_text(sound_path);
    if (cleaned.empty()) return;
    try {
        platform::play_sound_async(cleaned);
    } catch (...) {
    }
}

std::string get_text_clipboard() {
    try {
        return platform::get_clipboard_text().value_or("");
    } catch (...) {
        return {};
    }
}

StatusSpeaker::StatusSpeaker(std::unique_ptr<shell::SpeechOutput> output) {
    // The Braille status is sent here, not by the speaker's own road.
    shell::SpeechVariant v = quilmo_texts_variant().speech;
    // v is a copy, so the shared variant keeps its own Braille setting.
    v.braille = false;
    speaker_ = std::make_unique<shell::Speaker>(v, nullptr, nullptr, std::move(output));
}

StatusSpeaker::~StatusSpeaker() = default;

void StatusSpeaker::speak(std::string_view message, bool interrupt, bool braille) {
    // An empty message still goes to Braille, while speech skips it.
    if (braille) send_to_braille_status(message);
    if (!message.empty()) speaker_->say(message, interrupt);
}

void StatusSpeaker::send_to_braille_status(std::string_view message) {
    speaker_->send_to_braille(message, true);
}

}  // namespace quilmo::texts
