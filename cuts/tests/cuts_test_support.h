// Shared by the cuts tests: a private folder, environment variables set for one
// test, and small file helpers.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quilmo::cuts::testing {

struct CutsTempDir {
    CutsTempDir() {
        // mkdtemp replaces the six X characters in place, so it needs this writable string, which
        // afterwards holds the real path.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quilmo-cuts-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~CutsTempDir() {
        // With an error code remove_all reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // A copy would delete the same folder a second time, or while the other object still uses it.
    CutsTempDir(const CutsTempDir&) = delete;
    CutsTempDir& operator=(const CutsTempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
    std::filesystem::path path;
};

/// Sets environment variables for the life of the object, then puts them back.
class ScopedEnv {
  public:
    ScopedEnv(std::vector<std::pair<std::string, std::string>> values) {
        for (auto& [name, value] : values) {
            const char* old = ::getenv(name.c_str());
            // Copied before setenv, which may invalidate the pointer. An unset variable is kept
            // apart from an empty one.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnv() {
        // Restores in the order given, so a name should appear only once per object.
        for (auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A missing file reads as an empty string.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates missing parent folders and replaces existing content; a failed write is not reported.
inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace quilmo::cuts::testing
