// settings.json of the main window: defaults, the file set aside, the
// per-account block with its migration, the debounced saves and the backups.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/scheduler.h"
#include "social/core/settings_backups.h"
#include "social/tests/social_test_env.h"
#include "social/timeline/settings_file.h"

namespace fs = std::filesystem;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using nlohmann::ordered_json;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Runs the settings file against a real temporary folder while time stands still until a test
// moves it. make() ties a SettingsFile to the fixture's scheduler, clock and failure counter, so
// scheduler.advance() sets off delayed writes and clock->advance() ages the backups, independently
// of each other. Tests change settings() in memory and then read the disk to see what was written
// and when. Two tests instead pass JSON straight to the functions that pick the account block and
// the active account.
class SocialSettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "Settings");
        write_all(dir / "Settings/accounts.json", "[]");
    }
    SettingsFile make() {
        return SettingsFile(dir.path,
                            {&scheduler, clock, nullptr, [this](const auto&) { ++failures; }});
    }
    fs::path file() const { return dir / "Settings/settings.json"; }
    size_t backups() { return list_settings_backups(dir.path).size(); }

    TempDir dir;
    quilmo::shell::ManualScheduler scheduler;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    int failures = 0;
};

TEST_F(SocialSettingsFile, MissingOrUnusableFilesGiveTheDefaults) {
    auto settings = make();
    EXPECT_EQ(settings.load(), "");
    EXPECT_EQ(
        settings.settings().dump(),
        R"({"reverse_timelines":false,"condense_mentions":false,"quick_navigation_enabled":false})");

    for (const char* bad : {"[1, 2]", "{broken"}) {
        write_all(file(), bad);
        auto again = make();
        EXPECT_NE(again.load(), "") << bad;
        EXPECT_EQ(again.settings(), default_settings()) << bad;
        // Set aside before anything writes over it.
        EXPECT_FALSE(fs::exists(file())) << bad;
        // The content has to match as well as the prefix, which rfind at position 0 tests: on the
        // second pass the file kept by the first is still in the folder, and its name alone would
        // satisfy the check.
        bool kept = false;
        for (const auto& entry : fs::directory_iterator(dir / "Settings"))
            kept |= entry.path().filename().string().rfind("settings.json.unreadable-", 0) == 0 &&
                    read_all(entry.path()) == bad;
        EXPECT_TRUE(kept) << bad;
    }
}

TEST_F(SocialSettingsFile, TheFirstBlockTakesTheSingleAccountLayout) {
    ordered_json settings = {
        {"timeline_order", {"Home", "Sent"}},
        {"dynamic_timelines", {{"Search: a", {{"kind", "search"}}}}},
        {"timeline_positions", {{"Home", "5"}}},
        {"speech_timelines", "not an object"},
        {"last_seen_startup_items", {{"Mentions", "9"}}},
    };
    const auto& first = account_settings_block(settings, "m|1");
    EXPECT_EQ(first["timeline_order"].dump(), R"(["Home","Sent"])");
    EXPECT_EQ(first["timeline_positions"].dump(), R"({"Home":"5"})");
    EXPECT_EQ(first["last_seen_startup_items"].dump(), R"({"Mentions":"9"})");
    EXPECT_TRUE(first.contains("dynamic_timelines"));
    // The old value is a string where an object is expected, so it is left behind instead of being
    // carried into the block.
    EXPECT_FALSE(first.contains("speech_timelines"));
    // The top level keeps its keys; a second block takes nothing.
    EXPECT_TRUE(settings.contains("timeline_order"));
    EXPECT_TRUE(account_settings_block(settings, "m|2").empty());
    EXPECT_TRUE(settings["accounts"].contains("m|1"));
    // Without an account the block is `default`, and replaces a broken one.
    settings["accounts"]["default"] = 3;
    EXPECT_TRUE(account_settings_block(settings, "").is_object());
}

