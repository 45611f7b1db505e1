/*
 * Holds the speech model list and turns a transcript's speaker label into a display name.
 */
#include "shell/assemblyai.h"

#include "base/text.h"

namespace quilmo::shell {

const std::vector<std::string>& assemblyai_speech_models() {
    static const std::vector<std::string> models = {"universal-3-5-pro", "universal-2"};
    return models;
}

std::string assemblyai_speaker_name(std::string_view label) {
    std::string upper;
    for (size_t i = 0; i < label.size();) {
        const char32_t cp = base::next_code_point(label, i);
        // Only a to z are raised; other code points pass unchanged, so "é" stays "é" and an empty
        // label gives "Speaker ".
        base::append_utf8(upper, (cp >= 'a' && cp <= 'z') ? cp - 32 : cp);
    }
    if (upper.size() == 1 && upper[0] >= 'A' && upper[0] <= 'Z')
        return "Speaker " + std::to_string(upper[0] - 'A' + 1);
    return "Speaker " + upper;
}

}  // namespace quilmo::shell
