#include <string>

#include <gtest/gtest.h>

#include "platform/tests/desk_support.h"
#include "shell/data_files.h"
#include "shell/tests/recording_prompts.h"

using namespace quilmo::shell;
using quilmo::shell::testing::RecordingPrompts;
namespace desk = quilmo::platform::testing;

namespace {

TEST(SaveRoad, OnlyAFailureShowsTheBoxWithTheProgramsWordsFilledIn) {
    RecordingPrompts prompts;
    EXPECT_TRUE(report_save(nullptr, SaveResult::success("/x/cuts.json")));
    EXPECT_TRUE(prompts.shown.empty());

    const SaveResult failed = SaveResult::failure("/x/playlists.json", "Read-only file system");
    EXPECT_FALSE(report_save(nullptr, failed, "Could not save {file}: {reason}"));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "Could not save playlists.json: Read-only file system");
    EXPECT_EQ(prompts.shown_kinds[0], MessageKind::Error);

    EXPECT_FALSE(report_save(nullptr, failed));
    EXPECT_NE(
        prompts.shown[1].first.find("could not save playlists.json.\n\nRead-only file system"),
        std::string::npos);
}

// The program's own start: a throwing button handler and a throwing posted call are
// each told once, and the program is still there afterwards to close normally.
TEST(EscapedExceptions, AreToldAndTheProgramLivesOn) {
    const auto result = desk::run(desk::quoted(desk::test_program("shell_escape_probe")));
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output,
              "Escape Probe could not finish that: the button broke\n"
              "Escape Probe could not finish that: a posted call broke\n"
              "alive\n");
}

}  // namespace
