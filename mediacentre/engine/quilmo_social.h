// Handing a text to the suite's social client: the hand-off file in its Temp
// folder and its start with --compose-from-file and that file, by argv.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::media {

inline constexpr const char* QUILMO_SOCIAL_COMPOSE_SWITCH = "--compose-from-file";

/// The social client's own Temp folder (its default data folder, also when ours moved).
std::filesystem::path quilmo_social_handoff_folder();

/// "QuilmoMediaCentrePost-<YYYYmmdd-HHMMSS>-<8 hex>.txt" for the local time `when`
/// and the first eight hex digits `hex8` of a new random id.
std::string quilmo_social_handoff_name(std::chrono::system_clock::time_point when,
                                       std::string_view hex8);
/// Eight random lower-case hex digits.
std::string random_hex8();

/// The text as the file holds it: every CR LF and lone CR turned into LF, no line
/// feed added.
std::string quilmo_social_handoff_bytes(std::string_view text);

/// The program candidates in order: the installed program at its mapped install path.
std::vector<std::filesystem::path> quilmo_social_candidates();
/// The first candidate that exists; none when none does.
std::optional<std::filesystem::path> quilmo_social_executable();

/// Writes the hand-off bytes of `text` to `path`; throws std::runtime_error.
void write_quilmo_social_handoff_file(const std::filesystem::path& path, std::string_view text);

/// The argument vector of the start: the target, the switch, the hand-off file.
std::vector<std::string> quilmo_social_launch_argv(const std::filesystem::path& target,
                                                   const std::filesystem::path& handoff_file);
/// Starts the target in its own folder without our descriptors and does not wait;
/// throws std::runtime_error with the reason.
void launch_quilmo_social_with_handoff(const std::filesystem::path& target,
                                       const std::filesystem::path& handoff_file);

}  // namespace quilmo::media
