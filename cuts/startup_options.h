// QuilmoCuts' command line and the hand-off file a second start leaves for the
// running copy.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::cuts {

inline constexpr const char* HANDOFF_FILE = "single_instance_handoff.json";
/// A hand-off older than this is from an earlier run and is not acted on.
inline constexpr int HANDOFF_MAX_AGE_SECONDS = 30;

struct StartupOptions {
    std::string mode = "files";
    bool new_item = false;
    std::string target;
    std::string name;
    std::string name_file;
    std::string kind;
    std::string category;
    bool mode_from_command = false;
};

struct ParsedArguments {
    StartupOptions options;
    bool from_clipboard = false;
    /// Set when the program ends at once: 0 after the help, 2 for a bad line.
    std::optional<int> exit_code;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

/// Parses the arguments (without the program name) as argparse would: long
/// switches by any unambiguous beginning, values after a blank or an '=', plain
/// words in one run.
ParsedArguments parse_arguments(const std::vector<std::string>& arguments);
std::string usage_text();

/// The hand-off object of a second start.
nlohmann::ordered_json handoff_json(const StartupOptions& options, const std::string& created);
/// Writes the hand-off readable by its owner only; false on failure.
bool write_single_instance_handoff(const std::filesystem::path& file,
                                   const StartupOptions& options);
/// Whether a hand-off is an object created under HANDOFF_MAX_AGE_SECONDS before
/// `now_seconds` (and not in the future); an older one is from an earlier run.
bool handoff_is_fresh(const nlohmann::ordered_json& handoff, long long now_seconds);
/// Seconds since the epoch of a "%Y-%m-%d %H:%M:%S" local time; nothing when malformed.
std::optional<long long> local_time_seconds(const std::string& text);

}  // namespace quilmo::cuts
