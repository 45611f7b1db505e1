/*
 * Runs a small server that takes one JSON request per connection over a Unix socket, logs it, may
 * pass it on to speech, and answers with one JSON line. serve prepares the log, the reader process
 * and the socket in that order, then handles connections one at a time on a single thread, so the
 * log and the speech timeline need no locks. A request passes through read_line, parse_request,
 * the timeline, log_record and speak before the answer goes out. send_request is the client's half
 * of the same exchange. A signal ends the loop through a pipe.
 */
#include "screenreader/stand_in.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/screen_reader.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "screenreader/speech_output.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace quilmo::screenreader {
namespace {

// A request is a status message or a script name; anything this long is not one.
constexpr size_t MAX_REQUEST_BYTES = 1 << 20;
constexpr size_t MAX_BRAILLE_FILE_BYTES = 1 << 20;
// Python and the accessibility bus start in well under this on a loaded machine.
constexpr auto READER_START_LIMIT = std::chrono::seconds(15);

// UTF-16 code units from bytes in the given order; an odd last byte is damage.
std::string decode_utf16(std::string_view bytes, bool little_endian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto first = static_cast<unsigned char>(bytes[i]);
        auto second = static_cast<unsigned char>(bytes[i + 1]);
        // Little endian takes 41 00 as 0x0041, the letter A; big endian needs 00 41 for the same.
        // The bytes are made unsigned first, or values from 80 up could turn negative and spoil
        // the combination.
        units += little_endian ? char16_t(first | (second << 8)) : char16_t((first << 8) | second);
    }
    std::string text = base::utf16_to_utf8(units);
    if (bytes.size() % 2) base::append_utf8(text, 0xFFFD);
    return text;
}

std::string dump_line(const ordered_json& value) {
    return base::to_python_json(value, {.indent = -1, .ensure_ascii = false}) + "\n";
}

// ---- signals: a self-pipe wakes the poll loop ----

int signal_pipe[2] = {-1, -1};

// Signal handlers may call only certain functions, and write is one of them. The pipe does not
// block: when it is full the byte is lost, but the loop already has enough to wake it. errno is
// put back because the interrupted code may be about to read it.
extern "C" void on_stop_signal(int) {
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] auto ignored = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

