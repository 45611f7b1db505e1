// QuilmoWord's start: the screen-reader guard's reasons, the command line, and
// the hand-off of a second start's request to the running copy over loopback
// TCP (one JSON line with a token, never answered).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::word {

inline constexpr const char* APP_NAME = "Quilmo Word";
inline constexpr const char* MAIN_INSTANCE_MUTEX_NAME = "Local\\QuilmoWordMainInstance";
inline constexpr const char* INSTANCE_IPC_HOST = "127.0.0.1";
inline constexpr std::uint16_t INSTANCE_IPC_PORT = 48117;
/// The token both ends use unless the instance setting names another.
inline constexpr const char* DEFAULT_INSTANCE_IPC_TOKEN = "QuilmoWordActivate";
/// In the default data folder: {"token": "<text>"}.
inline constexpr const char* INSTANCE_SETTINGS_FILE = "quilmo_word_instance.json";
inline constexpr const char* JAWS_REQUIRED_MESSAGE =
    "Quilmo has detected that no screen reader is running. This application has closed.";
inline constexpr const char* ALREADY_RUNNING_MESSAGE = "QuilmoWord is already running.";
inline constexpr int SCREEN_READER_GUARD_INTERVAL_MS = 300000;

inline constexpr const char* GUARD_JAWS_NOT_RUNNING = "jaws_not_running";
inline constexpr const char* GUARD_NVDA_RUNNING = "nvda_running";
inline constexpr const char* GUARD_NARRATOR_RUNNING = "narrator_running";

inline constexpr const char* SOCIAL_DRAFT_SWITCH = "--social-draft-file";
inline constexpr const char* OPEN_FILE_SWITCH = "--open-file";

/// The draft file after --social-draft-file (or in --social-draft-file=...).
std::optional<std::string> command_line_social_draft_path(
    const std::vector<std::string>& arguments);
/// The first argument left once the draft switches are gone, after an exact --open-file.
std::optional<std::string> command_line_initial_path(const std::vector<std::string>& arguments);

/// "jaws_not_running", "nvda_running", "narrator_running" or "" when the start may go on.
std::string screen_reader_guard_failure_reason();
bool screen_reader_guard_allows_startup();

/// The token from the instance setting, else DEFAULT_INSTANCE_IPC_TOKEN.
std::string instance_ipc_token();

/// The hand-off line: {"token": ..., "path": ..., "social_draft_file": ...} with
/// non-ASCII escaped, the empty members left out, and a line feed.
std::string instance_message(std::string_view token, std::string_view path = {},
                             std::string_view social_draft_file = {});

/// What a hand-off asks of the running copy.
struct InstanceRequest {
    enum class Kind { Activate, OpenFile, OpenSocialDraft };
    Kind kind = Kind::Activate;
    std::string text;  // the path or the draft file
};

/// The request in a received message (UTF-8 JSON object, surrounding white space
/// allowed) whose token equals `token`; nothing for anything else.
std::optional<InstanceRequest> parse_instance_request(std::string_view message,
                                                      std::string_view token);

/// A path of a second start as the running copy must read it: absolute against
/// this process's working folder, which the running copy does not share.
std::string absolute_request_path(std::string_view path);

/// Sends the request to 127.0.0.1:`port` within 2 s (0.4 s per connection, 0.1 s
/// between tries); true once written. Relative paths are sent absolute.
bool send_activation_to_existing_instance(
    const std::optional<std::string>& path = std::nullopt,
    const std::optional<std::string>& social_draft_file = std::nullopt,
    std::uint16_t port = INSTANCE_IPC_PORT);
/// False for an empty path.
bool send_file_to_existing_instance(const std::string& path,
                                    std::uint16_t port = INSTANCE_IPC_PORT);

}  // namespace quilmo::word
