#include <quilmo/platform/processes.h>
#include <quilmo/platform/screen_reader.h>
#include <quilmo/platform/testing.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/tests/gate.h"
#include "base/tests/test_paths.h"
#include "platform/fake/fake_screen_reader.h"
#include "sys_test_env.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace quilmo::platform;

namespace {

// A screen reader's socket end: answers each request line with `reply` (or not
// at all when `reply` is empty) and keeps the requests.
class TinyServer {
  public:
    // Binds and listens before returning, so a client may connect as soon as the object exists.
    // The socket file must not exist yet, or bind fails.
    TinyServer(fs::path path, std::string reply)
        : path_(std::move(path)), reply_(std::move(reply)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the array holds; the address was zeroed, so the path
        // stays terminated.
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        // Started in the constructor's body, when all members are built, including the mutex and
        // the list declared after the thread.
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: stop_ is set first so that the loop ends once it is woken, then the gate
    // frees a hanging reply and the shutdown wakes a blocked accept. The descriptor is closed only
    // after the join, while no thread can still be using it.
    ~TinyServer() {
        stop_ = true;
        hang_.open();
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    // Returns a copy taken under the lock, since the server thread may still be adding to the
    // list.
    std::vector<nlohmann::json> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

  private:
    // Handles one connection at a time and reads a single line from each, so every request needs
    // its own connection.
    void serve() {
        while (!stop_) {
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string line;
            char c;
            while (::read(client, &c, 1) == 1 && c != '\n') line += c;
            {
                // Recorded before the reply is sent, so a client that has its answer can count on
                // the request being in the list. Text that is not JSON is stored as a discarded
                // value, because parsing is told not to throw.
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(nlohmann::json::parse(line, nullptr, false));
            }
            if (!reply_.empty()) {
                std::string answer = reply_ + "\n";
                [[maybe_unused]] auto sent = ::write(client, answer.data(), answer.size());
            } else {
                // The connection stays open without an answer until the destructor opens the gate;
                // the limit only keeps a broken test from waiting for ever.
                hang_.wait_for(milliseconds(10000));  // a reader that hangs until we are done
            }
            ::close(client);
        }
    }

    fs::path path_;
    std::string reply_;
    int fd_ = -1;
    // Written by the destructor and read by the server thread, hence atomic.
    std::atomic<bool> stop_{false};
    quilmo::testing::Gate hang_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<nlohmann::json> requests_;
};

class ScreenReaderTest : public testing_support::TempHomeTest {
  protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // The server binds here and the client finds the same path through the environment
        // variable.
        socket = root / "run" / "sr.sock";
        env.set("QUILMO_SCREEN_READER_SOCKET", socket.string());
    }
    fs::path socket;
};

TEST_F(ScreenReaderTest, SocketPathDefaultsToTheRuntimeFolder) {
    env.unset("QUILMO_SCREEN_READER_SOCKET");
    EXPECT_EQ(screen_reader_socket_path(), root / "run" / "quilmo-screen-reader.sock");
}

TEST_F(ScreenReaderTest, RequestsReachTheScreenReaderAsJsonLines) {
    TinyServer server(socket, R"({"ok":true})");
    EXPECT_TRUE(jaws_api_available());
    EXPECT_TRUE(jaws_say("Playing \"Radio 4\" — 3 min", true));
    EXPECT_TRUE(jaws_say("Paused", false));
    EXPECT_TRUE(jaws_stop_speech());
    EXPECT_TRUE(jaws_braille("Volume 50%"));
    EXPECT_TRUE(jaws_run_script("BrailleQuilmoStatus"));

    auto requests = server.requests();
    // Five for the two spoken lines, the stop, the braille and the script. A bare connection would
    // also have left an entry, so the availability check made none.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0], (nlohmann::json{{"kind", "speak"},
                                           {"text", "Playing \"Radio 4\" — 3 min"},
                                           {"interrupt", true}}));
    EXPECT_EQ(requests[1]["interrupt"], false);
    EXPECT_EQ(requests[2]["kind"], "stop");
    EXPECT_EQ(requests[3], (nlohmann::json{{"kind", "braille"}, {"text", "Volume 50%"}}));
    EXPECT_EQ(requests[4], (nlohmann::json{{"kind", "script"}, {"text", "BrailleQuilmoStatus"}}));
}

TEST_F(ScreenReaderTest, RefusalsMissingAndHangingReadersGiveFalse) {
    auto start = steady_clock::now();
    EXPECT_FALSE(jaws_api_available());
    EXPECT_FALSE(jaws_say("nobody listens", false));
    EXPECT_FALSE(jaws_run_script("BrailleQuilmoStatus"));
    // With no socket file there is nothing to wait for, so all three calls together must fail
    // quickly.
    EXPECT_LT(steady_clock::now() - start, milliseconds(100));

    {
        TinyServer refusing(socket, R"({"ok":false,"error":"No script was named."})");
        // The server did answer, so this false comes from the "ok" field in its reply and not from
        // a lost connection.
        EXPECT_FALSE(jaws_run_script(" "));
    }
    {
        TinyServer garbled(socket, "not json");
        EXPECT_FALSE(jaws_say("x", false));
    }
    {
        TinyServer hanging(socket, "");
        start = steady_clock::now();
        EXPECT_FALSE(jaws_say("x", false));
        // The server would stay silent for ten seconds, so passing this bound means that the
        // client gave up by itself.
        EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
    }
    // The path now exists but is no socket, so its existence alone must not count as a reader.
    std::ofstream(socket) << "a plain file is not the API";
    EXPECT_FALSE(jaws_api_available());
}

