// What a test needs to meet the disk's trouble as a user does: a small tmpfs that
// fills up, and a gate that holds every open of one file until the test lets it go,
// so a copy is certain to be running when a key is pressed. Both need root; a test
// skips with the reason when it cannot have them.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace quilmo::filemanager::testing {

/// A tmpfs of `size` ("1m") mounted at a folder of the test's own.
class SmallDisk {
  public:
    SmallDisk(const std::filesystem::path& at, const std::string& size) : at_(at) {
        std::filesystem::create_directories(at);
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0)
            mounted_ = true;
        else
            reason_ = std::string("a small tmpfs cannot be mounted here (") + std::strerror(errno) +
                      "): a full disk needs a run as root";
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    /// Gives the disk room (or takes it away) without touching what it holds.
    bool resize(const std::string& size) {
        return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
    }

  private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string reason_;
};

/// Holds each open of `file` (fanotify permission events) until release().
class OpenGate {
  public:
    explicit OpenGate(const std::filesystem::path& file) {
        fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (fd_ < 0 ||
            ::fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.c_str()) != 0) {
            reason_ = std::string("opens cannot be held here (") + std::strerror(errno) +
                      "): fanotify needs a run as root";
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            return;
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~OpenGate() {
        release();
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        // Closing the group lets any open still held go on.
        if (fd_ >= 0) ::close(fd_);
    }
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;

    bool ready() const { return fd_ >= 0; }
    const std::string& reason() const { return reason_; }
    /// Whether an open is being held now.
    bool holding() const { return holding_; }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

  private:
    void serve() {
        alignas(fanotify_event_metadata) char buffer[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) continue;
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (ssize_t left = got; FAN_EVENT_OK(event, left);
                 event = FAN_EVENT_NEXT(event, left)) {
                holding_ = true;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return released_ || stop_; });
                }
                holding_ = false;
                fanotify_response answer{event->fd, FAN_ALLOW};
                (void)::write(fd_, &answer, sizeof answer);
                if (event->fd >= 0) ::close(event->fd);
            }
        }
    }

    int fd_ = -1;
    std::string reason_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> holding_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

}  // namespace quilmo::filemanager::testing
