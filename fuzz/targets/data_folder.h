// A private data root for targets whose readers find their files by name: the
// fuzz input is planted under the reader's own file name, read, and the folder
// emptied again, so what a reader set aside never reaches the next input.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace quilmo::fuzz {

class DataFolder {
  public:
    DataFolder() {
        // In memory where the machine has it: the readers' saves sync to disk,
        // which would set the pace of a run.
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "quilmo-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data())) root_ = pattern;
        // Every suite path under the data root and the home folder lands here.
        ::setenv("QUILMO_DATA_ROOT", (root_ / "QuilmoData").c_str(), 1);
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    }
    ~DataFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path data_root() const { return root_ / "QuilmoData"; }

    /// Writes `bytes` as `file`, making its folders.
    static void plant(const std::filesystem::path& file, std::string_view bytes) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    /// Empties the root for the next input.
    void clear() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(root_, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }

  private:
    std::filesystem::path root_;
};

/// The input's first byte picks one of `count` readers; the rest is the file.
inline unsigned pick(const uint8_t*& data, size_t& size, unsigned count) {
    if (size == 0) return 0;
    const unsigned choice = data[0] % count;
    ++data;
    --size;
    return choice;
}

}  // namespace quilmo::fuzz
