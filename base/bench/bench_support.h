// What the benchmarks share: the median of their runs, a smaller input for
// `./quilmo bench --quick`, peers run under a time bound, the result rows the
// driver gathers into one table, and running themselves inside the virtual desktop.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace quilmo::bench {

/// True under `./quilmo bench --quick`: each benchmark measures a smaller input.
inline bool quick() {
    const char* value = std::getenv("QUILMO_BENCH_QUICK");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

/// `full`, or `small` under --quick.
template <typename T>
T sized(T full, T small) {
    return quick() ? small : full;
}

/// How a row's goal is read: ours / peer at most the target, ours itself at most
/// the target (in the row's unit), ours at most the target above the peer, or a
/// figure shown for what it tells, with no goal of its own.
enum class Goal { Ratio, Figure, Margin, None };

/// One row of the table `./quilmo bench` prints at its end. The driver reads the
/// tagged line; `peer` is empty (and `peer_value` NaN) for a figure with no peer.
inline void result(const std::string& what, double ours, const std::string& unit,
                   const std::string& peer, double peer_value, Goal goal, double target) {
    const char* kind = goal == Goal::Ratio    ? "ratio"
                       : goal == Goal::Figure ? "figure"
                       : goal == Goal::Margin ? "margin"
                                              : "none";
    std::printf("@bench-result\t%s\t%.6g\t%s\t%s\t%.6g\t%s\t%.6g\n", what.c_str(), ours,
                unit.c_str(), peer.c_str(), peer.empty() ? NAN : peer_value, kind, target);
    std::fflush(stdout);
}

/// A figure that could not be measured: the driver shows the row as not measured
/// and `./quilmo bench` fails.
inline void unmeasured(const std::string& what, const std::string& why) {
    std::printf("@bench-unmeasured\t%s\t%s\n", what.c_str(), why.c_str());
    std::fflush(stdout);
}

/// A shell command for a peer, bounded so a peer that runs away cannot hold the
/// table up: killed after `seconds` (then 5 s more for a hard kill).
inline std::string bounded(const std::string& command, int seconds = 300) {
    std::string quoted = "'";
    for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    return "timeout -k 5 " + std::to_string(seconds) + " sh -c " + quoted;
}

/// Runs a peer's command under `bounded`; false when it failed or ran out of time.
inline bool run_peer(const std::string& command, int seconds = 300) {
    const int status = std::system(bounded(command, seconds).c_str());
    return status == 0;
}

inline long long median(std::vector<long long> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// Seconds from `start` until now.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Replaces this process with itself under scripts/with-desktop, with the programs
/// and the stand-in screen reader of the tree it was built in; returns only on failure.
inline int run_inside_desktop(const char* source_dir, char** argv) {
    std::error_code ec;
    const std::filesystem::path bin =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "bin";
    if (ec || !std::filesystem::exists(bin / "jfw.exe")) {
        std::fprintf(stderr, "no stand-in screen reader in %s: build the tree first\n",
                     bin.c_str());
        return 1;
    }
    ::setenv("QUILMO_BIN_DIR", bin.c_str(), 1);
    const std::string desktop = std::string(source_dir) + "/scripts/with-desktop";
    std::vector<char*> args = {const_cast<char*>(desktop.c_str()), argv[0], nullptr};
    ::execv(desktop.c_str(), args.data());
    std::perror("with-desktop");
    return 1;
}

}  // namespace quilmo::bench
