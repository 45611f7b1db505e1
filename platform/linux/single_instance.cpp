/*
 * Keeps one instance per name with a locked file, carries messages between processes of one user
 * over Unix sockets, and exchanges requests over loopback TCP. Each listener opens its socket in
 * its constructor and then serves one client at a time on its own thread; its destructor wakes and
 * joins that thread before the state is freed. A peer check comes before a client's bytes are
 * read, so callbacks see only data from accepted peers. Senders mark the end of their data by
 * closing their sending side and then wait for the listener.
 */
#include <quilmo/platform/paths.h>
#include <quilmo/platform/single_instance.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace quilmo::platform {
namespace {

// receive_all compares after appending, so a payload of exactly 1048576 bytes passes and one byte
// more is refused.
constexpr size_t MAX_PAYLOAD = 1 << 20;
constexpr int IO_TIMEOUT_MS = 2000;

// The casts to unsigned char are needed because tolower is undefined for negative values, which a
// plain char can hold.
bool iprefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

void set_timeouts(int fd, int ms) {
    // 1500 ms becomes 1 s and 500000 us. The limit holds for each single send or recv, not for a
    // whole transfer.
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

bool make_address(const fs::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, hence >=. With Linux's 108-byte sun_path the
    // longest path that fits has 107 bytes.
    if (path.native().size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return true;
}

fs::path message_folder(std::string_view message_name) {
    fs::path folder = runtime_folder() / ("quilmo-msg-" + sanitised_instance_name(message_name));
    // An existing folder is normal, since other instances share it. What stands there is therefore
    // checked below, whether or not this call made it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("Could not create " + folder.string() + ": " +
                                 std::strerror(errno));
    struct stat info {};
    // lstat does not follow a symbolic link, so a link under this name fails the directory test
    // even if it points to a folder of ours.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        throw std::runtime_error("The message folder " + folder.string() + " is not ours");
    return folder;
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a peer that has closed into an error return; without it SIGPIPE would
        // by default end the process. A send may take only part of the data, so the loop goes on
        // with the rest.
        ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data.remove_prefix(size_t(sent));
    }
    return true;
}

// Reads to end of file; false on a time-out, an error or an oversized payload.
bool receive_all(int fd, std::string& out) {
    char buffer[8192];
    while (true) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        // End of file is the only success. The sender must therefore close its sending side, or
        // this waits until the receive time-out and fails. An empty payload is accepted.
        if (got == 0) return true;
        out.append(buffer, size_t(got));
        if (out.size() > MAX_PAYLOAD) return false;
    }
}

// Takes connections until the wake descriptor fires; `serve_client` closes each.
template <typename Serve>
void accept_until_woken(int listen_fd, int wake_fd, Serve serve_client) {
    while (true) {
        // The wait needs no time limit because wake_fd ends it. A client being served is finished
        // first, as the wake is seen only on the next round.
        pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        // The wake is tested before accepting, so stopping wins over clients that are still
        // queued.
        if (ready < 0 || fds[1].revents) return;
        int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) serve_client(client);
    }
}

// Wakes the listening thread, waits for it and closes both descriptors.
void stop_listening(std::thread& thread, int listen_fd, int wake_fd) {
    // An eventfd takes exactly eight bytes and adds them to its counter. Nobody reads it back, so
    // it stays readable and the wake cannot be missed, even if the thread is busy with a client
    // now.
    uint64_t one = 1;
    [[maybe_unused]] auto wrote = ::write(wake_fd, &one, sizeof one);
    // Joining comes before closing: the thread still polls these descriptors, and a closed number
    // could be given to another file in the meantime.
    thread.join();
    ::close(listen_fd);
    ::close(wake_fd);
}

// /proc/net/tcp prints each 32-bit word of an address as the hex of its value
// in memory, so parsing the hex as a number gives back the raw word.
bool parse_words(std::string_view hex, uint32_t* words, size_t count) {
    // Eight digits make a word: 8 for an IPv4 address, 32 for an IPv6 one.
    if (hex.size() != count * 8) return false;
    for (size_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        for (size_t k = 0; k < 8; ++k) {
            char c = hex[i * 8 + k];
            int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                 : -1;
            if (digit < 0) return false;
            value = value * 16 + uint32_t(digit);
        }
        words[i] = value;
    }
    return true;
}

