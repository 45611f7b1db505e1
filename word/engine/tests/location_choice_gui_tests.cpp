// The data-folder choice: which question comes for a typed folder, and that No
// changes nothing.
#include <filesystem>

#include <gtest/gtest.h>

#include "base/tests/test_support.h"
#include "shell/tests/recording_prompts.h"
#include "word/engine/data_folder.h"
#include "word/engine/location_choice.h"
#include "word/engine/tests/word_test_env.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
namespace fs = std::filesystem;

// Each test starts from a fresh data root whose default folder already holds a settings file,
// while the folder to be typed does not exist yet. The recorded prompts answer No until a test
// calls answer_all(true).
class WordLocationChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        word::testing::fresh_data_root();
        // A sibling of the data root, so it is removed by itself before and after each test. A
        // leftover copy would break the check that a refused move creates nothing.
        chosen_ = platform::data_root().parent_path() / "choice";
        fs::remove_all(chosen_);
        fs::create_directories(default_data_dir());
        base::testing::write_all(default_data_dir() / SETTINGS_FILE_NAME, "{}");
    }
    void TearDown() override { fs::remove_all(chosen_); }
    shell::testing::RecordingPrompts prompts_;
    fs::path chosen_;
};

TEST_F(WordLocationChoice, AMoveAsksWithTheTargetAndNoKeepsTheFolder) {
    // The typed folder is the parent: the data goes to QuilmoData/Word below it, and the question
    // names that full path.
    const fs::path target = chosen_ / "QuilmoData" / "Word";
    EXPECT_FALSE(apply_data_location_choice(nullptr, chosen_.string()));
    ASSERT_EQ(prompts_.asked.size(), 1u);
    EXPECT_EQ(prompts_.asked[0].first,
              "Use " + target.string() +
                  " as the QuilmoWord data location? If no settings or backups exist there, the "
                  "current settings and backups will be copied first.");
    EXPECT_EQ(prompts_.asked[0].second, "Quilmo Word");
    EXPECT_EQ(data_dir(), default_data_dir());
    EXPECT_FALSE(fs::exists(target));

    prompts_.answer_all(true);
    EXPECT_TRUE(apply_data_location_choice(nullptr, chosen_.string()));
    // Typing the target itself is matched as it stands; QuilmoData/Word is not added a second
    // time.
    EXPECT_EQ(data_dir(), target);
    // The folder in use: no question, no change.
    EXPECT_FALSE(apply_data_location_choice(nullptr, target.string()));
    // Two questions so far: the refused move and the accepted one.
    EXPECT_EQ(prompts_.asked.size(), 2u);

    // Typing the default folder now asks the restore question.
    EXPECT_TRUE(apply_data_location_choice(nullptr, default_data_dir().string()));
    ASSERT_EQ(prompts_.asked.size(), 3u);
    EXPECT_EQ(prompts_.asked[2].first,
              "Restore the QuilmoWord data location to " + default_data_dir().string() +
                  "? Current settings and backups from the previous location will be copied "
                  "there first.");
    EXPECT_EQ(data_dir(), default_data_dir());
    // Two quote characters with nothing between them name no folder, which ends in an exception
    // instead of a false return.
    EXPECT_THROW(apply_data_location_choice(nullptr, "\"\""), std::runtime_error);
}

}  // namespace
