// The running instance's end of the hand-off: the lock of the record, the
// listener waking on the record's message, and only our own command files taken.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>
#include <quilmo/platform/single_instance.h>
#include <nlohmann/json.hpp>

#include "shell/single_instance.h"
#include "shell/tests/shell_test_env.h"
#include "shell/tests/test_records.h"

namespace quilmo::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::media_record;
using testing::write_bytes;

// Gives each test its own XDG_RUNTIME_DIR and command file, so tests share no runtime files with
// one another.
class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Socket paths are short-limited: the runtime folder sits right under /tmp.
        char pattern[] = "/tmp/qsrun.XXXXXX";
        // mkdtemp writes the chosen name into the array it is given, so the pattern has to be a
        // writable local array.
        runtime = ::mkdtemp(pattern);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(runtime, ec);
    }
    testing::TempDir folder;
    fs::path runtime;
    // Built from folder, so it must stay declared after it: members are initialised in declaration
    // order.
    fs::path file = folder / "single_instance_command.json";
};

TEST_F(SingleInstanceTest, SecondLockReportsTheRunningInstance) {
    SingleInstanceLock first = create_single_instance_lock(media_record().single_instance);
    ASSERT_TRUE(first.handle);
    EXPECT_FALSE(first.already_running);
    EXPECT_EQ(first.handle->path().filename(), "QuilmoMediaCentreSingleInstance.lock");
    // This second lock is a temporary, gone at the end of the statement, so only first still holds
    // the name when it is reset below.
    EXPECT_TRUE(create_single_instance_lock(media_record().single_instance).already_running);
    first.handle.reset();
    EXPECT_FALSE(create_single_instance_lock(media_record().single_instance).already_running);
}

TEST_F(SingleInstanceTest, ReceiverTakesTheCommandFileWhenWoken) {
    // These three come before the receiver because its callback uses them: locals are destroyed in
    // reverse order, so the receiver goes first.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<ordered_json> commands;
    SingleInstanceReceiver receiver(
        media_record().single_instance, [this] { return file; },
        [&](const ordered_json& command) {
            std::lock_guard lock(mutex);
            commands.push_back(command);
            arrived.notify_all();
        });
    // The file must be complete before the broadcast, since the woken receiver reads it. The
    // expected 1 is the single listener.
    write_bytes(file, R"({"action": "restore"})");
    EXPECT_EQ(platform::broadcast_message(media_record().single_instance.message_name), 1);
    std::unique_lock lock(mutex);
    // The predicate also covers a command that arrived before the wait began; without it that
    // notification would be missed and the wait would run out its five seconds.
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !commands.empty(); }));
    EXPECT_EQ(commands.front().at("action"), "restore");
    EXPECT_FALSE(fs::exists(file));  // read once, then gone
}

TEST_F(SingleInstanceTest, TakesOnlyOurOwnRegularCommandFile) {
    write_bytes(file, R"({"action": "restore"})");
    auto command = take_single_instance_command(file);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->at("action"), "restore");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(take_single_instance_command(file));

    // A link to somebody's file is removed without being followed.
    write_bytes(folder / "elsewhere.json", R"({"action": "open_file", "path": "/etc/shadow"})");
    fs::create_symlink(folder / "elsewhere.json", file);
    EXPECT_FALSE(take_single_instance_command(file));
    // symlink_status looks at the link itself; plain exists() would follow it and miss a link left
    // dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_TRUE(fs::exists(folder / "elsewhere.json"));

    write_bytes(file, "[1, 2]");
    EXPECT_FALSE(take_single_instance_command(file));

    // Giving a file to another owner needs root, so an ordinary user's run leaves this part out.
    if (::geteuid() == 0) {
        // Planted by another user: refused.
        write_bytes(file, R"({"action": "restore"})");
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(take_single_instance_command(file));
        EXPECT_FALSE(fs::exists(file));
    }
}

}  // namespace
}  // namespace quilmo::shell
