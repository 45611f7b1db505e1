/*
 * Checks what the user is told when a save fails or an exception goes uncaught. A SaveResult is
 * passed to report_save, which shows a box for a failure, or to SaveReports, which remembers
 * failing files between calls and so chooses between a box, the status line and one further
 * sentence. RecordingPrompts is declared before anything is reported, so boxes and questions land
 * in its lists. The last test runs a separate probe program and reads its output.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/desk_support.h"
#include "shell/data_files.h"
#include "shell/tests/recording_prompts.h"

using namespace quilmo::shell;
using quilmo::shell::testing::RecordingPrompts;
namespace desk = quilmo::platform::testing;

namespace {

// The return value repeats the result's own verdict, so a caller can report and branch at once.
// {file} becomes the bare name: /x/playlists.json is shown as playlists.json.
TEST(SaveRoad, OnlyAFailureShowsTheBoxWithTheProgramsWordsFilledIn) {
    RecordingPrompts prompts;
    EXPECT_TRUE(report_save(nullptr, SaveResult::success("/x/cuts.json")));
    EXPECT_TRUE(prompts.shown.empty());

    const SaveResult failed = SaveResult::failure("/x/playlists.json", "Read-only file system");
    EXPECT_FALSE(report_save(nullptr, failed, "Could not save {file}: {reason}"));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "Could not save playlists.json: Read-only file system");
    EXPECT_EQ(prompts.shown_kinds[0], MessageKind::Error);

    // Without words from the caller a standard text is used: file name, blank line, reason.
    EXPECT_FALSE(report_save(nullptr, failed));
    EXPECT_NE(
        prompts.shown[1].first.find("could not save playlists.json.\n\nRead-only file system"),
        std::string::npos);
}

TEST(SaveRoad, RepeatedFailuresOfOneFileAreToldOnceThenOnTheStatusLineUntilASaveWorks) {
    RecordingPrompts prompts;
    std::vector<std::string> status;
    SaveReports reports([&](const std::string& line) { status.push_back(line); });
    const SaveResult notes = SaveResult::failure("/x/notes.json", "Read-only file system");
    const SaveResult other = SaveResult::failure("/x/other.json", "Disk full");
    const std::string words = "The notes could not be saved.\n\n{reason}";

    EXPECT_FALSE(reports.report(nullptr, notes, words));
    EXPECT_FALSE(reports.report(nullptr, notes, words));
    EXPECT_FALSE(reports.report(nullptr, notes, words));
    EXPECT_TRUE(reports.failing("/x/notes.json"));
    EXPECT_FALSE(reports.report(nullptr, other));  // another file is told on its own
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].first, "The notes could not be saved.\n\nRead-only file system");
    // Three failures of notes.json gave one box and these two lines. The blank line between the
    // sentences has become a single space, so the text fits on one line.
    EXPECT_EQ(status,
              std::vector<std::string>(2, "The notes could not be saved. Read-only file system"));

    EXPECT_TRUE(reports.report(nullptr, SaveResult::success("/x/notes.json")));
    EXPECT_FALSE(reports.failing("/x/notes.json"));
    EXPECT_FALSE(reports.report(nullptr, notes, words));  // a new failure after a success
    // The success wiped out the earlier failures, so this one opened the third box and left the
    // two status lines alone.
    EXPECT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(status.size(), 2u);
}

TEST(SaveRoad, AWindowsFailuresAreOneBoxThenTheStatusLineUntilTheyAllSaveAgain) {
    RecordingPrompts prompts;
    std::vector<std::string> status;
    // Window scope counts failing files together: while one still fails, another file's failure
    // goes to the status line, where the test above got a second box.
    SaveReports reports([&](const std::string& text) { status.push_back(text); },
                        SaveReports::Scope::Window);
    const std::string words = "Cuts could not save {file}.\n\n{reason}";
    const auto settings = SaveResult::failure("/x/settings.json", "Read-only file system");
    const auto accounts = SaveResult::failure("/x/accounts.json", "Read-only file system");
    EXPECT_FALSE(reports.report(nullptr, settings, words));
    EXPECT_FALSE(reports.report(nullptr, accounts, words));
    EXPECT_FALSE(reports.report(nullptr, settings, words));
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(status, (std::vector<std::string>{
                          "Cuts could not save accounts.json. Read-only file system",
                          "Cuts could not save settings.json. Read-only file system"}));
    // One file saved again, the other still failing: still no second box.
    EXPECT_TRUE(reports.report(nullptr, SaveResult::success("/x/settings.json")));
    EXPECT_FALSE(reports.report(nullptr, settings, words));
    EXPECT_EQ(prompts.shown.size(), 1u);
    // Both saved again: the next failure is told in a box once more.
    EXPECT_TRUE(reports.report(nullptr, SaveResult::success("/x/settings.json")));
    // Saving settings.json is not enough: accounts.json has been failing since its first report
    // and has to save as well before a box may appear again.
    EXPECT_TRUE(reports.report(nullptr, SaveResult::success("/x/accounts.json")));
    EXPECT_FALSE(reports.report(nullptr, accounts, words));
    EXPECT_EQ(prompts.shown.size(), 2u);
}

TEST(SaveRoad, AFailureAfterTheBoxIsSaidOnceAndAClosePastItIsAsked) {
    RecordingPrompts prompts;
    std::vector<std::string> said;
    // The last callback gets one sentence per run of failures: of the three reports below, the
    // first opens the box, the second reaches this callback and the third does not.
    SaveReports reports([](const std::string&) {}, SaveReports::Scope::File,
                        [&](const std::string& text) { said.push_back(text); });
    const auto diary = SaveResult::failure("/x/quilmo_diary_data.json", "Read-only file system");
    EXPECT_TRUE(reports.may_close(nullptr, true));  // nothing failed: not asked
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(reports.report(nullptr, diary));
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(said, std::vector<std::string>{"quilmo_diary_data.json still could not be saved."});

    EXPECT_FALSE(reports.may_close(nullptr, true));  // No is the answer given
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].default_answer, Answer::No);
    EXPECT_NE(prompts.questions[0].message.find("could not save quilmo_diary_data.json"),
              std::string::npos);
    prompts.answer = [](const Question&) { return Answer::Yes; };
    EXPECT_TRUE(reports.may_close(nullptr, true));
    EXPECT_TRUE(reports.may_close(nullptr, false));  // the session ends: never asked
    EXPECT_EQ(prompts.questions.size(), 2u);

    EXPECT_TRUE(reports.report(nullptr, SaveResult::success("/x/quilmo_diary_data.json")));
    EXPECT_TRUE(reports.may_close(nullptr, true));
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(reports.report(nullptr, diary));
    EXPECT_EQ(said.size(), 2u);  // a new run of failures is said again
}

// The program's own start: a throwing button handler and throwing posted calls are
// each told once, a library's error in plain words with its path, and the program is
// still there afterwards to close normally.
TEST(EscapedExceptions, AreToldAndTheProgramLivesOn) {
    // Run as a process of its own so that its exit code can be checked too: 0 means it still
    // closed normally after the exceptions.
    const auto result = desk::run(desk::quoted(desk::test_program("shell_escape_probe")));
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const std::string told =
        "Escape Probe could not finish that: the button broke\n"
        "Escape Probe could not finish that: a posted call broke\n"
        "Escape Probe could not finish that: Could not create the folder "
        "\"/tmp/quilmo-probe-";
    // Only the start and the end are compared, because the rest of the folder's name between them
    // is not fixed here.
    EXPECT_EQ(result.output.substr(0, told.size()), told) << result.output;
    const std::string rest = "/sub\": a part of its path is a file, not a folder.\nalive\n";
    // Sizes are unsigned: with output shorter than rest, the subtraction below would wrap to a
    // huge offset and substr would throw.
    ASSERT_GE(result.output.size(), rest.size());
    EXPECT_EQ(result.output.substr(result.output.size() - rest.size()), rest) << result.output;
}

}  // namespace
