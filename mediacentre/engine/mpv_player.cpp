/*
 * Plays media by running mpv as a child process and talking JSON to it over a local socket.
 * launch() spawns the process, start() also waits until the socket answers, and command() calls
 * start() before each request, so an mpv that has died is launched again by the next one. The
 * property helpers and playback methods build on command(), with one connection per request. The
 * player flag records that an item was handed to mpv, and many queries return early without it.
 * The socket name, cache time and volume limit are launch arguments, so they must be set before
 * launch().
 */
#include "mediacentre/engine/mpv_player.h"

#include <quilmo/platform/audio.h>
#include <quilmo/platform/local_socket.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "base/json.h"
#include "base/text.h"
#include "mediacentre/engine/core_audio.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/user_data.h"
#include "shell/diagnostics.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace quilmo::media {

// These are the numbers get_state() returns. It has no case for 2, libVLC's buffering state, so
// that number reads "Unknown" like any other missing one.
const std::map<int, std::string> LIBVLC_STATE_NAMES = {
    {1, "Opening"}, {3, "Playing"}, {4, "Paused"}, {5, "Stopped"}, {6, "Ended"}};

std::string libvlc_state_name(int state) {
    auto found = LIBVLC_STATE_NAMES.find(state);
    return found == LIBVLC_STATE_NAMES.end() ? "Unknown" : found->second;
}

namespace {

// START_LIMIT counts from the launch, the other two from the beginning of their own phase of a
// request. One request can run through several of them in turn, and its caller is blocked for that
// whole time.
constexpr auto START_LIMIT = 5s;
constexpr auto CONNECT_LIMIT = 3s;
constexpr auto READ_LIMIT = 3s;
constexpr const char* USER_AGENT = "Quilmo Media Centre/0.1";

// Two 64-bit values give 16 hex digits each, so the text has 32 characters. It tells requests and
// socket names apart. The generator is per thread, so calls need no lock.
std::string random_hex() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char* DIGITS = "0123456789abcdef";
    std::string out;
    for (int half = 0; half < 2; ++half) {
        auto value = generator();
        for (int i = 0; i < 16; ++i, value >>= 4) out += DIGITS[value & 0xF];
    }
    return out;
}

