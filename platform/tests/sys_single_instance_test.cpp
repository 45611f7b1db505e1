/*
 * Tests how running copies of a program find each other: a lock file per name shows that one is
 * running, and a listener socket per instance takes messages broadcast under a name. Names are
 * first turned into plain file names, since both kinds of file are built from them. Locks are
 * tried within one process and against a separate one, and broadcasts are checked by the number of
 * listeners reached and by what lands in each Inbox. The last tests check that connections are
 * matched to the user behind them, and need root to act as somebody else.
 */
#include <quilmo/platform/processes.h>
#include <quilmo/platform/single_instance.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <condition_variable>
#include <thread>

#include "sys_test_env.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace quilmo::platform;

namespace {

class SingleInstanceTest : public testing_support::TempHomeTest {};

// Collects what a listener received, so the test can wait for it.
struct Inbox {
    // Guards payloads, which is filled by the listener's callback while the test waits for it.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> payloads;

    // The callback keeps a pointer to this Inbox, so an Inbox must outlive its listener. The tests
    // declare it first, which destroys it last.
    MessageListener::Callback callback() {
        return [this](const std::string& payload) {
            std::lock_guard<std::mutex> lock(mutex);
            payloads.push_back(payload);
            arrived.notify_all();
        };
    }
    // Returns everything received so far, also when the limit runs out, so a missing message shows
    // up as a failed comparison and not as a hang.
    std::vector<std::string> wait_for(size_t count, milliseconds limit = milliseconds(3000)) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked before sleeping too, so a payload that came in earlier is not
        // missed.
        arrived.wait_for(lock, limit, [&] { return payloads.size() >= count; });
        return payloads;
    }
};

// Acting as another user takes root, and the helper programs must be at these exact paths.
bool runs_as_root_with_runuser() {
    return ::geteuid() == 0 && ::access("/usr/sbin/runuser", X_OK) == 0 &&
           ::access("/usr/bin/python3", X_OK) == 0;
}

TEST_F(SingleInstanceTest, SanitisedNames) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {R"(Local\QuilmoMediaCentreSingleInstance)", "QuilmoMediaCentreSingleInstance"},
        {R"(global\Quilmo.Spell-Check_1)", "Quilmo.Spell-Check_1"},
        {"QuilmoMediaCentreSingleInstanceMessage", "QuilmoMediaCentreSingleInstanceMessage"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a b\\c", "a_b_c"},
        {"..", "_.."},
        {"", "_"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitised_instance_name(c.name), c.expected) << c.name;
}

TEST_F(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    const char* name = R"(Local\QuilmoMediaCentreSingleInstance)";
    // Held by pointer so that the lock can be released in the middle of the test.
    auto first = std::make_unique<InstanceLock>(name);
    EXPECT_TRUE(first->held());
    EXPECT_FALSE(first->already_running());
    EXPECT_EQ(first->path(), root / "run" / "QuilmoMediaCentreSingleInstance.lock");

    // The lock also excludes a second holder in the same process, not only in another one.
    InstanceLock second(name);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.already_running());
    EXPECT_TRUE(already_running(name));
    EXPECT_FALSE(already_running(R"(Local\SomethingElse)"));

    first.reset();
    // Asking must not keep the lock, or the third holder below would be refused.
    EXPECT_FALSE(already_running(name));
    InstanceLock third(name);
    EXPECT_TRUE(third.held());
}

TEST_F(SingleInstanceTest, ALockHeldByAnotherProcessCounts) {
    fs::path lock_file = root / "run" / "QuilmoSpellCheck.lock";
    SpawnOptions options;
    options.stdout_mode = StdioMode::Pipe;
    options.new_process_group = true;  // flock's child holds the lock too
    // The flock program takes the lock and then runs the shell, so the word "locked" is printed
    // only once the lock is held. The exec turns the shell into sleep instead of leaving it as one
    // more process.
    ChildProcess holder({"flock", lock_file.string(), "sh", "-c", "echo locked; exec sleep 30"},
                        options);
    // Waits for that word; without it the check below could run before the lock was taken.
    ASSERT_EQ(holder.read_some(ChildStream::Stdout, seconds(5)),
              std::optional<std::string>("locked\n"));
    EXPECT_TRUE(InstanceLock("QuilmoSpellCheck").already_running());
    holder.terminate(milliseconds(1000));
    // The group's last member may close the lock a moment after its leader is reaped.
    auto give_up = steady_clock::now() + seconds(5);
    // Each try makes a temporary lock that is released again at the end of the condition, so the
    // polling does not block itself.
    while (!InstanceLock("QuilmoSpellCheck").held() && steady_clock::now() < give_up)
        std::this_thread::sleep_for(milliseconds(10));
    EXPECT_TRUE(InstanceLock("QuilmoSpellCheck").held());
}

