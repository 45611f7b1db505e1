// The activation port as other processes meet it: lines from a shell, from
// another user and oversized ones, over the real port and listener; and the
// drafts waiting for QuilmoWord's returns.
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/scheduler.h"
#include "social/commands/activation_server.h"
#include "social/core/constants.h"
#include "social/tests/social_test_env.h"

namespace {

using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;

// The one activation port is fixed: tests that listen on it take turns.
class PortLock {
  public:
    PortLock() : fd_(::open("/tmp/quilmo-49731.lock", O_CREAT | O_RDWR, 0666)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~PortLock() {
        if (fd_ >= 0) ::close(fd_);
    }

  private:
    int fd_;
};

class ActivationPort : public ::testing::Test {
  protected:
    PortLock lock;
    shell::ManualScheduler scheduler;
    std::vector<ActivationMessage> heard;
    ActivationServer server{scheduler, [this](const ActivationMessage& m) { heard.push_back(m); }};

    // The listener's thread posts; the posted calls run here, as on the UI thread.
    bool wait_heard(std::size_t count, std::chrono::milliseconds deadline = 10s) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            scheduler.run_posted();
            if (heard.size() >= count) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Sends the bytes as `user` (empty: ours) from another process and, as our own
    // senders do, keeps the connection until the listener has closed it: the owner
    // of a socket already closed cannot be told any more. A refused sender may be
    // cut off at any step.
    static int send_from_python(const std::string& bytes, const std::string& user = "") {
        const std::string script =
            "import socket, sys\n"
            "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
            "try:\n"
            "    s.sendall(sys.argv[2].encode())\n"
            "    s.shutdown(socket.SHUT_WR)\n"
            "    s.recv(1)\n"
            "except OSError:\n"
            "    pass\n";
        const std::string command = (user.empty() ? "" : "/usr/sbin/runuser -u " + user + " -- ") +
                                    "python3 -c " + quoted(script) + " " +
                                    std::to_string(ACTIVATION_PORT) + " " + quoted(bytes);
        return run_shell(command);
    }
};

TEST_F(ActivationPort, ALineThatIsNotJsonIsAnActivationWithoutPathsAndStrangersAreDropped) {
    ASSERT_TRUE(server.start(ACTIVATION_PORT));
    EXPECT_EQ(server.port(), ACTIVATION_PORT);
    // A second server on the taken port fails and leaves the first one listening.
    ActivationServer second(scheduler, [](const ActivationMessage&) {});
    EXPECT_FALSE(second.start(ACTIVATION_PORT));
    EXPECT_FALSE(second.running());

    ASSERT_EQ(send_from_python("hello\n"), 0);
    ASSERT_TRUE(wait_heard(1));
    EXPECT_FALSE(heard[0].quilmoword_return);
    EXPECT_TRUE(heard[0].paths.empty());
    EXPECT_EQ(heard[0].compose_file, "");

    // Another user's line, and one of more than 64 KiB, are dropped unread. One
    // connection is served at a time, so once our next line is heard the others
    // have been dealt with.
    if (::geteuid() == 0 && ::access("/usr/sbin/runuser", X_OK) == 0) {
        EXPECT_EQ(send_from_python("{\"action\": \"activate\", \"paths\": [\"x\"]}\n", "nobody"),
                  0);
    }
    EXPECT_EQ(run_shell("python3 -c " +
                        quoted("import socket\n"
                               "s = socket.create_connection(('127.0.0.1', 49731))\n"
                               "try:\n"
                               "    s.sendall(b'{\"paths\": [\"' + b'a' * 70000 + b'\"]}\\n')\n"
                               "    s.shutdown(socket.SHUT_WR)\n"
                               "    s.recv(1)\n"
                               "except OSError:\n"
                               "    pass\n")),
              0);
    ASSERT_TRUE(send_activation_request({"", "/home/user/one.txt"}, "", ACTIVATION_PORT));
    ASSERT_TRUE(wait_heard(2));
    scheduler.run_posted();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].paths, std::vector<std::string>{"/home/user/one.txt"});
    EXPECT_EQ(launch_paths_status(heard[1].paths), "QuilmoSocial activated from file launch.");
    EXPECT_EQ(launch_paths_status({}), "");

    // A stopped server hears nothing more, and what it had handed over is dropped.
    ASSERT_TRUE(send_activation_request({}, "/tmp/x.txt", ACTIVATION_PORT));
    server.stop();
    scheduler.run_posted();
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_FALSE(send_activation_request({}, "", ACTIVATION_PORT));
}

TEST(QuilmoWordDrafts, ADraftTakesEveryReturnWhileItsDialogIsOpen) {
    QuilmoWordDrafts drafts;
    bool open = true;
    bool accepts = true;
    std::vector<std::string> texts;
    drafts.add("abc", {[&] { return open; },
                       [&](const std::string& text) {
                           texts.push_back(text);
                           return accepts;
                       }});
    using Outcome = QuilmoWordDrafts::Outcome;
    EXPECT_EQ(drafts.deliver(" abc\n", "first"), Outcome::Applied);
    EXPECT_EQ(drafts.deliver("abc", "second"), Outcome::Applied);
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(drafts.deliver("", "x"), Outcome::NoReceiver);
    EXPECT_EQ(drafts.deliver("other", "x"), Outcome::NoReceiver);
    accepts = false;
    EXPECT_EQ(drafts.deliver("abc", "third"), Outcome::ApplyFailed);
    open = false;
    EXPECT_EQ(drafts.deliver("abc", "fourth"), Outcome::NoReceiver);
    EXPECT_EQ(texts.size(), 3u);
    drafts.forget_closed();
    EXPECT_EQ(drafts.size(), 0u);
}

}  // namespace
