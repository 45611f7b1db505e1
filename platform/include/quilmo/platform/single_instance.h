#pragma once
// One running instance per program, and messages between running instances:
// a named lock (a locked file in the runtime folder), registered messages (a
// local socket per listener, found by the message's name) and, for loopback TCP
// servers, who is on the other end of a connection.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quilmo::platform {

/// A lock or message name as a file name: "Local\QuilmoMediaCentreSingleInstance"
/// gives "QuilmoMediaCentreSingleInstance" (the Local\ or Global\ prefix dropped,
/// any character but letters, digits, '.', '-' and '_' replaced by '_').
std::string sanitised_instance_name(std::string_view name);

/// A named lock held for the life of the object: flock on
/// runtime_folder()/<sanitised name>.lock. Released on destruction or process exit.
class InstanceLock {
  public:
    explicit InstanceLock(std::string_view name);
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// We hold the lock.
    bool held() const { return fd_ >= 0; }
    /// Someone else holds it. (A lock that could not even be tried, say for a
    /// broken runtime folder, counts as neither, so a program still starts.)
    bool already_running() const { return already_running_; }
    std::filesystem::path path() const { return path_; }

  private:
    int fd_ = -1;
    bool already_running_ = false;
    std::filesystem::path path_;
};

/// Whether some process holds the named lock now (probes without keeping it).
bool already_running(std::string_view name);

/// Listens for a registered message on its own thread until destroyed. Messages
/// from other users are refused (SO_PEERCRED). `callback` runs on the listener's
/// thread with the payload: post to the UI thread from there.
class MessageListener {
  public:
    using Callback = std::function<void(const std::string& payload)>;
    /// Throws std::runtime_error when it cannot listen.
    MessageListener(std::string_view message_name, Callback callback);
    ~MessageListener();
    MessageListener(const MessageListener&) = delete;
    MessageListener& operator=(const MessageListener&) = delete;

    std::filesystem::path socket_path() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Sends the message to every listener of that name; returns how many took it.
/// Never throws; stale sockets of ended instances are removed.
int broadcast_message(std::string_view message_name, std::string_view payload = {});

/// For an accepted socket: true when the peer runs as our user. AF_UNIX asks the
/// kernel (SO_PEERCRED); TCP requires a loopback peer and reads the owner of the
/// peer's end from /proc/net/tcp or /proc/net/tcp6.
bool peer_is_same_user(int fd);

/// How much one request on a loopback command port may be, and how long it may take.
struct LoopbackRequestLimits {
    std::size_t max_bytes = 64 * 1024;
    /// The whole request, from the accept on.
    std::chrono::milliseconds total{2000};
    /// Quiet time after some bytes that ends the request.
    std::chrono::milliseconds idle{1000};
    /// The clock both are measured on; empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

/// A TCP listener on 127.0.0.1 on its own thread, one connection at a time. A
/// request ends when the peer closes its side or the idle time passes; its bytes
/// go to `callback` on the listener's thread. A peer of another user, a request
/// over max_bytes or not ended within total, and one with no bytes are dropped
/// unread. Nothing is sent back.
class LoopbackListener {
  public:
    using Callback = std::function<void(const std::string& request)>;
    /// Whether the accepted socket's peer runs as our user; empty: peer_is_same_user.
    using PeerCheck = std::function<bool(int fd)>;
    /// Port 0 takes a free one. Throws std::runtime_error when it cannot listen.
    LoopbackListener(std::uint16_t port, Callback callback, LoopbackRequestLimits limits = {},
                     PeerCheck same_user = {});
    /// Stops the thread and closes the socket.
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Connects to 127.0.0.1:`port` (waiting at most `connect_timeout`), sends all of
/// `bytes`, ends its side and closes once the listener has closed its end (within
/// the listener's time limit); false on any failure. Nothing is read back.
bool send_loopback_request(std::uint16_t port, std::string_view bytes,
                           std::chrono::milliseconds connect_timeout);

/// A listener on 127.0.0.1 on its own thread that holds a short dialogue with
/// each peer of our user: it reads one message (one read of at most `max_bytes`
/// within `read_timeout`) and hands it to `handler`; when the handler gives a
/// reply, the reply is sent and the next message is read and handed over the
/// same way. Then the connection is closed. Peers of other users are closed unread.
class LoopbackDialogueListener {
  public:
    using Handler = std::function<std::optional<std::string>(const std::string& message)>;
    using PeerCheck = LoopbackListener::PeerCheck;
    /// Port 0 takes a free one. Throws std::runtime_error when it cannot listen.
    LoopbackDialogueListener(std::uint16_t port, Handler handler, std::size_t max_bytes = 32,
                             std::chrono::milliseconds read_timeout = std::chrono::seconds(1),
                             PeerCheck same_user = {});
    ~LoopbackDialogueListener();
    LoopbackDialogueListener(const LoopbackDialogueListener&) = delete;
    LoopbackDialogueListener& operator=(const LoopbackDialogueListener&) = delete;

    std::uint16_t port() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

/// A client connection to 127.0.0.1, each message one write and each answer one read.
class LoopbackConnection {
  public:
    LoopbackConnection() = default;
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    /// Connects within `timeout`; false with a readable reason in `error`.
    bool connect(std::uint16_t port, std::chrono::milliseconds timeout, std::string& error);
    /// Whether the listening end runs as our user.
    bool peer_is_ours() const;
    /// All of `data` within `timeout`.
    bool send(std::string_view data, std::chrono::milliseconds timeout);
    /// One read of at most `max_bytes`; nothing on a time-out, the end or a failure.
    std::optional<std::string> receive(std::size_t max_bytes, std::chrono::milliseconds timeout);
    /// Ends our side and closes once the listener has closed its end (within the
    /// listener's time limit), so that the listener still finds our end ours when it
    /// looks who sent the request. False when not connected.
    bool finish();
    void close();

  private:
    int fd_ = -1;
};

}  // namespace quilmo::platform