TEST_F(ScreenReaderTest, LauncherStartsTheScreenReaderProgramByArgv) {
    fs::path launcher = root / "jfw.exe";
    fs::path out = root / "args.txt";
    // The script prints one argument per line to a temporary name and then renames it, so the
    // output file appears only when it is complete.
    std::ofstream(launcher) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << out.string()
                            << ".tmp && mv " << out.string() << ".tmp " << out.string() << "\n";
    fs::permissions(launcher, fs::perms::owner_all);
    env.set("QUILMO_SCREEN_READER_EXE", launcher.string());
    EXPECT_EQ(screen_reader_executable(), launcher);

    // Quotes, a semicolon and a command substitution must arrive as one literal argument; a shell
    // in between would have changed them.
    ASSERT_TRUE(run_script_via_launcher("Say \"hi\"; $(touch pwned)"));
    // The launched program runs on its own, so the test polls for its output for up to five
    // seconds.
    auto give_up = steady_clock::now() + seconds(5);
    while (!fs::exists(out) && steady_clock::now() < give_up)
        std::this_thread::sleep_for(milliseconds(10));
    std::ifstream in(out);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "--run-script\nSay \"hi\"; $(touch pwned)\n");

    env.set("QUILMO_SCREEN_READER_EXE", (root / "missing.exe").string());
    EXPECT_FALSE(run_script_via_launcher("BrailleQuilmoStatus"));
}

TEST_F(ScreenReaderTest, OtherScreenReaderIsFalseAtOnceWithoutSpeechDispatcher) {
    auto start = steady_clock::now();
    EXPECT_FALSE(other_screen_reader_say("hello", true));
    // The first call ran with the fixture's settings. Without these two variables the client has
    // to look for a socket itself.
    env.unset("QUILMO_NO_SPEECH_DISPATCHER");
    env.unset("SPEECHD_ADDRESS");
    // The temporary runtime folder has no speech-dispatcher socket.
    EXPECT_FALSE(other_screen_reader_say("hello", true));
    EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
}

TEST_F(ScreenReaderTest, FakeRecordsWhatItWasAsked) {
    auto fake = std::make_shared<FakeScreenReader>();
    set_screen_reader_for_testing(fake);
    EXPECT_TRUE(jaws_say("one", true));
    EXPECT_TRUE(jaws_run_script("BrailleQuilmoStatus"));
    EXPECT_FALSE(other_screen_reader_say("two", false));
    // From here the fake answers false and records nothing, so "three" is absent from the expected
    // calls, as is "two", which went to the other reader.
    fake->available = false;
    EXPECT_FALSE(jaws_say("three", false));
    set_screen_reader_for_testing(nullptr);
    using Call = FakeScreenReader::Call;
    EXPECT_EQ(fake->calls(), (std::vector<Call>{{"speak", "one", true},
                                                {"script", "BrailleQuilmoStatus", false}}));
}

}  // namespace

namespace {

// Both ends together: this client against the stand-in screen reader the build makes.
TEST_F(ScreenReaderTest, TheStandInScreenReaderHearsUs) {
    fs::path program = quilmo::testing::bin_dir() / "jfw.exe";
    if (!fs::exists(program)) GTEST_SKIP() << "the stand-in is not built: " << program;
    fs::path log = root / "sr.log";
    env.set("QUILMO_SCREEN_READER_LOG", log.string());
    env.set("QUILMO_SCREEN_READER_SILENT", "1");
    env.set("QUILMO_BRAILLE_STATUS_FILE", (root / "BrailleStatus.txt").string());
    env.set("QUILMO_SCREEN_READER_EXE", program.string());
    ChildProcess reader({program.string()});
    // The new process needs time to create its socket, so availability is polled before the first
    // request.
    auto give_up = steady_clock::now() + seconds(5);
    while (!jaws_api_available() && steady_clock::now() < give_up)
        std::this_thread::sleep_for(milliseconds(10));
    ASSERT_TRUE(jaws_api_available());

    EXPECT_TRUE(jaws_say("Hello from the suite", true));
    EXPECT_TRUE(jaws_stop_speech());
    EXPECT_TRUE(run_script_via_launcher("PlayPause"));

    std::vector<nlohmann::json> lines;
    give_up = steady_clock::now() + seconds(5);
    while (lines.size() < 3 && steady_clock::now() < give_up) {
        std::this_thread::sleep_for(milliseconds(20));
        // Each round reads the log again from the top, so the lines of the previous round must go
        // or they would be counted twice.
        lines.clear();
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["kind"], "speak");
    EXPECT_EQ(lines[0]["text"], "Hello from the suite");
    EXPECT_EQ(lines[0]["interrupt"], true);
    EXPECT_EQ(lines[1]["kind"], "stop");
    EXPECT_EQ(lines[2]["kind"], "script");
    EXPECT_EQ(lines[2]["text"], "PlayPause");
    reader.terminate(milliseconds(2000));
}

}  // namespace
