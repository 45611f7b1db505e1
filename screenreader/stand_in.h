#pragma once
// The stand-in screen reader: a small server that takes the requests the suite's
// programs make of a screen reader (speak, stop, braille, run a script) over a Unix
// socket and writes each one to a log that tests read back. Its reader (a child
// that follows the accessibility bus) sends what a screen reader would read there
// too, so the log holds everything a user hears, in order.
#include <filesystem>
#include <map>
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

/// Screen readers that read the screen themselves: while one runs, the stand-in
/// logs its reading but does not speak it, so nothing is heard twice.
inline constexpr std::string_view OTHER_SCREEN_READERS[] = {"orca"};

/// The reader beside jfw.exe that follows the accessibility bus.
inline constexpr std::string_view READER_FILE_NAME = "quilmo-atspi-reader";

/// One request off the socket.
struct Request {
    std::string kind;  // "speak", "stop", "braille", "script" or "read"
    std::string text;
    bool interrupt = false;
    // A reading only: the program whose window was read and what happened there
    // ("window", "focus", "item", "name", "value", "state").
    long long pid = 0;
    std::string event{};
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

/// The log record of one request from process `pid` (a reading names its own).
nlohmann::ordered_json log_record(const Request& request, long long pid,
                                  const std::filesystem::path& braille_file);

/// How long a text takes to say, roughly, at a screen reader's usual rate.
inline constexpr long long SPEECH_MS_PER_CHARACTER = 60;
inline constexpr long long SPEECH_MS_MINIMUM = 300;
long long speaking_ms(std::string_view text);

/// When each program's own speech ends. A screen reader does not cut a program's
/// message short for a change of focus or window that the program itself caused:
/// a reading of that program's windows while it is still speaking waits behind
/// the message instead of interrupting it.
class SpeechTimeline {
  public:
    /// Program `pid` said `text` at `now_ms` (an interrupting message starts now,
    /// any other after what it is still saying).
    void spoke(long long pid, long long now_ms, std::string_view text, bool interrupt);
    /// Speech was stopped (a stop request, or an empty interrupting message).
    void stopped(long long pid, long long now_ms);
    /// Whether a reading of `pid`'s windows at `now_ms` waits behind its speech.
    bool reading_waits(long long pid, long long now_ms) const;

  private:
    std::map<long long, long long> ends_;  // pid -> monotonic ms
};

/// Why the server could not start.
class StartError : public std::runtime_error {
  public:
    StartError(const std::string& message, bool already_running)
        : std::runtime_error(message), already_running_(already_running) {}
    bool already_running() const { return already_running_; }

  private:
    bool already_running_;
};

/// Whether a screen reader that reads the screen itself runs (OTHER_SCREEN_READERS).
bool other_screen_reader_running();

struct ServeOptions {
    /// Speak through speech-dispatcher: the programs' speech always, the reading
    /// only while no other screen reader runs.
    bool speak_aloud = false;
    /// Start the reader (READER_FILE_NAME beside this executable) and wait until it
    /// listens before taking the socket.
    bool read_screen = false;
};

/// Serves requests until SIGTERM, SIGINT or SIGHUP; removes its socket on the way
/// out. Throws StartError when the socket cannot be taken.
void serve(const StandInPaths& paths, const ServeOptions& options);

/// Sends one request to the running stand-in; throws std::runtime_error with a
/// readable message when none answers or it refuses the request.
void send_request(const std::filesystem::path& socket, const Request& request);

}  // namespace quilmo::screenreader
