#pragma once
// Running processes and the child processes we start: a snapshot of running
// programs by executable name, hidden children started by argv (never through a
// shell) with optional pipes, and opening a file or address with the desktop.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilmo::platform {

/// One running process.
struct ProcessInfo {
    int pid = 0;
    int ppid = 0;
    /// Executable file name: basename of /proc/<pid>/exe, else of argv[0], else `comm`.
    std::string exe_name;
    /// Full path of the executable; empty when it cannot be read.
    std::string image_path;
    int threads = 0;
    /// Basename of argv[0] (may differ from exe_name, e.g. for an exec'd copy).
    std::string argv0_name;
    /// The process's argument vector; empty when it cannot be read.
    std::vector<std::string> arguments;
};

/// Every process we can see, in pid order. Empty when /proc cannot be read.
std::vector<ProcessInfo> list_processes();

/// Whether a process whose executable file name (basename of its executable or
/// of argv[0]) equals `exe_name`, ASCII case-insensitively, is running in this
/// session: one whose runtime folder (XDG_RUNTIME_DIR) is this process's, where
/// a screen reader's socket for us would be. A screen reader of another desktop or
/// user of the machine is not ours. Whole names only: "jfw" does not match
/// "jfw.exe". Never throws.
bool is_process_running(std::string_view exe_name);

/// Processes whose names match any of `exe_names` as is_process_running does.
std::vector<ProcessInfo> find_processes_by_name(const std::vector<std::string>& exe_names);

/// Full path of a process's executable; empty when it cannot be read.
std::string process_image_path(int pid);

/// Whether this process of a snapshot has that name, as is_process_running compares.
bool process_has_name(const ProcessInfo& info, std::string_view exe_name);
/// Whether this process of a snapshot belongs to this session, as is_process_running
/// counts it. False when that cannot be told.
bool process_in_this_session(const ProcessInfo& info);

/// Whether this process of a snapshot belongs to this session, as is_process_running
/// counts it. Never throws.
bool in_this_session(const ProcessInfo& info);

/// Asks any process of ours (not only a child) to end (SIGTERM). 0 on success,
/// else the system error number. Never throws.
int terminate_process(int pid);

/// Opens a file or address with the desktop's default handler (xdg-open), detached.
/// Returns false when the opener could not be started or reported a failure (it is
/// given up to three seconds to do so).
bool open_with_shell(const std::string& path_or_url);

/// The Windows shell's error numbers that shell_open gives back.
inline constexpr int SHELL_ERROR_FILE_NOT_FOUND = 2;
inline constexpr int SHELL_ERROR_ACCESS_DENIED = 5;
inline constexpr int SHELL_ERROR_NO_ASSOCIATION = 31;

/// Opens a file, folder or address (a text with a scheme of two or more
/// characters) with its default handler: GIO's default application for the
/// scheme or the file's type, as mimeapps.list chooses; a folder opens in the
/// file manager. 0 once the handler started; otherwise the shell's error number:
/// a missing file 2, refused access 5, no handler or a failed start 31. Never throws.
int shell_open(const std::string& target);

/// Where a child's standard stream goes.
enum class StdioMode { Null, Pipe, Inherit };

struct SpawnOptions {
    std::filesystem::path working_folder;  ///< empty: ours
    /// Added to (or replacing in) our environment.
    std::vector<std::pair<std::string, std::string>> env;
    /// Removed from the child's environment.
    std::vector<std::string> env_remove;
    StdioMode stdin_mode = StdioMode::Null;
    StdioMode stdout_mode = StdioMode::Null;
    StdioMode stderr_mode = StdioMode::Null;
    /// Stdout and stderr share the one stdout pipe (needs stdout_mode Pipe).
    bool stderr_to_stdout = false;
    /// The child leads a new process group, so terminate() reaches its children too.
    bool new_process_group = false;
    /// The child ends with this program however it ends (a kill -9 too): it gets
    /// SIGKILL the moment we are gone, even after detach(), and leads its own process
    /// group. The kernel sends that signal when the starting thread ends, not the
    /// program, so such children are started by one thread that lives as long as the
    /// program; starting one from a worker that ends first is safe.
    bool end_with_parent = false;
    /// Caps on the child and all it starts (0: none): its address space in bytes and
    /// its processor time in seconds. Set before the program runs its first
    /// instruction (through prlimit), so nothing it forks escapes them; a capped
    /// program that cannot be started ends at once with a failure code instead.
    std::uint64_t memory_limit_bytes = 0;
    std::uint64_t cpu_limit_seconds = 0;
};

