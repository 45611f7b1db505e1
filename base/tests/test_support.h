// Shared by the base tests: a private temporary folder and running python3.
#pragma once

#include <cstddef>
#include <filesystem>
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

}  // namespace quilmo::base::testing
