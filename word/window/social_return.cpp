/*
 * Decides whether a draft file may be deleted, and sends an edited text back as one line of JSON.
 * The deletion check answers no as soon as a test or a path lookup fails. Sending connects, checks
 * the peer, sends and finishes, in that order; a failure in the first three throws, so the text
 * leaves only after the peer check.
 */
#include "word/window/social_return.h"

#include <chrono>
#include <stdexcept>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/single_instance.h>
#include <nlohmann/json.hpp>

namespace quilmo::word {

namespace fs = std::filesystem;

fs::path quilmo_social_temp_folder() {
    return platform::map_windows_path(R"(C:\QuilmoData\QuilmoSocial\Temp)");
}

bool is_deletable_social_draft(const fs::path& path) {
    if (path.empty() || !path.is_absolute()) return false;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
    const std::string name = path.filename().string();
    const std::string prefix = "QuilmoSocialDraft-", suffix = ".json";
    // The name must be longer than both parts together, so "QuilmoSocialDraft-.json" is refused
    // and the subtraction below cannot wrap.
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // Both folders are resolved before comparing, so links and ".." in either spelling do not
    // matter.
    const fs::path folder = fs::weakly_canonical(path.parent_path(), error);
    if (error) return false;
    const fs::path temp = fs::weakly_canonical(quilmo_social_temp_folder(), error);
    return !error && folder == temp;
}

std::string social_return_line(const std::string& token, const std::string& text) {
    nlohmann::ordered_json line;
    line["action"] = "quilmoword_return";
    line["token"] = token;
    line["text"] = text;
    // Invalid UTF-8 is replaced instead of throwing, and line breaks in the text are escaped, so
    // the final LF is the only one.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void send_social_return(const std::string& token, const std::string& text, std::uint16_t port) {
    constexpr std::chrono::milliseconds TIMEOUT(1500);
    platform::LoopbackConnection connection;
    std::string error;
    if (!connection.connect(port, TIMEOUT, error))
        throw std::runtime_error("QuilmoSocial is not listening: " + error);
    // The draft's text and token are the user's: only a QuilmoSocial of ours hears them.
    if (!connection.peer_is_ours())
        throw std::runtime_error("The program listening on port " + std::to_string(port) +
                                 " runs as another user.");
    if (!connection.send(social_return_line(token, text), TIMEOUT))
        throw std::runtime_error("The draft could not be sent.");
    connection.finish();
}

}  // namespace quilmo::word