// Common form for socket addresses and rows of the kernel's tables. The words keep the address as
// it lies in memory, the port is in host order. IPv4 fills only the first word; the others must
// stay zero because the comparison covers all 16 bytes.
struct Endpoint {
    uint32_t words[4] = {0, 0, 0, 0};
    uint16_t port = 0;
    bool operator==(const Endpoint& other) const {
        return port == other.port && std::memcmp(words, other.words, sizeof words) == 0;
    }
};

bool parse_endpoint(const std::string& text, size_t word_count, Endpoint& endpoint) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    if (!parse_words(std::string_view(text).substr(0, colon), endpoint.words, word_count))
        return false;
    // The port is printed as a plain hex number, so it needs no byte swap: 1F90 is 8080.
    endpoint.port = uint16_t(std::strtoul(text.c_str() + colon + 1, nullptr, 16));
    return true;
}

// Builds the same form as parse_endpoint: address bytes untouched, port swapped to host order.
// Anything but AF_INET is read as IPv6, so callers must have checked the family.
Endpoint endpoint_of(const sockaddr_storage& address) {
    Endpoint endpoint;
    if (address.ss_family == AF_INET) {
        const auto& in4 = reinterpret_cast<const sockaddr_in&>(address);
        endpoint.words[0] = in4.sin_addr.s_addr;
        endpoint.port = ntohs(in4.sin_port);
    } else {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        std::memcpy(endpoint.words, &in6.sin6_addr, 16);
        endpoint.port = ntohs(in6.sin6_port);
    }
    return endpoint;
}

bool is_loopback(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        uint32_t host = ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr);
        return (host >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
        return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
    }
    return false;
}

// The uid owning the socket whose local end is `local` and remote end `remote`;
// none when no process holds that socket any more. A peer that closed before we
// looked leaves a row that no file names (inode 0) and whose owner reads as root,
// whoever made it. Only a connection still waiting in a listener's queue is
// established without a file, and its owner is the listener's.
std::optional<uid_t> tcp_owner(const char* table, size_t word_count, const Endpoint& local,
                               const Endpoint& remote) {
    static constexpr const char* ESTABLISHED = "01";
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        // Both queue sizes share one column, joined by a colon, and so do the timer and its
        // expiry. Each pair is thus read as one word, which keeps uid and inode in step.
        std::string slot, local_text, remote_text, state, queues, timer, retransmits, timeout;
        uid_t uid = 0;
        unsigned long long inode = 0;
        if (!(fields >> slot >> local_text >> remote_text >> state >> queues >> timer >>
              retransmits >> uid >> timeout >> inode))
            continue;
        Endpoint l, r;
        if (!parse_endpoint(local_text, word_count, l) ||
            !parse_endpoint(remote_text, word_count, r))
            continue;
        if (l == local && r == remote) {
            // A peer that has closed and waits in state 06 with inode 0 gives no owner here, so
            // its uid column is not taken for root.
            if (inode == 0 && state != ESTABLISHED) return std::nullopt;
            return uid;
        }
    }
    return std::nullopt;
}

}  // namespace

// Makes a name usable as one path component. "Local\My App" becomes "My_App"; a character of
// several UTF-8 bytes becomes as many underscores. Names that differ only in replaced characters
// come out the same, so they share a lock or message folder.
std::string sanitised_instance_name(std::string_view name) {
    if (iprefix(name, "Local\\"))
        name.remove_prefix(6);
    else if (iprefix(name, "Global\\"))
        name.remove_prefix(7);
    std::string result;
    for (char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '.' || c == '-' || c == '_';
        result += plain ? c : '_';
    }
    // An empty name becomes "_" and ".." becomes "_..", so the result never means the current or
    // parent folder.
    if (result.empty() || result.find_first_not_of('.') == std::string::npos) result = "_" + result;
    return result;
}

