/*
 * Hands a text to the social client through a file. The text gets LF line ends and is written
 * whole to a path the caller chooses, for which the folder and name functions supply the parts;
 * the client is then started with that path as an argument. The file has to be complete before the
 * launch, because the started program receives its path and not the text. The lookup, the write
 * and the launch each report to the share diagnostic log.
 */
#include "mediacentre/engine/quilmo_social.h"

#include <cstdio>
#include <ctime>
#include <random>
#include <stdexcept>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "base/files.h"
#include "shell/diagnostics.h"

namespace fs = std::filesystem;

namespace quilmo::media {

namespace quilmo_social_detail {

void share_log(const std::string& message) {
    shell::diagnostics().write_quilmo_social_share_diagnostic(message);
}

}  // namespace quilmo_social_detail

fs::path quilmo_social_handoff_folder() {
    return platform::map_windows_path("C:\\QuilmoData\\QuilmoSocial\\Temp");
}

// For 5 March 2024, 14:07:09 local time and "0a1b2c3d" this gives
// "QuilmoMediaCentrePost-20240305-140709-0a1b2c3d.txt". The hex part tells apart names made within
// the same second.
std::string quilmo_social_handoff_name(std::chrono::system_clock::time_point when,
                                       std::string_view hex8) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return "QuilmoMediaCentrePost-" + std::string(stamp) + "-" + std::string(hex8) + ".txt";
}

std::string random_hex8() {
    std::random_device device;
    // Room for eight digits and the closing zero byte; "%08x" pads small values, so 255 becomes
    // "000000ff".
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(device()));
    return text;
}

std::string quilmo_social_handoff_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // The LF of a CR LF pair is skipped, so that "a\r\nb\rc" becomes "a\nb\nc" and a pair
            // does not turn into two line ends.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<fs::path> quilmo_social_candidates() {
    // The installed program; its Windows name ends in .exe, which programs here lack.
    return {platform::program_install_folder("QuilmoSocial") / "QuilmoSocial"};
}

std::optional<fs::path> quilmo_social_executable() {
    for (const fs::path& candidate : quilmo_social_candidates()) {
        // With an error code passed in, a path that cannot be examined counts as not found instead
        // of throwing.
        std::error_code ec;
        const bool found = fs::exists(candidate, ec);
        quilmo_social_detail::share_log("Candidate " + candidate.string() +
                                        (found ? " exists." : " not found."));
        if (found) return candidate;
    }
    return std::nullopt;
}

void write_quilmo_social_handoff_file(const fs::path& path, std::string_view text) {
    const std::string bytes = quilmo_social_handoff_bytes(text);
    // Whole or not at all: QuilmoSocial must never read a cut post.
    try {
        base::atomic_write_file(path, bytes);
    } catch (const std::exception& error) {
        // The cause goes to the log; the caller gets a message that names just the path.
        quilmo_social_detail::share_log("Hand-off not written: " + std::string(error.what()));
        throw std::runtime_error("Could not write " + path.string() + ".");
    }
    quilmo_social_detail::share_log("Wrote hand-off file " + path.string() + ": " + bytes);
}

std::vector<std::string> quilmo_social_launch_argv(const fs::path& target,
                                                   const fs::path& handoff_file) {
    return {target.string(), QUILMO_SOCIAL_COMPOSE_SWITCH, handoff_file.string()};
}

void launch_quilmo_social_with_handoff(const fs::path& target, const fs::path& handoff_file) {
    const std::vector<std::string> argv = quilmo_social_launch_argv(target, handoff_file);
    platform::SpawnOptions options;
    options.working_folder = target.parent_path();
    options.new_process_group = true;
    std::string line;
    // The bars mark argument boundaries for the log alone. The process gets the vector itself, in
    // which a path with spaces stays one argument.
    for (const std::string& arg : argv) line += (line.empty() ? "" : " | ") + arg;
    quilmo_social_detail::share_log("Starting QuilmoSocial in " + options.working_folder.string() +
                                    ": " + line);
    platform::ChildProcess child(argv, options);
    child.detach();
    quilmo_social_detail::share_log("QuilmoSocial started.");
}

}  // namespace quilmo::media
