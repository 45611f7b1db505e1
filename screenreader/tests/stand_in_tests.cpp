// The stand-in screen reader as the suite's tests meet it: the real jfw.exe in a
// temporary runtime folder, driven over its socket and read back from its log.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <quilmo/platform/processes.h>
#include "base/tests/test_paths.h"
#include "base/text.h"
#include "screenreader/stand_in.h"

namespace fs = std::filesystem;
using nlohmann::json;
namespace platform = quilmo::platform;
using namespace quilmo::screenreader;
using namespace std::chrono_literals;

namespace {

fs::path jfw_exe() { return quilmo::testing::bin_dir() / "jfw.exe"; }

// Starts jfw.exe with `args`; its stderr is piped when `capture_stderr`.
platform::ChildProcess spawn_jfw(std::vector<std::string> args, bool capture_stderr = false) {
    args.insert(args.begin(), jfw_exe().string());
    platform::SpawnOptions options;
    if (capture_stderr) options.stderr_mode = platform::StdioMode::Pipe;
    return platform::ChildProcess(args, options);
}

// A child without an exit code counts as -1, which no test expects. A child ended by a signal
// reports 128 plus the signal number, as the SIGKILL test checks.
int wait_exit(platform::ChildProcess& child) { return child.wait().value_or(-1); }

// jfw.exe --run-script NAME and friends: (exit code, stderr).
std::pair<int, std::string> run_jfw(std::vector<std::string> args) {
    platform::ChildProcess child = spawn_jfw(std::move(args), true);
    // Stderr is read to its end before waiting. The other order could hang: a child with more
    // output than the pipe holds would never exit.
    std::string message = child.read_all_stderr();
    return {wait_exit(child), message};
}

// Probes by connecting alone and sends no request. The tests count log lines exactly, so such an
// empty connection must leave no record.
bool answers(const fs::path& socket) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating null must fit sun_path, 108 bytes on Linux. The fixture's
    // default socket path takes 53 characters.
    std::strcpy(address.sun_path, socket.c_str());
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Sends raw bytes as one request and returns the answer line.
std::string raw_request(const fs::path& socket, const std::string& bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in void
    // functions.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // MSG_NOSIGNAL turns a connection the server has closed into a failed send instead of a
    // SIGPIPE that would end the test program. The shutdown after it marks the end of the request
    // while leaving the reply side open.
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    ::shutdown(fd, SHUT_WR);
    std::string reply;
    // The reply may come in pieces, so reading goes on until the server closes the connection or
    // an error occurs.
    char buffer[256];
    ssize_t got;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, size_t(got));
    ::close(fd);
    return reply;
}

// Gives each test its own runtime folder and at most one server at a time. The environment is set
// in the test process itself, and both the server and the client runs of jfw.exe inherit it.
class StandInTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char name[] = "/tmp/quilmo-stand-in-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder_ = name;
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        ::setenv("HOME", (folder_ / "home").c_str(), 1);
        ::setenv("QUILMO_DATA_ROOT", (folder_ / "data").c_str(), 1);
        ::setenv("QUILMO_SCREEN_READER_SILENT", "1", 1);
        // The reading has tests of its own under the virtual desktop.
        ::setenv("QUILMO_SCREEN_READER_NO_READING", "1", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        // setenv lasts for the whole test process, so the paths chosen by one test would otherwise
        // carry over into the next.
        for (const char* name : {"QUILMO_SCREEN_READER_SOCKET", "QUILMO_SCREEN_READER_LOG",
                                 "QUILMO_BRAILLE_STATUS_FILE"})
            ::unsetenv(name);
        socket_ = folder_ / "quilmo-screen-reader.sock";
        log_ = folder_ / "quilmo-screen-reader.log";
    }

    void TearDown() override {
        // Set only when the test did not call stop(). The killed server is waited for before its
        // folder goes, so it can't write there during the removal.
        if (server_) {
            ::kill(server_->pid(), SIGKILL);
            wait_exit(*server_);
        }
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // Spawning returns before the server listens, so this polls the socket every 10 ms for up to
    // 10 seconds. A timeout ends only this helper: the calling test is marked as failed but
    // carries on.
    void start() {
        server_.emplace(spawn_jfw({}));
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!answers(socket_)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "jfw.exe did not listen on " << socket_;
            std::this_thread::sleep_for(10ms);
        }
    }

    // Needs a running server. Emptying server_ afterwards keeps TearDown from signalling a process
    // that has already been reaped and lets the test call start() again.
    int stop(int sig = SIGTERM) {
        ::kill(server_->pid(), sig);
        int code = wait_exit(*server_);
        server_.reset();
        return code;
    }

    // Tests call this straight after a reply without waiting, which holds the server to writing
    // the record before it answers. A missing log gives no lines, and a half-written one makes
    // json::parse throw.
    std::vector<json> log_lines() {
        std::vector<json> lines;
        std::ifstream in(log_);
        std::string line;
        while (std::getline(in, line)) lines.push_back(json::parse(line));
        return lines;
    }

    void write_braille_file(const std::string& bytes) {
        fs::path file = folder_ / "data" / "BrailleSupport" / "BrailleStatus.txt";
        fs::create_directories(file.parent_path());
        // The temporary stream is closed at the end of this statement, so the full contents are on
        // disk before the next request is sent. Earlier contents are replaced.
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // The defaults from SetUp; a test may point socket_ and log_ elsewhere before start(), since
    // the helpers use whatever they hold.
    fs::path folder_, socket_, log_;
    std::optional<platform::ChildProcess> server_;
};