// Ends in one of three states: the lock is held (fd_ is set), another holder was found
// (already_running_), or neither, when the path or file could not be had. Callers that need the
// lock itself must tell the last two apart.
InstanceLock::InstanceLock(std::string_view name) {
    try {
        path_ = runtime_folder() / (sanitised_instance_name(name) + ".lock");
    } catch (const std::exception&) {
        return;
    }
    // The lock belongs to the open file, so a child program that inherited the descriptor would
    // keep it alive; O_CLOEXEC prevents that. O_NOFOLLOW refuses a symbolic link in the lock's
    // place.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    // The lock counts, not the file: the kernel drops it when its holder ends, so a file left
    // behind does not look like a running instance.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close, which may change it.
        already_running_ = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    fd_ = fd;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the flock
}

// The source gives up its descriptor, so its destructor does not release the lock that has moved
// here.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      already_running_(other.already_running_),
      path_(std::move(other.path_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        // A lock already held by this object is released before the other one is taken over.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        already_running_ = other.already_running_;
        path_ = std::move(other.path_);
    }
    return *this;
}

// Takes the lock for a moment and drops it again when the temporary goes, so the answer reserves
// nothing. A lock held elsewhere in this same process also counts as running, since each open has
// its own flock.
bool already_running(std::string_view name) { return InstanceLock(name).already_running(); }

// ---------------------------------------------------------------------------

struct MessageListener::State {
    Callback callback;
    fs::path path;
    int listen_fd = -1;
    int wake_fd = -1;
    std::thread thread;

    void serve() {
        accept_until_woken(listen_fd, wake_fd, [this](int client) {
            set_timeouts(client, IO_TIMEOUT_MS);
            std::string payload;
            if (peer_is_same_user(client) && receive_all(client, payload)) {
                // The answer goes out before the callback runs: "ok" means received, not handled,
                // and a slow callback does not keep the sender waiting.
                send_all(client, "ok\n");
                ::close(client);
                try {
                    // Runs on the listening thread, so later clients stay in the queue until it
                    // returns.
                    callback(payload);
                } catch (...) {
                    // a listener's failure must not end the listening
                }
            } else {
                ::close(client);
            }
        });
    }
};

MessageListener::MessageListener(std::string_view message_name, Callback callback)
    : state_(std::make_unique<State>()) {
    state_->callback = std::move(callback);
    // Separates several listeners of one process: pid 1234 gets 1234-1.sock, then 1234-2.sock.
    static std::atomic<int> counter{0};
    fs::path folder = message_folder(message_name);
    state_->path =
        folder / (std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".sock");
    sockaddr_un address;
    if (!make_address(state_->path, address))
        throw std::runtime_error("The message socket path is too long: " + state_->path.string());
    ::unlink(state_->path.c_str());  // a stale socket of an earlier process with our pid
    state_->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (state_->listen_fd < 0 ||
        ::bind(state_->listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(state_->listen_fd, 16) != 0) {
        // The reason is kept before close can overwrite errno. The descriptor must be closed here,
        // as a constructor that throws gets no destructor call.
        std::string reason = std::strerror(errno);
        if (state_->listen_fd >= 0) ::close(state_->listen_fd);
        throw std::runtime_error("Could not listen for " + std::string(message_name) + ": " +
                                 reason);
    }
    state_->wake_fd = ::eventfd(0, EFD_CLOEXEC);
    // Started last, because serve reads the descriptors and the callback without a lock. The bare
    // pointer stays valid since the destructor joins the thread before state_ is destroyed.
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

MessageListener::~MessageListener() {
    stop_listening(state_->thread, state_->listen_fd, state_->wake_fd);
    ::unlink(state_->path.c_str());
}

fs::path MessageListener::socket_path() const { return state_->path; }

// Offers the payload to every socket in the message folder, one after another, and counts those
// that acknowledged it. The caller's own listener on that name is among them. A listener that
// fails or times out is passed over.
int broadcast_message(std::string_view message_name, std::string_view payload) {
    int reached = 0;
    try {
        fs::path folder = message_folder(message_name);
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".sock" || !entry.is_socket()) continue;
            sockaddr_un address;
            if (!make_address(entry.path(), address)) continue;
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) continue;
            set_timeouts(fd, IO_TIMEOUT_MS);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                // A refused connection means the socket file has no listener behind it. Other
                // errors leave the file alone, since its owner may still be alive.
                if (errno == ECONNREFUSED) ::unlink(entry.path().c_str());  // its instance has gone
                ::close(fd);
                continue;
            }
            // The shutdown below gives the listener its end of file while our receiving side stays
            // open for the answer.
            std::string ack;
            if (send_all(fd, payload) && ::shutdown(fd, SHUT_WR) == 0 && receive_all(fd, ack) &&
                ack == "ok\n")
                ++reached;
            ::close(fd);
        }
    } catch (const std::exception&) {
    }
    // An exception ends the round early, but the listeners reached until then still count.
    return reached;
}