TEST_F(SocialSettingsFile, TheActiveAccountIsTheStoredOneWhileItIsSignedIn) {
    const Account a{"https://a.test", "c", "s", "t", "ann", "1", "mastodon"};
    const Account b{"https://b.test", "c", "s", "t", "bob", "2", "mastodon"};
    // A key joins an account's first and sixth fields with a bar, so the stored one finds b
    // although a comes first. A key that fits no account, or is not a string, gives the first
    // account; no accounts give an empty key.
    EXPECT_EQ(initial_active_account_key({{"active_account", "https://b.test|2"}}, {a, b}),
              "https://b.test|2");
    EXPECT_EQ(initial_active_account_key({{"active_account", "gone"}}, {a, b}), "https://a.test|1");
    EXPECT_EQ(initial_active_account_key({{"active_account", 5}}, {b}), "https://b.test|2");
    EXPECT_EQ(initial_active_account_key(ordered_json::object(), {}), "");
}

TEST_F(SocialSettingsFile, QuietSpellsSaveOnceAfterTheLastChange) {
    auto settings = make();
    settings.load();
    for (int i = 0; i < 10; ++i) {
        settings.settings()["n"] = i;
        settings.save_soon();
        scheduler.advance(milliseconds(100));
    }
    EXPECT_FALSE(fs::exists(file()));
    // The last save_soon() ran at 900 ms and the loop ended at 1000 ms. Adding 1099 and then 1
    // reaches 2100 ms, 1200 ms after that last call: each call restarts the wait, and only the
    // final value 9 is written.
    scheduler.advance(milliseconds(1099));
    EXPECT_FALSE(fs::exists(file()));
    scheduler.advance(milliseconds(1));
    EXPECT_EQ(ordered_json::parse(read_all(file()))["n"], 9);

    settings.settings()["n"] = 10;
    settings.save_position_soon();
    // Position changes have a shorter wait of 650 ms: nothing at 649, the write one millisecond
    // later.
    scheduler.advance(milliseconds(649));
    EXPECT_EQ(ordered_json::parse(read_all(file()))["n"], 9);
    scheduler.advance(milliseconds(1));
    EXPECT_EQ(ordered_json::parse(read_all(file()))["n"], 10);

    // Cancelled saves never write.
    settings.settings()["n"] = 11;
    settings.save_soon(250);
    settings.cancel_pending_saves();
    EXPECT_FALSE(settings.save_pending());
    scheduler.advance(seconds(5));
    EXPECT_EQ(ordered_json::parse(read_all(file()))["n"], 10);
    EXPECT_EQ(failures, 0);
}

TEST_F(SocialSettingsFile, BackupsAtMostEveryHalfHourUnlessForced) {
    auto settings = make();
    settings.load();
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(backups(), 1u);
    settings.settings()["n"] = 1;
    // 1799 seconds after the first backup is too early; one more second makes 1800, the half hour,
    // and that save adds a folder. The save itself succeeds in both cases.
    clock->advance(seconds(1799));
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(backups(), 1u);
    clock->advance(seconds(1));
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(backups(), 2u);
    // Forced attempts always try; unchanged files make no new folder.
    settings.create_backup(true, "accounts_saved");
    EXPECT_EQ(backups(), 2u);
    // The clock has not moved since the second backup, so this save adds none. The forced call
    // ignores the interval, finds changed content and makes the third.
    settings.settings()["n"] = 2;
    ASSERT_TRUE(settings.save());
    settings.create_backup(true, "accounts_saved");
    EXPECT_EQ(backups(), 3u);
}

TEST_F(SocialSettingsFile, AFailedTimedSaveIsReportedAndKeepsTheState) {
    auto settings = make();
    settings.load();
    fs::remove_all(dir / "Settings");
    // With a plain file in the folder's place, settings.json cannot be created below it, whatever
    // the user's permissions are.
    write_all(dir / "Settings", "a file where the folder should be");
    settings.settings()["kept"] = true;
    settings.save_soon();
    scheduler.advance(seconds(2));
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(settings.settings()["kept"].get<bool>());
}

}  // namespace
