/*
 * Sends speech, braille, stop and script requests to a screen reader over a local Unix socket, and
 * can also speak through speech-dispatcher or start a launcher program. The wrappers at the end
 * pass through guarded(), which takes the current backend from one shared slot, runs a single call
 * on it and turns an exception into false. The default backend opens a fresh socket for each
 * request, while its speech-dispatcher connection is kept between calls and shared under a mutex.
 * Callers get just true or false, with no reason for a failure.
 */
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/screen_reader.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include <libspeechd.h>

#include "backend_slot.h"
#include "base/text.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace quilmo::platform {
namespace {

// Has to stay below one second: send_request() puts the whole value into the microseconds field of
// a timeval, which must be under 1,000,000. 750 ms becomes 750000 there.
constexpr auto REQUEST_TIMEOUT = milliseconds(750);
constexpr auto SPEECH_DISPATCHER_TIMEOUT = milliseconds(1000);
constexpr const char* SCREEN_READER_EXE = "jfw.exe";

// Follows symbolic links, and an empty or absent path makes stat fail and so gives false. It shows
// that a socket file exists, not that a server is listening on it.
bool is_socket_file(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Owns one descriptor and closes it on every way out of the scope, exceptions included. Copying is
// deleted because two owners would close the same number twice. A negative value is accepted and
// left alone, so the result of socket() can be wrapped before it is checked.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// One request per connection: a JSON line out, a JSON line back.
bool send_request(const std::string& kind, std::string_view text, std::optional<bool> interrupt) {
    try {
        fs::path path = screen_reader_socket_path();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path and its closing NUL must fit in sun_path, hence >= and not >. With the 108
        // bytes Linux gives that field, 107 is the longest path that passes, and the memcpy below
        // copies the NUL as well.
        if (path.empty() || path.native().size() >= sizeof address.sun_path ||
            !is_socket_file(path))
            return false;
        std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);

        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (fd.get() < 0) return false;
        timeval limit{0, int(duration_cast<microseconds>(REQUEST_TIMEOUT).count())};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return false;

        nlohmann::json request;
        request["kind"] = kind;
        request["text"] = std::string(text);
        // Left out entirely when the caller gave no value, so only speak requests carry this key.
        if (interrupt) request["interrupt"] = *interrupt;
        // The replace handler swaps invalid UTF-8 for a replacement character where dump() would
        // otherwise throw. Newlines inside the text come out escaped, so the one added here is the
        // only raw newline and marks the end of the request.
        std::string line =
            request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        std::string_view rest(line);
        while (!rest.empty()) {
            // A stream socket may take only part of the line, so the loop sends what is left.
            // MSG_NOSIGNAL makes a closed peer show up as an error and not as a SIGPIPE that would
            // end the process.
            ssize_t sent = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return false;
            rest.remove_prefix(size_t(sent));
        }

        std::string reply;
        auto deadline = steady_clock::now() + REQUEST_TIMEOUT;
        while (reply.find('\n') == std::string::npos && reply.size() < 65536) {
            // The receive timeout starts afresh with each recv, so a peer that trickles bytes
            // could hold the loop for long without this overall deadline. It is checked between
            // reads: a read begun at 749 ms may still wait its own 750 ms.
            if (steady_clock::now() >= deadline) return false;
            char buffer[4096];
            ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            // A peer that closes without a newline ends the reading, and what has arrived is still
            // parsed. An empty reply fails to parse and gives false.
            if (got <= 0) break;
            reply.append(buffer, size_t(got));
        }
        // Parsing with exceptions off yields a discarded value for bad JSON, which the is_object()
        // test then rejects. Without a newline, find() gives npos and substr() takes the whole
        // reply.
        nlohmann::json answer =
            nlohmann::json::parse(reply.substr(0, reply.find('\n')), nullptr, false);
        if (!answer.is_object()) return false;
        auto ok = answer.find("ok");
        // Only a boolean true counts; a missing "ok", a string or a number is a failure.
        return ok != answer.end() && ok->is_boolean() && ok->get<bool>();
    } catch (const std::exception&) {
        return false;
    }
}

bool is_executable_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// speech-dispatcher: one connection, opened on first use. Calls run on a helper
// thread so a server that accepts but never answers cannot hang the caller.
class SpeechDispatcher {
  public:
    bool say(std::string text, bool interrupt) {
        if (!base::env("QUILMO_NO_SPEECH_DISPATCHER").empty()) return false;
        // Checked before a thread is started, so a machine with no server socket gets its answer
        // at once.
        if (!server_socket_present()) return false;
        struct Call {
            std::mutex mutex;
            std::condition_variable done_signal;
            bool done = false;
            bool result = false;
        };
        // Shared between caller and helper thread, since either may finish first. After a timeout
        // the caller leaves and the thread still has a valid mutex and flag to write to.
        auto call = std::make_shared<Call>();
        std::thread([this, call, text = std::move(text), interrupt] {
            bool result = speak_blocking(text, interrupt);
            std::lock_guard<std::mutex> lock(call->mutex);
            call->done = true;
            call->result = result;
            call->done_signal.notify_all();
        }).detach();
        std::unique_lock<std::mutex> lock(call->mutex);
        // The predicate covers a helper that finished before the wait began as well as spurious
        // wakeups. A timeout gives false but does not cancel the helper, so the text may still be
        // spoken later.
        if (!call->done_signal.wait_for(lock, SPEECH_DISPATCHER_TIMEOUT,
                                        [&] { return call->done; }))
            return false;
        return call->result;
    }

