/*
 * Writes a report to a given descriptor when the process receives a fatal signal. The faulting
 * thread writes the signal's name and its own stack, then signals the other threads one by one so
 * that each writes its own, and finally raises the signal again with its default action. Handlers
 * share only atomics: the descriptor, a once-only flag and the id of the last thread that
 * answered. The alternate stack belongs to a single thread, so each thread that needs one has to
 * prepare it for itself.
 */
#include <quilmo/platform/fault_report.h>

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quilmo::platform {

namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int MAX_FRAMES = 64;
constexpr size_t ALT_STACK_BYTES = 64 * 1024;

std::atomic<int> report_fd{-1};
// Never reset: the first fault writes the report, and a second one, even from another thread, goes
// straight to its default action.
std::atomic<bool> reporting{false};
// Set by a thread that has written its stack on request.
std::atomic<int> dumped_tid{0};

// A function because SIGRTMIN is a run-time value in glibc.
int stack_dump_signal() { return SIGRTMIN + 4; }

void write_text(int fd, const char* text) {
    size_t left = std::strlen(text);
    // write() may take only part of the text, so the rest is sent again. An error ends the
    // attempt, as a handler has nowhere to report it.
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= size_t(n);
    }
}

void write_number(int fd, long value) {
    // Filled from the right. A 64-bit long needs at most 19 digits, a sign and the terminator, so
    // 24 is enough.
    char digits[24];
    int i = sizeof digits - 1;
    digits[i] = '\0';
    const bool negative = value < 0;
    // Negated as unsigned, because the lowest long has no positive counterpart.
    unsigned long v =
        negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    // Runs at least once, so that 0 is written as "0".
    do {
        digits[--i] = char('0' + v % 10);
        v /= 10;
    } while (v > 0 && i > 1);
    if (negative) digits[--i] = '-';
    write_text(fd, digits + i);
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV (invalid memory access)";
        case SIGBUS:
            return "SIGBUS (bus error)";
        case SIGFPE:
            return "SIGFPE (arithmetic fault)";
        case SIGILL:
            return "SIGILL (illegal instruction)";
        case SIGABRT:
            return "SIGABRT (abort)";
    }
    return "fatal signal";
}

long current_tid() { return long(::syscall(SYS_gettid)); }

void write_stack(int fd, long tid, const char* heading) {
    write_text(fd, heading);
    write_number(fd, tid);
    write_text(fd, ":\r\n");
    void* frames[MAX_FRAMES];
    const int count = ::backtrace(frames, MAX_FRAMES);
    ::backtrace_symbols_fd(frames, count, fd);
}

void on_stack_request(int) {
    const int fd = report_fd.load();
    const long tid = current_tid();
    if (fd >= 0) write_stack(fd, tid, "Thread ");
    // Stored last: the waiting thread takes this as the sign that the stack is complete.
    dumped_tid.store(int(tid));
}

void pause_briefly() {
    struct timespec step {
        0, 5 * 1000 * 1000
    };
    ::nanosleep(&step, nullptr);
}

struct LinuxDirent64 {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Asks every other thread, one at a time, to write its stack.
void dump_other_threads(long self) {
    // Read with raw system calls, since opendir() allocates memory and the fault may have struck
    // inside the allocator.
    const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    const pid_t pid = ::getpid();
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long offset = 0; offset < n;) {
            auto* entry = reinterpret_cast<LinuxDirent64*>(buffer + offset);
            // Records vary in length, so reclen and not the struct's size leads to the next one.
            offset += entry->reclen;
            long tid = 0;
            // Only names made wholly of digits are threads, which leaves out "." and "..".
            bool numeric = entry->name[0] != '\0';
            for (const char* c = entry->name; *c; ++c) {
                if (*c < '0' || *c > '9')
                    numeric = false;
                else
                    tid = tid * 10 + (*c - '0');
            }
            if (!numeric || tid == self) continue;
            // Cleared before the signal goes out, so that a quick answer is not overwritten.
            dumped_tid.store(0);
            if (::syscall(SYS_tgkill, pid, tid, stack_dump_signal()) != 0) continue;
            // At most 200 waits of 5 ms, about a second per thread, so one that blocks the signal
            // cannot hold up the report for good.
            for (int wait = 0; wait < 200 && dumped_tid.load() != tid; ++wait) pause_briefly();
        }
    }
    ::close(dir);
}

void on_fatal_signal(int sig, siginfo_t*, void*) {
    const int fd = report_fd.load();
    if (fd >= 0 && !reporting.exchange(true)) {
        write_text(fd, "Fatal fault: ");
        write_text(fd, signal_name(sig));
        write_text(fd, "\r\n");
        const long self = current_tid();
        write_stack(fd, self, "Thread (faulting) ");
        dump_other_threads(self);
        ::fsync(fd);
    }
    // End as the fault would have: the default action, raised again.
    struct sigaction plain {};
    // The signal is blocked while its own handler runs, so the one raised below is delivered on
    // return and ends the process.
    plain.sa_handler = SIG_DFL;
    ::sigemptyset(&plain.sa_mask);
    ::sigaction(sig, &plain, nullptr);
    ::raise(sig);
}

}  // namespace

void prepare_thread_for_fault_report() {
    stack_t current{};
    // An alternate stack already in place is kept, so a repeated call allocates nothing. Without
    // one, a stack overflow would leave the handler no room to run.
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    // Kept for the thread's life: the stack must outlive any handler that uses it.
    stack_t alt{};
    alt.ss_sp = new char[ALT_STACK_BYTES];
    alt.ss_size = ALT_STACK_BYTES;
    ::sigaltstack(&alt, nullptr);
}

bool enable_fault_report(int fd) {
    if (fd < 0) return false;
    // backtrace() loads its unwinder on first use, which a handler must not do.
    void* warm[2];
    (void)::backtrace(warm, 2);
    prepare_thread_for_fault_report();
    // Set before the handlers go in, so that the first signal already finds it.
    report_fd.store(fd);
    struct sigaction fatal {};
    fatal.sa_sigaction = &on_fatal_signal;
    fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&fatal.sa_mask);
    for (int sig : FATAL_SIGNALS)
        if (::sigaction(sig, &fatal, nullptr) != 0) return false;
    struct sigaction request {};
    request.sa_handler = &on_stack_request;
    // Threads interrupted only to show their stack resume most system calls instead of seeing
    // EINTR.
    request.sa_flags = SA_RESTART | SA_ONSTACK;
    ::sigemptyset(&request.sa_mask);
    return ::sigaction(stack_dump_signal(), &request, nullptr) == 0;
}

void disable_fault_report() {
    report_fd.store(-1);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigemptyset(&plain.sa_mask);
    for (int sig : FATAL_SIGNALS) ::sigaction(sig, &plain, nullptr);
    struct sigaction ignore {};
    // Ignored rather than reset: a real-time signal's default action ends the process, and a late
    // request may still arrive.
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(stack_dump_signal(), &ignore, nullptr);
}

}  // namespace quilmo::platform
