/*
 * Lists, matches, opens and stops Linux processes, and starts children whose streams and exit
 * status the caller can follow. The free functions fetch a shared backend from one slot and mostly
 * turn its exceptions into empty or failed results; that backend reads /proc afresh on each call.
 * A child is started either through posix_spawn or, when it must end with us, through a fork made
 * on one permanent thread. From then on its pid, pipe ends and exit code live in a State that the
 * ChildProcess owns. Streams are drained by polling, and the exit status is collected once and
 * then remembered, since the kernel hands it out a single time.
 */
#include <quilmo/platform/processes.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "backend_slot.h"
#include "base/text.h"
#include "shell_open_gio.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono;

namespace quilmo::platform {
namespace {

// "/usr/bin/foo" gives "foo", a path without a slash comes back whole, and one that ends in a
// slash gives an empty name.
std::string basename_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process list reads three small files of every process at each program's
// start: plain system calls, as the stream classes cost more than the reads.
std::string read_link(const std::string& link) {
    char buffer[4096];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    // readlink adds no terminator and cuts silently, so a result that fills the whole buffer may
    // be incomplete and counts as no answer.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return "";
    std::string target(buffer, static_cast<size_t>(length));
    // A replaced or removed binary reads as "<path> (deleted)".
    static const std::string deleted = " (deleted)";
    // "/usr/bin/foo (deleted)" has 22 characters and loses the last 10, leaving "/usr/bin/foo". A
    // target that is nothing but the suffix is kept.
    if (target.size() > deleted.size() &&
        target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    return target;
}

// Files under /proc do not state a usable size, so reading goes on until read returns 0. A file
// that cannot be opened and an empty one both give "", and a read error returns what came before
// it.
std::string read_small_file(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

// Either name may match, ignoring ASCII case. They differ when a program is started through a
// symbolic link: the image is then the link's target, while argv[0] usually keeps the name that
// was typed.
bool matches(const ProcessInfo& info, std::string_view name) {
    return base::iequals_ascii(info.exe_name, name) ||
           (!info.argv0_name.empty() && base::iequals_ascii(info.argv0_name, name));
}

// Returns nothing when the stat file is unreadable or malformed, as when the process ended after
// its folder was listed. The other files are read separately, so their fields can be empty in an
// entry that is still returned.
std::optional<ProcessInfo> read_process(int pid) {
    std::string base = "/proc/" + std::to_string(pid);
    // "pid (comm) state ppid ..." with the thread count 20th; the name may hold
    // spaces and parentheses, so the fields are counted from its last ')'.
    const std::string stat = read_small_file(base + "/stat");
    const size_t name_start = stat.find('(');
    const size_t name_end = stat.rfind(')');
    if (name_start == std::string::npos || name_end == std::string::npos || name_end < name_start)
        return std::nullopt;
    ProcessInfo info;
    info.pid = pid;
    const std::string comm = stat.substr(name_start + 1, name_end - name_start - 1);
    // The name just skipped is field 2, so the first word after it becomes 3. In "7 (a b) S 1 ..."
    // the "S" is field 3 and the "1" is field 4, the parent.
    int field = 2;
    for (size_t at = name_end + 1; at < stat.size() && field < 20;) {
        while (at < stat.size() && stat[at] == ' ') ++at;
        ++field;
        if (field == 4) info.ppid = std::atoi(stat.c_str() + at);
        if (field == 20) info.threads = std::atoi(stat.c_str() + at);
        while (at < stat.size() && stat[at] != ' ') ++at;
    }
    info.image_path = read_link(base + "/exe");
    std::string cmdline = read_small_file(base + "/cmdline");
    size_t start = 0;
    // Each argument ends in a NUL: "ls\0-l\0" gives "ls" and "-l", after which start is 6, the
    // size, so no empty argument is added at the end. Empty arguments in between are kept.
    while (start < cmdline.size()) {
        size_t end = cmdline.find('\0', start);
        if (end == std::string::npos) end = cmdline.size();
        info.arguments.push_back(cmdline.substr(start, end - start));
        start = end + 1;
    }
    if (!info.arguments.empty()) info.argv0_name = basename_of(info.arguments.front());
    // The image link is the best source but may be unreadable, as for another user's process. A
    // kernel thread has neither image nor command line, which leaves the name from the stat file.
    if (!info.image_path.empty())
        info.exe_name = basename_of(info.image_path);
    else if (!info.argv0_name.empty())
        info.exe_name = info.argv0_name;
    else
        info.exe_name = comm;
    return info;
}

// Keeps no state between calls, so each answer is a snapshot that may be outdated by the time the
// caller uses it.
class LinuxProcesses final : public ProcessesBackend {
  public:
    std::vector<ProcessInfo> list_processes() override {
        std::vector<ProcessInfo> result;
        DIR* dir = ::opendir("/proc");
        if (!dir) return result;
        while (dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            // Only process folders have purely numeric names; this drops ".", "..", "self" and the
            // other entries of /proc.
            if (*name < '1' || *name > '9' || std::strspn(name, "0123456789") != std::strlen(name))
                continue;
            // A process that ended during the walk yields nothing and is left out.
            if (auto info = read_process(std::atoi(name))) result.push_back(std::move(*info));
        }
        ::closedir(dir);
        // The order in which readdir delivers entries is not guaranteed, so sorting gives callers
        // a stable order by pid.
        std::sort(result.begin(), result.end(),
                  [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
        return result;
    }

    // Two processes share a session when their XDG_RUNTIME_DIR is the same. The kernel shows the
    // environment a process was started with, so what it sets for itself later usually does not
    // appear here.
    bool in_this_session(const ProcessInfo& info) override {
        const char* ours = std::getenv("XDG_RUNTIME_DIR");
        // Another user's environment cannot be read: that process is not ours.
        const std::string environ_bytes =
            read_small_file("/proc/" + std::to_string(info.pid) + "/environ");
        if (environ_bytes.empty()) return info.pid == ::getpid();
        std::string theirs;
        bool found = false;
        for (size_t start = 0; start < environ_bytes.size();) {
            size_t end = environ_bytes.find('\0', start);
            if (end == std::string::npos) end = environ_bytes.size();
            const std::string_view entry(environ_bytes.data() + start, end - start);
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test. The prefix is 16 characters long, which is where the value begins.
            if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) {
                theirs = std::string(entry.substr(16));
                found = true;
            }
            start = end + 1;
        }
        // Without a runtime folder of our own, only processes that also have none, or an empty
        // one, count as ours.
        if (!ours || !*ours) return !found || theirs.empty();
        return found && theirs == ours;
    }

    std::string process_image_path(int pid) override {
        if (pid <= 0) return "";
        return read_link("/proc/" + std::to_string(pid) + "/exe");
    }

    // This is also how long open_with_shell can hold up its caller while the opener is still
    // running.
    static constexpr std::chrono::milliseconds OPENER_VERDICT_WAIT{3000};

    bool open_with_shell(const std::string& path_or_url) override {
        if (path_or_url.empty()) return false;
        // xdg-open takes no "--": keep a leading dash from reading as an option.
        std::string target = path_or_url.front() == '-' ? "./" + path_or_url : path_or_url;
        try {
            SpawnOptions options;
            options.new_process_group = true;
            ChildProcess opener({"xdg-open", target}, options);
            // xdg-open reports a missing handler or a failed launch by its exit code at
            // once; one that still runs has started a handler that waits on its window.
            const std::optional<int> code = opener.wait(OPENER_VERDICT_WAIT);
            // Without this the destructor of `opener` would terminate the handler that is still
            // running.
            if (!code) opener.detach();
            // Still running after the wait counts as success, as does exit code 0; any other code
            // is a failure.
            return !code || *code == 0;
        } catch (const std::exception&) {
            // The constructor throws when xdg-open cannot be started, for instance because it is
            // not installed.
            return false;
        }
    }

    int shell_open(const std::string& target) override { return gio_shell_open(target); }
};

// The slot is built on the first call, which C++ makes thread-safe for a local static, so it does
// not depend on the order in which globals are initialised.
detail::BackendSlot<ProcessesBackend>& processes_slot() {
    static detail::BackendSlot<ProcessesBackend> slot(&make_linux_processes_backend);
    return slot;
}

// Writes with SIGPIPE blocked for this thread, consuming a SIGPIPE our write
// raised, so a child that closed its stdin cannot kill us.
class SigpipeGuard {
  public:
    SigpipeGuard() {
        sigemptyset(&pipe_set_);
        sigaddset(&pipe_set_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // Must be read before any write: a SIGPIPE that was already waiting belongs to someone
        // else, and the destructor must leave it in place.
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_);
    }
    ~SigpipeGuard() {
        // The signal has to be taken while it is still blocked; restoring the old mask first would
        // deliver it. The zero timeout makes the call return at once if nothing is pending.
        if (raised_ && !was_pending_) {
            timespec zero{};
            while (sigtimedwait(&pipe_set_, nullptr, &zero) == -1 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    // The guard cannot see the result of a write, so whoever gets EPIPE has to report it here
    // before the guard goes out of scope.
    void note_epipe() { raised_ = true; }

  private:
    sigset_t pipe_set_{};
    sigset_t old_{};
    bool was_pending_ = false;
    bool raised_ = false;
};

// Resetting the caller's variable to -1 makes a second close do nothing, so it cannot hit a
// descriptor number that has since been reused.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Follows the shell's convention: exit(3) gives 3, and death by SIGKILL, signal 9, gives 128 + 9 =
// 137.
int decode_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Children that end with us are forked by this one thread, which lives as long as
// the program: the kernel's parent-death signal follows the thread that forked,
// so a worker thread that ended would take its children with it. The thread runs
// with every signal blocked, so no handler of ours can run in a forked child.
class Spawner {
  public:
    static Spawner& instance() {
        static Spawner* spawner = new Spawner;  // never destroyed: it outlives every child
        return *spawner;
    }

    // Runs `job` on the spawning thread and blocks until it is done, handing back its result or
    // rethrowing its exception. A job must not call run itself: the only thread that could serve
    // it would be waiting for it.
    template <typename Job>
    auto run(Job job) -> decltype(job()) {
        std::packaged_task<decltype(job())()> task(std::move(job));
        auto result = task.get_future();
        {
            std::lock_guard lock(mutex_);
            // std::function needs something copyable and a packaged_task is not, so the queue
            // holds a reference to the local task. That is why this call has to wait for the
            // result before it returns.
            jobs_.emplace_back([&task] { task(); });
        }
        ready_.notify_one();
        return result.get();
    }

  private:
    // The mutex, condition and queue are already constructed when this body runs, so the thread
    // may use them immediately.
    Spawner() {
        std::thread([this] {
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(mutex_);
                    // The condition is tested before sleeping, so a job queued before the thread
                    // got here is not missed, and a spurious wakeup just waits again.
                    ready_.wait(lock, [this] { return !jobs_.empty(); });
                    job = std::move(jobs_.front());
                    jobs_.pop_front();
                }
                // Runs with the mutex released, so other threads can queue jobs while a fork is in
                // progress.
                job();
            }
        }).detach();
    }

    // Guards jobs_; ready_ is signalled after each addition.
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
};

// The program as execve wants it: a path, looked up on our PATH without a '/'.
// Empty (errno ENOENT or EACCES) when there is none to run.
std::string executable_path(const std::string& program, int& error) {
    error = 0;
    // A name with a slash is returned unchecked; if it cannot be run, execve reports that later.
    if (program.find('/') != std::string::npos) return program;
    const char* search = std::getenv("PATH");
    std::string_view folders = search && *search ? search : "/usr/local/bin:/usr/bin:/bin";
    // Stays ENOENT unless some folder holds a regular file of that name that we may not execute.
    // The search goes on after such a file, and a runnable one further along still wins.
    error = ENOENT;
    while (true) {
        const size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        // An empty entry means the current folder: "/a::/b" is searched as "/a", "." and "/b".
        if (folder.empty()) folder = ".";
        std::string candidate = folder + "/" + program;
        struct stat info {};
        // Folders must be ruled out, because for them the execute permission only means that they
        // may be entered.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            error = EACCES;
        }
        if (colon == std::string_view::npos) break;
        folders.remove_prefix(colon + 1);
    }
    return "";
}

// Where each standard stream of a forked child comes from: a descriptor to dup2,
// /dev/null (-1), or ours (-2).
struct ForkPlan {
    // All pointers are borrowed, so their targets must live until the fork call returns. They are
    // prepared beforehand because the child may not allocate memory between fork and exec. A null
    // `folder` keeps the current one.
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* folder = nullptr;
    int streams[3] = {-2, -2, -2};
};

// Both markers are negative so that they cannot be mistaken for a real descriptor.
constexpr int FROM_NULL = -1;
constexpr int INHERITED = -2;

// Sends errno to the waiting parent and leaves with _exit, which skips exit handlers and does not
// flush stdio buffers copied from the parent.
[[noreturn]] void fail_in_child(int report, int error) {
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Forks and execs as `plan` says; the child dies with us. Only async-signal-safe
// calls happen between fork and exec. Returns the pid, or -errno.
pid_t fork_ending_with_us(const ForkPlan& plan) {
    int report[2];
    // The report pipe tells the two outcomes apart: a successful exec closes the write end and the
    // parent reads end of file, while a failure sends an errno value first.
    if (::pipe2(report, O_CLOEXEC) != 0) return -errno;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        // Saved first, because the close calls may overwrite errno.
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return -error;
    }
    if (pid == 0) {
        // Handlers of ours would run our code in the child: back to the defaults.
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig == SIGKILL || sig == SIGSTOP) continue;
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0) continue;
            // Signals we ignore stay ignored in the child, except the listed ones, which go back
            // to their default. The posix_spawn path resets the same list.
            if (old.sa_handler == SIG_IGN && sig != SIGPIPE && sig != SIGINT && sig != SIGQUIT &&
                sig != SIGTERM && sig != SIGHUP && sig != SIGCHLD && sig != SIGUSR1 &&
                sig != SIGUSR2 && sig != SIGALRM)
                continue;
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            ::sigaction(sig, &standard, nullptr);
        }
        // The child leads its own group, which lets State::signal reach its descendants in that
        // group through the negative pid.
        if (::setpgid(0, 0) != 0) fail_in_child(report[1], errno);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(report[1], errno);
        // We may have gone before the signal was asked for.
        if (::getppid() != parent) ::_exit(127);
        for (int fd = 0; fd < 3; ++fd) {
            int from = plan.streams[fd];
            if (from == INHERITED) continue;
            if (from == FROM_NULL) {
                from = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
                if (from < 0) fail_in_child(report[1], errno);
            }
            if (from != fd && ::dup2(from, fd) < 0) fail_in_child(report[1], errno);
            // When the source already has the right number there is no dup2 to clear
            // close-on-exec, so the flag is removed by hand; otherwise the stream would vanish at
            // exec.
            if (from == fd) ::fcntl(fd, F_SETFD, 0);
        }
        // Happens before execve, so a relative program path is resolved against the new folder.
        if (plan.folder && ::chdir(plan.folder) != 0) fail_in_child(report[1], errno);
        // Descriptors opened elsewhere without O_CLOEXEC must not leak into children;
        // the report pipe closes at exec by itself.
        const unsigned keep = static_cast<unsigned>(report[1]);
        // With the report pipe at 7, this closes 3 to 6 and the next line everything from 8 up. At
        // 3 there is nothing below it to close, and the range would be invalid.
        if (keep > 3) ::close_range(3, keep - 1, 0);
        ::close_range(keep + 1, ~0U, 0);
        // The mask survives exec, so without this the program would start with the spawning
        // thread's signals all blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(plan.path, plan.argv, plan.envp);
        fail_in_child(report[1], errno);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got <= 0) return pid;  // exec closed the pipe: the program runs
    int status;
    // The child has failed and is about to exit; collecting it here keeps it from staying behind
    // as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Falls back to ECHILD so that the result is negative even if the reported number is 0, and
    // the caller cannot take it for a pid.
    return -(error ? error : ECHILD);
}

}  // namespace

std::shared_ptr<ProcessesBackend> make_linux_processes_backend() {
    return std::make_shared<LinuxProcesses>();
}

void set_processes_for_testing(std::shared_ptr<ProcessesBackend> backend) {
    processes_slot().set(std::move(backend));
}

// A backend failure gives an empty list, which callers cannot tell from finding no processes.
std::vector<ProcessInfo> list_processes() {
    try {
        return processes_slot().get()->list_processes();
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<ProcessInfo> find_processes_by_name(const std::vector<std::string>& exe_names) {
    std::vector<ProcessInfo> found;
    for (auto& info : list_processes()) {
        for (const auto& name : exe_names) {
            if (matches(info, name)) {
                found.push_back(std::move(info));
                // Needed because `info` has just been moved from; it also keeps a process that
                // matches two names from appearing twice. The result keeps the order of the list.
                break;
            }
        }
    }
    return found;
}

bool is_process_running(std::string_view exe_name) {
    if (exe_name.empty()) return false;
    try {
        const auto backend = processes_slot().get();
        // The name is compared first because the session check reads another file for the process.
        // One backend pointer serves both calls, so they cannot end up at different backends.
        for (const auto& info : backend->list_processes())
            if (matches(info, exe_name) && backend->in_this_session(info)) return true;
    } catch (const std::exception&) {
    }
    return false;
}

bool in_this_session(const ProcessInfo& info) {
    try {
        return processes_slot().get()->in_this_session(info);
    } catch (const std::exception&) {
        return false;
    }
}

bool process_has_name(const ProcessInfo& info, std::string_view exe_name) {
    return !exe_name.empty() && matches(info, exe_name);
}

bool process_in_this_session(const ProcessInfo& info) {
    try {
        return processes_slot().get()->in_this_session(info);
    } catch (const std::exception&) {
        return false;
    }
}

std::string process_image_path(int pid) {
    try {
        return processes_slot().get()->process_image_path(pid);
    } catch (const std::exception&) {
        return "";
    }
}

// Returns 0 or an errno value. Success means the signal was sent, not that the process has ended.
int terminate_process(int pid) {
    // kill gives 0 and negative numbers a wider meaning: 0 is our own process group, and -1 is
    // every process we may signal.
    if (pid <= 0) return EINVAL;
    return ::kill(pid, SIGTERM) == 0 ? 0 : errno;
}

bool open_with_shell(const std::string& path_or_url) {
    try {
        return processes_slot().get()->open_with_shell(path_or_url);
    } catch (const std::exception&) {
        return false;
    }
}

int shell_open(const std::string& target) {
    try {
        return processes_slot().get()->shell_open(target);
    } catch (const std::exception&) {
        return SHELL_ERROR_NO_ASSOCIATION;
    }
}

// ---------------------------------------------------------------------------
// ChildProcess

struct ChildProcess::State {
    pid_t pid = -1;
    int in = -1;
    int streams[2] = {-1, -1};  // stdout, stderr
    // Output that pump collected and nobody has taken yet, indexed like `streams`. Reading one
    // stream stores the other here, so the child does not stall on a full pipe.
    std::string pending[2];
    // Once set, the pid may belong to an unrelated process, so signal() and reap() no longer use
    // it.
    bool exited = false;
    // Remains -1 when the status was collected elsewhere and the real code is unknown.
    int exit_code = -1;
    bool detached = false;
    bool group = false;

    // Only closes descriptors; ending and collecting the child is left to the ChildProcess
    // destructor.
    ~State() {
        close_fd(in);
        close_fd(streams[0]);
        close_fd(streams[1]);
    }

    // Reads whatever is ready on the open streams, waiting up to timeout_ms
    // (-1: until something comes). Returns false when nothing came in time.
    // While `input` is pending it is fed to stdin in pieces no larger than
    // PIPE_BUF, which a writable pipe takes without blocking.
    bool pump(int timeout_ms, std::string_view* input = nullptr) {
        pollfd fds[3];
        int count = 0;
        // Position of each stream in `fds`, or -1 when it is closed, since closed streams take up
        // no entry.
        int index_of[2] = {-1, -1};
        for (int s = 0; s < 2; ++s) {
            if (streams[s] < 0) continue;
            index_of[s] = count;
            fds[count++] = {streams[s], POLLIN, 0};
        }
        int in_index = -1;
        if (input && in >= 0) {
            in_index = count;
            fds[count++] = {in, POLLOUT, 0};
        }
        // Nothing is open, and poll with an infinite timeout would not return by itself.
        if (count == 0) return false;
        int ready = ::poll(fds, nfds_t(count), timeout_ms);
        // An interruption counts as progress, so that callers loop and check their own deadline
        // again.
        if (ready < 0 && errno == EINTR) return true;
        if (ready <= 0) return false;
        for (int s = 0; s < 2; ++s) {
            // Any event leads to a read, including a hangup without data: the read then returns 0,
            // and that is how the end of the stream is noticed.
            if (index_of[s] < 0 || fds[index_of[s]].revents == 0) continue;
            char buffer[65536];
            ssize_t got = ::read(streams[s], buffer, sizeof buffer);
            if (got > 0)
                pending[s].append(buffer, size_t(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                close_fd(streams[s]);
        }
        if (in_index >= 0 && fds[in_index].revents != 0) {
            // The child no longer reads its input, so whatever is left of it is dropped.
            if (fds[in_index].revents & (POLLERR | POLLHUP)) {
                close_fd(in);
            } else {
                SigpipeGuard guard;
                ssize_t wrote =
                    ::write(in, input->data(), std::min<size_t>(input->size(), PIPE_BUF));
                if (wrote > 0)
                    input->remove_prefix(size_t(wrote));
                else if (wrote < 0 && errno != EINTR && errno != EAGAIN) {
                    if (errno == EPIPE) guard.note_epipe();
                    close_fd(in);
                }
            }
            // Closing stdin after the last byte is what gives the child its end of file; a filter
            // such as sort would otherwise wait for more.
            if (in >= 0 && input->empty()) close_fd(in);
        }
        return true;
    }

    // Returns the exit code, or nothing while the child runs or when there is no pid. Repeated
    // calls give the stored code, as waitpid reports a child only once.
    std::optional<int> reap(bool block) {
        if (exited) return exit_code;
        if (pid <= 0) return std::nullopt;
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        } while (done < 0 && errno == EINTR);
        if (done == pid) {
            exited = true;
            exit_code = decode_status(status);
            return exit_code;
        }
        if (done < 0) {  // not our child any more (reaped elsewhere)
            exited = true;
            return exit_code;
        }
        return std::nullopt;
    }

    void signal(int sig) {
        if (exited || pid <= 0) return;
        ::kill(group ? -pid : pid, sig);
    }
};

// Creates the pipes, describes the child's streams, signals, environment and arguments, and then
// starts it in one of two ways. Any failure closes the pipes made so far and throws, so a
// constructed object has a started child.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const SpawnOptions& options)
    : state_(std::make_unique<State>()) {
    if (argv.empty() || argv.front().empty())
        throw std::runtime_error("Could not start a program: no program was given");
    const std::string& program = argv.front();
    if (!options.working_folder.empty() && !fs::is_directory(options.working_folder))
        throw std::runtime_error("Could not start " + program + ": the folder " +
                                 options.working_folder.string() + " does not exist");

    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    auto close_all = [&] {
        for (int* p : {in_pipe, out_pipe, err_pipe}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
    };
    // Takes the error as an argument because closing the pipes may change errno before the message
    // is built.
    auto fail = [&](int error) {
        close_all();
        throw std::runtime_error("Could not start " + program + ": " + std::strerror(error));
    };
    if (options.stdin_mode == StdioMode::Pipe && ::pipe2(in_pipe, O_CLOEXEC) != 0) fail(errno);
    if (options.stdout_mode == StdioMode::Pipe && ::pipe2(out_pipe, O_CLOEXEC) != 0) fail(errno);
    // Merging applies only when stdout is a pipe, and then stderr_mode is ignored. No stderr pipe
    // is created, so the output of both arrives in stdout and read_all_stderr returns "".
    bool merge = options.stderr_to_stdout && options.stdout_mode == StdioMode::Pipe;
    if (!merge && options.stderr_mode == StdioMode::Pipe && ::pipe2(err_pipe, O_CLOEXEC) != 0)
        fail(errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (options.stdin_mode) {
        case StdioMode::Pipe:
            // The pipe ends are close-on-exec, but the copy made by dup2 is not, so only the
            // standard stream survives in the child.
            posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
            break;
        case StdioMode::Null:
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            break;
        case StdioMode::Inherit:
            break;
    }
    switch (options.stdout_mode) {
        case StdioMode::Pipe:
            posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
            break;
        case StdioMode::Null:
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            break;
        case StdioMode::Inherit:
            break;
    }
    if (merge) {
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
    } else {
        switch (options.stderr_mode) {
            case StdioMode::Pipe:
                posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
                break;
            case StdioMode::Null:
                posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
                break;
            case StdioMode::Inherit:
                break;
        }
    }
    // Descriptors opened elsewhere without O_CLOEXEC must not leak into children.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.working_folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.working_folder.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // An empty mask keeps the child from inheriting signals that the calling thread happens to
    // block.
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    posix_spawnattr_setsigmask(&attributes, &empty_mask);
    // Signals we may ignore (SIGPIPE above all) start at their defaults in the child.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (options.new_process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means a new group numbered like the child's pid, which is what makes signalling
        // -pid work.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<std::string> environment;
    // Copies our environment without the keys that are removed or overridden, then adds the
    // overrides. With PATH=/a here and /b in options.env, only PATH=/b remains; a key that is in
    // both env and env_remove is set.
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::string_view key = text.substr(0, text.find('='));
        bool replaced = std::any_of(options.env.begin(), options.env.end(),
                                    [&](const auto& pair) { return pair.first == key; }) ||
                        std::find(options.env_remove.begin(), options.env_remove.end(), key) !=
                            options.env_remove.end();
        if (!replaced) environment.emplace_back(text);
    }
    for (const auto& [key, value] : options.env) environment.push_back(key + "=" + value);

    std::vector<char*> env_pointers;
    // Pointers are taken only once the vector is complete, since growing it would move the strings
    // they point into.
    for (auto& entry : environment) env_pointers.push_back(entry.data());
    env_pointers.push_back(nullptr);
    std::vector<std::string> arguments = argv;
    // posix_spawn sets no resource limits; prlimit sets them on itself and then
    // becomes the program, in the same process, so there is no moment without them.
    const bool limited = options.memory_limit_bytes > 0 || options.cpu_limit_seconds > 0;
    if (limited) {
        std::vector<std::string> wrapped = {"/usr/bin/prlimit"};
        if (options.memory_limit_bytes > 0)
            wrapped.push_back("--as=" + std::to_string(options.memory_limit_bytes));
        if (options.cpu_limit_seconds > 0)
            wrapped.push_back("--cpu=" + std::to_string(options.cpu_limit_seconds));
        // Keeps the program's own options from being read as prlimit's. A 1048576 byte and 5
        // second limit on "tool -x" gives "/usr/bin/prlimit --as=1048576 --cpu=5 -- tool -x". A
        // missing tool then shows as prlimit's exit code, not as an exception here.
        wrapped.push_back("--");
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        arguments = std::move(wrapped);
    }
    std::vector<char*> arg_pointers;
    for (auto& argument : arguments) arg_pointers.push_back(argument.data());
    arg_pointers.push_back(nullptr);

    pid_t pid = -1;
    if (options.end_with_parent) {
        // The fork path does the same work from a ForkPlan, so the spawn descriptions are released
        // unused.
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        int error = 0;
        const std::string path = executable_path(arguments.front(), error);
        if (path.empty()) fail(error);
        ForkPlan plan;
        plan.path = path.c_str();
        plan.argv = arg_pointers.data();
        plan.envp = env_pointers.data();
        if (!options.working_folder.empty()) plan.folder = options.working_folder.c_str();
        auto stream = [](StdioMode mode, int pipe_end) {
            return mode == StdioMode::Pipe   ? pipe_end
                   : mode == StdioMode::Null ? FROM_NULL
                                             : INHERITED;
        };
        plan.streams[0] = stream(options.stdin_mode, in_pipe[0]);
        plan.streams[1] = stream(options.stdout_mode, out_pipe[1]);
        plan.streams[2] = merge ? out_pipe[1] : stream(options.stderr_mode, err_pipe[1]);
        // The plan points into local vectors and strings; they outlive the fork because run()
        // returns only after the job is done.
        pid = Spawner::instance().run([&plan] { return fork_ending_with_us(plan); });
        if (pid < 0) fail(-pid);
        state_->pid = pid;
        // Set regardless of new_process_group, because the forked child puts itself into its own
        // group.
        state_->group = true;
        // The child has its own copies. If we kept the write end of its output open, our reads
        // would not see end of file even after it exits.
        close_fd(in_pipe[0]);
        close_fd(out_pipe[1]);
        close_fd(err_pipe[1]);
        state_->in = in_pipe[1];
        state_->streams[0] = out_pipe[0];
        state_->streams[1] = err_pipe[0];
        return;
    }
    int rc = !limited && program.find('/') == std::string::npos
                 ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, arg_pointers.data(),
                                env_pointers.data())
                 : posix_spawn(&pid, arguments.front().c_str(), &actions, &attributes,
                               arg_pointers.data(), env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The spawn functions return the error number itself and do not promise to set errno.
    if (rc != 0) fail(rc);

    state_->pid = pid;
    state_->group = options.new_process_group;
    close_fd(in_pipe[0]);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    state_->in = in_pipe[1];
    state_->streams[0] = out_pipe[0];
    state_->streams[1] = err_pipe[0];
}

// Closes the pipes first, which may already make the child finish. One that still runs gets
// SIGTERM and, after up to 500 ms, SIGKILL, so destruction can block for that long. A detached
// child is left alone.
ChildProcess::~ChildProcess() {
    if (!state_) return;
    close_fd(state_->in);
    close_fd(state_->streams[0]);
    close_fd(state_->streams[1]);
    if (state_->detached || state_->pid <= 0) return;
    if (!state_->reap(false)) terminate(milliseconds(500));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Takes over the current child, so that it is closed and ended when the block finishes
        // instead of being lost. `other` is left without a state, which the methods treat as no
        // child.
        ChildProcess dying(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

int ChildProcess::pid() const { return state_ ? state_->pid : -1; }

// May collect the exit status as a side effect; it stays stored, so a later wait still gets the
// code.
bool ChildProcess::running() { return state_ && !state_->reap(false); }

// Blocks while the pipe is full, so a child that itself waits for its output to be read can stall
// it; communicate handles both directions at once. After false, part of the data may already have
// been written.
bool ChildProcess::write_stdin(std::string_view data) {
    if (!state_ || state_->in < 0) return false;
    SigpipeGuard guard;
    while (!data.empty()) {
        ssize_t wrote = ::write(state_->in, data.data(), data.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) guard.note_epipe();
            return false;
        }
        data.remove_prefix(size_t(wrote));
    }
    return true;
}

void ChildProcess::close_stdin() {
    if (state_) close_fd(state_->in);
}

// Returns at the end of the stream, which comes only when every process holding its write end has
// closed it. Meanwhile stderr is collected too. The text is handed over, so a second call returns
// "".
std::string ChildProcess::read_all_stdout() {
    if (!state_) return "";
    while (state_->streams[0] >= 0) state_->pump(-1);
    return std::exchange(state_->pending[0], std::string());
}

std::string ChildProcess::read_all_stderr() {
    if (!state_) return "";
    while (state_->streams[1] >= 0) state_->pump(-1);
    return std::exchange(state_->pending[1], std::string());
}

// Feeds the input and collects both outputs until all pipes are closed; the output is then fetched
// with read_all_stdout and read_all_stderr. It does not wait for the exit. A negative timeout
// means no deadline.
bool ChildProcess::communicate(std::string_view input, milliseconds timeout) {
    if (!state_) return false;
    // With nothing to send, stdin is closed at once, so the child sees end of file without waiting
    // for a first round of polling.
    if (input.empty()) close_fd(state_->in);
    auto deadline = steady_clock::now() + timeout;
    while (state_->in >= 0 || state_->streams[0] >= 0 || state_->streams[1] >= 0) {
        int wait_ms = -1;
        if (timeout.count() >= 0) {
            auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            if (left <= 0) {
                // On timeout the pipes are closed, but what was read so far stays in `pending` and
                // can still be fetched.
                close_fd(state_->in);
                close_fd(state_->streams[0]);
                close_fd(state_->streams[1]);
                return false;
            }
            // Capped so that it fits poll's int; a longer wait just takes several rounds, as the
            // remaining time is worked out anew each time.
            wait_ms = int(std::min<long long>(left, 1000000));
        }
        state_->pump(wait_ms, &input);
    }
    return true;
}

// Has three outcomes: text that arrived, an empty string when nothing came in time, and no value
// when the stream has ended.
std::optional<std::string> ChildProcess::read_some(ChildStream stream, milliseconds timeout) {
    if (!state_) return std::nullopt;
    int s = stream == ChildStream::Stdout ? 0 : 1;
    // Text that pump stored earlier must go first, or the output would come back out of order.
    if (!state_->pending[s].empty()) return std::exchange(state_->pending[s], std::string());
    if (state_->streams[s] < 0) return std::nullopt;
    pollfd fd{state_->streams[s], POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&fd, 1, int(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return std::string();
    char buffer[65536];
    ssize_t got = ::read(state_->streams[s], buffer, sizeof buffer);
    if (got <= 0) {
        close_fd(state_->streams[s]);
        return std::nullopt;
    }
    return std::string(buffer, size_t(got));
}

std::optional<int> ChildProcess::wait(milliseconds timeout) {
    if (!state_) return std::nullopt;
    // A negative timeout blocks until the child ends.
    if (timeout.count() < 0) return state_->reap(true);
    auto deadline = steady_clock::now() + timeout;
    auto pause = milliseconds(1);
    while (true) {
        // Checked before the deadline, so a timeout of 0 still makes one attempt.
        if (auto code = state_->reap(false)) return code;
        auto now = steady_clock::now();
        if (now >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, deadline - now));
        // waitpid has no timeout, so the child is polled with pauses of 1, 2, 4, 8, 16 and then 20
        // ms: a quick exit is noticed early and a long wait costs little.
        pause = std::min(pause * 2, milliseconds(20));
    }
}

// Asks with SIGTERM, waits for `grace`, then forces the end with SIGKILL and blocks until the
// status is in. A child that dies of SIGTERM gives 128 + 15 = 143; -1 means the code is unknown.
int ChildProcess::terminate(milliseconds grace) {
    if (!state_) return -1;
    if (auto code = state_->reap(false)) return *code;
    state_->signal(SIGTERM);
    if (auto code = wait(grace)) return *code;
    state_->signal(SIGKILL);
    return state_->reap(true).value_or(-1);
}

void ChildProcess::detach() {
    if (!state_ || state_->detached) return;
    state_->detached = true;
    if (state_->exited || state_->pid <= 0) return;
    pid_t pid = state_->pid;
    // Someone still has to collect the child, or it would remain a zombie while we run. The thread
    // copies the pid because the State may be gone long before the child ends.
    std::thread([pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

CaptureResult run_and_capture(const std::vector<std::string>& argv, milliseconds timeout,
                              const SpawnOptions& options,
                              const std::optional<std::string>& input) {
    CaptureResult result;
    SpawnOptions piped = options;
    // Without input the child reads from /dev/null and gets end of file, instead of sharing our
    // stdin.
    piped.stdin_mode = input ? StdioMode::Pipe : StdioMode::Null;
    piped.stdout_mode = StdioMode::Pipe;
    piped.stderr_mode = StdioMode::Pipe;
    std::optional<ChildProcess> child;
    try {
        child.emplace(argv, piped);
    } catch (const std::exception& error) {
        // A program that could not be started is reported in `error`, with no exception to the
        // caller.
        result.error = error.what();
        return result;
    }
    // One deadline covers both phases: with a timeout of 5000 ms and output that closes after 4200
    // ms, about 800 ms remain for the exit.
    auto deadline = steady_clock::now() + timeout;
    if (!child->communicate(input.value_or(""), timeout)) {
        result.timed_out = true;
        result.exit_code = child->terminate(milliseconds(1000));
    } else {
        auto left =
            std::max(milliseconds(0), duration_cast<milliseconds>(deadline - steady_clock::now()));
        auto code =
            child->wait(timeout.count() < 0 ? timeout : left);  // streams closed: the exit is near
        if (!code) {
            result.timed_out = true;
            code = child->terminate(milliseconds(1000));
        }
        result.exit_code = *code;
    }
    // communicate has closed both streams by now, on success and on timeout alike, so these calls
    // return the collected text without blocking.
    result.stdout_text = child->read_all_stdout();
    result.stderr_text = child->read_all_stderr();
    return result;
}

}  // namespace quilmo::platform
