// Moving the diary's data: the base-folder rule on typed text, a target that
// already holds a diary, the stamped backup of a restore, the pointer file in
// the default folder, and the questions asked (or not) on the way.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diary/data_location.h"
#include "diary/data_store.h"
#include "diary/tests/diary_test_support.h"

namespace fs = std::filesystem;
using namespace quilmo::diary;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

// Each test gets a temporary root of its own, with QUILMO_DATA_ROOT and HOME pointing into it, so
// the default folder is fallback() and already holds a diary file. The moves all go through
// apply().
class DiaryDataLocation : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QUILMO_DATA_ROOT", (root / "QuilmoData").c_str(), 1);
        ::setenv("HOME", (root / "home").c_str(), 1);
        fs::create_directories(root / "home");
        // The text names where the file began, so a later read shows whose diary ended up in a
        // folder.
        write_bytes(fallback() / DATA_FILE_NAME, "{\"default\": 1}");
    }
    fs::path fallback() const { return root / "QuilmoData" / "Calendar"; }
    // Applies a typed location from the default folder, answering every question `yes`.
    std::optional<fs::path> apply(const std::string& typed, bool yes = true, bool restore = false,
                                  const fs::path& current = {}) {
        // The function is given the path of the data file in use, not its folder; an empty current
        // stands for the default folder. Questions are recorded before they are answered, so a
        // declined one counts too.
        return apply_data_location_choice((current.empty() ? fallback() : current) / DATA_FILE_NAME,
                                          typed, restore, [&](const std::string& question) {
                                              questions.push_back(question);
                                              return yes;
                                          });
    }
    TempDir dir;
    // Its initialiser reads dir, so dir has to stay declared above it.
    fs::path root = dir.path();
    std::vector<std::string> questions;
};

TEST_F(DiaryDataLocation, TypedFoldersFollowTheBaseFolderRule) {
    const fs::path my_files = root / "My Files";
    struct Case {
        std::string typed;
        fs::path expected;
    };
    // Quotes around the text are dropped and $HOME is expanded. A folder already ending in
    // QuilmoData/Calendar, even in lower case, is used as it stands, one ending in QuilmoData gets
    // only Calendar, and the others get both.
    const std::vector<Case> cases = {
        {"\"" + my_files.string() + "\"", my_files / "QuilmoData" / "Calendar"},
        {(root / "d" / "quilmodata" / "calendar").string(), root / "d" / "quilmodata" / "calendar"},
        {(root / "e" / "QuilmoData").string(), root / "e" / "QuilmoData" / "Calendar"},
        {"$HOME/x", root / "home" / "x" / "QuilmoData" / "Calendar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        questions.clear();
        // Each case starts from the default folder again, although the case before has already
        // pointed the setting elsewhere.
        const auto moved = apply(c.typed);
        ASSERT_TRUE(moved);
        EXPECT_EQ(*moved, c.expected);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "Use " + c.expected.string() +
                                    " as the diary data location? If no diary file exists there, "
                                    "the current data will be copied first.");
        EXPECT_EQ(read_bytes(c.expected / DATA_FILE_NAME), "{\"default\": 1}");
        EXPECT_EQ(load_data_location_setting(), c.expected);
    }
    // The pointer lies in the default folder, in the diary's text form.
    EXPECT_EQ(read_bytes(data_location_settings_file()),
              "{\r\n  \"data_dir\": \"" +
                  (root / "home" / "x" / "QuilmoData" / "Calendar").string() + "\"\r\n}");

    // A relative folder is stored absolute.
    const fs::path before = fs::current_path();
    // The current directory belongs to the whole process. It is put back before the ASSERT below,
    // which would leave the test at once and keep later tests in this one's temporary folder.
    fs::current_path(root);
    const auto relative = apply("rel");
    fs::current_path(before);
    ASSERT_TRUE(relative);
    EXPECT_EQ(*relative, root / "rel" / "QuilmoData" / "Calendar");
    EXPECT_EQ(load_data_location_setting(), *relative);

    // Nothing is left once blanks and quotes are gone; that is an error and not a wish for the
    // default folder.
    EXPECT_THROW(apply("  \"\"  "), LocationError);
}

