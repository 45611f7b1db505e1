/*
 * Runs whole command lines against fake windows, a fake keyboard and a temporary data root, then
 * checks the exit code, the spoken words, the printed output and the files left behind. The
 * fixture swaps the fakes in and feeds the program a clock that moves only when it sleeps, so long
 * waits take no real time. Runs within one test share the data root, so a bookmark saved by one is
 * there for the next. Later tests cover damaged files, a refused focus, an unwritable root and a
 * save killed halfway.
 */
#include "utilities/quilmo_window_bookmarks/command_line.h"

#include <csignal>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <quilmo/platform/testing.h>

#include "base/tests/test_support.h"
#include "base/text.h"
#include "platform/fake/desktop_fakes.h"
#include "platform/tests/sys_test_env.h"
#include "shell/tests/shell_test_env.h"

namespace quilmo::window_bookmarks {
namespace {

namespace fs = std::filesystem;
using shell::testing::read_bytes;

// A desktop whose window manager takes no activation.
class RefusingWindows : public platform::FakeWindows {
  public:
    // Records the call and leaves foreground as it was, so the program sees its attempt fail. The
    // lock is taken because calls belongs to the shared state of the fake.
    void raise_and_activate(platform::WindowHandle h) override {
        std::lock_guard guard(lock);
        calls.push_back("activate " + std::to_string(h));
    }
};

// Holds one simulated desktop and one data root per test. The platform fakes are global, so they
// are installed in the constructor and taken out again in the destructor; otherwise the next test
// would start with this one's windows and keyboard.
class CommandLineTest : public ::testing::Test {
  protected:
    CommandLineTest() {
        env.set("QUILMO_DATA_ROOT", (dir.path() / "QuilmoData").string());
        install(std::make_shared<platform::FakeWindows>());
        platform::set_keyboard_for_testing(keyboard);
        // Returning true tells the program that the message was spoken.
        context.speak = [this](const std::string& m) {
            spoken.push_back(m);
            return true;
        };
        context.out = &out;
        context.err = &err;
        // The waits run on a clock of the test's own.
        context.sleep = [this](std::chrono::milliseconds d) { clock += d; };
        // Reads the clock that sleep moves, so a loop that waits for a deadline reaches it after a
        // counted number of sleeps. A loop that never slept would not end here.
        context.now = [this] { return clock; };
    }
    ~CommandLineTest() override {
        platform::set_windows_for_testing(nullptr);
        platform::set_keyboard_for_testing(nullptr);
    }
    // Keeps a typed pointer to the same object the platform gets, so that a test can change
    // windows or foreground between runs and the program sees it at once.
    void install(std::shared_ptr<platform::FakeWindows> fake) {
        windows = fake;
        platform::set_windows_for_testing(fake);
    }
    // Adds a window without bringing it to the front; a test sets foreground for that. Opening a
    // handle again replaces the window it stood for.
    void open(platform::WindowHandle h, const std::string& title, const std::string& klass,
              int pid) {
        windows->windows[h] = {title, klass, pid};
    }
    // Clears the words and output of the run before, so each check sees one run only. The files
    // and the clock are left as they are.
    int run(std::vector<std::string> args) {
        spoken.clear();
        out.str("");
        err.str("");
        return run_command_line(args, context);
    }

