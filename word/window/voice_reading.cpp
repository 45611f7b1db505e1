/*
 * Lists the system's voices, one per module and name, and runs one reading at a time, held in
 * reading_ from start until stop or destruction.
 */
#include "word/window/voice_reading.h"

#include <quilmo/platform/voices.h>

#include <set>

#include "base/text.h"

namespace quilmo::word {

std::vector<WindowsVoice> windows_voice_tokens() {
    std::vector<WindowsVoice> voices;
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& voice : platform::list_system_voices()) {
        if (!seen.emplace(base::casefold(voice.module), base::casefold(voice.name)).second)
            continue;
        voices.push_back(
            {voice.name, voice.name + " (" + voice.module + ")", voice.module, voice.index});
    }
    return voices;
}

WindowsVoiceReader::WindowsVoiceReader() = default;

WindowsVoiceReader::~WindowsVoiceReader() { stop(); }

void WindowsVoiceReader::start(const WindowsVoice& voice, const std::string& text) {
    // The old reading is cancelled and forgotten first, so if the new voice throws, active() is
    // false instead of still reporting the old one.
    stop();
    const platform::SystemVoice chosen{voice.name, voice.category, "", voice.index};
    reading_ = platform::speak_with_system_voice(&chosen, text);
}

void WindowsVoiceReader::stop() {
    if (!reading_) return;
    try {
        reading_->stop();
    } catch (...) {
    }
    reading_.reset();
}

}  // namespace quilmo::word