TEST_F(StandInTest, LogsEachKindWithTimeSenderKindAndText) {
    start();
    const std::vector<Request> requests = {
        {"speak", "Playing Morning Show", false},
        {"speak", "Ärger über 𝄞 \"quoted\"\nnext line", true},
        {"speak", "", true},  // how a speaker silences itself
        {"stop", "", false},
        {"braille", "Volume 40", false},
        {"script", "SoundUp", false},
    };
    // Server and test read the same system-wide monotonic clock, so the times in the log can be
    // compared with these two directly.
    long long before = monotonic_ms();
    for (const auto& request : requests) send_request(socket_, request);
    long long after = monotonic_ms();

    auto lines = log_lines();
    // Fatal on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(lines.size(), requests.size());
    long long previous = before;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].dump());
        EXPECT_EQ(lines[i]["kind"], requests[i].kind);
        EXPECT_EQ(lines[i]["text"], requests[i].text);
        EXPECT_EQ(lines[i]["interrupt"], requests[i].interrupt);
        // The requests leave pid at 0, yet the record must name the process that sent them.
        EXPECT_EQ(lines[i]["pid"], ::getpid());
        long long t = lines[i]["t"];
        EXPECT_GE(t, previous);
        EXPECT_LE(t, after);
        previous = t;
        // Even the "script" request lacks this key, since only the Braille status script records
        // the file.
        EXPECT_FALSE(lines[i].contains("braille_file"));
    }
}

TEST_F(StandInTest, ReadingIsLoggedAsTheProgramItReadWithItsEvent) {
    start();
    EXPECT_EQ(
        json::parse(raw_request(socket_,
                                "{\"kind\":\"read\",\"text\":\"OK, push button\","
                                "\"interrupt\":true,\"pid\":4242,\"event\":\"focus\"}\n"))["ok"],
        true);
    // Without a pid the reading is the sender's; a pid on a speak request is ignored.
    raw_request(socket_, "{\"kind\":\"read\",\"text\":\"Notes\"}\n");
    raw_request(socket_, "{\"kind\":\"speak\",\"text\":\"hi\",\"pid\":4242}\n");
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["kind"], "read");
    EXPECT_EQ(lines[0]["text"], "OK, push button");
    EXPECT_EQ(lines[0]["interrupt"], true);
    EXPECT_EQ(lines[0]["pid"], 4242);
    EXPECT_EQ(lines[0]["event"], "focus");
    EXPECT_EQ(lines[1]["pid"], ::getpid());
    // A reading without an event is logged with an empty one, whereas a speak record has no such
    // key at all.
    EXPECT_EQ(lines[1]["event"], "");
    EXPECT_EQ(lines[2]["pid"], ::getpid());
    EXPECT_FALSE(lines[2].contains("event"));
}

