// The loopback hand-off between two starts of a program: the port from the
// program's path as python3's hashlib gives it, the announcement answered with
// the process number, a word sent alone, and peers of other users refused.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/instance_channel.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::shell;
using namespace std::chrono_literals;

namespace {

// Gathers the words given to the server's callback, under a mutex so that the callback may run on
// another thread than the test.
class Words {
  public:
    void add(const std::string& word) {
        std::lock_guard<std::mutex> lock(mutex_);
        words_.push_back(word);
        changed_.notify_all();
    }
    bool wait_for(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The count covers all words since construction, so a test waiting for its second word
        // asks for 2. A word that came before the wait counts too; after 5 seconds without enough
        // the result is false.
        return changed_.wait_for(lock, 5s, [&] { return words_.size() >= count; });
    }
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> lock(mutex_);
        return words_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> words_;
};

// Runs `code` and returns what it printed, errors included, so a Python failure shows in the
// failed comparison. The code sits between the shell's single quotes and so must hold none itself.
std::string python(const std::string& code) {
    quilmo::shell::testing::TempDir dir;
    const std::string command =
        "/usr/bin/python3 -c '" + code + "' > " + (dir / "out").string() + " 2>&1";
    std::system(command.c_str());
    return quilmo::shell::testing::read_bytes(dir / "out");
}

}  // namespace

TEST(InstanceChannel, ThePortFollowsTheProgramsPathAsPythonHashesIt) {
    // The apostrophe in the second path would end the shell's quoting, so the path goes to Python
    // through a file.
    for (const char* path : {"/opt/QuilmoApps/QuilmoDiary/QuilmoDiary", "/tmp/it's here/Diary"}) {
        quilmo::shell::testing::TempDir dir;
        quilmo::shell::testing::write_bytes(dir / "path.txt", path);
        // Four hex digits modulo 2000 keep the port within 43000 to 44999: "ffff" is 65535, which
        // leaves 1535 and gives 44535.
        const std::string expected = python(
            "import hashlib; p=open(\"" + (dir / "path.txt").string() +
            "\").read(); print(43000 + int(hashlib.sha1(p.encode()).hexdigest()[:4], 16) % 2000)");
        EXPECT_EQ(std::to_string(instance_port_for_path(path)) + "\n", expected) << path;
    }
}

TEST(InstanceChannel, TheAnnouncementIsAnsweredAndEachWordHandedOn) {
    Words words;
    // Port 0 lets the system choose a free one, which port() then tells. `words` is declared first
    // so that it outlives the server whose callback refers to it.
    InstanceServer server(0, [&](const std::string& w) { words.add(w); });
    const HandOff first = hand_off_to_running_copy(server.port(), "new_task");
    EXPECT_TRUE(first.reached);
    // The number names this very process, which runs the same executable.
    ASSERT_TRUE(first.pid);
    EXPECT_EQ(*first.pid, ::getpid());
    ASSERT_TRUE(words.wait_for(1));
    // A word alone, in capitals with blanks around it, is read the same way.
    const std::string sent =
        python("import socket; s=socket.create_connection((\"127.0.0.1\", " +
               std::to_string(server.port()) +
               ")); s.sendall(b\" RESTORE\\n\"); s.shutdown(socket.SHUT_WR); s.recv(1)");
    ASSERT_TRUE(words.wait_for(2)) << sent;
    EXPECT_EQ(words.get(), (std::vector<std::string>{"new_task", "restore"}));
    // The two bytes of the accented letter are dropped, not turned into a plain "e".
    EXPECT_EQ(instance_message_text("  Re\xC3\xA9store \r\n"), "restore");
}

TEST(InstanceChannel, NothingListeningOrAnotherUsersListenerIsNoRunningCopy) {
    std::uint16_t free_port = 0;
    {
        // The probe's port is free again once the block ends, so the next hand-off finds no
        // listener there.
        InstanceServer probe(0, [](const std::string&) {});
        free_port = probe.port();
    }
    EXPECT_FALSE(hand_off_to_running_copy(free_port, "restore").reached);
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as nobody";
    quilmo::shell::testing::TempDir dir;
    const std::string script = (dir / "listen.py").string();
    // The script listens before it prints its port, and flushes because its output is a pipe;
    // otherwise the fgets below could wait without end. It answers the first message, so silence
    // is not what gets it refused.
    quilmo::shell::testing::write_bytes(
        dir / "listen.py",
        "import socket,sys\ns=socket.socket()\ns.setsockopt(socket.SOL_SOCKET,"
        " socket.SO_REUSEADDR, 1)\ns.bind((\"127.0.0.1\", 0))\ns.listen(1)\n"
        "print(s.getsockname()[1], flush=True)\nc,_=s.accept()\nc.recv(32)\n"
        "c.sendall(b\"1\")\nc.recv(32)\n");
    // The user nobody must be able to enter the folder and read the script.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    FILE* listener = ::popen(("runuser -u nobody -- /usr/bin/python3 " + script).c_str(), "r");
    ASSERT_NE(listener, nullptr);
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, listener), nullptr);
    const auto port = static_cast<std::uint16_t>(std::atoi(line));
    // The connection also lets the script get past accept and finish, which pclose waits for.
    EXPECT_FALSE(hand_off_to_running_copy(port, "restore").reached);
    ::pclose(listener);
}
