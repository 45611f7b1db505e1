/*
 * Wraps a client-side Unix stream socket that owns its descriptor. connect must succeed before
 * write_all or read_some can do anything; fd_ is -1 while there is no connection, and both then
 * report failure. Moving hands the descriptor over, and close may be repeated.
 */
#include <quilmo/platform/local_socket.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quilmo::platform {

LocalSocket::~LocalSocket() { close(); }

LocalSocket::LocalSocket(LocalSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

LocalSocket& LocalSocket::operator=(LocalSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool LocalSocket::connect(const std::filesystem::path& path, std::string& error) {
    close();
    const std::string text = path.string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating null must fit too: sun_path has 108 bytes on Linux, so the longest accepted
    // path is 107.
    if (text.size() >= sizeof(address.sun_path)) {
        error = "The socket path is too long: " + text;
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("Could not create a socket: ") + std::strerror(errno);
        return false;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        // The message is built before ::close, which may change errno.
        error = "Could not connect to " + text + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool LocalSocket::write_all(std::string_view data) {
    while (fd_ >= 0 && !data.empty()) {
        // send may take only part of the data, so the loop drops what was sent and goes on.
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process.
        ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return fd_ >= 0;
}

// An empty string means nothing arrived yet, by timeout or interrupting signal, and the caller may
// try again; nullopt means the connection ended or failed.
std::optional<std::string> LocalSocket::read_some(std::chrono::milliseconds timeout) {
    if (fd_ < 0) return std::nullopt;
    pollfd entry{fd_, POLLIN, 0};
    // poll waits without limit on a negative timeout, so negative values become 0.
    int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(0, timeout.count())));
    if (ready < 0) return errno == EINTR ? std::optional<std::string>(std::string()) : std::nullopt;
    if (ready == 0) return std::string();
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
    if (n <= 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
}

void LocalSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace quilmo::platform