TEST_F(SingleInstanceTest, BroadcastReachesEveryListenerOfThatName) {
    const char* name = "QuilmoMediaCentreSingleInstanceMessage";
    Inbox first, second, other;
    auto listener_one = std::make_unique<MessageListener>(name, first.callback());
    MessageListener listener_two(name, second.callback());
    MessageListener listener_other("SomeOtherMessage", other.callback());

    // A socket left behind by an instance that died is skipped and cleared away.
    fs::path stale = listener_two.socket_path().parent_path() / "99999-1.sock";
    {
        // Closing a bound Unix socket leaves its file behind, which gives the same remains as a
        // dead instance: a path that refuses connections.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    // The result counts the listeners reached: the two of this name, but neither the one under
    // another name nor the stale socket.
    EXPECT_EQ(broadcast_message(name, "{\"action\": \"play\"}"), 2);
    EXPECT_EQ(first.wait_for(1), std::vector<std::string>{"{\"action\": \"play\"}"});
    EXPECT_EQ(second.wait_for(1), std::vector<std::string>{"{\"action\": \"play\"}"});
    EXPECT_FALSE(fs::exists(stale));

    listener_one.reset();
    EXPECT_EQ(broadcast_message(name), 1);
    // Payloads add up, so the second message is the second entry. It is empty because the
    // broadcast was given no payload.
    EXPECT_EQ(second.wait_for(2).back(), "");
    EXPECT_TRUE(other.payloads.empty());
    EXPECT_EQ(broadcast_message("NobodyListens"), 0);
}

TEST_F(SingleInstanceTest, LoopbackPeerOfOurOwnUser) {
    // The port is left at zero so that the system picks a free one, and getsockname then fills in
    // the number for the connections below.
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    socklen_t size = sizeof address;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &size);

    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The check is made on the server's end of the connection, as a real server would do for a
    // caller.
    int accepted = ::accept(server, nullptr, nullptr);
    EXPECT_TRUE(peer_is_same_user(accepted));
    ::close(accepted);
    ::close(client);

    if (runs_as_root_with_runuser()) {
        // Another user's connection: the row of their end names them, not us.
        std::string port = std::to_string(ntohs(address.sin_port));
        ChildProcess stranger({"/usr/sbin/runuser", "-u", "nobody", "--", "/usr/bin/python3", "-c",
                               "import socket,time; s=socket.create_connection(('127.0.0.1'," +
                                   port + ")); s.recv(1)"});  // held until we close our end
        // Blocks until the other user's process has connected, so no separate wait is needed.
        accepted = ::accept(server, nullptr, nullptr);
        EXPECT_FALSE(peer_is_same_user(accepted));
        ::close(accepted);
    }
    ::close(server);
}

TEST_F(SingleInstanceTest, ListenerRefusesAnotherUsersMessage) {
    if (!runs_as_root_with_runuser()) GTEST_SKIP() << "needs root to act as another user";
    Inbox inbox;
    MessageListener listener("QuilmoMediaCentreSingleInstanceMessage", inbox.callback());
    // Open the way so only the listener's own check stands between.
    for (fs::path p = listener.socket_path().parent_path(); p != root.parent_path();
         p = p.parent_path())
        fs::permissions(p, fs::perms::all, fs::perm_options::add);
    // Connecting to a Unix socket needs write permission on its file, and the loop above opened
    // only the folders.
    fs::permissions(listener.socket_path(), fs::perms::all, fs::perm_options::add);

    CaptureResult result = run_and_capture(
        {"/usr/sbin/runuser", "-u", "nobody", "--", "/usr/bin/python3", "-c",
         "import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\n"
         "try:\n  s.sendall(b'intruder')\n  s.shutdown(1)\n  print(repr(s.recv(10)))\n"
         "except (BrokenPipeError, ConnectionResetError):\n  print('refused')\n",
         listener.socket_path().string()},
        seconds(10));
    // Both outcomes are a refusal: the connection either closes without an answer, or breaks while
    // the client is still sending.
    EXPECT_TRUE(result.stdout_text == "b''\n" || result.stdout_text == "refused\n")
        << result.stdout_text << result.stderr_text;
    EXPECT_EQ(broadcast_message("QuilmoMediaCentreSingleInstanceMessage", "ours"), 1);
    // The list must hold this one entry exactly, which proves that the earlier text never reached
    // the callback and that the listener still works after refusing it.
    EXPECT_EQ(inbox.wait_for(1), std::vector<std::string>{"ours"});
}

}  // namespace
