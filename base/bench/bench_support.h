// What the benchmarks that drive real programs share: the median of their runs,
// and running themselves again inside the virtual desktop.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace quilmo::bench {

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