// A program's message is not cut short by a reading of its own window that it
// caused: the reading waits behind the message, marked as not interrupting.
TEST_F(StandInTest, AReadingOfTheSpeakingProgramsWindowWaitsBehindItsMessage) {
    start();
    const std::string me = std::to_string(::getpid());
    // 23 characters at 60 ms each take 1380 ms, so the reading sent next must reach the server
    // within that time to count as waiting. Speech is booked under the sender's pid, hence the
    // reading below names this process.
    raw_request(socket_, "{\"kind\":\"speak\",\"text\":\"Entry added to the list\"}\n");
    raw_request(socket_,
                "{\"kind\":\"read\",\"text\":\"Results, table\",\"interrupt\":true,"
                "\"pid\":" +
                    me + ",\"event\":\"focus\"}\n");
    raw_request(socket_,
                "{\"kind\":\"read\",\"text\":\"Other window\",\"interrupt\":true,"
                "\"pid\":4242,\"event\":\"window\"}\n");
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1]["interrupt"], false);  // behind the program's own message
    EXPECT_EQ(lines[2]["interrupt"], true);   // another program's window
}

TEST(SpeechTimelineTest, ReadingsWaitWhileTheProgramSpeaksAndNotAfter) {
    // 11 × 60 = 660 ms. "OK" would come to 120 ms and is raised to the minimum of 300.
    const long long words = speaking_ms("Entry added");  // 11 characters
    EXPECT_EQ(words, 11 * SPEECH_MS_PER_CHARACTER);
    EXPECT_EQ(speaking_ms("OK"), SPEECH_MS_MINIMUM);
    EXPECT_EQ(speaking_ms("é"), SPEECH_MS_MINIMUM);  // characters, not bytes
    SpeechTimeline t;
    EXPECT_FALSE(t.reading_waits(7, 1000));
    t.spoke(7, 1000, "Entry added", false);
    EXPECT_TRUE(t.reading_waits(7, 1030));
    EXPECT_FALSE(t.reading_waits(8, 1030));  // another program
    // Speech from 1000 ends at 1660, and that moment itself no longer counts as speaking.
    EXPECT_FALSE(t.reading_waits(7, 1000 + words));
    // A message that does not interrupt is said after the one before it.
    t.spoke(7, 2000, "Entry added", false);
    // The first message ends at 2660, so this one runs from there to 3320 rather than from 2010. A
    // reading therefore still waits at 2760 but not at 3320.
    t.spoke(7, 2010, "Entry added", false);
    EXPECT_TRUE(t.reading_waits(7, 2000 + words + 100));
    EXPECT_FALSE(t.reading_waits(7, 2000 + 2 * words));
    // An interrupting one starts now; a stop ends it.
    t.spoke(7, 5000, "Entry added", false);
    // Starting now, "OK" ends at 5310; the message it cuts off would have lasted until 5660.
    t.spoke(7, 5010, "OK", true);
    EXPECT_FALSE(t.reading_waits(7, 5010 + SPEECH_MS_MINIMUM));
    t.spoke(7, 6000, "Entry added", false);
    // Without the stop, the message would hold readings back until 6660.
    t.stopped(7, 6010);
    EXPECT_FALSE(t.reading_waits(7, 6011));
}

TEST_F(StandInTest, RunScriptOptionSendsOneScriptRequestAndFailsWithoutStandIn) {
    // No server has been started yet, so the client must fail with a readable message rather than
    // wait for one.
    auto [code, message] = run_jfw({"--run-script", "BrailleQuilmoStatus"});
    EXPECT_EQ(code, 1);
    EXPECT_NE(message.find("not running"), std::string::npos) << message;

    start();
    // Spawned directly instead of through run_jfw, because the client's pid is compared with the
    // log below.
    platform::ChildProcess client = spawn_jfw({"--run-script", "SoundMute"});
    EXPECT_EQ(wait_exit(client), 0);
    EXPECT_EQ(run_jfw({"--speak", "Hello"}).first, 0);
    auto lines = log_lines();
    // Two records, not three: the request that found no server was not kept for later.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["kind"], "script");
    EXPECT_EQ(lines[0]["text"], "SoundMute");
    EXPECT_EQ(lines[0]["pid"], client.pid());
    EXPECT_EQ(lines[1]["kind"], "speak");
    EXPECT_EQ(lines[1]["text"], "Hello");
}

