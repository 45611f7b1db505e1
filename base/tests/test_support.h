// Shared by the base tests: a private temporary folder and running python3.
#pragma once

#include <filesystem>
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

}  // namespace quilmo::base::testing