// Compares the peer's uid with our effective one. The kernel records it for Unix sockets; for TCP
// it is looked up in the kernel's connection tables, and only loopback peers are considered.
// Whatever cannot be determined counts as a stranger.
bool peer_is_same_user(int fd) {
    sockaddr_storage mine{};
    socklen_t size = sizeof mine;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &size) != 0) return false;
    if (mine.ss_family == AF_UNIX) {
        ucred peer{};
        socklen_t length = sizeof peer;
        return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
               peer.uid == ::geteuid();
    }
    if (mine.ss_family != AF_INET && mine.ss_family != AF_INET6) return false;
    sockaddr_storage theirs{};
    // getsockname has overwritten the size with the length it used, so it is set to the full
    // buffer again.
    size = sizeof theirs;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &size) != 0 || !is_loopback(theirs))
        return false;
    // The peer's socket is the row whose local end is their address and whose
    // remote end is ours; our own row, the other way round, is always ours.
    Endpoint local = endpoint_of(theirs);
    Endpoint remote = endpoint_of(mine);
    std::optional<uid_t> owner = mine.ss_family == AF_INET
                                     ? tcp_owner("/proc/net/tcp", 1, local, remote)
                                     : tcp_owner("/proc/net/tcp6", 4, local, remote);
    return owner && *owner == ::geteuid();
}

}  // namespace quilmo::platform

