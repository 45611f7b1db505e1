// The guard report of a program whose record asks for one: the process list
// behind it, one block per check, and the start-up check's three blocks.
#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/testing.h>
#include <quilmo/platform/windows.h>
#include <nlohmann/json.hpp>

#include "platform/fake/desktop_fakes.h"
#include "platform/fake/fake_processes.h"
#include "shell/data_location.h"
#include "shell/diagnostics.h"
#include "shell/guard_report.h"
#include "shell/process_list.h"
#include "shell/program_context.h"
#include "shell/tests/shell_test_env.h"
#include "shell/tests/test_records.h"

namespace quilmo::shell {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using testing::media_record;
using testing::model_record;
using testing::read_bytes;

// Checks the guard report as text on disk, with faked processes and windows behind it. The fixture
// installs the fakes and points the data folder and the diagnostics at a temporary folder; a test
// then fills the fakes, runs the report writer or the start-up check, and reads the files back.
// Those settings belong to the whole process, so the fixture takes the fakes out again after each
// test. A separate test at the end covers the program context, which it sets once.
const auto* const guard_report_test_home_env =
    ::testing::AddGlobalTestEnvironment(new testing::PrivateHome);

// Counts the walks of the process list.
struct CountingProcesses : platform::FakeProcesses {
    std::vector<platform::ProcessInfo> list_processes() override {
        ++walks;
        return FakeProcesses::list_processes();
    }
    // Runs on from the fixture's start, so a test that measures one call sets it to 0 first.
    int walks = 0;
};

class GuardReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        configure_diagnostics(media_record().diagnostics, folder_.path());
        set_program_data_folder(folder_.path());
        platform::set_processes_for_testing(processes_);
        platform::set_windows_for_testing(windows_);
    }
    // Runs before the fixture's members are destroyed, so the diagnostics leave the folder while
    // folder_ still lives.
    void TearDown() override {
        platform::set_processes_for_testing(nullptr);
        platform::set_windows_for_testing(nullptr);
        configure_diagnostics(DiagnosticsVariant{}, {});
    }
    std::string report() const { return read_bytes(folder_ / "jaws_guard_diagnostics.txt"); }
    std::string log() const { return read_bytes(folder_ / "media_centre_diagnostics.txt"); }

    testing::TempDir folder_;
    // Shared with the platform layer: a test can still add processes or make the snapshot fail
    // after SetUp has installed the fake.
    std::shared_ptr<CountingProcesses> processes_ = std::make_shared<CountingProcesses>();
    std::shared_ptr<platform::FakeWindows> windows_ = std::make_shared<platform::FakeWindows>();
};

TEST_F(GuardReportTest, ProcessListHasPathsAndVisibleTitles) {
    const int jaws = processes_->add("jfw.exe", "/opt/jaws/jfw.exe");
    processes_->add("bash", "/bin/bash");
    const int nvda = processes_->add("NVDA.EXE");
    // Of these four titles two are kept: " JAWS " is trimmed to "JAWS", the blank one is dropped,
    // and "Other" belongs to process 4242, which is not in the list.
    windows_->windows[7] = {" JAWS ", "Jfw", jaws};
    windows_->windows[8] = {"   ", "Jfw", jaws};
    windows_->windows[9] = {"Startup", "Jfw", jaws};
    windows_->windows[10] = {"Other", "X", 4242};

    // Names match whatever their case, but the result keeps the list's own spelling: "nvda.exe"
    // finds "NVDA.EXE". The unasked bash is left out.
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

    // A failed snapshot gives an empty list, the same answer as when no process matches.
    processes_->snapshot_fails = true;
    EXPECT_TRUE(enumerate_processes_by_name({"jfw.exe"}).empty());
}

TEST_F(GuardReportTest, OneBlockPerCheck) {
    const int jaws = processes_->add("jfw.exe", "/opt/jaws/jfw.exe");
    processes_->add("mpv.exe");  // its path cannot be read
    windows_->windows[3] = {"JAWS", "Jfw", jaws};
    windows_->windows[4] = {"Virtual Viewer", "Jfw", jaws};

    const ShellVariant& v = media_record();
    write_jaws_guard_report(v, "Startup guard");
    // A details object becomes one "- key=value" line per pair, in the order written here because
    // the json type is the ordered one; an array becomes one "- value" line per element. An empty
    // reason, as in the third call, is written as "none", like one left out.
    write_jaws_guard_report(v, "Screen reader monitor", "NVDA process detected",
                            json({{"missed_checks", 2}, {"action", "close"}}));
    write_jaws_guard_report(v, "Screen reader monitor", "", json::array({"first", "second"}));

    const std::string text = report();
    const std::string stamp = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )";
    // The lines that all three blocks share, since neither the processes nor the folders change
    // between the calls.
    const std::string common =
        "app_pid=" + std::to_string(::getpid()) +
        "\nfrozen=yes\nexecutable=" + platform::executable_path().string() +
        "\nactive_data_folder=" + folder_.path().string() +
        "\ndefault_data_folder=" + default_data_folder(v.data_location).string() +
        "\njfw_running=yes\nnvda_running=no\nnarrator_running=no\n";
    // The fake numbers processes in the order they are added, so mpv.exe has the pid after
    // jfw.exe. A path that cannot be read shows as "unknown", and a process without titled windows
    // as "windows=none".
    const std::string watched = "watched_processes:\n- name=jfw.exe; pid=" + std::to_string(jaws) +
                                "; parent_pid=1; threads=1; path=/opt/jaws/jfw.exe\n"
                                "  window=JAWS\n  window=Virtual Viewer\n"
                                "- name=mpv.exe; pid=" +
                                std::to_string(jaws + 1) +
                                "; parent_pid=1; threads=1; path=unknown\n  windows=none\n";
    // Paths and field text are matched literally, so each character special to a regex gets a
    // backslash: "jfw.exe" becomes "jfw\.exe". Only the time stamp stays a pattern.
    auto esc = [](const std::string& s) {
        return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    const std::regex whole("\n" + stamp + "Startup guard\nreason=none\n" + esc(common) +
                           esc(watched) + "\n" + stamp +
                           "Screen reader monitor\nreason=NVDA process detected\n" + esc(common) +
                           esc("details:\n- missed_checks=2\n- action=close\n") + esc(watched) +
                           "\n" + stamp + "Screen reader monitor\nreason=none\n" + esc(common) +
                           esc("details:\n- first\n- second\n") + esc(watched));
    // Matches the whole file, so a fourth block, a missing blank line or details placed after the
    // process list fails too.
    EXPECT_TRUE(std::regex_match(text, whole)) << text;
}

