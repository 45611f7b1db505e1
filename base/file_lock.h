// An exclusive advisory lock (flock) on a lock file, so several programs can read,
// change and write one shared file without losing each other's changes.
#pragma once

#include <filesystem>

namespace quilmo::base {

class FileLock {
  public:
    /// Waits for the lock on `lock_file`, creating it (and its folder) when missing.
    /// Throws std::runtime_error naming the file when it cannot be opened.
    explicit FileLock(const std::filesystem::path& lock_file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace quilmo::base
