/*
 * Checks the diagnostic log through the files it leaves in a temporary folder. Detail can be
 * switched on by an environment variable, a command-line switch or settings.json, and the fixture
 * clears the first and gives every test an empty folder, so each test starts with detail off.
 * Later tests cover what the log does beyond that choice: rotation by size, the separate share
 * log, a folder that cannot be made, and the text that describes files and errors.
 */
#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "shell/diagnostics.h"
#include "shell/tests/shell_test_env.h"
#include "shell/tests/test_records.h"

using quilmo::shell::testing::media_record;
using quilmo::shell::testing::model_record;

namespace fs = std::filesystem;
using namespace quilmo::shell;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

namespace {

// Registered while the program's statics are set up, so it is in force before the first test runs.
// GoogleTest owns and deletes the environment; the constant exists only to make the call happen.
const auto* const diagnostics_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

class DiagnosticsTest : public ::testing::Test {
  protected:
    // A value inherited from the developer's own shell would switch detail on and break the tests
    // that expect routine lines to be dropped.
    void SetUp() override {
        ::unsetenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS");
        log.set_data_folder(dir.path());
    }
    void TearDown() override { ::unsetenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS"); }
    std::string contents() { return read_bytes(dir / "media_centre_diagnostics.txt"); }
    // The offset grows with each call, so two writes within one clock tick still differ: the first
    // is stamped one second ahead, the second two.
    void set_detailed_setting(const std::string& json) {
        write_bytes(dir / "settings.json", json);
        // Make sure the change is seen even on a coarse file clock.
        fs::last_write_time(dir / "settings.json", fs::last_write_time(dir / "settings.json") +
                                                       std::chrono::seconds(++bumps));
    }
    // Declared before the log so that it is destroyed after it: the folder outlives the object
    // writing into it.
    TempDir dir;
    Diagnostics log{media_record().diagnostics};
    int bumps = 0;
};

// Of four writes two are kept: one for its words, matched whatever their case, and one because it
// is forced. The plain line and the timing need detail, which is off here.
TEST_F(DiagnosticsTest, RoutineLinesOnlyWithDetailedDiagnostics) {
    log.write_diagnostic("mpv playback started");
    log.write_diagnostic("Stream COULD NOT be opened");
    log.write_diagnostic("routine but forced", true);
    log.write_timing("step");
    const std::string text = contents();
    EXPECT_EQ(text.find("mpv playback started"), std::string::npos);
    EXPECT_NE(text.find("Stream COULD NOT be opened"), std::string::npos);
    EXPECT_NE(text.find("routine but forced"), std::string::npos);
    EXPECT_EQ(text.find("Timing:"), std::string::npos);
    // The match must cover the whole file, so a third line, a missing time stamp or a bare line
    // feed fails it.
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"((\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] [^\r\n]+\r\n){2})")));
}

TEST_F(DiagnosticsTest, ImportantWords) {
    for (const char* m : {"An ERROR", "it Failed", "failure", "exception", "Traceback", "blocked",
                          "unavailable", "Missing file", "Not Found"})
        EXPECT_TRUE(is_important_diagnostic(m)) << m;
    // Near misses: "found" without "not" and "could" without "not" do not make a line important.
    for (const char* m : {"playback started", "found it", "could be better"})
        EXPECT_FALSE(is_important_diagnostic(m)) << m;
}

TEST_F(DiagnosticsTest, EnvironmentVariableSwitchesDetailOn) {
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{" Yes ", true}, {"1", true},  {"TRUE", true},
                 {"on", true},    {"2", false}, {"no", false}};
    // Spaces around the value and its case do not matter, and a number other than 1 does not count
    // as on.
    for (const auto& c : cases) {
        ::setenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS", c.value, 1);
        EXPECT_EQ(log.detailed_diagnostics_enabled(), c.on) << c.value;
    }
    ::setenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS", "yes", 1);
    log.write_timing("open took 5 ms");
    EXPECT_NE(contents().find("] Timing: open took 5 ms\r\n"), std::string::npos);
}

TEST_F(DiagnosticsTest, CommandLineSwitchesDetailOn) {
    EXPECT_FALSE(log.detailed_diagnostics_enabled());
    log.set_command_line({"QuilmoMediaCentre", "--play-url", "x", "--detailed-diagnostics"});
    EXPECT_TRUE(log.detailed_diagnostics_enabled());
    log.set_command_line({"QuilmoMediaCentre", "--diagnostics"});
    EXPECT_TRUE(log.detailed_diagnostics_enabled());
    // Each call replaces the arguments before it, or the earlier switch would still count here.
    // The longer word also shows that a switch must match whole, not by its beginning.
    log.set_command_line({"QuilmoMediaCentre", "--diagnostics-off"});
    EXPECT_FALSE(log.detailed_diagnostics_enabled());
}