enum class ChildStream { Stdout, Stderr };

/// A hidden child process started from an argument vector with posix_spawn (or, to
/// end with us, forked by the long-lived starting thread).
/// argv[0] is looked up on PATH unless it holds a '/'. The child inherits none
/// of our descriptors but the three standard ones it was given.
/// Destroying a running child terminates it (SIGTERM, then SIGKILL) unless detach()ed.
class ChildProcess {
  public:
    /// Starts the child; throws std::runtime_error "Could not start <program>: <reason>".
    explicit ChildProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {});
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const;
    /// True until the child has exited (reaps it when it has).
    bool running();

    /// Writes all of `data` to the child's stdin; false once the child closed it
    /// (never raises SIGPIPE).
    bool write_stdin(std::string_view data);
    void close_stdin();

    /// Reads stdout until end of file; stderr (when piped) is drained meanwhile
    /// and kept for read_all_stderr(), so a chatty child cannot block.
    std::string read_all_stdout();
    std::string read_all_stderr();
    /// Writes `input` (then closes stdin) while reading stdout and stderr to end of
    /// file, all within the timeout (negative: no limit). At the timeout the pipes
    /// are closed and false comes back; what was read stays for read_all_*().
    bool communicate(std::string_view input, std::chrono::milliseconds timeout);
    /// Up to one chunk from a stream: nullopt at end of file, an empty text when
    /// nothing came within the timeout.
    std::optional<std::string> read_some(ChildStream stream, std::chrono::milliseconds timeout);

    /// Waits for the exit; the exit code (128 + signal for a killed child), or
    /// nullopt if it still runs after the timeout. A negative timeout waits for ever.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
    /// SIGTERM, then SIGKILL after `grace`; returns the exit code.
    int terminate(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    /// Lets the child run on after this object goes; it is reaped in the background.
    void detach();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

struct CaptureResult {
    int exit_code = -1;  ///< 128 + signal when killed; -1 when it could not start
    std::string stdout_text;
    std::string stderr_text;
    bool timed_out = false;  ///< the child was terminated at the timeout
    std::string error;       ///< why it could not start
};

/// Runs a child to completion, capturing both streams; stdin is /dev/null unless
/// `input` is given. A child still running at the timeout is terminated. Never throws.
CaptureResult run_and_capture(const std::vector<std::string>& argv,
                              std::chrono::milliseconds timeout, const SpawnOptions& options = {},
                              const std::optional<std::string>& input = std::nullopt);

/// The swappable part of the processes area (see testing.h).
class ProcessesBackend {
  public:
    virtual ~ProcessesBackend() = default;
    virtual std::vector<ProcessInfo> list_processes() = 0;
    virtual std::string process_image_path(int pid) = 0;
    virtual bool open_with_shell(const std::string& path_or_url) = 0;
    /// Whether the process belongs to this session (is_process_running); by default
    /// every process does.
    virtual bool in_this_session(const ProcessInfo&) { return true; }
    /// shell_open; by default open_with_shell, with any failure as no handler.
    virtual int shell_open(const std::string& target) {
        return open_with_shell(target) ? 0 : SHELL_ERROR_NO_ASSOCIATION;
    }
};

/// The Linux backend (/proc, xdg-open).
std::shared_ptr<ProcessesBackend> make_linux_processes_backend();

}  // namespace quilmo::platform
