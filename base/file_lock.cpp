/*
 * Holds an exclusive flock for the lifetime of the object: the constructor blocks until it has the
 * lock, the destructor gives it up.
 */
#include "base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quilmo::base {

FileLock::FileLock(const std::filesystem::path& lock_file) {
    std::error_code ec;
    // A failure here is not reported by itself; the open below then fails and names the file.
    std::filesystem::create_directories(lock_file.parent_path(), ec);
    fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw std::runtime_error("Could not open " + lock_file.string() + ": " +
                                 std::strerror(errno));
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(fd_);
        throw std::runtime_error("Could not lock " + lock_file.string() + ": " +
                                 std::strerror(error));
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace quilmo::base
