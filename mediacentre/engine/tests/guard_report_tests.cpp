/*
 * Runs the guard report, the process list behind it, the timed startup calls and the data paths,
 * then compares return values and the text left on disk with what is expected. The fixture points
 * the data paths and the log at a fresh folder and swaps in fake processes and windows for the
 * whole program, so a test fills the fakes first and only then calls the code that reads them. The
 * last two tests need no fakes and check the launch target and the folder layout directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include <nlohmann/json.hpp>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/testing.h>

#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/guard_report.h"
#include "mediacentre/engine/process_list.h"
#include "mediacentre/engine/startup_calls.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "platform/fake/desktop_fakes.h"
#include "platform/fake/fake_processes.h"
#include "shell/diagnostics.h"
#include "shell/variant.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace quilmo::media::testing;

class GuardReportTest : public ::testing::Test {
protected:
    // The folder is made first because both the data paths and the diagnostics are pointed at it.
    // The fakes are kept as shared pointers, so a test can still add processes and windows after
    // they have been installed.
    void SetUp() override {
        folder_ = fresh_folder("guard");
        update_data_paths(folder_);
        shell::configure_diagnostics(shell::media_centre_variant().diagnostics, folder_);
        processes_ = std::make_shared<platform::FakeProcesses>();
        windows_ = std::make_shared<platform::FakeWindows>();
        platform::set_processes_for_testing(processes_);
        platform::set_windows_for_testing(windows_);
    }
    // The replacements and the environment variable outlive a test object, so they are undone
    // here; otherwise a later test would see this test's processes or write timing lines it did
    // not ask for.
    void TearDown() override {
        platform::set_processes_for_testing(nullptr);
        platform::set_windows_for_testing(nullptr);
        ::unsetenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS");
    }
    std::string report() const { return read_bytes(folder_ / "jaws_guard_diagnostics.txt"); }
    // Both readers go to the disk on each call, which lets a test compare the log before and after
    // a step.
    std::string log() const { return read_bytes(folder_ / "media_centre_diagnostics.txt"); }

    fs::path folder_;
    std::shared_ptr<platform::FakeProcesses> processes_;
    std::shared_ptr<platform::FakeWindows> windows_;
};

// Names match without regard to case but are reported as the system spells them. Titles are
// trimmed, so " JAWS " becomes "JAWS"; the title of three spaces is dropped as blank, and the
// window owned by pid 4242 belongs to neither match.
TEST_F(GuardReportTest, ProcessListHasPathsAndVisibleTitles) {
    const int jaws = processes_->add("jfw.exe", "/opt/jaws/jfw.exe");
    processes_->add("bash", "/bin/bash");
    const int nvda = processes_->add("NVDA.EXE");
    windows_->windows[7] = {" JAWS ", "Jfw", jaws};
    windows_->windows[8] = {"   ", "Jfw", jaws};
    windows_->windows[9] = {"Startup", "Jfw", jaws};
    windows_->windows[10] = {"Other", "X", 4242};

    const auto found = enumerate_processes_by_name({"jfw.exe", "nvda.exe"});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "jfw.exe");
    EXPECT_EQ(found[0].pid, jaws);
    EXPECT_EQ(found[0].parent_pid, 1);
    EXPECT_EQ(found[0].threads, 1);
    EXPECT_EQ(found[0].path, "/opt/jaws/jfw.exe");
    EXPECT_EQ(found[0].windows, (std::vector<std::string>{"JAWS", "Startup"}));
    EXPECT_EQ(found[1].name, "NVDA.EXE");
    EXPECT_EQ(found[1].pid, nvda);
    EXPECT_TRUE(found[1].windows.empty());

    // A failed snapshot gives an empty list, not an exception, so a caller cannot tell it from
    // finding no match.
    processes_->snapshot_fails = true;
    EXPECT_TRUE(enumerate_processes_by_name({"jfw.exe"}).empty());
}

// Three calls append three blocks to one file. Between them they cover a reason left out, a reason
// given, and details that are absent, an object or an array.
TEST_F(GuardReportTest, OneBlockPerCheck) {
    const int jaws = processes_->add("jfw.exe", "/opt/jaws/jfw.exe");
    processes_->add("mpv.exe");  // its path cannot be read
    windows_->windows[3] = {"JAWS", "Jfw", jaws};
    windows_->windows[4] = {"Virtual Viewer", "Jfw", jaws};

    write_jaws_guard_report("Startup guard");
    // An ordered object keeps insertion order, so missed_checks must come out before action; a
    // sorted object would turn the two lines round and fail the match below.
    write_jaws_guard_report("Screen reader monitor", "NVDA process detected",
                            json({{"missed_checks", 2}, {"action", "close"}}));
    write_jaws_guard_report("Screen reader monitor", "", json::array({"first", "second"}));

    const std::string text = report();
    const std::string stamp = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )";
    const std::string common = "app_pid=" + std::to_string(::getpid()) +
                               "\nfrozen=yes\nexecutable=" + platform::executable_path().string() +
                               "\nactive_data_folder=" + folder_.string() +
                               "\ndefault_data_folder=" + default_user_data_dir().string() +
                               "\njfw_running=yes\nnvda_running=no\nnarrator_running=no\n";
    // The second process is expected at the first pid plus one, so the two add calls must stay
    // next to each other. An unreadable path is written as "unknown" and a process with no titled
    // window as "windows=none".
    const std::string watched = "watched_processes:\n"
                                "- name=jfw.exe; pid=" + std::to_string(jaws) +
                                "; parent_pid=1; threads=1; path=/opt/jaws/jfw.exe\n"
                                "  window=JAWS\n  window=Virtual Viewer\n"
                                "- name=mpv.exe; pid=" + std::to_string(jaws + 1) +
                                "; parent_pid=1; threads=1; path=unknown\n  windows=none\n";
    // Paths and report lines hold dots and other characters with a meaning in a pattern, so they
    // are escaped to match literally. The stamp is left unescaped because it is itself a pattern.
    auto esc = [](const std::string& s) { return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); };
    const std::regex whole("\n" + stamp + "Startup guard\nreason=none\n" + esc(common) + esc(watched) +
                           "\n" + stamp + "Screen reader monitor\nreason=NVDA process detected\n" + esc(common) +
                           esc("details:\n- missed_checks=2\n- action=close\n") + esc(watched) +
                           "\n" + stamp + "Screen reader monitor\nreason=none\n" + esc(common) +
                           esc("details:\n- first\n- second\n") + esc(watched));
    // A full match, not a search, so an extra line or a fourth block anywhere in the file fails
    // the test.
    EXPECT_TRUE(std::regex_match(text, whole)) << text;
}

TEST_F(GuardReportTest, NoWatchedProcessAndEmptyDetails) {
    processes_->add("bash");
    write_jaws_guard_report("Startup guard", "JAWS process not detected", json::object());
    const std::string text = report();
    EXPECT_NE(text.find("\njfw_running=no\n"), std::string::npos);
    EXPECT_EQ(text.find("details:"), std::string::npos);
    // The expected ending is 24 characters long with both line breaks, which proves that nothing
    // follows it. An empty details object leaves out the heading as well.
    EXPECT_EQ(text.substr(text.size() - 24), "\nwatched_processes=none\n");
}

TEST_F(GuardReportTest, AFailedWriteIsLogged) {
    // A folder standing where the report file belongs makes the write fail, and the child inside
    // keeps that folder from being removed as an empty one. The call must still return normally
    // and leave its message in the other file.
    fs::create_directories(folder_ / "jaws_guard_diagnostics.txt" / "blocked");
    write_jaws_guard_report("Startup guard");
    EXPECT_NE(log().find("] Could not write JAWS guard report. "), std::string::npos) << log();
}

TEST_F(GuardReportTest, TimedStartupCallsWriteBothLinesAndPassFailuresOn) {
    ::setenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS", "1", 1);
    // The extra arguments are handed to the callable and its result comes back unchanged, here 2 +
    // 3 = 5.
    EXPECT_EQ(timed_startup_call("load settings", [](int a, int b) { return a + b; }, 2, 3), 5);
    // The exception must reach the caller, yet the end line for this call is still looked for
    // below, so it has to be written on the way out of a failing call too.
    EXPECT_THROW(timed_startup_call("build window", [] { throw std::runtime_error("boom"); }), std::runtime_error);
    const std::string text = log();
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\] Timing: load settings start; process_age_ms=\d+\r?\n)")));
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\] Timing: load settings end; elapsed_ms=\d+\r?\n)")));
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\] Timing: build window end; elapsed_ms=\d+\r?\n)")));
    EXPECT_LE(APP_PROCESS_START_MS, shell::now_ms());

    ::unsetenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS");
    // With the variable gone the size must not change, so the switch has to be noticed between
    // calls and not just when diagnostics are configured.
    const auto before = log().size();
    timed_startup_call("quiet", [] {});
    EXPECT_EQ(log().size(), before);
}

TEST(LaunchTarget, IsTheRunningExecutableWithoutLeadingArguments) {
    const LaunchTarget t = get_app_launch_target();
    EXPECT_EQ(t.target, platform::executable_path());
    EXPECT_TRUE(t.leading_arguments.empty());
}

TEST(DataPaths, FollowTheActiveFolder) {
    const fs::path folder = fresh_folder("paths");
    update_data_paths(folder);
    const DataPaths p = data_paths();
    EXPECT_EQ(p.user_data_dir, folder);
    EXPECT_EQ(p.user_data_file, folder / "settings.json");
    EXPECT_EQ(p.jaws_guard_diagnostic_file, folder / "jaws_guard_diagnostics.txt");
    EXPECT_EQ(p.preset_dir, folder / "Presets");
    EXPECT_EQ(shell::diagnostics().data_folder(), folder);
    // The default folder hangs off the environment root and does not move with the active folder.
    // QUILMO_DATA_ROOT must be set before this runs, since a path cannot be built from a null
    // pointer. The pointer file stays in the default folder, where it can be found whichever
    // folder is active.
    EXPECT_EQ(default_user_data_dir(), fs::path(std::getenv("QUILMO_DATA_ROOT")) / "MediaCentre");
    EXPECT_EQ(data_location_pointer_file(), default_user_data_dir() / "data_location.json");
}

}  // namespace
}  // namespace quilmo::media
