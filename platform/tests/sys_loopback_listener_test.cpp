#include <quilmo/platform/processes.h>
#include <quilmo/platform/single_instance.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "sys_test_env.h"

using namespace std::chrono;
using namespace quilmo::platform;

namespace {

// What the listener handed on, for condition waits.
struct Requests {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> seen;

    LoopbackListener::Callback callback() {
        return [this](const std::string& request) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(request);
            arrived.notify_all();
        };
    }
    std::vector<std::string> wait_for(size_t count, milliseconds limit = milliseconds(3000)) {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait_for(lock, limit, [&] { return seen.size() >= count; });
        return seen;
    }
    std::vector<std::string> now() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
};

// A clock the test moves; the listener measures its limits on it, and how often it
// looked tells the test how far the listener got.
struct TestClock {
    std::atomic<long long> ms{0};
    std::atomic<long long> reads{0};
    std::function<steady_clock::time_point()> function() {
        return [this] {
            ++reads;
            return steady_clock::time_point(milliseconds(ms.load()));
        };
    }
};

int connect_to(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes, closes the sending side and waits for the listener to close.
void send_request(std::uint16_t port, const std::string& bytes) {
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the listener gave up on an oversized request
        sent += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    char byte;
    pollfd one{fd, POLLIN, 0};
    ::poll(&one, 1, 3000);
    [[maybe_unused]] auto got = ::recv(fd, &byte, 1, 0);
    ::close(fd);
}

// Whether the listener closed the connection (end of file or reset) by now.
bool closed_by_listener(int fd) {
    pollfd one{fd, POLLIN, 0};
    if (::poll(&one, 1, 0) <= 0) return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

TEST(LoopbackListener, HandsOnWholeRequestsOfOurUserOnly) {
    Requests requests;
    std::atomic<bool> refuse{false};
    LoopbackListener listener(0, requests.callback(), {},
                              [&](int fd) { return !refuse && peer_is_same_user(fd); });
    ASSERT_NE(listener.port(), 0);

    send_request(listener.port(), "");  // nothing at all: dropped
    send_request(listener.port(), std::string(64 * 1024 + 1, ' '));
    refuse = true;
    send_request(listener.port(), R"({"action": "refused"})");
    refuse = false;
    const std::string largest = "[" + std::string(64 * 1024 - 2, ' ') + "]";
    send_request(listener.port(), largest);
    send_request(listener.port(), R"({"action": "none"})");

    const auto seen = requests.wait_for(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], largest);
    EXPECT_EQ(seen[1], R"({"action": "none"})");
}

TEST(LoopbackListener, QuietTimeEndsARequestAndTheTotalLimitDropsIt) {
    Requests requests;
    TestClock clock;
    LoopbackRequestLimits limits;
    limits.clock = clock.function();
    LoopbackListener listener(0, requests.callback(), limits);

    // Moves the test clock on in steps until `done`, within a real deadline.
    auto advance_until = [&](const std::function<bool()>& done) {
        const auto deadline = steady_clock::now() + seconds(5);
        while (!done() && steady_clock::now() < deadline) {
            clock.ms += 100;
            std::this_thread::sleep_for(milliseconds(5));
        }
        return done();
    };

    // A client that sends and keeps its side open: the quiet second ends the request.
    int open_client = connect_to(listener.port());
    ASSERT_GE(open_client, 0);
    ASSERT_EQ(::send(open_client, "{}", 2, MSG_NOSIGNAL), 2);
    const long long sent_at = clock.ms;
    EXPECT_TRUE(advance_until([&] { return !requests.now().empty(); }));
    EXPECT_EQ(requests.now(), std::vector<std::string>{"{}"});
    EXPECT_GE(clock.ms - sent_at, 1000);
    ::close(open_client);

    // Bytes that keep coming past the total limit: the connection is cut, nothing handed on.
    int slow_client = connect_to(listener.port());
    ASSERT_GE(slow_client, 0);
    const long long started = clock.ms;
    bool cut = advance_until([&] {
        ::send(slow_client, " ", 1, MSG_NOSIGNAL);
        return closed_by_listener(slow_client);
    });
    EXPECT_TRUE(cut);
    EXPECT_GE(clock.ms - started, 2000);
    ::close(slow_client);
    EXPECT_EQ(requests.now().size(), 1u);

    // A listener that looks again only after both limits have passed (its thread
    // kept off the processor): the request had gone quiet well within the total.
    int late_client = connect_to(listener.port());
    ASSERT_GE(late_client, 0);
    ASSERT_EQ(::send(late_client, "[]", 2, MSG_NOSIGNAL), 2);
    const long long looked = clock.reads;
    const auto deadline = steady_clock::now() + seconds(5);
    // The accept, the read and the next look each read the clock.
    while (clock.reads < looked + 4 && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(1));
    clock.ms += 3000;
    EXPECT_EQ(requests.wait_for(2), (std::vector<std::string>{"{}", "[]"}));
    ::close(late_client);
}

TEST(LoopbackListener, RefusesAnotherUsersClient) {
    if (::geteuid() != 0 || ::access("/usr/sbin/runuser", X_OK) != 0 ||
        ::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "needs root and runuser to connect as another user";
    Requests requests;
    LoopbackListener listener(0, requests.callback());
    CaptureResult stranger = run_and_capture(
        {"/usr/sbin/runuser", "-u", "nobody", "--", "/usr/bin/python3", "-c",
         // The listener may drop the connection at any point after the accept, so
         // only the connect itself must succeed.
         "import socket,sys\ns=socket.create_connection(('127.0.0.1',int(sys.argv[1])))\n"
         "print('connected', flush=True)\n"
         "try:\n  s.sendall(b'{\"action\": \"restore\"}')\n  s.shutdown(1)\n  s.recv(1)\n"
         "except OSError:\n  pass\n",
         std::to_string(listener.port())},
        seconds(10));
    ASSERT_EQ(stranger.stdout_text, "connected\n") << stranger.stderr_text;
    // One connection at a time: once ours is handed on, the stranger's was dealt with.
    send_request(listener.port(), "ours");
    EXPECT_EQ(requests.wait_for(1), std::vector<std::string>{"ours"});
}

// The listener may look who sent a request only after the sender has gone: under
// load its thread comes late. What is left of a closed socket then reads as root's.
TEST(LoopbackListener, AStrangerThatClosedBeforeTheListenerLookedIsStillRefused) {
    if (::geteuid() != 0 || ::access("/usr/sbin/runuser", X_OK) != 0 ||
        ::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "needs root and runuser to connect as another user";
    Requests requests;
    std::atomic<bool> stranger_gone{false};
    LoopbackListener listener(0, requests.callback(), {}, [&](int fd) {
        const auto until = steady_clock::now() + seconds(10);
        while (!stranger_gone && steady_clock::now() < until)
            std::this_thread::sleep_for(milliseconds(5));
        return peer_is_same_user(fd);
    });
    const CaptureResult stranger = run_and_capture(
        {"/usr/sbin/runuser", "-u", "nobody", "--", "/usr/bin/python3", "-c",
         // Its end is closed once the listener's side has taken its end of sending,
         // as a sender that does not wait for the listener closes.
         "import socket,sys,time\ns=socket.create_connection(('127.0.0.1',int(sys.argv[1])))\n"
         "s.sendall(b'{\"action\": \"restore\"}')\ns.shutdown(socket.SHUT_WR)\n"
         "while s.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 1)[0] != 5:\n"
         "  time.sleep(0.005)\n"
         "s.close()\n",
         std::to_string(listener.port())},
        seconds(10));
    ASSERT_EQ(stranger.exit_code, 0) << stranger.stderr_text;
    stranger_gone = true;
    send_request(listener.port(), "ours");
    EXPECT_EQ(requests.wait_for(1), std::vector<std::string>{"ours"});
}

// Our own senders keep their end until the listener has looked, however late.
TEST(LoopbackListener, OurSendersRequestIsOursWhenTheListenerLooksLate) {
    const struct {
        const char* name;
        std::function<bool(std::uint16_t port, const std::string& bytes)> send;
    } senders[] = {
        {"send_loopback_request",
         [](std::uint16_t port, const std::string& bytes) {
             return send_loopback_request(port, bytes, seconds(1));
         }},
        {"LoopbackConnection",
         [](std::uint16_t port, const std::string& bytes) {
             LoopbackConnection connection;
             std::string error;
             return connection.connect(port, seconds(1), error) &&
                    connection.send(bytes, seconds(1)) && connection.finish();
         }},
    };
    for (const auto& sender : senders) {
        Requests requests;
        std::atomic<bool> returned{false};
        // The listener looks once the sender has ended its side, and (for a while)
        // not before the sender is done with it.
        LoopbackListener listener(0, requests.callback(), {}, [&](int fd) {
            pollfd ended{fd, POLLRDHUP, 0};
            ::poll(&ended, 1, 10000);
            const auto until = steady_clock::now() + milliseconds(300);
            while (!returned && steady_clock::now() < until)
                std::this_thread::sleep_for(milliseconds(5));
            return peer_is_same_user(fd);
        });
        bool sent = false;
        std::thread sending([&] {
            sent = sender.send(listener.port(), "ours");
            returned = true;
        });
        EXPECT_EQ(requests.wait_for(1), std::vector<std::string>{"ours"}) << sender.name;
        sending.join();
        EXPECT_TRUE(sent) << sender.name;
    }
}

}  // namespace