  private:
    static bool server_socket_present() {
        char* error = nullptr;
        SPDConnectionAddress* address = spd_get_default_address(&error);
        std::free(error);
        if (!address) return false;
        // Only a Unix socket address can be checked on disk. Any other method counts as present
        // and is left for the connection attempt to settle.
        bool present = address->method != SPD_METHOD_UNIX_SOCKET ||
                       (address->unix_socket_name && is_socket_file(address->unix_socket_name));
        SPDConnectionAddress__free(address);
        return present;
    }

    bool speak_blocking(const std::string& text, bool interrupt) {
        // Held for the whole call, so helper threads use the connection one at a time. A call
        // stuck in the library keeps later helpers waiting here, while their callers leave after
        // the timeout in say().
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connection_) {
            char* error = nullptr;
            connection_ =
                spd_open2("quilmo", "main", nullptr, SPD_MODE_THREADED, nullptr, 0, &error);
            std::free(error);
            if (!connection_) return false;
        }
        if (interrupt) spd_cancel(connection_);
        // With empty text and interrupt set, the call only silences current speech and still
        // succeeds.
        if (text.empty()) return true;
        if (spd_say(connection_, SPD_TEXT, text.c_str()) < 0) {
            spd_close(connection_);  // lost: reopen next time
            connection_ = nullptr;
            return false;
        }
        return true;
    }

    std::mutex mutex_;
    SPDConnection* connection_ = nullptr;
};

class LinuxScreenReader final : public ScreenReaderBackend {
  public:
    bool api_available() override { return is_socket_file(screen_reader_socket_path()); }
    bool say(std::string_view text, bool interrupt) override {
        return send_request("speak", text, interrupt);
    }
    bool stop_speech() override { return send_request("stop", "", std::nullopt); }
    bool braille(std::string_view text) override {
        return send_request("braille", text, std::nullopt);
    }
    bool run_script(std::string_view name) override {
        return send_request("script", name, std::nullopt);
    }

    // True means the launcher process was started; the outcome of the script itself is not
    // reported.
    bool run_script_via_launcher(std::string_view name) override {
        fs::path program = screen_reader_executable();
        if (program.empty()) return false;
        try {
            ChildProcess launcher({program.string(), "--run-script", std::string(name)});
            launcher.detach();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    bool other_screen_reader_say(std::string_view text, bool interrupt) override {
        // One connection for the process, never destroyed: a helper thread stuck in
        // a call may still hold it.
        static SpeechDispatcher* speech_dispatcher = new SpeechDispatcher;
        return speech_dispatcher->say(std::string(text), interrupt);
    }
};

detail::BackendSlot<ScreenReaderBackend>& screen_reader_slot() {
    static detail::BackendSlot<ScreenReaderBackend> slot(&make_linux_screen_reader_backend);
    return slot;
}

// Catches everything, not just std::exception, so the wrappers below do not throw and a failed
// call looks the same as a refused one.
template <class Call>
bool guarded(Call call) {
    try {
        return call(*screen_reader_slot().get());
    } catch (...) {
        return false;
    }
}

}  // namespace

std::shared_ptr<ScreenReaderBackend> make_linux_screen_reader_backend() {
    return std::make_shared<LinuxScreenReader>();
}

void set_screen_reader_for_testing(std::shared_ptr<ScreenReaderBackend> backend) {
    screen_reader_slot().set(std::move(backend));
}

// The environment setting wins and is returned without a check that it exists. When no runtime
// folder can be had the path is empty, which send_request() and is_socket_file() both turn into
// false.
fs::path screen_reader_socket_path() {
    std::string configured = base::env("QUILMO_SCREEN_READER_SOCKET");
    if (!configured.empty()) return configured;
    try {
        return runtime_folder() / "quilmo-screen-reader.sock";
    } catch (const std::exception&) {
        return {};
    }
}

fs::path screen_reader_executable() {
    std::string configured = base::env("QUILMO_SCREEN_READER_EXE");
    // A configured program that is not executable gives an empty path; the search below is not
    // tried as a fallback.
    if (!configured.empty())
        return is_executable_file(configured) ? fs::path(configured) : fs::path();
    fs::path beside = executable_path().parent_path() / SCREEN_READER_EXE;
    if (is_executable_file(beside)) return beside;
    std::string search = base::env("PATH");
    size_t start = 0;
    // The bound is <= so that the last entry is handled like the others: for "/a:/b" start goes 0,
    // 3, then 6, which is past the size of 5. Empty and relative entries are skipped, so the
    // current folder is not searched.
    while (start <= search.size()) {
        size_t end = search.find(':', start);
        if (end == std::string::npos) end = search.size();
        std::string folder = search.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/' &&
            is_executable_file(fs::path(folder) / SCREEN_READER_EXE))
            return fs::path(folder) / SCREEN_READER_EXE;
        start = end + 1;
    }
    return {};
}

bool jaws_api_available() {
    return guarded([](ScreenReaderBackend& b) { return b.api_available(); });
}
bool jaws_say(std::string_view text, bool interrupt) {
    return guarded([&](ScreenReaderBackend& b) { return b.say(text, interrupt); });
}
bool jaws_stop_speech() {
    return guarded([](ScreenReaderBackend& b) { return b.stop_speech(); });
}
bool jaws_braille(std::string_view text) {
    return guarded([&](ScreenReaderBackend& b) { return b.braille(text); });
}
bool jaws_run_script(std::string_view script_name) {
    return guarded([&](ScreenReaderBackend& b) { return b.run_script(script_name); });
}
bool run_script_via_launcher(std::string_view script_name) {
    return guarded([&](ScreenReaderBackend& b) { return b.run_script_via_launcher(script_name); });
}
bool other_screen_reader_say(std::string_view text, bool interrupt) {
    return guarded(
        [&](ScreenReaderBackend& b) { return b.other_screen_reader_say(text, interrupt); });
}

}  // namespace quilmo::platform
