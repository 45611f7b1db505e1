// The second start's signal: its one JSON line with the token from the setting, what
// the running copy takes as one, and delivery to a real loopback listener.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include <gtest/gtest.h>
#include <quilmo/platform/single_instance.h>

#include "notes/instance_ipc.h"
#include "notes/notes_location.h"
#include "notes/tests/notes_test_support.h"

using namespace quilmo;
using namespace quilmo::notes;

TEST(NotesActivation, OnlyTheWholeTokenObjectActivates) {
    // The line feed closes the message, so the listener can tell a complete line before the
    // connection ends.
    EXPECT_EQ(activation_message("QuilmoNotesActivate"), "{\"token\": \"QuilmoNotesActivate\"}\n");
    EXPECT_EQ(std::string(DEFAULT_INSTANCE_IPC_TOKEN).size(), 19u);
    // White space before the object and a missing line feed are accepted. Two objects in one
    // request are refused, although each alone would do. The token must be a string, so the number
    // 5 counts as no match.
    struct Case {
        std::string request;
        bool activates;
    } cases[] = {
        {"{\"token\": \"T\"}\n", true},
        {"  {\"token\": \"T\"}", true},  // no line feed, the peer closed
        {"{\"token\": \"T\"}\n{\"token\": \"T\"}", false},
        {"{\"token\": \"other\"}\n", false},
        {"[\"T\"]\n", false},
        {"{\"token\": 5}\n", false},
        {"not json", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_activation_request(c.request, "T"), c.activates) << c.request;
}

TEST(NotesActivation, TheTokenComesFromTheSettingAndReachesTheListener) {
    notes::testing::TempFolder root;
    ::setenv(DATA_DIR_ENV, (root.path() / "Notes").string().c_str(), 1);
    // There is no settings file yet, so the built-in token is used.
    EXPECT_EQ(instance_ipc_token(), DEFAULT_INSTANCE_IPC_TOKEN);
    // The folder is asked for after the variable is set, so the file goes to the temporary folder.
    notes::testing::write_bytes(default_data_dir() / INSTANCE_SETTINGS_FILE,
                                "{\"token\": \"SettingTokenOfMine\"}");
    EXPECT_EQ(instance_ipc_token(), "SettingTokenOfMine");

    // Declared before the listener and so destroyed after it, because its handler uses all three
    // by reference.
    std::mutex mutex;
    std::condition_variable arrived;
    std::string received;
    // Port 0 lets the system choose a free port, which listener.port() then reports.
    platform::LoopbackListener listener(0, [&](const std::string& request) {
        std::lock_guard<std::mutex> lock(mutex);
        received = request;
        arrived.notify_all();
    });
    ASSERT_TRUE(send_activation_to_existing_instance(listener.port()));
    std::unique_lock<std::mutex> lock(mutex);
    // The condition covers a message that arrived before the wait began. After five seconds the
    // test goes on and the check below fails.
    arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !received.empty(); });
    EXPECT_TRUE(is_activation_request(received, "SettingTokenOfMine")) << received;
    ::unsetenv(DATA_DIR_ENV);
}
