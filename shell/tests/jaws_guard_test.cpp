/*
 * Checks the guard that decides whether a feature may run beside a screen reader, and the watch
 * that acts once the reader has gone. The guard tests start real child processes under screen
 * readers' file names and swap in a backend that lists those children alone. The watch tests use
 * no child processes: a manual clock runs the checks, and presence comes from a flag or a list of
 * names. The backend is set for the whole process, so each test that sets one has to unset it
 * before the next begins.
 */
#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/testing.h>

#include "shell/jaws_guard.h"
#include "shell/scheduler.h"
#include "shell/screen_reader_watch.h"
#include "shell/tests/shell_test_env.h"
#include "shell/tests/test_records.h"

using quilmo::shell::testing::media_record;
using quilmo::shell::testing::model_record;

namespace fs = std::filesystem;
using namespace quilmo::shell;
namespace platform = quilmo::platform;
using quilmo::shell::testing::TempDir;

namespace {

// Registered during static initialisation, before the tests run. The variable only gives the call
// a place at namespace scope; googletest owns and deletes the environment.
const auto* const jaws_guard_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// The real process list, narrowed to the processes this test started, so a screen
// reader running elsewhere on the machine (the desktop's stand-in) does not count.
class OurChildrenOnly : public platform::ProcessesBackend {
  public:
    std::vector<platform::ProcessInfo> list_processes() override {
        auto all = real_->list_processes();
        // With no pids noted the result is empty, so a test starts out with no screen reader
        // whatever the desktop runs.
        std::erase_if(all, [&](const platform::ProcessInfo& p) { return !pids.count(p.pid); });
        return all;
    }
    std::string process_image_path(int pid) override { return real_->process_image_path(pid); }
    bool open_with_shell(const std::string&) override { return false; }
    // A pid in `elsewhere` stays in the list and is only reported as another session's, so the
    // caller has to ask for the session as well as the name.
    bool in_this_session(const platform::ProcessInfo& info) override {
        return !elsewhere.count(info.pid);
    }
    std::set<int> pids;
    std::set<int> elsewhere;  // processes of another session