    // Declared before env, so it is destroyed after it: the environment is put back before the
    // folder goes.
    shell::testing::TempDir dir;
    platform::testing_support::ScopedEnv env;
    std::shared_ptr<platform::FakeWindows> windows;
    std::shared_ptr<platform::FakeKeyboard> keyboard = std::make_shared<platform::FakeKeyboard>();
    // Holds pointers to out and err and lambdas that capture this, so it must not be used outside
    // the fixture's life.
    RunContext context;
    std::chrono::steady_clock::time_point clock{};
    std::vector<std::string> spoken;
    std::ostringstream out, err;
};

TEST_F(CommandLineTest, SaveGoToClearAndListSpeakTheirWordsAndExitCodes) {
    open(5, "Notes - Editor", "Editor", 4190001);
    open(6, "Terminal", "XTerm", 4190002);
    windows->foreground = 5;
    EXPECT_EQ(run({"--save", "3"}), 0);
    EXPECT_EQ(spoken, std::vector<std::string>{"Bookmark 3 saved: Notes - Editor"});

    windows->foreground = 6;
    EXPECT_EQ(run({"--goto", "3"}), 0);
    EXPECT_EQ(spoken, std::vector<std::string>{"Bookmark 3: Notes - Editor"});
    EXPECT_EQ(windows->foreground, 5u);

    // Another window of the same program in front does not stop the routine before
    // it has tried: the saved one comes to the front.
    open(7, "Other notes - Editor", "Editor", 4190001);
    windows->foreground = 7;
    EXPECT_EQ(run({"--goto", "3"}), 0);
    EXPECT_EQ(windows->foreground, 5u);

    // An empty slot is exit code 1, for going to it. Clearing an empty slot, further down, is a
    // success with words of its own.
    EXPECT_EQ(run({"--goto", "4"}), 1);
    EXPECT_EQ(spoken, std::vector<std::string>{"Bookmark 4 has not been saved."});
    // The list is printed and not spoken. With no bookmarks it is the other way round: a spoken
    // sentence and nothing printed.
    EXPECT_EQ(run({"--list"}), 0);
    EXPECT_EQ(out.str(), "3: Notes - Editor\n");
    EXPECT_TRUE(spoken.empty());
    EXPECT_EQ(run({"--clear", "7"}), 0);
    EXPECT_EQ(spoken, std::vector<std::string>{"Bookmark 7 is already empty."});
    EXPECT_EQ(run({"--clear", "3"}), 0);
    EXPECT_EQ(spoken, std::vector<std::string>{"Bookmark 3 cleared."});
    EXPECT_EQ(run({"--list"}), 0);
    EXPECT_EQ(spoken, std::vector<std::string>{"No window bookmarks have been saved."});
    EXPECT_EQ(out.str(), "");

    // Handle 0 stands for no active window.
    windows->foreground = 0;
    EXPECT_EQ(run({"--save", "1"}), 1);
    EXPECT_EQ(spoken,
              std::vector<std::string>{"Could not save bookmark 1. No active window was found."});
}

// A damaged file is set aside and the user hears so, before the command's own words;
// an entry whose title is blank cannot be matched, so it counts as not saved.
TEST_F(CommandLineTest, ADamagedFileIsToldAndABlankTitleIsNotABookmark) {
    // Three kinds of damage follow: JSON cut off in the middle, valid JSON that is not an object,
    // and a string with bytes that are not UTF-8.
    const fs::path file = dir.path() / "QuilmoData/WindowBookmarks.json";
    for (const std::string& damaged : {std::string("{\"3\": {\"title\""), std::string("[1, 2]"),
                                       std::string("{\"3\": \"\xff\xfe\"}")}) {
        SCOPED_TRACE(damaged);
        // Starts each round with no folder, so that the file set aside in the round before is not
        // counted again.
        fs::remove_all(file.parent_path());
        shell::testing::write_bytes(file, damaged);
        EXPECT_EQ(run({"--clear", "3"}), 0);
        ASSERT_EQ(spoken.size(), 2u);
        // rfind from position 0 with a result of 0 tests how the text begins. The rest of the kept
        // file's name is left open.
        EXPECT_EQ(spoken[0].rfind("WindowBookmarks.json could not be read. It was kept as "
                                  "WindowBookmarks.json.",
                                  0),
                  0u)
            << spoken[0];
        EXPECT_EQ(spoken[1], "Bookmark 3 is already empty.");
        // Counts what lies beside the bookmarks file: exactly one copy was set aside.
        size_t kept = 0;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            kept += entry.path().filename() != "WindowBookmarks.json";
        EXPECT_EQ(kept, 1u);
    }

    // Two windows of the same class are open, so a blank bookmark that was matched loosely would
    // have something to raise.
    open(5, "Probe Alpha", "Probe", 4190001);
    open(6, "Probe Beta", "Probe", 4190002);
    // One title is null and the other only spaces; both must count as blank.
    shell::testing::write_bytes(
        file,
        "{\"7\": {\"title\": null, \"process_name\": \"\", \"process_id\": 0}, "
        "\"8\": {\"title\": \"   \"}}");
    for (const char* slot : {"7", "8"}) {
        EXPECT_EQ(run({"--goto", slot}), 1);
        EXPECT_EQ(spoken, std::vector<std::string>{"Bookmark " + std::string(slot) +
                                                   " has not been saved."});
    }
    // Still 0, so neither window was raised.
    EXPECT_EQ(windows->foreground, 0u);
}

TEST_F(CommandLineTest, ACommandLineOutsideTheRulesIsRefusedWithTwo) {
    // These have the right shape but a bad slot number, and the message names the option it
    // belongs to, which is args[0].
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--save", "0"}, {"--save", "11"}, {"--save", "01"}, {"--goto", " 2"}}) {
        EXPECT_EQ(run(args), 2);
        EXPECT_NE(
            err.str().find("argument " + args[0] + ": Bookmark number must be from 1 through 10."),
            std::string::npos)
            << err.str();
    }
    // No command, two commands at once, a command without its number and an unknown option: each
    // begins its error output with the usage line.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"--list", "--save", "1"}, {"--save"}, {"--what"}}) {
        EXPECT_EQ(run(args), 2) << base::join(args, " ");
        EXPECT_EQ(err.str().rfind("usage: QuilmoWindowBookmarks", 0), 0u);
    }
    // Asking for help is no error: the text goes to standard output and the exit code is 0.
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(out.str().find("Quilmo Window Bookmarks"), std::string::npos);
}