// The pipe has to exist before the handlers do, as they write to it.
void install_stop_signals() {
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw StartError(std::string("Could not make the signal pipe: ") + std::strerror(errno),
                         false);
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

// ---- sockets ----

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

sockaddr_un socket_address(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // sun_path also holds the terminating zero: on Linux it has 108 bytes, so 107 characters fit
    // and 108 are refused. Cutting the path short would name another socket.
    if (text.empty() || text.size() >= sizeof(address.sun_path))
        throw std::runtime_error("The screen reader socket path is unusable: " + text);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

void set_timeouts(int fd, int seconds) {
    timeval timeout{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Reads up to the first line end; false when the line is longer than `limit`.
bool read_line(int fd, std::string& line, size_t limit) {
    char buffer[4096];
    for (;;) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        // A closed connection, an error and a timeout all end the line with what has arrived so
        // far, so true does not promise that a line end was seen.
        if (got <= 0) return true;
        line.append(buffer, size_t(got));
        size_t end = line.find('\n');
        if (end != std::string::npos) {
            line.resize(end);
            return true;
        }
        if (line.size() > limit) return false;
    }
}

// send may take only part of the data, so the rest is offered again. A failure or timeout is not
// reported; send_request notices it by the missing answer.
void send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        data.remove_prefix(size_t(sent));
    }
}

// A socket file can outlive its process, so only a successful connect proves that someone listens.
// The server sees such a probe as a connection without a line.
bool someone_answers(const fs::path& path) {
    Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address = socket_address(path);
    return ::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// The listening socket; removed on destruction unless another instance has
// replaced it in the meantime.
class Listener {
  public:
    explicit Listener(const fs::path& path) : path_(path) {
        sockaddr_un address = socket_address(path);
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        struct stat info {};
        // lstat looks at the entry itself: a symbolic link is not followed to a socket but refused
        // as something in the way.
        if (::lstat(path.c_str(), &info) == 0) {
            if (!S_ISSOCK(info.st_mode))
                throw StartError("Something that is not a socket is in the way: " + path.string(),
                                 false);
            if (someone_answers(path))
                throw StartError("Another screen reader stand-in answers on " + path.string(),
                                 true);
            ::unlink(path.c_str());  // stale: left by an instance that did not exit cleanly
        }
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // With this mask the socket file gets mode 0600 from the start (0777 without 0177). The
        // mask is process-wide, so it is put back at once.
        mode_t old_mask = ::umask(0177);
        int bound = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int bind_errno = errno;
        ::umask(old_mask);
        // The destructor does not run when the constructor throws, so the failure paths close the
        // descriptor themselves.
        if (bound != 0) {
            ::close(fd_);
            // The path was free a moment ago, so EADDRINUSE means that another instance bound it
            // in between, and it is reported as already running.
            throw StartError(
                "Could not listen on " + path.string() + ": " + std::strerror(bind_errno),
                bind_errno == EADDRINUSE);
        }
        if (::listen(fd_, 64) != 0 || ::lstat(path.c_str(), &info) != 0) {
            int listen_errno = errno;
            ::close(fd_);
            throw StartError(
                "Could not listen on " + path.string() + ": " + std::strerror(listen_errno), false);
        }
        inode_ = info.st_ino;
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener() {
        struct stat info {};
        // The inode number tells whether the path still leads to the socket made here; one put
        // there by a later instance stays.
        if (::lstat(path_.c_str(), &info) == 0 && info.st_ino == inode_) ::unlink(path_.c_str());
        ::close(fd_);
    }
    int fd() const { return fd_; }

  private:
    fs::path path_;
    int fd_ = -1;
    ino_t inode_ = 0;
};

class LogFile {
  public:
    explicit LogFile(const fs::path& path) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw StartError(
                "Could not open the log " + path.string() + ": " + std::strerror(errno), false);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile() { ::close(fd_); }

    // One write per line, so a reader never sees half a record.
    void append(const std::string& line) {
        [[maybe_unused]] auto ignored = ::write(fd_, line.data(), line.size());
    }

  private:
    int fd_ = -1;
};

void answer(int fd, const std::string& error) {
    if (error.empty()) return send_all(fd, "{\"ok\":true}\n");
    send_all(fd, "{\"ok\":false,\"error\":" + base::to_python_json(error, {.indent = -1}) + "}\n");
}

void speak(const Request& request) {
    // Readings are left to another screen reader when one runs, or the text would be heard twice.
    // The kind is tested first, so processes are listed for readings alone. Braille and script
    // requests are logged but not spoken.
    if (request.kind == "speak" || (request.kind == "read" && !other_screen_reader_running()))
        speech_dispatcher_output().speak(request.text, request.interrupt);
    if (request.kind == "stop") speech_dispatcher_output().stop();
}

void handle_connection(int fd, LogFile& log, const fs::path& braille_file, bool speak_aloud,
                       SpeechTimeline& timeline) {
    // Connections are handled one after another, so a client that sends nothing would hold up the
    // others; after two seconds its recv gives up and the line is empty.
    set_timeouts(fd, 2);
    ucred peer{};
    socklen_t size = sizeof peer;
    bool known_peer = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    std::string line;
    if (!read_line(fd, line, MAX_REQUEST_BYTES)) return answer(fd, "The request is too long.");
    if (line.empty()) return;  // a probe: connected and went away
    if (!known_peer || peer.uid != ::geteuid())
        return answer(fd, "Requests are taken only from this user's programs.");
    Request request;
    try {
        request = parse_request(line);
    } catch (const std::invalid_argument& error) {
        return answer(fd, error.what());
    }
    const long long now = monotonic_ms();
    // Speech is booked under the sender, but a reading is looked up by request.pid, the program
    // being read, because its sender is the reader. If program 500 has speech estimated to last
    // until 2200 ms, a reading from it at 2000 loses its interrupt and queues behind; at 2200 it
    // interrupts. The log and the speech both get the changed value.
    if (request.kind == "speak" && !request.text.empty())
        timeline.spoke(peer.pid, now, request.text, request.interrupt);
    else if (request.kind == "stop" || (request.kind == "speak" && request.interrupt))
        timeline.stopped(peer.pid, now);
    else if (request.kind == "read" && request.interrupt &&
             timeline.reading_waits(request.pid, now))
        request.interrupt = false;
    // Logged before the answer: a caller that got its answer finds its line.
    log.append(dump_line(log_record(request, peer.pid, braille_file)));
    if (speak_aloud) speak(request);
    answer(fd, "");
}

// The reader, once it says it listens; nothing when it cannot start (the
// stand-in still serves the programs, it only reads nothing).
std::optional<platform::ChildProcess> start_reader(const fs::path& socket) {
    fs::path script = platform::executable_path().parent_path() / READER_FILE_NAME;
    platform::SpawnOptions spawn;
    spawn.env = {{"QUILMO_SCREEN_READER_SOCKET", socket.string()}};
    spawn.stdout_mode = platform::StdioMode::Pipe;
    spawn.stderr_mode = platform::StdioMode::Inherit;
    try {
        platform::ChildProcess child({script.string()}, spawn);
        std::string said;
        auto deadline = std::chrono::steady_clock::now() + READER_START_LIMIT;
        // The text is gathered because ready may arrive in pieces, such as rea and then dy; the
        // time left is worked out anew each round, so the pieces share one 15 second limit.
        while (said.find("ready\n") == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            auto chunk = child.read_some(platform::ChildStream::Stdout, left);
            if (!chunk) break;
            said += *chunk;
        }
        if (said.find("ready\n") != std::string::npos) return child;
        std::cerr << "jfw.exe: the screen reading did not start; reading nothing\n";
    } catch (const std::exception& error) {
        std::cerr << "jfw.exe: " << error.what() << "; reading nothing\n";
    }
    return std::nullopt;
}

}  // namespace

Request parse_request(std::string_view line) {
    json value = json::parse(line, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        throw std::invalid_argument("The request is not a JSON object.");
    Request request;
    auto kind = value.find("kind");
    if (kind == value.end() || !kind->is_string())
        throw std::invalid_argument("The request has no kind.");
    request.kind = kind->get<std::string>();
    if (request.kind != "speak" && request.kind != "stop" && request.kind != "braille" &&
        request.kind != "script" && request.kind != "read")
        throw std::invalid_argument("Unknown request kind: " + request.kind);
    // A missing or null field keeps the default of Request, while one of the wrong type is
    // refused. That has to be an invalid_argument, since handle_connection turns no other
    // exception into an answer.
    if (auto text = value.find("text"); text != value.end() && !text->is_null()) {
        if (!text->is_string()) throw std::invalid_argument("The request's text is not a string.");
        request.text = text->get<std::string>();
    }
    if (auto interrupt = value.find("interrupt");
        interrupt != value.end() && !interrupt->is_null()) {
        if (!interrupt->is_boolean())
            throw std::invalid_argument("The request's interrupt is not true or false.");
        request.interrupt = interrupt->get<bool>();
    }
    if (request.kind == "script") {
        // Trimmed here because log_record compares the name exactly; a name of spaces alone ends
        // up empty and is refused.
        request.text = base::trim(request.text);
        if (request.text.empty()) throw std::invalid_argument("No script was named.");
    }
    if (request.kind == "read") {
        if (auto pid = value.find("pid"); pid != value.end() && !pid->is_null()) {
            // The type test has to come first, as get would throw the json library's own exception
            // for a string. 0 passes, and log_record then falls back to the sender.
            if (!pid->is_number_integer() || pid->get<long long>() < 0)
                throw std::invalid_argument("The reading's pid is not a process number.");
            request.pid = pid->get<long long>();
        }
        if (auto event = value.find("event"); event != value.end() && !event->is_null()) {
            if (!event->is_string())
                throw std::invalid_argument("The reading's event is not a string.");
            request.event = event->get<std::string>();
        }
    }
    return request;
}

// The byte order mark picks the encoding and is not part of the text: FF FE 41 00 gives A, and so
// does EF BB BF 41. Without a mark the bytes count as UTF-8.
std::string decode_braille_file(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return decode_utf16(bytes.substr(2), true);
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return decode_utf16(bytes.substr(2), false);
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return base::sanitize_utf8(bytes);
}

StandInPaths stand_in_paths_from_environment() {
    StandInPaths paths;
    paths.socket = platform::screen_reader_socket_path();
    std::string log = base::env("QUILMO_SCREEN_READER_LOG");
    paths.log =
        log.empty() ? platform::runtime_folder() / "quilmo-screen-reader.log" : fs::path(log);
    std::string braille = base::env("QUILMO_BRAILLE_STATUS_FILE");
    paths.braille_file =
        braille.empty() ? platform::map_windows_path(BRAILLE_STATUS_FILE) : fs::path(braille);
    return paths;
}

// Ignores changes to the wall clock, so differences between two readings stay meaningful: 5 s and
// 250000000 ns give 5250.
long long monotonic_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

ordered_json log_record(const Request& request, long long pid, const fs::path& braille_file) {
    ordered_json record;
    record["t"] = monotonic_ms();
    // A reading is filed under the program it was read from, when that is known; otherwise the
    // process that connected is named.
    record["pid"] = request.kind == "read" && request.pid > 0 ? request.pid : pid;
    record["kind"] = request.kind;
    record["interrupt"] = request.interrupt;
    record["text"] = request.text;
    if (request.kind == "read") record["event"] = request.event;
    if (request.kind == "script" && request.text == BRAILLE_STATUS_SCRIPT) {
        std::ifstream in(braille_file, std::ios::binary);
        if (in) {
            std::string bytes;
            bytes.resize(MAX_BRAILLE_FILE_BYTES);
            in.read(bytes.data(), std::streamsize(bytes.size()));
            bytes.resize(size_t(in.gcount()));
            record["braille_file"] = decode_braille_file(bytes);
        } else {
            record["braille_file"] = nullptr;  // no file yet: the script would show nothing
        }
    }
    return record;
}

// Counts characters, not bytes: bytes of the form 10xxxxxx continue a UTF-8 character and are
// skipped, so C3 A9 counts once. Short and empty texts get the minimum.
long long speaking_ms(std::string_view text) {
    size_t characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;
    return std::max(SPEECH_MS_MINIMUM,
                    static_cast<long long>(characters) * SPEECH_MS_PER_CHARACTER);
}

// Queued speech starts when the earlier speech ends, interrupting speech starts now. With end at
// 5000, now at 3000 and a text of 1000 ms, the new end is 6000 when queued and 4000 when
// interrupting. A pid not seen before starts with end 0, so its speech starts now.
void SpeechTimeline::spoke(long long pid, long long now_ms, std::string_view text, bool interrupt) {
    long long& end = ends_[pid];
    const long long start = interrupt ? now_ms : std::max(now_ms, end);
    end = start + speaking_ms(text);
}

void SpeechTimeline::stopped(long long pid, long long now_ms) { ends_[pid] = now_ms; }

// find adds no entry for an unknown pid, which has nothing to wait for. At the very end time the
// wait is over.
bool SpeechTimeline::reading_waits(long long pid, long long now_ms) const {
    const auto it = ends_.find(pid);
    return it != ends_.end() && now_ms < it->second;
}

namespace {

// A reader by its own name, or a Python one (Orca is) by the script its interpreter
// runs: the interpreter's first argument that is not an option.
bool is_other_screen_reader(const platform::ProcessInfo& process) {
    for (std::string_view name : OTHER_SCREEN_READERS) {
        if (platform::process_has_name(process, name)) return true;
        if (base::casefold(process.exe_name).rfind("python", 0) != 0) continue;
        // For python3 -u /usr/bin/orca --replace the loop skips -u, compares orca and stops; what
        // follows belongs to the script.
        for (size_t i = 1; i < process.arguments.size(); ++i) {
            const std::string& argument = process.arguments[i];
            if (argument.empty() || argument[0] == '-') continue;
            if (base::iequals_ascii(fs::path(argument).filename().string(), name)) return true;
            break;
        }
    }
    return false;
}

}  // namespace

bool other_screen_reader_running() {
    for (const auto& process : platform::list_processes())
        if (is_other_screen_reader(process) && platform::in_this_session(process)) return true;
    return false;
}

void serve(const StandInPaths& paths, const ServeOptions& options) {
    install_stop_signals();
    LogFile log(paths.log);  // before the socket: whoever sees the socket finds the log
    // Asked before the reader starts, which can take up to 15 seconds and would be in vain.
    // Listener asks again, because another instance may have come up meanwhile.
    if (fs::exists(paths.socket) && someone_answers(paths.socket))
        throw StartError("Another screen reader stand-in answers on " + paths.socket.string(),
                         true);
    // Before the socket: whoever sees the socket is also read to.
    std::optional<platform::ChildProcess> reader;
    if (options.read_screen) reader = start_reader(paths.socket);
    // Declared after the log and the reader, so it is destroyed first and the socket is gone
    // before they are.
    Listener listener(paths.socket);
    if (options.speak_aloud) speech_dispatcher_output();  // connect while nobody waits
    SpeechTimeline timeline;
    for (;;) {
        pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {listener.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            // A stop handler that interrupted poll has already written its byte, so the next poll
            // returns at once.
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            // Closes at the end of each round, which also tells the client that nothing more will
            // come; a failed accept gives -1 and is skipped.
            Fd connection(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.get() >= 0)
                handle_connection(connection.get(), log, paths.braille_file, options.speak_aloud,
                                  timeline);
        }
    }
}

void send_request(const fs::path& socket, const Request& request) {
    sockaddr_un address = socket_address(socket);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("The screen reader stand-in is not running: nothing answers on " +
                                 socket.string());
    set_timeouts(fd.get(), 5);
    ordered_json line;
    line["kind"] = request.kind;
    line["text"] = request.text;
    line["interrupt"] = request.interrupt;
    send_all(fd.get(), dump_line(line));
    std::string reply;
    // A timeout or a closed connection leaves the reply empty or cut short, which then fails to
    // parse and is reported as no answer.
    read_line(fd.get(), reply, MAX_REQUEST_BYTES);
    json value = json::parse(reply, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        throw std::runtime_error("The screen reader stand-in did not answer.");
    if (!value.value("ok", false))
        throw std::runtime_error("The screen reader stand-in refused the request: " +
                                 value.value("error", std::string("no reason given")));
}

}  // namespace quilmo::screenreader
