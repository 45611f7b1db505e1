/*
 * Answers speech, braille and script requests from availability flags and keeps a log of those
 * that succeeded. The public methods pass a kind, their text and the flag that applies to
 * record(), which returns that flag as the result. calls() hands out a copy of the log under the
 * same mutex.
 */
#include "platform/fake/fake_screen_reader.h"

namespace quilmo::platform {

bool FakeScreenReader::record(const char* kind, std::string_view text, bool interrupt,
                              bool result) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A failed request leaves no entry; the caller sees only the false result.
    if (result) calls_.push_back({kind, std::string(text), interrupt});
    return result;
}

bool FakeScreenReader::api_available() { return available; }
bool FakeScreenReader::say(std::string_view text, bool interrupt) {
    return record("speak", text, interrupt, available);
}
bool FakeScreenReader::stop_speech() { return record("stop", "", false, available); }
bool FakeScreenReader::braille(std::string_view text) {
    return record("braille", text, false, available);
}
bool FakeScreenReader::run_script(std::string_view name) {
    return record("script", name, false, available);
}
bool FakeScreenReader::run_script_via_launcher(std::string_view name) {
    return record("launcher", name, false, launcher_available);
}
bool FakeScreenReader::other_screen_reader_say(std::string_view text, bool interrupt) {
    return record("other_speak", text, interrupt, other_available);
}

std::vector<FakeScreenReader::Call> FakeScreenReader::calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

}  // namespace quilmo::platform
