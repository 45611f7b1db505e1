// Settings backups: made on change, named by the second, pruned to ten, their
// manifest in Python's bytes, restored whole or not at all; and the flag reader.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "social/core/date_wording.h"
#include "social/core/settings_backups.h"
#include "social/tests/social_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using std::chrono::seconds;

namespace {

// Checks the backups of the two settings files on a real temporary folder: when one is made, how
// it is named, listed, pruned and restored. The fixture writes a valid pair of live files before
// each test, and a fixed local time stands in for the clock, so folder names and labels can be
// compared exactly. Tests change a live file before asking for another backup, because an
// unchanged pair makes none. A last test, without the fixture, covers the reading of flags and the
// pause between attempts.
class SocialBackups : public ::testing::Test {
  protected:
    void SetUp() override {
        // The backup labels are worded by locale, so "9:07 AM" needs this one.
        lang.emplace("LANG", "en_US.UTF-8");
        fs::create_directories(dir / "Settings");
        write_settings("{\"a\": 1}");
        write_all(dir / "Settings/accounts.json", "[]");
    }
    void write_settings(const std::string& text) {
        write_all(dir / "Settings/settings.json", text);
    }
    // Keeps the order in which the backups are listed, newest first; the tests rely on it when
    // they take the last entry as the oldest.
    std::vector<std::string> folder_names() {
        std::vector<std::string> names;
        for (const auto& entry : list_settings_backups(dir.path))
            names.push_back(entry.path.filename().string());
        return names;
    }
    std::optional<ScopedVariable> lang;
    TempDir dir;
    const TimePoint march_5 = local_time_point(2026, 3, 5, 9, 7, 3);
};

TEST_F(SocialBackups, AnUnchangedBackupIsNotMadeTwiceAndOneSecondGivesTwoNames) {
    const auto first = create_settings_backup(dir.path, march_5);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->filename(), "20260305-090703");
    // Five seconds later the folder name would be free, so it is the unchanged content alone that
    // prevents a second backup.
    EXPECT_FALSE(create_settings_backup(dir.path, march_5 + seconds(5)));
    write_settings("{\"a\": 2}");
    // The same second as the first backup, but with changed content: the name is taken, so the new
    // folder gets the suffix "-2".
    const auto second = create_settings_backup(dir.path, march_5);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filename(), "20260305-090703-2");
    // Listed through the manifest's time, newest (the -2) first.
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"20260305-090703-2", "20260305-090703"}));
    EXPECT_EQ(read_all(*second / "settings.json"), "{\"a\": 2}");
    EXPECT_EQ(list_settings_backups(dir.path)[0].label, "March 5 2026, 9:07 AM");

    // Damaged live files are never backed up.
    write_settings("[not json");
    // The time is a minute later, so a name already in use cannot be the reason for the refusal.
    EXPECT_FALSE(create_settings_backup(dir.path, march_5 + seconds(60)));
}

TEST_F(SocialBackups, TheManifestIsPythonsJsonAndHashesBothFiles) {
    const auto folder = create_settings_backup(dir.path, march_5);
    ASSERT_TRUE(folder);
    const std::string hash = settings_backup_hash(dir.path);
    // The order of members matters, because the text is later compared byte for byte. The two file
    // names become a JSON array; only a list made up of pairs would become an object.
    const std::string expected_json = nlohmann::ordered_json{
        {"created_at", "2026-03-05T09:07:03"},
        {"label", "March 5 2026, 9:07 AM"},
        {"files", {"accounts.json", "settings.json"}},
        {"hash", hash}}.dump();
    write_all(dir / "expected.json", expected_json);
    // Python reads the compact text and writes it again with an indent of two and CRLF line ends.
    // The file is opened in binary mode, so the line ends stay as given. The manifest must match
    // in spacing, escapes and member order.
    ASSERT_EQ(run_shell("/usr/bin/python3 -c 'import json,sys; "
                        "d=json.load(open(sys.argv[1]), object_pairs_hook=dict); "
                        "open(sys.argv[2],\"wb\").write(json.dumps(d, indent=2)"
                        ".replace(\"\\n\",\"\\r\\n\").encode())' " +
                        quoted((dir / "expected.json").string()) + " " +
                        quoted((dir / "python.json").string())),
              0);
    EXPECT_EQ(read_all(*folder / "manifest.json"), read_all(dir / "python.json"));
    // SHA-256 over name, NUL, bytes, NUL of each file in order.
    write_all(dir / "hash-input",
              std::string("accounts.json\0[]\0settings.json\0{\"a\": 1}\0", 40));
    // The hashed input is 14 + 3 + 14 + 9 = 40 bytes, counting the NUL after each part. Its length
    // is given explicitly above, since a string built from the bare literal would end at the first
    // NUL.
    ASSERT_EQ(run_shell("sha256sum " + quoted((dir / "hash-input").string()) + " | cut -c1-64 > " +
                        quoted((dir / "sum").string())),
              0);
    EXPECT_EQ(read_all(dir / "sum"), hash + "\n");
}