TEST_F(DiaryDataLocation, NothingChangesForTheFolderInUseOrANo) {
    // Both texts come out as fallback() under the base-folder rule, so there is nothing to move
    // and no question is asked.
    EXPECT_FALSE(apply(fallback().string()));
    EXPECT_FALSE(apply((root / "QuilmoData").string()));
    EXPECT_TRUE(questions.empty());
    // A no is given before anything is written: neither the pointer nor the target folder exists
    // afterwards.
    EXPECT_FALSE(apply((root / "other").string(), false));
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_FALSE(fs::exists(data_location_settings_file()));
    EXPECT_FALSE(fs::exists(root / "other"));
}

TEST_F(DiaryDataLocation, ATargetHoldingADiaryKeepsItWhileTheSubfoldersMerge) {
    write_bytes(fallback() / "Attachments" / "a.txt", "new");
    write_bytes(fallback() / "Cache" / "c.bin", "cache");
    write_bytes(fallback() / "stray.txt", "not data");
    const fs::path target = root / "t" / "QuilmoData" / "Calendar";
    write_bytes(target / DATA_FILE_NAME, "{\"theirs\": 1}");
    write_bytes(target / "Attachments" / "a.txt", "old");
    write_bytes(target / "Attachments" / "b.txt", "kept");
    // Typing root/t leads to target, which already has a data file. That file stays, but in the
    // subfolders a file of the same name is replaced by the current one and the others are kept. A
    // loose file such as stray.txt is not carried over.
    ASSERT_EQ(apply((root / "t").string()), target);
    EXPECT_EQ(read_bytes(target / DATA_FILE_NAME), "{\"theirs\": 1}");
    EXPECT_EQ(read_bytes(target / "Attachments" / "a.txt"), "new");
    EXPECT_EQ(read_bytes(target / "Attachments" / "b.txt"), "kept");
    EXPECT_EQ(read_bytes(target / "Cache" / "c.bin"), "cache");
    EXPECT_FALSE(fs::exists(target / "stray.txt"));
    EXPECT_FALSE(fs::exists(target / "quilmo_diary_location.json"));
    // The old folder keeps everything.
    EXPECT_EQ(read_bytes(fallback() / DATA_FILE_NAME), "{\"default\": 1}");
}

TEST_F(DiaryDataLocation, RestoreBacksTheDefaultsFileUpFirst) {
    const fs::path elsewhere = root / "x" / "QuilmoData" / "Calendar";
    write_bytes(elsewhere / DATA_FILE_NAME, "{\"current\": 1}");
    save_data_location_setting(elsewhere);
    // With restore set, the typed text plays no part: "ignored" would otherwise be taken as a
    // relative folder.
    const auto restored = apply("ignored", true, true, elsewhere);
    ASSERT_EQ(restored, fallback());
    EXPECT_EQ(questions.back(), "Restore the diary data location to " + fallback().string() +
                                    "? Current data from the previous location will be copied "
                                    "there first.");
    EXPECT_EQ(read_bytes(fallback() / DATA_FILE_NAME), "{\"current\": 1}");
    std::vector<std::string> backups;
    for (const auto& entry : fs::directory_iterator(fallback() / "Backups"))
        backups.push_back(entry.path().filename().string());
    // Guards backups[0] below. The backup holds the default folder's old diary, since the restore
    // copies the current data over it.
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        backups[0], std::regex(R"(quilmo_diary_data\.backup-\d{8}-\d{6}-\d{6}\.json)")))
        << backups[0];
    EXPECT_EQ(read_bytes(fallback() / "Backups" / backups[0]), "{\"default\": 1}");
    EXPECT_FALSE(fs::exists(data_location_settings_file()));

    // Typing the default folder from elsewhere asks the restore question too.
    save_data_location_setting(elsewhere);
    EXPECT_FALSE(apply(fallback().string(), false, false, elsewhere));
    // A search that starts at position 0 and runs backwards can match only at the beginning, so
    // this tests how the question starts.
    EXPECT_EQ(questions.back().rfind("Restore the diary data location", 0), 0u);
}
