#pragma once
// The stand-in screen reader: a small server that takes the requests the suite's
// programs make of a screen reader (speak, stop, braille, run a script) over a Unix
// socket and writes each one to a log that tests read back.
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quilmo::screenreader {

/// The script that puts the Braille status file on the display.
inline constexpr std::string_view BRAILLE_STATUS_SCRIPT = "BrailleQuilmoStatus";
/// Where the programs write the Braille status text (mapped through the platform).
inline constexpr std::string_view BRAILLE_STATUS_FILE =
    "C:\\QuilmoData\\BrailleSupport\\BrailleStatus.txt";

/// One request off the socket.
struct Request {
    std::string kind;  // "speak", "stop", "braille" or "script"
    std::string text;
    bool interrupt = false;
};

/// Parses one request line; throws std::invalid_argument with a readable reason.
Request parse_request(std::string_view line);

/// The Braille status file's bytes as UTF-8: UTF-16 (LE or BE) by its byte-order
/// mark, UTF-8 otherwise; broken sequences become U+FFFD.
std::string decode_braille_file(std::string_view bytes);

struct StandInPaths {
    std::filesystem::path socket;
    std::filesystem::path log;
    std::filesystem::path braille_file;
};

/// $QUILMO_SCREEN_READER_SOCKET, $QUILMO_SCREEN_READER_LOG and
/// $QUILMO_BRAILLE_STATUS_FILE, each defaulting to its usual place.
StandInPaths stand_in_paths_from_environment();

/// Monotonic milliseconds, the clock the log's "t" uses (CLOCK_MONOTONIC).
long long monotonic_ms();

/// The log record of one request from process `pid`.
nlohmann::ordered_json log_record(const Request& request, long long pid,
                                  const std::filesystem::path& braille_file);

/// Why the server could not start.
class StartError : public std::runtime_error {
  public:
    StartError(const std::string& message, bool already_running)
        : std::runtime_error(message), already_running_(already_running) {}
    bool already_running() const { return already_running_; }

  private:
    bool already_running_;
};

/// Serves requests until SIGTERM, SIGINT or SIGHUP; removes its socket on the way
/// out. Throws StartError when the socket cannot be taken.
void serve(const StandInPaths& paths, bool speak_aloud);

/// Sends one request to the running stand-in; throws std::runtime_error with a
/// readable message when none answers or it refuses the request.
void send_request(const std::filesystem::path& socket, const Request& request);

}  // namespace quilmo::screenreader