// Gives the fewest digits that read back as the same double, whatever the locale: 1.5 gives "1.5"
// and 3.0 gives "3". to_chars writes no terminating zero, so the string is cut at result.ptr.
std::string shortest(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

/// Python's str() of a float: shortest form with ".0" on whole numbers.
std::string python_float(double value) {
    // 1.0 first comes out as "1" and gets its ".0" here. The letters e and n in the test keep
    // exponents, "inf" and "nan" from getting one.
    std::string text = shortest(value);
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

// Meant for comparing only, as folding can change letters and length: "Straße" becomes "strasse".
std::string folded(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .foldCase()
        .toUTF8String(out);
    return out;
}

long long elapsed_ms(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

void timing(const std::string& text) { shell::diagnostics().write_timing(text); }

// The test for a regular file matters because folders usually carry the execute permission too.
// The error code keeps an unreadable path from throwing; it simply counts as no match.
bool is_executable_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// A file whose tags cannot be read counts as one without a title, so the failure does not stop
// playback.
std::string shell_title_of(const std::string& path) {
    try {
        return windows_shell_media_title(path);
    } catch (const std::exception&) {
        return "";
    }
}

bool is_mpv_name(const platform::ProcessInfo& info) {
    return base::iequals_ascii(info.exe_name, "mpv") || base::iequals_ascii(info.argv0_name, "mpv");
}

}  // namespace

// A copy beside the program wins over those on PATH. If "mpv" beside the program is a folder, the
// second candidate names that folder and is turned down as no regular file.
std::optional<fs::path> find_mpv_executable() {
    const fs::path folder = platform::executable_path().parent_path();
    for (const fs::path& candidate : {folder / "mpv" / "mpv", folder / "mpv"})
        if (is_executable_file(candidate)) return candidate;
    const char* search = std::getenv("PATH");
    for (const auto& entry : base::split(search ? search : "", ':')) {
        // An empty PATH entry traditionally means the current folder; skipping it keeps the choice
        // of mpv independent of where the program was started.
        if (entry.empty()) continue;
        const fs::path candidate = fs::path(entry) / "mpv";
        if (is_executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

// Turns milliseconds into seconds with a floor of a tenth: 1500 gives "1.5", 3000 gives "3", and
// 50, 0 or a negative value gives "0.1".
std::string mpv_cache_seconds_text(long long network_caching_ms) {
    return shortest(std::max(0.1, static_cast<double>(network_caching_ms) / 1000.0));
}

// Six significant digits are kept, so 90500 gives "90.5" while 3723456 is rounded to "3723.46".
std::string mpv_start_seconds_text(long long start_ms) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.6g", static_cast<double>(start_ms) / 1000.0);
    return buffer;
}

// Reads major and minor from both the mpv-version property and the output of --version: "mpv
// 0.38.0" and "mpv v0.38.0" both give (0, 38). The patch number is ignored, and a build that names
// no number after "mpv " gives nothing.
std::optional<std::pair<int, int>> parse_mpv_version(std::string_view text) {
    auto at = text.find("mpv ");
    if (at == std::string_view::npos) return std::nullopt;
    text.remove_prefix(at + 4);
    if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    int major = 0, minor = 0;
    auto first = std::from_chars(text.data(), text.data() + text.size(), major);
    // The end of the text is checked before *first.ptr is read, as a text that stops after the
    // major number leaves nothing there to look at.
    if (first.ec != std::errc() || first.ptr == text.data() + text.size() || *first.ptr != '.')
        return std::nullopt;
    auto second = std::from_chars(first.ptr + 1, text.data() + text.size(), minor);
    if (second.ec != std::errc()) return std::nullopt;
    return std::make_pair(major, minor);
}

// From 0.38 on, loadfile expects an index before its options. (0, 37) gives false, (0, 38) and (1,
// 0) give true; the minor number counts only while the major one is 0.
bool mpv_loadfile_has_index_argument(std::pair<int, int> version) {
    return version.first > 0 || version.second >= 38;
}

// The program name alone would also match an mpv the user runs, so the process must carry a socket
// option that points into the runtime folder with this program's prefix.
bool is_media_centre_mpv_process(const platform::ProcessInfo& info, bool this_process_only) {
    if (!is_mpv_name(info)) return false;
    const std::string option = "--input-ipc-server=";
    std::string prefix = MPV_SOCKET_PREFIX;
    // The closing "-" ends the number, so process 12 does not match a socket made by process 123.
    if (this_process_only) prefix += std::to_string(::getpid()) + "-";
    const fs::path runtime = platform::runtime_folder().lexically_normal();
    for (const auto& argument : info.arguments) {
        if (argument.rfind(option, 0) != 0) continue;
        const fs::path socket = fs::path(argument.substr(option.size())).lexically_normal();
        if (socket.parent_path() == runtime && socket.filename().string().rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

// Works as far as it can: a process that will not end is logged with its error number and the loop
// goes on, while an exception ends the whole pass without reaching the caller.
void terminate_media_centre_mpv_processes() {
    try {
        for (const auto& info : platform::list_processes()) {
            if (!is_media_centre_mpv_process(info)) continue;
            const std::string where =
                "pid=" + std::to_string(info.pid) + "; path=" + info.image_path;
            const int error = platform::terminate_process(info.pid);
            if (error == 0) {
                shell::write_diagnostic("Terminated Media Centre MPV process: " + where, true);
            } else {
                shell::write_diagnostic("TerminateProcess failed for Media Centre MPV process: " +
                                            where + "; error=" + std::to_string(error),
                                        true);
            }
        }
    } catch (const std::exception&) {
    }
}

// Settles the executable, socket name, cache time and volume limit before the launch, because
// mpv_arguments() reads them. Without wait_until_ready it returns once the process is spawned, and
// the first request does the waiting in start(). Throws LibVLCError when mpv is not found or
// cannot be launched.
MPVBackedPlayer::MPVBackedPlayer(long long caching_ms, int max_volume, bool wait_until_ready) {
    const auto began = Clock::now();
    timing("MPVBackedPlayer init start");
    auto found = find_mpv_executable();
    if (!found)
        throw LibVLCError(
            "MPV components were not found. This MPV test build needs mpv.exe in the mpv folder.");
    mpv_path = *found;
    pipe_name = platform::runtime_folder() /
                (std::string(MPV_SOCKET_PREFIX) + std::to_string(::getpid()) + "-" + random_hex());
    network_caching_ms = clamp_vlc_network_caching(caching_ms);
    // Zero or less stands for 100; otherwise 50 is raised to 100, 150 stays and 250 is cut to 200.
    volume_max = std::clamp(max_volume <= 0 ? 100 : max_volume, 100, 200);
    if (wait_until_ready)
        start();
    else
        launch();
    timing("MPVBackedPlayer init end; elapsed_ms=" + std::to_string(elapsed_ms(began)));
}

MPVBackedPlayer::~MPVBackedPlayer() {
    // Ending the object ends its mpv; a dead one is not started again just to quit.
    if (process_ && process_->running()) close();
}

// Built anew for each launch, so a relaunched mpv gets the volume limit last stored by
// set_volume_max() and the current socket name.
std::vector<std::string> MPVBackedPlayer::mpv_arguments() const {
    return {"--idle=yes", "--no-video", "--force-window=no", "--audio-display=no", "--keep-open=no",
            "--no-resume-playback", "--input-default-bindings=no", "--terminal=no",
            // Outside addresses must not reach scripts, user configuration or the
            // youtube-dl hook.
            "--ytdl=no", "--load-scripts=no", "--config=no",
            "--volume-max=" + std::to_string(volume_max),
            "--cache-secs=" + mpv_cache_seconds_text(network_caching_ms),
            std::string("--user-agent=") + USER_AGENT, "--input-ipc-server=" + pipe_name.string()};
}

int MPVBackedPlayer::process_id() const { return process_ ? process_->pid() : -1; }

// Does nothing while the process runs. It returns as soon as the process is spawned, when the
// socket may not exist yet; start() waits for that.
void MPVBackedPlayer::launch() {
    if (process_ && process_->running()) return;
    // The old process object is about to be replaced, and with it the evidence that mpv died while
    // holding an item. lost_ keeps that fact for take_lost_process().
    if (process_ && player) lost_ = true;
    ready_ = false;
    const auto arguments = mpv_arguments();
    shell::write_diagnostic("Starting MPV engine: " + mpv_path.string() + " " +
                            base::join(arguments, " "));
    launched_ = Clock::now();
    timing("MPV process launch start");
    std::vector<std::string> argv{mpv_path.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    try {
        // A player that outlived a killed program would play on with no window to stop it.
        platform::SpawnOptions options;
        options.end_with_parent = true;
        process_ = std::make_unique<platform::ChildProcess>(argv, options);
    } catch (const std::exception& error) {
        // Dropping the old object keeps a failed launch from leaving a dead process behind that
        // later calls would ask about.
        process_.reset();
        throw LibVLCError(error.what());
    }
    timing("MPV process launch end; elapsed_ms=" + std::to_string(elapsed_ms(launched_)));
}

void MPVBackedPlayer::start() {
    if (process_ && process_->running() && ready_) return;
    launch();
    // The limit runs from the launch, not from this call: if mpv was launched two seconds earlier,
    // three are left.
    const auto deadline = launched_ + START_LIMIT;
    while (Clock::now() < deadline) {
        platform::LocalSocket probe;
        std::string error;
        // Connecting is the test for readiness, since mpv opens its socket only some time after
        // the process begins. The probe carries no request; command() makes its own connection.
        if (probe.connect(pipe_name, error)) {
            timing("MPV pipe ready; elapsed_ms=" + std::to_string(elapsed_ms(launched_)));
            ready_ = true;
            return;
        }
        // Asked after each failed attempt, so an mpv that exits at once is reported at once and
        // not when the limit runs out.
        if (!process_->running()) throw LibVLCError("MPV closed while starting.");
        std::this_thread::sleep_for(10ms);
    }
    throw LibVLCError("MPV did not create its control pipe.");
}

// Sends one request on a connection of its own and reads until the reply with the same id arrives.
// With wait it returns the reply's data and throws LibVLCError if mpv refuses. Without it the
// reply is read but its content is dropped, so the result is null. Either way a failed start,
// connection or write throws, while a reply that does not come in time gives null.
json MPVBackedPlayer::command(const json& command, bool wait) {
    start();
    const std::string request_id = random_hex();
    json request = json::object();
    request["command"] = command;
    request["request_id"] = request_id;
    base::JsonWriteOptions compact;
    // mpv takes each line as one message, so the JSON must stay on a single line and end with the
    // newline added below.
    compact.indent = -1;
    compact.ensure_ascii = false;
    const std::string line = base::to_python_json(request, compact) + "\n";

    platform::LocalSocket socket;
    std::string last_error;
    const auto connect_deadline = Clock::now() + CONNECT_LIMIT;
    while (!socket.connect(pipe_name, last_error)) {
        // The limit is looked at only after a failed attempt, so at least one is made.
        if (Clock::now() >= connect_deadline)
            throw std::runtime_error(last_error.empty() ? "Could not connect to MPV control pipe."
                                                        : last_error);
        // An mpv that died just now is launched again, as at the start of a request.
        if (process_ && !process_->running())
            start();
        else
            std::this_thread::sleep_for(50ms);
    }
    if (!socket.write_all(line))
        throw std::runtime_error("Could not write to the MPV control pipe.");
    // mpv serves each connection on a thread of its own, so a request whose reply
    // is not awaited could overtake the one sent before it (a resumed file left
    // paused and muted). Its reply is still read, and its refusal passed over.

    std::string pending;
    const auto read_deadline = Clock::now() + READ_LIMIT;
    while (Clock::now() < read_deadline) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(read_deadline - Clock::now());
        // The time left may have reached zero since the loop test; the read is still given at
        // least one millisecond.
        auto chunk = socket.read_some(std::max(left, 1ms));
        if (!chunk) return nullptr;
        pending += *chunk;
        // A chunk may hold several lines or only part of one. Complete lines are taken off the
        // front, and an unfinished rest waits in pending for the next chunk.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string reply_line = base::trim(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (reply_line.empty()) continue;
            // Parsing without exceptions turns broken text into a value that is no object, so the
            // next test skips it.
            json reply = json::parse(reply_line, nullptr, false);
            if (!reply.is_object()) continue;
            auto id = reply.find("request_id");
            // mpv also sends its events to every connection. They lack this id and are passed
            // over, or one of them would be taken for the reply.
            if (id == reply.end() || !id->is_string() || id->get<std::string>() != request_id)
                continue;
            auto error = reply.find("error");
            if (error != reply.end() &&
                !(error->is_string() && error->get<std::string>() == "success")) {
                if (!wait) return nullptr;
                throw LibVLCError(error->is_string() ? error->get<std::string>() : error->dump());
            }
            if (!wait) return nullptr;
            auto data = reply.find("data");
            return data == reply.end() ? json(nullptr) : *data;
        }
    }
    return nullptr;
}

// Every failure becomes null, the same as a property without a value, so callers test the type
// before using it. A read can also launch mpv, because command() calls start().
json MPVBackedPlayer::get_property(const std::string& name) {
    try {
        return command(json::array({"get_property", name}));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A refusal by mpv, such as an unknown device, goes unnoticed here, but a failed start, connection
// or write still throws.
void MPVBackedPlayer::set_property(const std::string& name, const json& value) {
    command(json::array({"set_property", name, value}), false);
}

// Only a start position needs the version, because its place among the arguments depends on it.
// The version is asked of the running mpv first, then of the executable, and kept for later calls.
// If neither can be read, 0.35 is assumed, which selects the form without an index.
json MPVBackedPlayer::loadfile_command(const std::string& source,
                                       std::optional<long long> start_ms) {
    if (!start_ms) return json::array({"loadfile", source, "replace"});
    if (!mpv_version_) {
        json text = get_property("mpv-version");
        if (text.is_string()) mpv_version_ = parse_mpv_version(text.get<std::string>());
        if (!mpv_version_) {
            auto run = platform::run_and_capture({mpv_path.string(), "--version"}, 5s);
            mpv_version_ = parse_mpv_version(run.stdout_text);
        }
        if (!mpv_version_) mpv_version_ = std::make_pair(0, 35);
    }
    const std::string seconds = mpv_start_seconds_text(*start_ms);
    if (mpv_loadfile_has_index_argument(*mpv_version_)) {
        json options = json::object();
        options["start"] = seconds;
        // The -1 only fills the index slot. For 90500 ms the option is {"start": "90.5"} here and
        // the text "start=90.5" in the older form below.
        return json::array({"loadfile", source, "replace", -1, options});
    }
    return json::array({"loadfile", source, "replace", "start=" + seconds});
}

void MPVBackedPlayer::play_url(const std::string& url, int volume, double rate,
                               const std::string& output_device_id,
                               std::optional<long long> start_ms, bool suppress_initial_audio) {
    play_media(url, volume, rate, false, output_device_id, "", start_ms, suppress_initial_audio);
}

void MPVBackedPlayer::play_file(const std::string& path, int volume, double rate,
                                const std::string& output_device_id,
                                const std::string& display_title, std::optional<long long> start_ms,
                                bool suppress_initial_audio) {
    play_media(path, volume, rate, true, output_device_id, display_title, start_ms,
               suppress_initial_audio);
}

// Prepares mpv, loads the item and lets it run. A start position above zero takes the resume path:
// mpv is paused first, the file is loaded with its start option, and only then is playback
// released. The order of the requests matters, as each takes effect in mpv before the next is
// sent. Any of them may throw and leave the steps after it undone.
void MPVBackedPlayer::play_media(const std::string& source, int volume, double rate, bool is_file,
                                 const std::string& output_device_id,
                                 const std::string& display_title,
                                 std::optional<long long> start_ms, bool suppress_initial_audio) {
    // "-" is mpv's standard input, and a leading dash reads like an option.
    if (!source.empty() && source.front() == '-')
        throw LibVLCError("Refused to play an address that starts with \"-\".");
    const auto began = Clock::now();
    auto since = [&] { return std::to_string(elapsed_ms(began)); };
    std::optional<long long> start;
    // A negative position becomes 0, and 0 counts as an ordinary start from the beginning, without
    // the resume path.
    if (start_ms) start = std::max(0LL, *start_ms);
    const bool initial_resume = start && *start > 0;
    last_initial_resume_requested = initial_resume;
    // Set to true only after the last resume step, so an exception on the way leaves it false
    // while the request flag stays true.
    last_initial_resume_applied = false;

    current_source = source;
    current_is_file = is_file;
    std::string title = base::trim(display_title);
    // A title given by the caller wins; the tags are read only for a local file without one.
    if (title.empty() && is_file) title = base::trim(shell_title_of(source));
    current_file_shell_title = title;
    const char* file_flag = is_file ? "yes" : "no";
    timing("mpv.play_media metadata resolved; elapsed_ms=" + since() + "; is_file=" + file_flag);
    shell::write_diagnostic(std::string("Starting MPV playback: is_file=") + file_flag +
                            "; volume=" + std::to_string(volume) + "; rate=" + python_float(rate) +
                            "; output_device_set=" + (output_device_id.empty() ? "no" : "yes") +
                            "; initial_resume=" + (initial_resume ? "yes" : "no") + "; start_ms=" +
                            (start ? std::to_string(*start) : "") + "; source=" + source);

    // Read before the muting below, which would otherwise be mistaken for the user's own setting
    // when it is put back.
    const bool earlier_mute = is_muted();
    if (initial_resume) {
        shell::write_diagnostic("MPV initial resume: loading paused with audio suppressed.");
        set_property("pause", true);
        if (suppress_initial_audio) {
            set_property("volume", 0);
            set_property("mute", true);
            shell::write_diagnostic(
                "MPV initial resume: audio muted and volume set to zero before load.");
        }
    } else {
        set_volume(volume);
        timing("mpv.play_media volume set; elapsed_ms=" + since());
    }
    set_rate(rate);
    timing("mpv.play_media rate set; elapsed_ms=" + since());
    // Set before the load, so that the first sound already goes to the chosen device.
    set_output_device(output_device_id);
    // mpv keeps its pause setting from one item to the next, so a paused earlier item would hold
    // the new one as well.
    if (!initial_resume) set_property("pause", false);

    // From here on the state queries ask mpv instead of answering that nothing is loaded.
    player = true;
    command(loadfile_command(source, initial_resume ? start : std::nullopt), false);
    if (initial_resume)
        shell::write_diagnostic("MPV initial resume: loadfile start option set to " +
                                std::to_string(*start) + " ms.");
    timing("mpv.play_media loadfile sent; elapsed_ms=" + since());

    if (initial_resume) {
        // Volume and mute are put back while mpv is still paused; releasing the pause first could
        // let sound out at the wrong level.
        set_volume(volume);
        if (suppress_initial_audio) set_property("mute", earlier_mute);
        set_property("pause", false);
        last_initial_resume_applied = true;
        shell::write_diagnostic(
            "MPV initial resume: playback started using loadfile start option.");
        timing("mpv.play_media initial resume started; elapsed_ms=" + since());
    } else {
        set_property("pause", false);
    }
}

// A playback position exists only once mpv has the item open, so an item still loading does not
// count as playing. If the pause state cannot be read, the position decides.
bool MPVBackedPlayer::is_playing() {
    if (!player) return false;
    if (get_property("pause") == json(true)) return false;
    return get_property("time-pos").is_number() && !is_ended();
}

void MPVBackedPlayer::pause_or_resume() {
    // mpv does the toggling itself, so there is no earlier reading of the pause state that could
    // be out of date.
    if (player) command(json::array({"cycle", "pause"}), false);
}

// mpv stays alive, as it was started with --idle=yes. The fields are cleared after the request, so
// an exception leaves them as they were.
void MPVBackedPlayer::stop() {
    if (player) command(json::array({"stop"}), false);
    player = false;
    current_source.clear();
    current_is_file = false;
    current_file_shell_title.clear();
}

void MPVBackedPlayer::set_volume(double percent) {
    // 79.9 becomes 79, and an infinite value or NaN becomes 0. The clamp comes before the cast,
    // because converting a double that is out of range to an integer is undefined.
    const double whole = std::isfinite(percent) ? std::trunc(percent) : 0.0;
    set_property("volume",
                 static_cast<long long>(std::clamp(whole, 0.0, static_cast<double>(volume_max))));
}

void MPVBackedPlayer::set_mute(bool value) {
    // Kept as the answer of is_muted() when mpv gives none. The temporary mute in play_media()
    // goes around this field on purpose of its own request, so the stored choice stays as it was.
    muted = value;
    set_property("mute", value);
}

void MPVBackedPlayer::set_output_device(const std::string& device_id) {
    const std::string resolved = resolve_playback_output_device_id(device_id);
    // An empty id after resolving leaves the choice of device to mpv.
    set_property("audio-device",
                 resolved.empty() ? std::string("auto") : platform::mpv_audio_device(resolved));
}

bool MPVBackedPlayer::is_muted() {
    json value = get_property("mute");
    return value.is_boolean() ? value.get<bool>() : muted;
}

void MPVBackedPlayer::set_rate(double rate) { set_property("speed", rate); }

double MPVBackedPlayer::get_rate() {
    json value = get_property("speed");
    return value.is_number() ? value.get<double>() : 1.0;
}

// Converts seconds and cuts off the fraction: 12.3456 gives 12345. A position that is not known
// gives -1, to tell it from 0 at the very beginning; get_length() does the same.
long long MPVBackedPlayer::get_time() {
    json value = get_property("time-pos");
    return value.is_number() ? static_cast<long long>(value.get<double>() * 1000.0) : -1;
}

long long MPVBackedPlayer::get_length() {
    json value = get_property("duration");
    return value.is_number() ? static_cast<long long>(value.get<double>() * 1000.0) : -1;
}

// The order decides: an ended item is reported before playing is tested, and one that is neither
// playing nor paused counts as opening. One call may send several requests to mpv.
int MPVBackedPlayer::get_state() {
    if (is_ended()) return 6;
    if (is_playing()) return 3;
    if (player) return get_property("pause") == json(true) ? 4 : 1;
    return 5;
}

std::string MPVBackedPlayer::get_state_name() { return libvlc_state_name(get_state()); }

// Goes to an absolute position, with negative values taken as 0; 90500 is sent as 90.5 seconds.
// Without resume the pause state is left alone.
void MPVBackedPlayer::set_time(long long ms, bool resume) {
    if (!player) return;
    command(json::array({"seek", static_cast<double>(std::max(0LL, ms)) / 1000.0, "absolute"}),
            false);
    if (resume) set_property("pause", false);
}

bool MPVBackedPlayer::is_ended() { return player && get_property("eof-reached") == json(true); }

void MPVBackedPlayer::skip(long long ms) {
    if (player) command(json::array({"seek", static_cast<double>(ms) / 1000.0, "relative"}), false);
}

// Walks the tags in their own order, not in the order of keys: if "performer" stands before
// "artist" and both are wanted, the performer is returned. Case is ignored, and a blank value lets
// the search go on.
std::string MPVBackedPlayer::metadata_value(const json& metadata,
                                            const std::vector<std::string>& keys) {
    if (!metadata.is_object()) return "";
    for (auto item = metadata.begin(); item != metadata.end(); ++item) {
        const std::string key = folded(item.key());
        bool wanted = false;
        for (const auto& name : keys) wanted = wanted || key == folded(name);
        if (!wanted || !item.value().is_string()) continue;
        std::string value = base::trim(item.value().get<std::string>());
        if (!value.empty()) return value;
    }
    return "";
}

std::string MPVBackedPlayer::get_now_playing() {
    json metadata = get_property("metadata");
    if (metadata.is_object()) {
        if (current_is_file) {
            const std::string title = metadata_value(metadata, {"title"});
            const std::string artist =
                metadata_value(metadata, {"artist", "album_artist", "albumartist", "performer"});
            if (!title.empty() && !artist.empty()) return artist + " - " + title;
            // Reached when title or artist is missing. A display title that differs from the tag
            // may say more: with the tag "Intro" and the display title "Band - Intro", the latter
            // is returned.
            if (!current_file_shell_title.empty() &&
                (title.empty() || folded(current_file_shell_title) != folded(title)))
                return current_file_shell_title;
            if (!title.empty()) return title;
            if (!artist.empty()) return artist;
        } else {
            // Radio streams announce the current song in icy-title, so it goes before the general
            // title.
            std::string value = metadata_value(metadata, {"icy-title"});
            if (value.empty()) value = metadata_value(metadata, {"title"});
            if (!value.empty()) return value;
        }
    }
    if (current_is_file && !current_file_shell_title.empty()) return current_file_shell_title;
    for (const char* property : {"media-title", "filename"}) {
        json value = get_property(property);
        if (!value.is_string()) continue;
        const std::string text = base::trim(value.get<std::string>());
        const std::string lower = folded(text);
        // For a stream these words are usually just the last part of its address and say nothing
        // to a listener. A local file may really be called that, so there they are kept.
        if (!text.empty() &&
            (current_is_file || (lower != "listen" && lower != "stream" && lower != "default")))
            return text;
    }
    return "";
}

// No value or 0 means 100, and anything else is held between 100 and 200. The limit is stored as
// well as sent, since set_volume() clamps to it and the next launch passes it on.
void MPVBackedPlayer::set_volume_max(std::optional<int> percent) {
    const int value = (!percent || *percent == 0) ? 100 : *percent;
    volume_max = std::clamp(value, 100, 200);
    set_property("volume-max", volume_max);
}

// Gains are held between -10 and 10. Bass 4 with treble -2 gives "lavfi=[bass=g=4,treble=g=-2]",
// and a gain of 0 leaves its filter out. With both at 0 the filter chain is emptied, as there
// would be nothing to put in the brackets.
void MPVBackedPlayer::set_equalizer(int bass_db, int treble_db) {
    const int bass = std::clamp(bass_db, -10, 10);
    const int treble = std::clamp(treble_db, -10, 10);
    if (bass == 0 && treble == 0) {
        command(json::array({"af", "clr", ""}), false);
        return;
    }
    std::vector<std::string> filters;
    if (bass != 0) filters.push_back("bass=g=" + std::to_string(bass));
    if (treble != 0) filters.push_back("treble=g=" + std::to_string(treble));
    command(json::array({"af", "set", "lavfi=[" + base::join(filters, ",") + "]"}), false);
}

bool MPVBackedPlayer::reload_current_at(long long) {
    // The source is empty before the first item and after stop(), so there is nothing to load
    // again.
    if (current_source.empty()) return false;
    player = true;
    command(json::array({"loadfile", current_source, "replace"}), false);
    set_property("pause", false);
    return true;
}

bool MPVBackedPlayer::is_idle_active() {
    return player && get_property("idle-active") == json(true);
}

// True when mpv is idle, its playlist holds an entry and none is current. A request that fails
// gives null, which meets none of these tests, so a broken connection is not taken for giving up.
bool MPVBackedPlayer::has_given_up() {
    // Until mpv takes the item up it is idle too, but with no item played.
    if (!is_idle_active()) return false;
    const json count = get_property("playlist-count");
    return count.is_number_integer() && count.get<long long>() > 0 &&
           get_property("playlist-pos") == json(-1);
}

// lost_ covers a loss already followed by a relaunch, the second test one where the dead process
// is still in place. Asking clears the flag, so a loss noted there is reported once.
bool MPVBackedPlayer::take_lost_process() {
    const bool lost = lost_ || (process_ && player && !process_->running());
    lost_ = false;
    return lost;
}

// The thread owns the process and a copy of the socket name and uses nothing of this object, so it
// may outlive it. With process_ empty, a later request launches a new mpv and does not count this
// one as lost.
void MPVBackedPlayer::close() {
    if (!process_) return;
    // The caller is the window's thread: the quit and the wait for the exit (SIGTERM, then
    // SIGKILL after the grace) are a thread's own, so a slow or hung mpv never holds it.
    // Should the program end first, the child ends with it.
    std::thread([process = std::move(process_), pipe = pipe_name]() mutable {
        try {
            platform::LocalSocket socket;
            std::string error;
            if (process->running() && socket.connect(pipe, error))
                socket.write_all("{\"command\":[\"quit\"]}\n");
            if (!process->wait(1000ms)) process->terminate(2000ms);
        } catch (const std::exception&) {
        }
    }).detach();
    // The quitting mpv removes its socket as it goes: a later start takes a name of its own.
    pipe_name = platform::runtime_folder() /
                (std::string(MPV_SOCKET_PREFIX) + std::to_string(::getpid()) + "-" + random_hex());
    ready_ = false;
}

}  // namespace quilmo::media
