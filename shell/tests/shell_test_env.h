// Test support: a private HOME, config folder and data root for every test
// binary, and temporary folders that clean up after themselves.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace quilmo::shell::testing {

/// A fresh folder under the binary's private root, removed at the end.
class TempDir {
  public:
    TempDir() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("quilmo-shell-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

/// Points HOME, XDG_CONFIG_HOME, QUILMO_DATA_ROOT and LANG at fixed test values.
class PrivateHome : public ::testing::Environment {
  public:
    void SetUp() override {
        ::setenv("HOME", (home_.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
        ::setenv("QUILMO_DATA_ROOT", (home_.path() / "QuilmoData").c_str(), 1);
        ::setenv("LANG", "en_GB.UTF-8", 1);
        std::filesystem::create_directories(home_.path() / "home");
    }
    std::filesystem::path root() const { return home_.path(); }

  private:
    TempDir home_;
};

}  // namespace quilmo::shell::testing