TEST_F(CommandLineTest, AClosedWindowAndARefusedFocusWriteTheirReports) {
    open(5, "Notes - Editor", "Editor", 4190001);
    windows->foreground = 5;
    ASSERT_EQ(run({"--save", "2"}), 0);
    // The saved window is gone and the one left shares neither title nor class with it, so the
    // lookup has to fail.
    windows->windows.erase(5);
    open(8, "Terminal", "XTerm", 4190002);
    windows->foreground = 8;
    // Exit code 2 here means that the window was not found; a refused command line gives the same
    // code.
    EXPECT_EQ(run({"--goto", "2"}), 2);
    EXPECT_EQ(spoken, std::vector<std::string>{"Bookmark 2 was not found."});
    // Reports have CRLF line ends, unlike the bookmarks file. The saved bookmark comes first as
    // JSON, then the nearest windows with their scores.
    const std::string failure = read_bytes(dir.path() / "QuilmoData" / FAILURE_REPORT);
    EXPECT_EQ(failure.rfind("Quilmo Window Bookmarks failed lookup for bookmark 2\r\n\r\nSaved "
                            "bookmark:\r\n{\r\n  \"title\": \"Notes - Editor\",",
                            0),
              0u)
        << failure;
    EXPECT_NE(failure.find("Best visible window candidates:\r\nScore: "), std::string::npos);
    // The process name is empty for this process id, and the line is written all the same.
    EXPECT_NE(
        failure.find("Title: Terminal\r\nProcess: \r\nPID: 4190002\r\nClass: XTerm\r\nHWND: 8\r\n"),
        std::string::npos);

    // The program restarted: a new handle, found by its title and class, but the
    // window manager takes no activation.
    auto refusing = std::make_shared<RefusingWindows>();
    // Handle and process id both differ from the saved ones, so title and class have to carry the
    // match.
    refusing->windows[9] = {"Notes - Editor", "Editor", 4190003};
    refusing->windows[8] = {"Terminal", "XTerm", 4190002};
    refusing->foreground = 8;
    install(refusing);
    // Found but not focused is exit code 3, apart from the 2 for not found.
    EXPECT_EQ(run({"--goto", "2"}), 3);
    EXPECT_EQ(spoken, std::vector<std::string>{"Bookmark 2 was found, but the desktop would not "
                                               "allow it to receive focus."});
    const std::string report = read_bytes(dir.path() / "QuilmoData" / FOCUS_FAILURE_REPORT);
    EXPECT_NE(report.find("Matched window:\r\n{\r\n  \"title\": \"Notes - Editor\""),
              std::string::npos);
    // Terminal is still in front, because the refusing fake never changes foreground.
    EXPECT_NE(report.find("Foreground window after focus attempt:\r\n{\r\n  \"title\": "
                          "\"Terminal\""),
              std::string::npos);
    // The whole list is compared in one piece, so a step added, dropped or moved in the focus
    // routine fails here.
    EXPECT_NE(
        report.find(
            "Focus methods attempted:\r\n- showed window\r\n- SwitchToThisWindow\r\n"
            "- AllowSetForegroundWindow\r\n- AttachThreadInput\r\n- "
            "SetForegroundWindow\r\n- BringWindowToTop\r\n- SetActiveWindow\r\n- "
            "minimize and restore\r\n- SetForegroundWindow after restore\r\n- last resort Alt "
            "key nudge\r\n- SetForegroundWindow after Alt\r\n- BringWindowToTop "
            "after Alt\r\n"),
        std::string::npos)
        << report;
    // The Alt key is the last resort and is sent once, not once per attempt.
    EXPECT_EQ(keyboard->sent, std::vector<std::string>{"alt"});
    // Every wait ended at its limit on the test's clock: about 1.8 s in all.
    EXPECT_GE(clock.time_since_epoch(), std::chrono::milliseconds(1700));
}

