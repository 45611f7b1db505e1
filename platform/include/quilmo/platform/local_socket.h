#pragma once
// A client connection to a local (AF_UNIX stream) socket, for control channels
// of child programs such as mpv's JSON IPC.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quilmo::platform {

class LocalSocket {
  public:
    LocalSocket() = default;
    ~LocalSocket();
    LocalSocket(LocalSocket&& other) noexcept;
    LocalSocket& operator=(LocalSocket&& other) noexcept;
    LocalSocket(const LocalSocket&) = delete;
    LocalSocket& operator=(const LocalSocket&) = delete;

    /// One attempt to connect; false with a readable reason in `error`.
    bool connect(const std::filesystem::path& path, std::string& error);
    bool is_open() const { return fd_ >= 0; }
    /// Writes all of `data`; false when the peer has gone (never raises SIGPIPE).
    bool write_all(std::string_view data);
    /// Up to one chunk: nullopt at end of data or on failure, an empty text when
    /// nothing came within the timeout.
    std::optional<std::string> read_some(std::chrono::milliseconds timeout);
    void close();

  private:
    int fd_ = -1;
};

}  // namespace quilmo::platform