TEST_F(StandInTest, BrailleStatusScriptRecordsTheFileAsItIsThen) {
    start();
    // With no file, the record still has the braille_file key, but its value is null.
    send_request(socket_, {"script", "BrailleQuilmoStatus", false});  // no file yet
    write_braille_file(quilmo::base::utf16le_with_bom(u"Track 1\r\nÄ𝄞"));
    send_request(socket_, {"script", "BrailleQuilmoStatus", false});
    write_braille_file(quilmo::base::utf16le_with_bom(u"Now"));
    // The blanks around the name are trimmed before it is compared and logged.
    send_request(socket_, {"script", " BrailleQuilmoStatus ", false});
    send_request(socket_, {"script", "SoundUp", false});

    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0]["braille_file"].is_null());
    // The log is read only after the file has been overwritten, so this text must have been copied
    // into the record when the script ran.
    EXPECT_EQ(lines[1]["braille_file"], "Track 1\r\nÄ𝄞");
    EXPECT_EQ(lines[2]["text"], "BrailleQuilmoStatus");
    EXPECT_EQ(lines[2]["braille_file"], "Now");
    EXPECT_FALSE(lines[3].contains("braille_file"));
}

TEST_F(StandInTest, EnvironmentChoosesSocketLogAndBrailleFile) {
    // The test creates neither "elsewhere" nor "logs"; the server has to make both folders itself.
    socket_ = folder_ / "elsewhere" / "sr.sock";
    log_ = folder_ / "logs" / "sr.log";
    fs::path braille = folder_ / "braille.txt";
    std::ofstream(braille, std::ios::binary) << quilmo::base::utf16le_with_bom(u"Ok");
    ::setenv("QUILMO_SCREEN_READER_SOCKET", socket_.c_str(), 1);
    ::setenv("QUILMO_SCREEN_READER_LOG", log_.c_str(), 1);
    ::setenv("QUILMO_BRAILLE_STATUS_FILE", braille.c_str(), 1);
    start();
    // The client takes the socket path from the same variable as the server, otherwise it would
    // find nobody at the default place.
    EXPECT_EQ(run_jfw({"--run-script", "BrailleQuilmoStatus"}).first, 0);
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["braille_file"], "Ok");
    EXPECT_FALSE(fs::exists(folder_ / "quilmo-screen-reader.sock"));
}

TEST_F(StandInTest, BadRequestsAreRefusedAndNotLogged) {
    start();
    const std::vector<std::string> bad = {
        "not json\n",
        "[\"speak\"]\n",
        "{\"text\":\"no kind\"}\n",
        "{\"kind\":\"shout\",\"text\":\"x\"}\n",
        "{\"kind\":\"speak\",\"text\":5}\n",
        "{\"kind\":\"speak\",\"text\":\"x\",\"interrupt\":\"yes\"}\n",
        "{\"kind\":\"script\",\"text\":\"   \"}\n",
        "{\"kind\":\"read\",\"text\":\"OK\",\"pid\":\"12\"}\n",
        "{\"kind\":\"read\",\"text\":\"OK\",\"pid\":-3}\n",
        "{\"kind\":\"read\",\"text\":\"OK\",\"event\":7}\n",
    };
    for (const auto& request : bad) {
        SCOPED_TRACE(request);
        json reply = json::parse(raw_request(socket_, request));
        EXPECT_EQ(reply["ok"], false);
        EXPECT_FALSE(reply.value("error", "").empty());
    }
    // send_request turns a refusal into an exception, so callers can't mistake it for success.
    EXPECT_THROW(send_request(socket_, {"script", "", false}), std::runtime_error);
    // A request without its line end still counts once the sender is done.
    EXPECT_EQ(json::parse(raw_request(socket_, "{\"kind\":\"stop\"}"))["ok"], true);
    auto lines = log_lines();
    // The ten malformed lines and the empty script name left no record; only the stop request did.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["kind"], "stop");
}