TEST_F(SocialBackups, TheEleventhPrunesTheOldestButNeverTheOneAboutToBeRestored) {
    for (int i = 0; i < 10; ++i) {
        // Each round needs new content, or create_settings_backup would make nothing and the
        // assertion would fail.
        write_settings("{\"n\": " + std::to_string(i) + "}");
        ASSERT_TRUE(create_settings_backup(dir.path, march_5 + seconds(i)));
    }
    EXPECT_EQ(folder_names().size(), 10u);
    const fs::path oldest = list_settings_backups(dir.path).back().path;
    EXPECT_EQ(oldest.filename(), "20260305-090703");
    write_settings("{\"n\": 10}");
    // The third argument shields the oldest folder from pruning, so eleven remain for the moment.
    ASSERT_TRUE(create_settings_backup(dir.path, march_5 + seconds(10), oldest));
    EXPECT_TRUE(fs::exists(oldest));  // kept for the restore
    EXPECT_EQ(folder_names().size(), 11u);
    write_settings("{\"n\": 11}");
    // Without the shield the twelve folders go back to ten. The two oldest, 090703 and 090704, are
    // removed, which leaves 090705 as the last entry.
    ASSERT_TRUE(create_settings_backup(dir.path, march_5 + seconds(11)));
    EXPECT_FALSE(fs::exists(oldest));
    EXPECT_EQ(folder_names().size(), 10u);
    EXPECT_EQ(folder_names().back(), "20260305-090705");
}

TEST_F(SocialBackups, ARestoreReplacesBothFilesOrNothing) {
    const auto good = create_settings_backup(dir.path, march_5);
    ASSERT_TRUE(good);
    write_settings("{\"a\": \"changed\"}");
    // Both files are changed, so the checks below show that the restore puts back the pair and not
    // just one of them.
    write_all(dir / "Settings/accounts.json", "[{}]");
    restore_settings_backup_files(*good, dir.path);
    EXPECT_EQ(read_all(dir / "Settings/settings.json"), "{\"a\": 1}");
    EXPECT_EQ(read_all(dir / "Settings/accounts.json"), "[]");

    const fs::path bad = dir / "Settings/Backups/bad";
    fs::create_directories(bad);
    write_all(bad / "accounts.json", "[]");
    // This is valid JSON, but an array where the settings must be an object. The accounts file
    // beside it is fine, so a restore that copied file by file could stop halfway.
    write_all(bad / "settings.json", "[1, 2]");
    write_settings("{\"live\": true}");
    try {
        restore_settings_backup_files(bad, dir.path);
        FAIL();
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "The selected backup is not valid.");
    }
    // The live file is untouched, so the backup was judged before anything was replaced.
    EXPECT_EQ(read_all(dir / "Settings/settings.json"), "{\"live\": true}");
    // Neither listed (no time in its name, no manifest) nor left with temporaries.
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"20260305-090703"}));
    for (const auto& entry : fs::directory_iterator(dir / "Settings"))
        EXPECT_EQ(entry.path().filename().string().find(".restore-"), std::string::npos);
}

TEST(SocialSettings, SettingBoolReadsWordsNumbersAndFallsBack) {
    const auto settings = nlohmann::ordered_json::parse(
        R"({"a": "Checked", "b": " off ", "c": 2, "d": 0.0, "e": "maybe", "f": [1], "g": true,)"
        R"( "h": "", "i": "UNCHECKED", "j": null})");
    const std::pair<const char*, bool> cases[] = {{"a", true},  {"b", false}, {"c", true},
                                                  {"d", false}, {"g", true},  {"h", false},
                                                  {"i", false}};
    // The fallback is the opposite of the expected value, so a flag that was not understood and
    // fell back would fail here. The empty string is among these cases: it reads as false and does
    // not fall back.
    for (const auto& [key, value] : cases)
        EXPECT_EQ(setting_bool(settings, key, !value), value) << key;
    // An unknown word, an array, null and a missing key say nothing either way, so the caller's
    // fallback comes back in both directions.
    for (const char* key : {"e", "f", "j", "missing"}) {
        EXPECT_TRUE(setting_bool(settings, key, true)) << key;
        EXPECT_FALSE(setting_bool(settings, key, false)) << key;
    }
    SettingsBackupSchedule schedule;
    const auto start = std::chrono::steady_clock::time_point(seconds(100));
    EXPECT_TRUE(schedule.should_attempt(false, start));
    // The pause of 1800 seconds counts from here. Asking alone does not restart it: after the
    // forced question at second 1, second 1800 is still accepted.
    schedule.attempt_finished(start);
    EXPECT_FALSE(schedule.should_attempt(false, start + seconds(1799)));
    // A first argument of true passes over the pause.
    EXPECT_TRUE(schedule.should_attempt(true, start + seconds(1)));
    EXPECT_TRUE(schedule.should_attempt(false, start + seconds(1800)));
    // Forgets the last attempt, so second 2 is accepted although the pause is far from over.
    schedule.clear();
    EXPECT_TRUE(schedule.should_attempt(false, start + seconds(2)));
}

}  // namespace
