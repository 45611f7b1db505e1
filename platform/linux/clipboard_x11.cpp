// Clipboard area without wx: reading through the platform layer's X connection,
// writing through the keeper process (which is what makes a write outlive us).
#include <quilmo/platform/clipboard.h>

#include "base/text.h"
#include "platform/linux/clipboard_internal.h"
#include "platform/linux/x11_display.h"

#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

// Public reads and writes go through a replaceable backend. The default one reads by asking the
// CLIPBOARD owner over the shared X connection, under that connection's lock, and writes by
// starting a keeper process, piping it the content and waiting for its ready line. When the owner
// is the toolkit in this same process, it is asked directly instead. A watched write keeps the
// keeper's output pipe open and compares its fetch lines with own_reads to tell another program's
// fetch from ours. File lists are built on top as file URIs.
extern char** environ;

#include "platform/linux/backend_slot.h"

namespace quilmo::platform {
namespace {

constexpr const char* KEEPER_NAME = "quilmo-clipboard-keeper";
// Bounds each single wait, not a whole read: in an INCR transfer every piece gets a new 3000 ms.
constexpr int REPLY_TIMEOUT_MS = 3000;
// Counted from the moment the keeper's first process has been reaped, so the time spent writing
// the text is not part of it.
constexpr int KEEPER_READY_TIMEOUT_MS = 10000;

// Waits for an event on our own window matching `wanted`, up to the time-out.
template <typename Match>
bool wait_event(Display* d, XEvent& event, Match wanted, int timeout_ms) {
    // The deadline is fixed once, so waking up for unrelated events uses up the remaining time
    // instead of restarting it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // XPending also flushes our output buffer, so a request just made reaches the server
        // before the poll below sleeps. It has to come before the poll for another reason too:
        // events already in Xlib's queue no longer show on the descriptor.
        while (XPending(d) > 0) {
            XNextEvent(d, &event);
            // An event taken off the queue is gone, so each one is noted for the clipboard change
            // count even when it is not the one wanted.
            x11::note_clipboard_event(x11::connection(), event);
            if (wanted(event)) return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        // The result is not needed: after a time-out, a signal or new input the loop looks at the
        // queue and the deadline again.
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}

// Asks for CLIPBOARD as `target` into `property` of our window and waits for the
// answer to this very request: an owner that answered an earlier, timed-out request
// late leaves its notice queued, and taking that one would read a property not yet
// written. Owners echo the request's target and time (a few send CurrentTime).
bool request_selection(x11::Connection& c, Atom target, Atom property, XEvent& event) {
    Display* d = c.display;
    Atom clipboard = x11::atom(d, "CLIPBOARD");
    // Clears what an earlier request may have left, so that a value found after the answer belongs
    // to this request.
    XDeleteProperty(d, c.own, property);
    const Time asked = x11::server_time(c);
    XConvertSelection(d, clipboard, target, property, c.own, asked);
    return wait_event(
        d, event,
        [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == c.own &&
                   e.xselection.selection == clipboard && e.xselection.target == target &&
                   (e.xselection.time == asked || e.xselection.time == CurrentTime);
        },
        REPLY_TIMEOUT_MS);
}

// One conversion of CLIPBOARD to `target`, following INCR transfers.
std::optional<std::vector<unsigned char>> convert(x11::Connection& c, Atom target) {
    Display* d = c.display;
    Atom property = x11::atom(d, "_QUILMO_CLIPBOARD");
    Atom incr = x11::atom(d, "INCR");
    XEvent event;
    const bool answered = request_selection(c, target, property, event);
    // An answer with property None is the owner's refusal of this target; it comes back at once,
    // unlike a silent owner, which costs the whole time-out.
    if (!answered || event.xselection.property == None) return std::nullopt;
    x11::Property first;
    if (!x11::read_property(d, c.own, property, first, true)) return std::nullopt;
    if (first.type != incr) {
        // Some owners (xclip -t image/png) answer any target with their one format.
        if (first.format != 8 || first.type != target) return std::nullopt;
        return first.bytes;
    }
    // INCR: every deletion of our property asks for the next piece; an empty piece ends.
    std::vector<unsigned char> whole;
    for (;;) {
        // The notice for the INCR marker itself was already read past in request_selection,
        // because the owner writes the property before it sends its answer. The next new value is
        // therefore the first real piece.
        bool arrived = wait_event(
            d, event,
            [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == c.own &&
                       e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
            },
            REPLY_TIMEOUT_MS);
        // A transfer that stalls is dropped whole; the pieces gathered so far are never returned
        // as if they were complete.
        if (!arrived) return std::nullopt;
        x11::Property piece;
        if (!x11::read_property(d, c.own, property, piece, true)) return std::nullopt;
        if (piece.bytes.empty()) return whole;
        whole.insert(whole.end(), piece.bytes.begin(), piece.bytes.end());
    }
}

// Finds the keeper program, or gives an empty path, which makes run_keeper_with fail. The
// environment override wins and is returned without a check; the other candidates must be
// executable. For a program at /opt/q/app/app the order is /opt/q/app/quilmo-clipboard-keeper,
// then /opt/q/quilmo-clipboard-keeper/quilmo-clipboard-keeper, then the folder in QUILMO_BIN_DIR.
std::filesystem::path keeper_path() {
    if (const char* set = std::getenv("QUILMO_CLIPBOARD_KEEPER"); set && *set) return set;
    std::error_code error;
    auto own = std::filesystem::read_symlink("/proc/self/exe", error);
    std::vector<std::filesystem::path> candidates;
    if (!error) {
        candidates.push_back(own.parent_path() / KEEPER_NAME);
        // Installed programs each have their own folder beside the keeper's.
        candidates.push_back(own.parent_path().parent_path() / KEEPER_NAME / KEEPER_NAME);
    }
    if (const char* bin = std::getenv("QUILMO_BIN_DIR"); bin && *bin) {
        candidates.push_back(std::filesystem::path(bin) / KEEPER_NAME);
    }
    for (const auto& candidate : candidates) {
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Writes all of `text`, with SIGPIPE held off this thread so a keeper that died
// early gives an error instead of ending us.
bool write_all(int fd, const std::string& text) {
    sigset_t pipe_signal, previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    bool ok = true;
    std::size_t done = 0;
    // A pipe may take only part of the text at once, so the loop goes on from the first byte not
    // yet written.
    while (done < text.size()) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (!ok) {
        // The blocked SIGPIPE is still pending after a write to a closed pipe. It is taken here,
        // with a zero time-out in case none is there, because restoring the old mask first would
        // deliver it.
        timespec none{0, 0};
        sigtimedwait(&pipe_signal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

}  // namespace

namespace {

// Reads of the clipboard's content by this process, which the keeper counts too.
std::atomic<std::uint64_t> own_reads{0};

// Used for backends that have no fetch reports. It answers true at once without waiting, so true
// from this watch means "cannot tell" and is no proof of a fetch.
class UntoldWatch final : public ClipboardFetchWatch {
  public:
    bool wait_fetched_elsewhere(std::chrono::milliseconds) override { return true; }
};

// Watches one keeper through its report pipe, where each newline stands for one hand-out of the
// text. It owns the descriptor from KeeperReport and closes it when destroyed; hand-outs already
// seen during start-up come in as `fetched`.
class KeeperWatch final : public ClipboardFetchWatch {
  public:
    KeeperWatch(int fd, int fetched) : fd_(fd), fetched_(fetched), own_at_start_(own_reads) {}
    ~KeeperWatch() override { close(fd_); }

    bool wait_fetched_elsewhere(std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // A read of ours is counted before the keeper hands it out, so more
            // hand-outs than reads means another program took the text.
            if (fetched_ > own_reads - own_at_start_) return true;
            // Tested after the comparison, so hand-outs that arrived just before the pipe closed
            // still count.
            if (ended_) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{fd_, POLLIN, 0};
            // Our own reads are not announced: look again now and then.
            const int ready =
                poll(&fd, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, 20)));
            if (ready > 0) {
                char buffer[256];
                const ssize_t got = read(fd_, buffer, sizeof buffer);
                // Newlines are counted, not whole words, so a line split over two reads counts
                // once.
                if (got > 0)
                    fetched_ += static_cast<std::uint64_t>(std::count(buffer, buffer + got, '\n'));
                else if (got == 0 || errno != EINTR)
                    ended_ = true;
            } else if (left.count() <= 0) {
                return false;
            }
        }
    }

  private:
    int fd_;
    std::uint64_t fetched_;
    std::uint64_t own_at_start_;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<ClipboardFetchWatch> clipboard_detail::run_keeper_watched(const std::string& text) {
    KeeperReport report;
    if (!run_keeper_with(text, false, &report)) return nullptr;
    return std::make_unique<KeeperWatch>(report.fd, report.fetched);
}

// Default for backends that don't override it: a persistent write, followed by a watch that cannot
// see fetches. A null result means that the write failed.
std::unique_ptr<ClipboardFetchWatch> ClipboardBackend::set_text_watched(const std::string& text) {
    if (!set_text_persistent(text)) return nullptr;
    return std::make_unique<UntoldWatch>();
}

bool clipboard_detail::run_keeper(const std::string& text) { return run_keeper_with(text, false); }

// Sends several forms in one stream, each as target, byte length and data. The form UTF8_STRING
// with "hi" becomes "UTF8_STRING", newline, "2", newline, "hi". Because the length comes first,
// the data may itself hold newlines; a target name may not.
bool clipboard_detail::run_keeper_forms(
    const std::vector<std::pair<std::string, std::string>>& forms) {
    std::string framed;
    for (const auto& [target, data] : forms)
        framed += target + "\n" + std::to_string(data.size()) + "\n" + data;
    return run_keeper_with(framed, true);
}

// Starts the keeper, feeds it `text` on its standard input and returns true once it has answered
// "ready". With `report` set, success passes the open read end of its output to the caller, who
// must close it; on every other path both pipes are closed here.
bool clipboard_detail::run_keeper_with(const std::string& text, bool framed, KeeperReport* report) {
    auto program = keeper_path();
    if (program.empty()) return false;
    int input[2], output[2];
    // Close-on-exec keeps the original pipe ends out of the keeper. If it inherited the write end
    // of its own input, it would never see the end of the text. The copies made by dup2 below
    // don't carry the flag.
    if (pipe2(input, O_CLOEXEC) != 0) return false;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // With its input and output on our pipes and its errors sent here, the surviving child holds
    // none of our standard streams open.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string path = program.string();
    // argv needs writable characters that last until the spawn, so the flags are named strings and
    // not literals.
    std::string targets_flag = "--targets", report_flag = "--report";
    std::vector<char*> argv = {path.data()};
    if (framed) argv.push_back(targets_flag.data());
    if (report) argv.push_back(report_flag.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copies of the keeper's ends must go: while we held them, a dead keeper would give
    // neither a write error nor an end of file.
    close(input[0]);
    close(output[1]);
    if (spawned != 0) {
        close(input[1]);
        close(output[0]);
        return false;
    }
    bool written = write_all(input[1], text);
    // Closing marks the end of the input; unframed text carries no length, so nothing else tells
    // the keeper that it is complete. This must come before waitpid, as the first process exits
    // only once it has the text.
    close(input[1]);
    // The keeper's first process exits once it has the text; its child carries on.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string reply;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(KEEPER_READY_TIMEOUT_MS);
    // A failed write skips the wait altogether. Otherwise one whole line is awaited, since "ready"
    // may arrive in parts; an end of file before the newline means failure.
    while (written && reply.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fd{output[0], POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[64];
        ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    // Tests for a prefix only, because with reports on, fetch lines may already have arrived in
    // the same read as "ready".
    const bool ready = written && reply.rfind("ready\n", 0) == 0;
    if (report && ready) {
        // The minus one takes off the newline of "ready": a reply with "ready" and one "fetched"
        // line has two newlines and gives 1. If that second line is cut short, the count is 0 and
        // KeeperWatch sees its newline later.
        report->fd = output[0];
        // Each "fetched" line ends in one newline, even one cut in two here.
        report->fetched = static_cast<int>(std::count(reply.begin(), reply.end(), '\n')) - 1;
        return true;
    }
    close(output[0]);
    // Without reports, "ready" must be the whole reply; anything after it counts as failure.
    return ready && reply == "ready\n";
}

namespace {

std::atomic<clipboard_detail::InProcessClipboard*> in_process{nullptr};

// Takes the lock only for this query and lets it go, so that an in-process clipboard is then
// called without the connection lock held. None also stands for having no display, which lets
// callers use c.display after testing the owner.
Window clipboard_owner(x11::Connection& c) {
    std::lock_guard lock(c.lock);
    if (!c.display) return None;
    return XGetSelectionOwner(c.display, x11::atom(c.display, "CLIPBOARD"));
}

// The toolkit's own clipboard when it holds CLIPBOARD and the caller is on its thread;
// asking over X would then wait out the time-out on ourselves.
clipboard_detail::InProcessClipboard* answered_in_process(Window owner) {
    clipboard_detail::InProcessClipboard* own = in_process.load();
    return own && own->answers(owner) ? own : nullptr;
}

// The owner's targets without the selection protocol's own and without repeats.
std::vector<std::string> forms_of(const std::vector<std::string>& targets) {
    static const char* const PROTOCOL[] = {"TARGETS",        "TIMESTAMP", "MULTIPLE",
                                           "SAVE_TARGETS",   "DELETE",    "INSERT_SELECTION",
                                           "INSERT_PROPERTY"};
    std::vector<std::string> names;
    for (const std::string& text : targets) {
        bool own = false;
        for (const char* p : PROTOCOL) own = own || text == p;
        bool repeat = false;
        for (const std::string& n : names) repeat = repeat || n == text;
        if (!own && !repeat) names.push_back(text);
    }
    return names;
}

class X11Clipboard final : public ClipboardBackend {
  public:
    std::optional<std::string> get_text() override {
        auto& c = x11::connection();
        const Window owner = clipboard_owner(c);
        if (owner == None) return std::nullopt;
        if (auto* own = answered_in_process(owner)) return own->text();
        std::lock_guard lock(c.lock);
        // UTF-8 is asked for first because STRING is Latin-1 and can't hold most characters. An
        // owner that answers neither request costs two time-outs, about 6000 ms.
        if (auto utf8 = convert(c, x11::atom(c.display, "UTF8_STRING"))) {
            return std::string(utf8->begin(), utf8->end());
        }
        if (auto latin1 = convert(c, XA_STRING)) return base::latin1_to_utf8(x11::text_of(*latin1));
        return std::nullopt;
    }

    std::optional<std::string> get_data(const std::string& target) override {
        auto& c = x11::connection();
        const Window owner = clipboard_owner(c);
        if (owner == None) return std::nullopt;
        if (auto* own = answered_in_process(owner)) return own->data(target);
        std::lock_guard lock(c.lock);
        if (auto bytes = convert(c, x11::atom(c.display, target.c_str())))
            return std::string(bytes->begin(), bytes->end());
        return std::nullopt;
    }

    std::vector<std::string> get_targets() override {
        auto& c = x11::connection();
        const Window owner = clipboard_owner(c);
        if (owner == None) return {};
        if (auto* own = answered_in_process(owner)) return forms_of(own->targets());
        std::lock_guard lock(c.lock);
        std::vector<std::string> names;
        Display* d = c.display;
        Atom property = x11::atom(d, "_QUILMO_CLIPBOARD");
        XEvent event;
        if (!request_selection(c, x11::atom(d, "TARGETS"), property, event) ||
            event.xselection.property == None)
            return names;
        x11::Property targets;
        // A TARGETS answer is a list of atoms, which X sends as 32-bit items; another format can't
        // be read as such a list and gives no names.
        if (!x11::read_property(d, c.own, property, targets, true) || targets.format != 32)
            return names;
        for (unsigned long item : targets.items) {
            char* name = XGetAtomName(d, static_cast<Atom>(item));
            if (!name) continue;
            names.emplace_back(name);
            // Xlib allocated the name, and the string above has its own copy by now.
            XFree(name);
        }
        return forms_of(names);
    }

    // Same as the persistent write: this backend never owns the selection itself, so even a plain
    // write needs the keeper.
    bool set_text(const std::string& text) override { return clipboard_detail::run_keeper(text); }
    bool set_text_persistent(const std::string& text) override {
        return clipboard_detail::run_keeper(text);
    }
    std::unique_ptr<ClipboardFetchWatch> set_text_watched(const std::string& text) override {
        return clipboard_detail::run_keeper_watched(text);
    }
};

detail::BackendSlot<ClipboardBackend> clipboard_slot([]() -> std::shared_ptr<ClipboardBackend> {
    return std::make_shared<X11Clipboard>();
});

// Returns a shared pointer, which keeps the backend alive for the length of a call even if another
// thread installs a different one meanwhile.
std::shared_ptr<ClipboardBackend> clipboard_area() { return clipboard_slot.get(); }

}  // namespace

// The pointer is stored without ownership: the object must stay alive until null or another one is
// stored in its place.
void clipboard_detail::set_in_process_clipboard(InProcessClipboard* clipboard) {
    in_process.store(clipboard);
}

void clipboard_detail::install(std::shared_ptr<ClipboardBackend> replacement) {
    set_clipboard_for_testing(std::move(replacement));
}

void set_clipboard_for_testing(std::shared_ptr<ClipboardBackend> replacement) {
    clipboard_slot.set(std::move(replacement));
}

std::optional<std::string> get_clipboard_text() {
    // Counted before the backend is asked. If it came after, a watch on another thread could see
    // the keeper's report first and take our own read for another program's.
    ++own_reads;
    return clipboard_area()->get_text();
}

std::unique_ptr<ClipboardFetchWatch> set_clipboard_text_watched(const std::string& text) {
    return clipboard_area()->set_text_watched(text);
}

// Not added to own_reads, which counts reads of content and not of the list of forms.
std::vector<std::string> get_clipboard_targets() { return clipboard_area()->get_targets(); }

std::optional<std::string> get_clipboard_data(const std::string& target) {
    ++own_reads;
    return clipboard_area()->get_data(target);
}

bool set_clipboard_data_persistent(const std::vector<std::pair<std::string, std::string>>& forms) {
    return clipboard_area()->set_data_persistent(forms);
}

bool ClipboardBackend::set_data_persistent(
    const std::vector<std::pair<std::string, std::string>>& forms) {
    return clipboard_detail::run_keeper_forms(forms);
}

// Gives a number to compare with an earlier one; a different value means that the clipboard has
// changed. The first call with XFixes subscribes to the owner notices, so changes before it are
// not reported by them. Nullopt means that there is no display.
std::optional<std::uint64_t> clipboard_sequence_number() {
    auto& c = x11::connection();
    std::lock_guard lock(c.lock);
    if (!c.display) return std::nullopt;
    if (c.fixes_event_base < 0) {
        int event_base = 0, error_base = 0;
        if (!XFixesQueryExtension(c.display, &event_base, &error_base))
            // Without XFixes, every new owner is a new content (the keeper takes a
            // window of its own each time); an owner writing again goes unseen.
            return static_cast<std::uint64_t>(
                XGetSelectionOwner(c.display, x11::atom(c.display, "CLIPBOARD")));
        XFixesSelectSelectionInput(c.display, c.root, x11::atom(c.display, "CLIPBOARD"),
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        // Remembering the base makes the subscription happen once; while XFixes is lacking it
        // stays negative and each call asks again.
        c.fixes_event_base = event_base;
    }
    // The server has sent every notice of what happened before this round trip.
    XSync(c.display, False);
    XEvent event;
    // This empties the whole queue, whatever the events are. Conversions in the backend run under
    // the same lock, so none of them can be waiting for an event taken here.
    while (XPending(c.display) > 0) {
        XNextEvent(c.display, &event);
        x11::note_clipboard_event(c, event);
    }
    return c.clipboard_changes;
}

namespace {

std::string file_uri(const std::filesystem::path& path) {
    static const char* const HEX = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char ch : std::filesystem::absolute(path).lexically_normal().string()) {
        if (std::isalnum(ch) ||
            std::string_view("/-._~").find(static_cast<char>(ch)) != std::string_view::npos) {
            uri += static_cast<char>(ch);
        } else {
            uri += '%';
            uri += HEX[ch >> 4];
            uri += HEX[ch & 15];
        }
    }
    return uri;
}

// Turns one line of a URI list into a local path, or gives nullopt for another scheme, another
// host or a NUL in the path. Trailing carriage returns are cut first because get_clipboard_files
// splits at newlines only, while URI lists end their lines in CRLF.
std::optional<std::filesystem::path> path_of_uri(std::string_view uri) {
    while (!uri.empty() && (uri.back() == '\r' || uri.back() == ' ')) uri.remove_suffix(1);
    constexpr std::string_view scheme = "file://";
    if (uri.substr(0, scheme.size()) != scheme) return std::nullopt;
    uri.remove_prefix(scheme.size());
    // A host part, when given, must be this machine's ("localhost" or none).
    const auto slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path;
    for (std::size_t i = slash; i < uri.size(); ++i) {
        // Only a percent sign with two hex digits after it is decoded: "%41" becomes "A", while
        // "%4" at the end of the line stays as it is.
        if (uri[i] == '%' && i + 2 < uri.size() &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            path += static_cast<char>(std::stoi(std::string(uri.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    // "%00" decodes to a NUL, at which system calls would cut the path short and so name a
    // different file.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(path);
}

}  // namespace

bool set_clipboard_files(const std::vector<std::filesystem::path>& paths) {
    std::string uri_list, copied = "copy", plain;
    for (const auto& p : paths) {
        const std::string uri = file_uri(p);
        uri_list += uri + "\r\n";
        copied += "\n" + uri;
        if (!plain.empty()) plain += "\n";
        plain += std::filesystem::absolute(p).lexically_normal().string();
    }
    return set_clipboard_data_persistent({{"x-special/gnome-copied-files", copied},
                                          {"text/uri-list", uri_list},
                                          {"UTF8_STRING", plain},
                                          {"text/plain;charset=utf-8", plain}});
}

// Reads the file manager's form if there is one, and the plain URI list only when that form is
// absent. Lines that don't give a local path are skipped, so the result may be shorter than the
// list. Whether the files were copied or cut is not passed on.
std::vector<std::filesystem::path> get_clipboard_files() {
    std::vector<std::filesystem::path> paths;
    std::string lines;
    if (auto copied = get_clipboard_data("x-special/gnome-copied-files")) {
        // The first line says "copy" or "cut"; the rest are the URIs.
        const auto newline = copied->find('\n');
        lines = newline == std::string::npos ? std::string() : copied->substr(newline + 1);
    } else if (auto list = get_clipboard_data("text/uri-list")) {
        lines = *list;
    }
    std::size_t at = 0;
    while (at < lines.size()) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        const std::string_view line(lines.data() + at, end - at);
        // Lines starting with "#" are comments in a URI list.
        if (!line.empty() && line.front() != '#')
            if (auto p = path_of_uri(line)) paths.push_back(*p);
        // Steps over the newline; after a last line without one this lands past the end and stops
        // the loop.
        at = end + 1;
    }
    return paths;
}
bool set_clipboard_text(const std::string& text) { return clipboard_area()->set_text(text); }
bool set_clipboard_text_persistent(const std::string& text) {
    return clipboard_area()->set_text_persistent(text);
}

}  // namespace quilmo::platform