  private:
    std::shared_ptr<platform::ProcessesBackend> real_ = platform::make_linux_processes_backend();
};

class GuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backend = std::make_shared<OurChildrenOnly>();
        platform::set_processes_for_testing(backend);
    }
    void TearDown() override {
        // Children go while `dir` still exists: it holds their executables, socket and log, and as
        // a member it is destroyed only after TearDown.
        children.clear();
        platform::set_processes_for_testing(nullptr);
    }

    // A renamed copy of sleep: the process list sees the copy's file name.
    void start_renamed(const std::string& name) {
        const fs::path copy = dir / name;
        // Overwriting lets one test start the same name again. Linux refuses to write to an
        // executable that is running, so stop_all has to come before the second start.
        fs::copy_file("/bin/sleep", copy, fs::copy_options::overwrite_existing);
        start({copy.string(), "60"}, {});
    }

    // The stand-in screen reader on a private socket, or a renamed sleep where it
    // has not been built.
    void start_screen_reader() {
        const char* bin = std::getenv("QUILMO_BIN_DIR");
        const fs::path stand_in = bin ? fs::path(bin) / "jfw.exe" : fs::path();
        // Without QUILMO_BIN_DIR, or without the file in it, the sleep copy still gives the guard
        // the name it looks for.
        if (stand_in.empty() || !fs::exists(stand_in)) return start_renamed("jfw.exe");
        platform::SpawnOptions options;
        options.env = {{"QUILMO_SCREEN_READER_SOCKET", (dir / "sr.sock").string()},
                       {"QUILMO_SCREEN_READER_LOG", (dir / "sr.log").string()},
                       {"QUILMO_SCREEN_READER_SILENT", "1"}};
        start({stand_in.string()}, options);
        // Waits up to 200 x 10 ms = 2 s for the socket. Running out of time is no failure here;
        // the caller's expectations then decide.
        for (int i = 0; i < 200 && !fs::exists(dir / "sr.sock"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    void start(const std::vector<std::string>& argv, const platform::SpawnOptions& options) {
        children.push_back(std::make_unique<platform::ChildProcess>(argv, options));
        // The pid goes in before the loop below, as list_processes drops pids it does not know and
        // the child would never be seen.
        backend->pids.insert(children.back()->pid());
        // /proc shows the new image once exec has happened.
        for (int i = 0; i < 200; ++i) {
            const auto list = backend->list_processes();
            // Between fork and exec the child still carries the test program's name, so the pid
            // alone is not enough. The wait ends after about 200 x 5 ms = 1 s even if the name
            // never shows.
            const bool seen = std::any_of(list.begin(), list.end(), [&](const auto& p) {
                return p.pid == children.back()->pid() &&
                       p.exe_name == fs::path(argv[0]).filename();
            });
            if (seen) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void stop_all() {
        for (auto& child : children) child->terminate(std::chrono::milliseconds(500));
        children.clear();
        backend->pids.clear();
    }

    TempDir dir;
    std::shared_ptr<OurChildrenOnly> backend;
    std::vector<std::unique_ptr<platform::ChildProcess>> children;
};

TEST_F(GuardTest, ScreenReaderRunningAndStopped) {
    const auto& model = model_record().guard;
    const auto& media = media_record().guard;
    EXPECT_FALSE(is_jaws_running());
    EXPECT_EQ(check_screen_reader_guard(model).reason, "JAWS process not detected");
    EXPECT_FALSE(check_screen_reader_guard(media).allowed);

    start_screen_reader();
    EXPECT_TRUE(is_jaws_running());
    // Names match whole and without regard to case: "JFW.EXE" finds jfw.exe, while "jfw" without
    // the extension does not.
    EXPECT_TRUE(is_process_running("JFW.EXE"));
    EXPECT_FALSE(is_process_running("jfw"));
    EXPECT_TRUE(check_screen_reader_guard(model).allowed);
    EXPECT_TRUE(check_screen_reader_guard(media).allowed);

    stop_all();
    EXPECT_FALSE(is_jaws_running());
    EXPECT_FALSE(check_screen_reader_guard(model).allowed);
    EXPECT_FALSE(check_screen_reader_guard(media).allowed);
}

TEST_F(GuardTest, OtherScreenReadersRefuseOnlyTheMediaCentre) {
    // The required reader runs throughout each case, so a refusal can come only from the second
    // reader.
    start_screen_reader();
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {{"nvda.exe", "NVDA process detected"},
                 {"Narrator.exe", "Narrator process detected"}};
    for (const auto& c : cases) {
        start_renamed(c.name);
        const auto media = check_screen_reader_guard(media_record().guard);
        EXPECT_FALSE(media.allowed) << c.name;
        EXPECT_EQ(media.reason, c.reason);
        EXPECT_TRUE(check_screen_reader_guard(model_record().guard).allowed) << c.name;
        stop_all();
        start_screen_reader();
    }
    EXPECT_TRUE(check_screen_reader_guard(media_record().guard).allowed);
}

TEST_F(GuardTest, AScreenReaderOfAnotherSessionDoesNotCount) {
    start_screen_reader();
    // The same live processes are now another session's: nothing is stopped, and clearing the set
    // is enough to allow the model again.
    backend->elsewhere = backend->pids;
    EXPECT_EQ(check_screen_reader_guard(model_record().guard).reason, "JAWS process not detected");
    backend->elsewhere.clear();
    EXPECT_TRUE(check_screen_reader_guard(model_record().guard).allowed);
}

TEST_F(GuardTest, AnUnreadableProcessListRefuses) {
    // Takes the place of the fixture's backend until TearDown. The exception must not leave the
    // guard: a list that cannot be read counts as no screen reader, hence a refusal.
    class Broken : public platform::ProcessesBackend {
        std::vector<platform::ProcessInfo> list_processes() override {
            throw std::runtime_error("no /proc");
        }
        std::string process_image_path(int) override { return {}; }
        bool open_with_shell(const std::string&) override { return false; }
    };
    platform::set_processes_for_testing(std::make_shared<Broken>());
    EXPECT_FALSE(is_jaws_running());
    EXPECT_FALSE(check_screen_reader_guard(model_record().guard).allowed);
}

}  // namespace

TEST(ScreenReaderWatch, ActsOnceAfterTheMissesInARowAndAReturnStartsTheCountAgain) {
    ManualScheduler clock;
    bool present = true;
    int gone = 0;
    ScreenReaderWatchVariant v;
    v.interval_ms = 30000;
    v.missed_checks = 2;
    // The watch calls back into these locals by reference, so they and the clock are declared
    // before it and outlive it.
    ScreenReaderWatch watch(
        v, clock, [&] { ++gone; }, [&] { return present; });
    watch.start();
    present = false;
    clock.advance(std::chrono::milliseconds(30000));
    present = true;
    clock.advance(std::chrono::milliseconds(30000));
    EXPECT_EQ(watch.missed(), 0);
    present = false;
    // The miss at 30 s was cancelled by the presence at 60 s. New misses fall at 90 s and 120 s,
    // so at 119.999 s there is one and the last millisecond brings the second.
    clock.advance(std::chrono::milliseconds(59999));
    EXPECT_EQ(gone, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(gone, 1);
    EXPECT_FALSE(watch.running());
    // Four more intervals pass without a second call, as the watch stopped itself when it acted.
    clock.advance(std::chrono::milliseconds(120000));
    EXPECT_EQ(gone, 1);
}

namespace {

// A process list of names only: what the watch's refused processes are looked up in.
class NamedProcesses : public platform::ProcessesBackend {
  public:
    std::vector<platform::ProcessInfo> list_processes() override {
        std::vector<platform::ProcessInfo> list;
        int pid = 100;
        for (const std::string& name : names) {
            platform::ProcessInfo info;
            info.pid = pid++;
            // Both names are filled in, so a lookup by either one finds the process.
            info.exe_name = info.argv0_name = name;
            list.push_back(info);
        }
        ++walks;
        return list;
    }
    std::string process_image_path(int) override { return {}; }
    bool open_with_shell(const std::string&) override { return false; }
    std::vector<std::string> names;
    int walks = 0;  // each a read of every process's status on a real machine
};

}  // namespace

// The check every 30 s is most of what an idle program spends: one walk of the
// process list answers the refused names and the screen reader's presence alike.
TEST(ScreenReaderWatch, EachCheckWalksTheProcessListOnce) {
    auto processes = std::make_shared<NamedProcesses>();
    platform::set_processes_for_testing(processes);
    ManualScheduler clock;
    int gone = 0;
    ScreenReaderWatchVariant v;
    v.interval_ms = 30000;
    v.missed_checks = 1;
    v.refused_processes = {"nvda.exe", "narrator.exe"};
    // No presence function is given, so the watch looks for the screen reader in the process list,
    // the walks of which are counted.
    ScreenReaderWatch watch(v, clock, [&] { ++gone; });
    processes->names = {"jfw.exe"};
    watch.start();
    // Checks fall at 30, 60 and 90 s. Three walks also show that start() makes none of its own and
    // that the two refused names cost no extra ones.
    clock.advance(std::chrono::milliseconds(90000));
    EXPECT_EQ(gone, 0) << "the screen reader was running";
    EXPECT_EQ(processes->walks, 3) << "three checks";
    processes->names = {};
    clock.advance(std::chrono::milliseconds(30000));
    EXPECT_EQ(gone, 1) << "the screen reader had gone";
    EXPECT_EQ(processes->walks, 4);
    // No fixture does this here, and the backend would otherwise stay set for later tests.
    platform::set_processes_for_testing(nullptr);
}

TEST(ScreenReaderWatch, AGraceTimeOnTheClockAndARefusedReaderAtTheNextCheck) {
    auto processes = std::make_shared<NamedProcesses>();
    platform::set_processes_for_testing(processes);
    ManualScheduler clock;
    bool present = true;
    int gone = 0;
    ScreenReaderWatchVariant v;
    v.interval_ms = 30000;
    v.missing_grace_ms = 300000;
    v.refused_processes = {"nvda.exe"};
    // Held by pointer so that a fresh watch can replace this one after it has stopped.
    auto watch = std::make_unique<ScreenReaderWatch>(
        v, clock, [&] { ++gone; }, [&] { return present; });
    watch->start();
    // Missing from the first check on for 270 s, then back: the grace starts anew.
    present = false;
    // The first miss is at 30 s, so at 300 s the reader has been missing for 270 s, short of the
    // 300 s grace despite ten misses in a row.
    clock.advance(std::chrono::milliseconds(300000));
    EXPECT_EQ(gone, 0);
    present = true;
    clock.advance(std::chrono::milliseconds(30000));
    present = false;
    // Present at 330 s, missing again from 360 s: at 630 s that is 270 s once more, and the check
    // at 660 s completes the 300 s.
    clock.advance(std::chrono::milliseconds(300000));
    EXPECT_EQ(gone, 0) << "the first miss is the start of the grace, not a tick of it";
    clock.advance(std::chrono::milliseconds(30000));
    EXPECT_EQ(gone, 1);
    EXPECT_FALSE(watch->running());

    // Presence is now constantly true, so only the refused name can end this watch. It does so at
    // the first check, with no grace, and in capitals too.
    watch = std::make_unique<ScreenReaderWatch>(
        v, clock, [&] { ++gone; }, [&] { return true; });
    watch->start();
    processes->names = {"NVDA.EXE"};
    clock.advance(std::chrono::milliseconds(29999));
    EXPECT_EQ(gone, 1);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(gone, 2);
    platform::set_processes_for_testing(nullptr);
}
