// The hand-off of a second start: the named lock, the command file's bytes and a
// real second process waking the running instance's receiver.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/single_instance.h>
#include <nlohmann/json.hpp>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/single_instance.h"
#include "mediacentre/engine/tests/engine_test_support.h"

namespace quilmo::media {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Gives each test a data folder and a runtime folder of its own, so that locks, sockets and
// command files of other runs cannot answer in place of the ones under test.
class SingleInstance : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testing::fresh_folder("single-instance");
        // Socket paths are short-limited: the runtime folder sits right under /tmp.
        char pattern[] = "/tmp/qmrun.XXXXXX";
        // mkdtemp overwrites the X characters in place, which is why the pattern is a writable
        // array and not a pointer to a literal.
        runtime = ::mkdtemp(pattern);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // The command file's path is taken from data_paths(), so this has to happen before a test
        // sends or receives anything.
        update_data_paths(folder / "data");
    }
    void TearDown() override {
        // The overload with an error code does not throw when a file cannot be removed.
        std::error_code ec;
        fs::remove_all(runtime, ec);
    }
    fs::path folder;
    fs::path runtime;
};

/// Collects what the receiver is given, waiting with a time-out.
struct Inbox {
    // Guards commands, which the receiver's callback fills while the test waits on another thread.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<ordered_json> commands;
    void add(const ordered_json& command) {
        std::lock_guard lock(mutex);
        commands.push_back(command);
        arrived.notify_all();
    }
    // Returns false if fewer than count commands are in when the time is up. The predicate is
    // tested before sleeping, so a command that arrived before the call is not missed.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(5) * base::testing::timeout_scale(),
                                [&] { return commands.size() >= count; });
    }
};

TEST_F(SingleInstance, CommandFileIsRawUtf8WithCrLfAndFixedOrder) {
    SingleInstanceCommand command;
    command.action = "play_station";
    command.station = StationCommandData{"Rádio Ü", "Preset", "http://x.example/", "Preset"};
    command.player_only = true;
    command.created_at_ms = 1700000000123;
    command.process_start_ms = 1700000000001;
    // No receiver runs in this test, so success here means that the file was written, not that
    // anybody answered.
    ASSERT_TRUE(send_command_to_existing_instance(command));
    EXPECT_EQ(
        testing::read_bytes(data_paths().single_instance_command_file),
        "{\r\n  \"action\": \"play_station\",\r\n  \"station\": {\r\n    \"name\": \"Rádio Ü\",\r\n"
        "    \"category\": \"Preset\",\r\n    \"stream_url\": \"http://x.example/\",\r\n"
        "    \"source\": \"Preset\"\r\n  },\r\n  \"player_only\": true,\r\n"
        "  \"created_at_ms\": 1700000000123,\r\n  \"process_start_ms\": 1700000000001\r\n}\r\n");

    SingleInstanceCommand files;
    files.action = "play_files";
    // A list that is set but empty is written as [], and false is written as well. Fields that
    // were not set are left out, such as station here, while the two times appear even when they
    // are 0.
    files.paths = std::vector<std::string>{};
    files.force_focus = false;
    EXPECT_EQ(
        single_instance_command_text(files),
        "{\r\n  \"action\": \"play_files\",\r\n  \"paths\": [],\r\n  \"force_focus\": false,\r\n"
        "  \"created_at_ms\": 0,\r\n  \"process_start_ms\": 0\r\n}\r\n");
}

TEST_F(SingleInstance, SecondStartWithPlayUrlReachesTheRunningInstance) {
    // The lock is taken before the second program starts and held to the end of the test, so that
    // program finds an instance already running.
    SingleInstanceMutex first = create_single_instance_mutex();
    ASSERT_TRUE(first.handle);
    // Declared before the receiver so that it is destroyed after it; the callback holds a
    // reference to it.
    Inbox inbox;
    shell::SingleInstanceReceiver receiver(
        media_centre_variant().single_instance,
        [] { return data_paths().single_instance_command_file; },
        [&](const ordered_json& command) { inbox.add(command); });

    // The second start runs in a program of its own: a fork of this process, whose
    // receiver already runs a thread, can hang in the child's first allocation.
    const platform::CaptureResult second = platform::run_and_capture(
        {(quilmo::testing::test_bin_dir() / "media_second_start").string(),
         (folder / "data").string(), "--play-url", "https://radio.example/jazz", "--station-name",
         "Jazz FM", "--station-category", "QuilmoSocial"},
        std::chrono::milliseconds(static_cast<long>(30000 * base::testing::timeout_scale())));
    // Stops here on a time-out, since the exit code and the message checks mean little for a
    // program that did not finish.
    ASSERT_FALSE(second.timed_out);
    EXPECT_EQ(second.exit_code, 0) << second.error << second.stderr_text;

    // The second program can exit before the receiver has handled its message, so the test has to
    // wait for the command.
    ASSERT_TRUE(inbox.wait_for(1));
    const ordered_json& command = inbox.commands.front();
    EXPECT_EQ(command.at("action"), "play_station");
    // The name and category come from the command line, while "Preset" as the source is filled in
    // without an argument for it.
    EXPECT_EQ(
        command.at("station"),
        ordered_json::parse(R"({"name":"Jazz FM","category":"QuilmoSocial",)"
                            R"("stream_url":"https://radio.example/jazz","source":"Preset"})"));
    EXPECT_EQ(command.at("player_only"), true);
    // Both times may fall in the same millisecond, so equality is allowed.
    EXPECT_LE(command.at("process_start_ms").get<long long>(),
              command.at("created_at_ms").get<long long>());
    // Read once, then gone.
    EXPECT_FALSE(fs::exists(data_paths().single_instance_command_file));
}

TEST_F(SingleInstance, UnwritableCommandFileTellsNobody) {
    // The mutex and the list are declared before the listener, so they outlive its callback.
    std::mutex mutex;
    std::vector<std::string> payloads;
    platform::MessageListener listener(media_centre_variant().single_instance.message_name,
                                       [&](const std::string& payload) {
                                           std::lock_guard<std::mutex> lock(mutex);
                                           payloads.push_back(payload);
                                       });
    // Returns a copy made under the lock, which lets the caller compare it without holding the
    // lock.
    const auto received = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return payloads;
    };
    // An ordinary file stands where a parent folder is needed, so the data folder cannot be
    // created. Unlike a read-only folder, this also holds when the tests run as root.
    testing::write_bytes(folder / "blocker", "a file where the data folder should be");
    update_data_paths(folder / "blocker" / "data");
    SingleInstanceCommand command;
    command.action = "restore";
    EXPECT_FALSE(send_command_to_existing_instance(command));
    // A message of our own after it: once that one is in, one sent before would be too.
    EXPECT_EQ(
        platform::broadcast_message(media_centre_variant().single_instance.message_name, "probe"),
        1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop ends at the first payload. A notice sent by the failed command would be in front of
    // the probe, so a list holding just the probe shows that none was sent.
    EXPECT_EQ(received(), std::vector<std::string>{"probe"});
}

}  // namespace
}  // namespace quilmo::media