namespace quilmo::platform {
namespace {

// Short poll slices, so a limit is noticed soon on whatever clock measures it.
constexpr milliseconds LOOPBACK_POLL_SLICE{20};

steady_clock::time_point loopback_now(const LoopbackRequestLimits& limits) {
    return limits.clock ? limits.clock() : steady_clock::now();
}

// The request's bytes; none when it broke a limit or failed.
std::optional<std::string> read_loopback_request(int fd, const LoopbackRequestLimits& limits) {
    // The request has no length field to go by. It ends when the sender closes its side, or when
    // it goes quiet for the idle time after at least one byte.
    const auto begun = loopback_now(limits);
    auto last_data = begun;
    std::string request;
    char buffer[4096];
    while (true) {
        const auto now = loopback_now(limits);
        // A request that went quiet within the total is whole, even when this
        // thread looks again only after both limits have passed.
        if (!request.empty() && now - last_data >= limits.idle && last_data - begun < limits.total)
            return request;
        // With a total of 2000 ms and an idle of 200 ms, bytes at 100 ms and then silence give a
        // request at about 300 ms. A sender that keeps trickling is cut off at 2000 ms and its
        // bytes are dropped.
        if (now - begun >= limits.total) return std::nullopt;
        if (request.empty() && now - last_data >= limits.idle) return std::nullopt;
        pollfd one{fd, POLLIN, 0};
        int ready = ::poll(&one, 1, int(LOOPBACK_POLL_SLICE.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return std::nullopt;
        // An empty slice only leads back to the limits, which are measured on limits.clock if one
        // is set.
        if (ready == 0) continue;
        // poll may report data that is gone by the time of the read; without MSG_DONTWAIT the recv
        // could then block past both limits.
        ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return request.empty() ? std::nullopt : std::optional(request);
        request.append(buffer, size_t(got));
        if (request.size() > limits.max_bytes) return std::nullopt;
        last_data = loopback_now(limits);
    }
}

}  // namespace

struct LoopbackListener::State {
    Callback callback;
    LoopbackRequestLimits limits;
    PeerCheck same_user;
    int listen_fd = -1;
    int wake_fd = -1;
    std::uint16_t port = 0;
    std::thread thread;

    void serve() {
        accept_until_woken(listen_fd, wake_fd, [this](int client) {
            std::optional<std::string> request;
            // A refused peer leaves the request empty, so its connection is closed unread. The
            // close also comes before the callback, because finish_sending on the other side waits
            // for it.
            if (same_user(client)) request = read_loopback_request(client, limits);
            ::close(client);
            if (!request) return;
            try {
                callback(*request);
            } catch (...) {
                // a listener's failure must not end the listening
            }
        });
    }
};

LoopbackListener::LoopbackListener(std::uint16_t port, Callback callback,
                                   LoopbackRequestLimits limits, PeerCheck same_user)
    : state_(std::make_unique<State>()) {
    state_->callback = std::move(callback);
    state_->limits = std::move(limits);
    // An empty check means the default one, not no check.
    state_->same_user = same_user ? std::move(same_user) : PeerCheck(peer_is_same_user);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t size = sizeof address;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 5) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::string reason = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("Could not listen on 127.0.0.1 port " + std::to_string(port) +
                                 ": " + reason);
    }
    state_->listen_fd = fd;
    // getsockname has put the bound port into the address. With port 0 the system picks one, and
    // this is how the caller learns which.
    state_->port = ntohs(address.sin_port);
    state_->wake_fd = ::eventfd(0, EFD_CLOEXEC);
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

LoopbackListener::~LoopbackListener() {
    stop_listening(state_->thread, state_->listen_fd, state_->wake_fd);
}

std::uint16_t LoopbackListener::port() const { return state_->port; }

}  // namespace quilmo::platform

namespace quilmo::platform {

namespace {

// How long a sender keeps its end after the request: the listener's whole limit.
constexpr milliseconds LISTENER_CLOSE_WAIT{2000};

// Ends our side and keeps the socket until the listener closes its end (or the
// wait passes): a socket closed at once is no longer ours when the listener looks
// who sent the request, and it would be dropped as a stranger's. The request was
// sent either way.
bool finish_sending(int fd) {
    // The half-close lets the listener see the end of the request at once instead of waiting out
    // its idle time.
    if (::shutdown(fd, SHUT_WR) != 0) return true;
    const auto until = steady_clock::now() + LISTENER_CLOSE_WAIT;
    char buffer[256];
    while (true) {
        // Counted from one deadline, so interruptions and incoming bytes do not lengthen the wait.
        const auto left = std::chrono::duration_cast<milliseconds>(until - steady_clock::now());
        if (left.count() <= 0) return true;
        pollfd one{fd, POLLIN, 0};
        const int ready = ::poll(&one, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return true;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // Zero or an error means the listener has closed its end; anything it sent before was read
        // and dropped.
        if (got <= 0) return true;
    }
}

}  // namespace

bool send_loopback_request(std::uint16_t port, std::string_view bytes,
                           std::chrono::milliseconds connect_timeout) {
    // Non-blocking, so that connect returns at once and the poll below can bound the wait.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Closes the descriptor on every way out, after finish_sending has had its wait.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return false;
        pollfd waiting{fd, POLLOUT, 0};
        if (::poll(&waiting, 1, static_cast<int>(connect_timeout.count())) != 1) return false;
        // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded or,
        // say, was refused.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return false;
    }
    // Back to blocking, so that send waits for buffer space instead of failing with EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return finish_sending(fd);
}

namespace {

// One read within the time: nothing on a time-out, the end or an error.
std::optional<std::string> read_one_message(int fd, std::size_t max_bytes, milliseconds timeout) {
    // The deadline spans all retries. What one recv delivers counts as the message; bytes beyond
    // max_bytes stay in the socket for the next call.
    const auto until = steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<milliseconds>(until - steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd one{fd, POLLIN, 0};
        const int ready = ::poll(&one, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        std::string buffer(max_bytes, '\0');
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (got <= 0) return std::nullopt;
        buffer.resize(size_t(got));
        return buffer;
    }
}

}  // namespace

struct LoopbackDialogueListener::State {
    Handler handler;
    std::size_t max_bytes = 32;
    milliseconds read_timeout{1000};
    PeerCheck same_user;
    int listen_fd = -1;
    int wake_fd = -1;
    std::uint16_t port = 0;
    std::thread thread;

    // No value means there is nothing to send, which ends the exchange with this client; an
    // exception is treated the same way.
    std::optional<std::string> handle(const std::string& message) {
        try {
            return handler(message);
        } catch (...) {
            return std::nullopt;  // a handler's failure must not end the listening
        }
    }