TEST_F(DiagnosticsTest, SettingIsReadAgainWhenTheFileChanges) {
    EXPECT_FALSE(log.detailed_diagnostics_enabled());  // no file
    set_detailed_setting(R"({"volume": 3, "detailed_diagnostics": true})");
    EXPECT_TRUE(log.detailed_diagnostics_enabled());
    log.write_suggested_chapter_diagnostic("3 found");
    EXPECT_NE(contents().find("Suggested chapters: 3 found"), std::string::npos);
    set_detailed_setting(R"({"detailed_diagnostics": false})");
    EXPECT_FALSE(log.detailed_diagnostics_enabled());
    // An array, broken JSON and a string in place of a boolean all read as off, and none of them
    // throws.
    for (const char* damaged : {"[true]", "{broken", R"({"detailed_diagnostics": "yes"})"}) {
        set_detailed_setting(damaged);
        EXPECT_FALSE(log.detailed_diagnostics_enabled()) << damaged;
    }
}

TEST_F(DiagnosticsTest, SavedSettingsAreReadAgainAfterForget) {
    set_detailed_setting(R"({"detailed_diagnostics": true})");
    const auto time = fs::last_write_time(dir / "settings.json");
    EXPECT_TRUE(log.detailed_diagnostics_enabled());
    // Rewritten with the same time stamp: only forgetting the cached time shows it.
    write_bytes(dir / "settings.json", R"({"detailed_diagnostics": false})");
    fs::last_write_time(dir / "settings.json", time);
    // Still the old answer: with an unchanged time stamp the file is not read again.
    EXPECT_TRUE(log.detailed_diagnostics_enabled());
    log.forget_settings_time();
    EXPECT_FALSE(log.detailed_diagnostics_enabled());
}

TEST_F(DiagnosticsTest, LogRotatesAtTheCapKeepingThreeGenerations) {
    const fs::path file = dir / "media_centre_diagnostics.txt";
    // Ten bytes short of 1 MiB. The new line takes 33 bytes (22 of time stamp and space, 9 of
    // text, 2 of line end), which would pass the cap, so the old file moves whole to ".1" and the
    // new one holds that line alone.
    write_bytes(file, std::string(1024 * 1024 - 10, 'x'));
    log.write_diagnostic("error one");
    EXPECT_EQ(fs::file_size(dir / "media_centre_diagnostics.txt.1"), 1024u * 1024 - 10);
    EXPECT_NE(contents().find("error one"), std::string::npos);
    EXPECT_LT(fs::file_size(file), 100u);

    // Two texts of 40 bytes exceed 64, so every append after the first rotates. After "a" to "f"
    // the file holds f, and .1 to .3 hold e, d and c; a and b have dropped off the end.
    const RotationPolicy small{64, 3};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(append_to_log(dir / "small.txt", std::string(40, char('a' + i)), small));
    EXPECT_EQ(read_bytes(dir / "small.txt"), std::string(40, 'f'));
    EXPECT_EQ(read_bytes(dir / "small.txt.1"), std::string(40, 'e'));
    EXPECT_EQ(read_bytes(dir / "small.txt.3"), std::string(40, 'c'));
    EXPECT_FALSE(fs::exists(dir / "small.txt.4"));
}

// The share line is kept with detail off and no important word in it. The podcast line does not
// reach the main log even though it contains "error", a word that write_diagnostic would let
// through.
TEST_F(DiagnosticsTest, ShareLogTakesEveryLine) {
    log.write_quilmo_social_share_diagnostic("share step 1");
    log.write_podcast_diagnostic("podcast error that is dropped");
    EXPECT_NE(read_bytes(dir / "quilmo_social_share_diagnostics.txt").find("] share step 1\r\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "media_centre_diagnostics.txt"));
}

TEST_F(DiagnosticsTest, AnUnwritableFolderLosesTheLineQuietly) {
    // A regular file standing where a folder is needed makes the write fail whatever rights the
    // test runs with.
    write_bytes(dir / "blocker", "a file, not a folder");
    log.set_data_folder(dir / "blocker" / "data");
    EXPECT_NO_THROW(log.write_diagnostic("error nowhere", true));
    EXPECT_FALSE(append_to_log(dir / "blocker" / "x.txt", "line", {}));
}

// Size and time are filled in only for a regular file; a folder exists but leaves both empty, and
// an empty path ends after "path=".
TEST_F(DiagnosticsTest, SafeFileDiagnostic) {
    EXPECT_EQ(safe_file_diagnostic(""), "path=");
    const fs::path missing = dir / "missing.mp3";
    EXPECT_EQ(safe_file_diagnostic(missing),
              "path=" + missing.string() + "; exists=no; is_file=no; size=; modified=");
    write_bytes(dir / "a.mp3", "12345");
    EXPECT_TRUE(std::regex_match(safe_file_diagnostic(dir / "a.mp3"),
                                 std::regex(".*; exists=yes; is_file=yes; size=5; "
                                            "modified=\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")));
    EXPECT_EQ(safe_file_diagnostic(dir.path()),
              "path=" + dir.path().string() + "; exists=yes; is_file=no; size=; modified=");
}

TEST_F(DiagnosticsTest, ErrorsDescribedByKind) {
    EXPECT_EQ(describe_error(std::runtime_error("boom")), "runtime_error: boom");
    const auto ms = now_ms();
    // A count in seconds would be about a thousand times too small to pass.
    EXPECT_GT(ms, 1'700'000'000'000LL);
}

}  // namespace