TEST_F(GuardReportTest, NoWatchedProcessAndEmptyDetails) {
    processes_->add("bash");
    write_jaws_guard_report(media_record(), "Startup guard", "JAWS process not detected",
                            json::object());
    const std::string text = report();
    EXPECT_NE(text.find("\njfw_running=no\n"), std::string::npos);
    // An empty details object leaves out the heading as well, as if no details had been given.
    EXPECT_EQ(text.find("details:"), std::string::npos);
    // The expected ending is 24 characters long, both newlines included; change the number along
    // with the text.
    EXPECT_EQ(text.substr(text.size() - 24), "\nwatched_processes=none\n");
}

TEST_F(GuardReportTest, AFailedWriteIsLogged) {
    // A folder with something in it takes the report's place, so the file cannot be opened for
    // writing, whatever rights the test runs with.
    fs::create_directories(folder_ / "jaws_guard_diagnostics.txt" / "blocked");
    write_jaws_guard_report(media_record(), "Startup guard");
    // The failure goes to the program's diagnostics log, and the call returns normally.
    EXPECT_NE(log().find("] Could not write JAWS guard report. "), std::string::npos) << log();
}

TEST_F(GuardReportTest, StartupCheckReportsBeginAndOutcome) {
    struct Case {
        std::vector<std::string> running;
        bool allowed;
        const char* outcome;
    } cases[] = {
        {{"jfw.exe"}, true, "startup guard check passed\nreason=none\n"},
        {{"jfw.exe", "nvda.exe"}, false, "startup blocked\nreason=NVDA process detected\n"},
        {{"bash"}, false, "startup blocked\nreason=JAWS process not detected\n"}};
    for (const Case& c : cases) {
        // Reports are appended, so an earlier case's blocks would otherwise satisfy the searches
        // below.
        fs::remove(folder_ / "jaws_guard_diagnostics.txt");
        processes_->processes.clear();
        for (const auto& name : c.running) processes_->add(name);
        const GuardVerdict verdict = check_startup_guard(media_record());
        EXPECT_EQ(verdict.allowed, c.allowed) << c.running.back();
        const std::string text = report();
        // The leading "] " ends the time stamp, which ties the match to a block's heading.
        const auto begin = text.find("] startup guard check begin\nreason=none\n");
        const auto outcome = text.find(std::string("] ") + c.outcome);
        EXPECT_NE(begin, std::string::npos) << text;
        EXPECT_NE(outcome, std::string::npos) << text;
        EXPECT_LT(begin, outcome);
    }
    // The check and both of its blocks come from one walk of the process list.
    processes_->walks = 0;
    // Only bash from the last case is running, so this is a blocked start; its verdict does not
    // matter here, just the count.
    check_startup_guard(media_record());
    EXPECT_EQ(processes_->walks, 1);
    // A record without a report file writes none.
    fs::remove(folder_ / "jaws_guard_diagnostics.txt");
    processes_->add("jfw.exe");
    EXPECT_TRUE(check_startup_guard(model_record()).allowed);
    // The file was removed just before the call, so one found here would have been written by it.
    EXPECT_FALSE(fs::exists(folder_ / "jaws_guard_diagnostics.txt"));
}

}  // namespace
}  // namespace quilmo::shell

namespace quilmo::shell {
namespace {

TEST(ProgramContext, HoldsTheRecordSetAtStartAndFollowsTheDataFolder) {
    ASSERT_FALSE(has_program_context());  // nothing else in this binary sets it
    EXPECT_THROW(program_variant(), std::logic_error);
    set_program_context(testing::media_record(), {"--diagnostics"});
    // Compares addresses: the context must refer to the record it was given, not a copy, which
    // also needs media_record() to return the same object each time.
    EXPECT_EQ(&program_variant(), &testing::media_record());
    EXPECT_EQ(program_arguments(), std::vector<std::string>{"--diagnostics"});
    testing::TempDir folder;
    set_program_data_folder(folder.path());
    EXPECT_EQ(program_data_folder(), folder.path());
    // The one call that sets the folder moves the diagnostics too, with no separate configuring.
    EXPECT_EQ(diagnostics().data_folder(), folder.path());
}

}  // namespace
}  // namespace quilmo::shell