    void serve() {
        accept_until_woken(listen_fd, wake_fd, [this](int client) {
            if (same_user(client)) {
                if (auto first = read_one_message(client, max_bytes, read_timeout)) {
                    // The exchange has at most three steps: a message, our reply, a second
                    // message. The second goes to the same handler, but its result is not sent. If
                    // any step fails, the connection is just closed.
                    if (auto reply = handle(*first); reply && send_all(client, *reply))
                        if (auto second = read_one_message(client, max_bytes, read_timeout))
                            handle(*second);
                }
            }
            ::close(client);
        });
    }
};

LoopbackDialogueListener::LoopbackDialogueListener(std::uint16_t port, Handler handler,
                                                   std::size_t max_bytes, milliseconds read_timeout,
                                                   PeerCheck same_user)
    : state_(std::make_unique<State>()) {
    state_->handler = std::move(handler);
    state_->max_bytes = max_bytes;
    state_->read_timeout = read_timeout;
    // As in LoopbackListener, an empty check falls back to peer_is_same_user.
    state_->same_user = same_user ? std::move(same_user) : PeerCheck(peer_is_same_user);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t size = sizeof address;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::string reason = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("Could not listen on 127.0.0.1 port " + std::to_string(port) +
                                 ": " + reason);
    }
    state_->listen_fd = fd;
    state_->port = ntohs(address.sin_port);
    state_->wake_fd = ::eventfd(0, EFD_CLOEXEC);
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

LoopbackDialogueListener::~LoopbackDialogueListener() {
    stop_listening(state_->thread, state_->listen_fd, state_->wake_fd);
}

std::uint16_t LoopbackDialogueListener::port() const { return state_->port; }

LoopbackConnection::~LoopbackConnection() { close(); }

void LoopbackConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the object as unconnected, so a second close, or the destructor after one, does
    // nothing.
    fd_ = -1;
}

bool LoopbackConnection::connect(std::uint16_t port, milliseconds timeout, std::string& error) {
    // Connecting again drops the earlier connection first.
    close();
    // The socket stays non-blocking for its whole life; send and receive do their waiting in poll.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            error = std::strerror(errno);
            close();
            return false;
        }
        pollfd one{fd_, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&one, 1, int(timeout.count()));
        } while (ready < 0 && errno == EINTR);
        int failure = 0;
        socklen_t length = sizeof failure;
        if (ready <= 0 || ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 ||
            failure != 0) {
            // poll returning 0 leaves no errno, hence the fixed text. A connection failure comes
            // from SO_ERROR, anything else from errno.
            error = ready == 0 ? "timed out" : std::strerror(failure ? failure : errno);
            close();
            return false;
        }
    }
    return true;
}

bool LoopbackConnection::peer_is_ours() const { return fd_ >= 0 && peer_is_same_user(fd_); }

bool LoopbackConnection::send(std::string_view data, milliseconds timeout) {
    // One deadline for all the data, however many parts it goes out in. After a false some of it
    // may already have been sent.
    const auto until = steady_clock::now() + timeout;
    while (!data.empty()) {
        if (fd_ < 0) return false;
        const ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            data.remove_prefix(size_t(sent));
            continue;
        }
        // A full send buffer or an interruption is worth another try until the deadline; other
        // errors end the sending.
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        const auto left = std::chrono::duration_cast<milliseconds>(until - steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd one{fd_, POLLOUT, 0};
        ::poll(&one, 1, int(left.count()));
    }
    return true;
}

// Needed after the last send so that the listener can still find who owns the connection. It may
// block for up to LISTENER_CLOSE_WAIT, and true says only that there was a connection to finish.
bool LoopbackConnection::finish() {
    if (fd_ < 0) return false;
    finish_sending(fd_);
    close();
    return true;
}

std::optional<std::string> LoopbackConnection::receive(std::size_t max_bytes,
                                                       milliseconds timeout) {
    if (fd_ < 0) return std::nullopt;
    // None does not close the connection, so the caller may try again after a time-out.
    return read_one_message(fd_, max_bytes, timeout);
}

}  // namespace quilmo::platform