TEST_F(StandInTest, StaleSocketIsReplacedAndALiveOneIsNot) {
    // A socket file nobody listens on, as a killed instance leaves it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_.c_str());
    // Binding creates the socket file, and closing the descriptor does not remove it. Connecting
    // to it is then refused, as the check below confirms.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_FALSE(answers(socket_));

    start();
    auto [code, message] = run_jfw({});
    // The second instance must give up with its own exit code and leave the first one's socket
    // alone, which the next request proves.
    EXPECT_EQ(code, 3);
    EXPECT_NE(message.find("Another"), std::string::npos) << message;
    send_request(socket_, {"speak", "still here", false});
    ASSERT_EQ(log_lines().size(), 1u);

    // SIGKILL leaves the socket behind: the next start takes it over.
    EXPECT_EQ(stop(SIGKILL), 128 + SIGKILL);
    EXPECT_TRUE(fs::exists(socket_));
    start();
    send_request(socket_, {"speak", "again", false});
    // The log is appended to across restarts, so the line from the killed server is still there.
    EXPECT_EQ(log_lines().size(), 2u);
}

TEST_F(StandInTest, SigtermEndsCleanlyAndRemovesTheSocket) {
    start();
    EXPECT_EQ(stop(SIGTERM), 0);
    EXPECT_FALSE(fs::exists(socket_));
    EXPECT_THROW(send_request(socket_, {"speak", "nobody", false}), std::runtime_error);
}

// Orca is a Python program: its process is the interpreter, known by the script it
// runs, and only while it runs.
TEST(OtherScreenReader, OrcaIsKnownByTheScriptItsInterpreterRuns) {
    char folder[] = "/tmp/quilmo-orca-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const fs::path script = fs::path(folder) / "orca";
    std::ofstream(script) << "import time\ntime.sleep(60)\n";
    // The script file already exists but nothing runs it, so a file alone must not count. This
    // also requires that no real Orca runs on the test machine.
    EXPECT_FALSE(other_screen_reader_running());
    {
        // The script comes after an interpreter option and before one of its own, so it has to be
        // found among the arguments, not at a fixed end.
        platform::ChildProcess orca({"/usr/bin/python3", "-u", script.string(), "--replace"});
        bool seen = false;
        // The new process may not show its final command line at once, so the check is repeated
        // for up to 200 × 20 ms, about 4 seconds.
        for (int i = 0; i < 200 && !seen; ++i) {
            seen = other_screen_reader_running();
            if (!seen) std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(seen);
        orca.terminate();
    }
    // Checked once without waiting, so the process must be gone by the time the scope above ends.
    EXPECT_FALSE(other_screen_reader_running());
    fs::remove_all(folder);
}

TEST(BrailleFileDecoding, ByteOrderMarksAndDamage) {
    // Cases with zero bytes give their length, since a string built from a plain literal stops at
    // the first zero. Some literals are split because a hex escape would otherwise swallow a
    // following "A" or "B" as another digit.
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {std::string("\xFF\xFE"
                     "A\0\r\0\n\0B\0",
                     10),
         "A\r\nB"},
        {std::string("\xFE\xFF\0A\0\xE9", 6), "Aé"},
        {"\xEF\xBB\xBFplain \xC3\xA9", "plain é"},
        {"no mark", "no mark"},
        {std::string("\xFF\xFE", 2), ""},
        {std::string("\xFF\xFE"
                     "\x00\xD8"
                     "A\0",
                     6),
         "\xEF\xBF\xBD"
         "A"},  // lone surrogate
        {std::string("\xFF\xFE"
                     "A\0B",
                     5),
         "A\xEF\xBF\xBD"},  // odd byte
        {"bad \xC3 byte \xED\xA0\x80",
         "bad \xEF\xBF\xBD byte \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    // A lone UTF-16 surrogate becomes one U+FFFD, but the same surrogate written as three UTF-8
    // bytes becomes three, one for each byte.
    for (const auto& c : cases) EXPECT_EQ(decode_braille_file(c.bytes), c.text) << c.text;
}

}  // namespace