TEST_F(CommandLineTest, DiagnosticsListTheMatchingWindowsAndAnUnwritableRootExitsFour) {
    open(5, "Notes - Editor", "Editor", 4190001);
    open(6, "Terminal", "XTerm", 4190002);
    // An empty search matches both windows.
    EXPECT_EQ(run({"--diagnose", ""}), 0);
    EXPECT_EQ(spoken, std::vector<std::string>{"Diagnostics written. 2 matching windows found."});
    const std::string report = read_bytes(dir.path() / "QuilmoData" / DIAGNOSTICS_REPORT);
    EXPECT_EQ(report.rfind("Quilmo Window Bookmarks diagnostics for: \r\n\r\nTitle: Terminal", 0),
              0u)
        << report;  // front to back: the newest first
    // The search text matches the class XTerm in any case and leaves out the editor.
    EXPECT_EQ(run({"--diagnose", "xterm"}), 0);
    EXPECT_EQ(spoken, std::vector<std::string>{"Diagnostics written. 1 matching windows found."});

    // A data root that is a file: nothing can be written there.
    shell::testing::write_bytes(dir.path() / "file", "x");
    // The root now names a plain file, so no folder or file can be made below it.
    env.set("QUILMO_DATA_ROOT", (dir.path() / "file").string());
    windows->foreground = 5;
    // A failed write is exit code 4, for saving and for diagnostics alike. The reason after the
    // fixed words depends on the system and is not compared.
    EXPECT_EQ(run({"--save", "1"}), 4);
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].rfind("Could not save bookmark 1. ", 0), 0u) << spoken[0];
    EXPECT_EQ(run({"--diagnose", "x"}), 4);
}

// Directory iteration has no set order, so the names are sorted to be comparable with a fixed
// list.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(CommandLineTest, TheNextRunSweepsWhatAKilledSaveLeftInTheRootAndNothingElse) {
    open(5, "Notes - Editor", "Editor", 4190001);
    windows->foreground = 5;
    const fs::path root = dir.path() / "QuilmoData";
    ASSERT_EQ(run({"--save", "2"}), 0);
    // The bytes from before the killed save, to prove later that it did not touch the file.
    const std::string saved = read_bytes(root / BOOKMARKS_FILE_NAME);
    open(6, "Terminal", "XTerm", 4190002);
    windows->foreground = 6;
    // The second save is cut off while writing. The checks below find the old bookmarks file
    // unchanged and one temporary file next to it; the dot puts that file first in the sorted
    // names.
    ASSERT_TRUE(base::testing::killed_writing_past(16, [&] { run({"--save", "3"}); }));
    std::vector<std::string> after_kill = names_in(root);
    ASSERT_EQ(after_kill.size(), 2u);
    EXPECT_EQ(after_kill[0].rfind(".WindowBookmarks.json.tmp-", 0), 0u) << after_kill[0];
    EXPECT_EQ(read_bytes(root / BOOKMARKS_FILE_NAME), saved);

    // Not the road's own, another program's folder, and a write still going on stay.
    shell::testing::write_bytes(root / "mine.tmp-123456", "a user's file");
    // The name has the temporary form, but the file lies in a folder of its own, which the sweep
    // must not enter.
    shell::testing::write_bytes(root / "Notes" / ".quilmo_notes_data.json.tmp-Ab12Cd", "Notes'");
    shell::testing::write_bytes(root / ".JAWSVersion.txt.tmp-Xy12Z3", "a live write");
    // The lock marks this file as being written. A flock belongs to the open file description,
    // which fork shares, so it outlasts the close in this process for as long as the child lives.
    const int busy = ::open((root / ".JAWSVersion.txt.tmp-Xy12Z3").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::pause();
        ::_exit(0);
    }
    ::close(busy);

    // Even a run that only lists does the sweep. The child must still hold its lock at this point,
    // so it is killed afterwards and then waited for.
    EXPECT_EQ(run({"--list"}), 0);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The killed save's temporary file is gone and the other three names stay, next to the
    // bookmarks file. Capitals sort before small letters, which puts mine last.
    EXPECT_EQ(names_in(root), (std::vector<std::string>{".JAWSVersion.txt.tmp-Xy12Z3", "Notes",
                                                        BOOKMARKS_FILE_NAME, "mine.tmp-123456"}));
    EXPECT_EQ(names_in(root / "Notes"),
              std::vector<std::string>{".quilmo_notes_data.json.tmp-Ab12Cd"});
    // Only the finished save is listed; nothing of slot 3 got through.
    EXPECT_EQ(out.str(), "2: Notes - Editor\n");
}

}  // namespace
}  // namespace quilmo::window_bookmarks
