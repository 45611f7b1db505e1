// Shared by the base tests: a private temporary folder and running python3.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace quilmo::base::testing {

// A fresh folder removed at the end of the test.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// Runs `command` through the shell; returns its exit status.
int run_shell(const std::string& command);

std::string read_all(const std::filesystem::path& path);
void write_all(const std::filesystem::path& path, const std::string& bytes);

// Runs `write` with the process's file-size limit at `bytes`: a write past it fails
// (EFBIG), which binds root too, as a full disk would.
void with_file_size_limit(std::size_t bytes, const std::function<void()>& write);
// Runs `write` in a child that the kernel ends once it writes past `bytes` into one
// file, as a kill -9 in the middle of a save would. Whether it was ended so.
bool killed_writing_past(std::size_t bytes, const std::function<void()>& write);

// What the tests' deadlines are multiplied by: QUILMO_TEST_TIMEOUT_SCALE when set,
// else the machine's load per core this process may run on over the last minute,
// from 1 to 4 (the rule of scripts/timeout-scale and the e2e harness).
inline double timeout_scale() {
    if (const char* set = std::getenv("QUILMO_TEST_TIMEOUT_SCALE"); set && *set) {
        const double value = std::strtod(set, nullptr);
        if (value > 0) return value;
    }
    double load = 0;
    if (std::ifstream in("/proc/loadavg"); !(in >> load)) return 1;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return std::clamp(load / std::max(1, cores), 1.0, 4.0);
}

}  // namespace quilmo::base::testing
