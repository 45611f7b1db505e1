/*
 * Exercises finding, starting, feeding, limiting and ending processes, mostly with real children
 * such as sh, cat and copies of sleep. The fixture gives each test a temporary root, where
 * programs, scripts and output files are placed. Fakes replace the process list or the windows in
 * a few tests and must be taken out again with nullptr, because they are set for the whole
 * program. Results follow one convention throughout: a normal exit gives its code, and death by a
 * signal gives 128 plus the signal's number. Where a child needs time to get ready, the tests poll
 * with a deadline and do not rely on one fixed sleep.
 */
#include <quilmo/platform/key_observer.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/testing.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <thread>

#include "base/tests/test_paths.h"
#include "platform/fake/desktop_fakes.h"
#include "platform/fake/fake_processes.h"
#include "sys_test_env.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace quilmo::platform;

namespace {

// Adds helpers for real processes that need a chosen name or a moment to settle.
class ProcessesTest : public testing_support::TempHomeTest {
  protected:
    // Whether `done` holds within five seconds. A child just started reads for a
    // moment with an empty environment (the kernel fills it in after the parent
    // has gone on), so its session is known only a little later.
    static bool eventually(const std::function<bool()>& done) {
        const auto end = steady_clock::now() + seconds(5);
        while (!done() && steady_clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
        // Asks once more after the loop, so a condition that came true during the last sleep still
        // counts.
        return done();
    }
    static bool environment_readable(int pid) {
        // Opening this file can succeed while it is still empty, so one character is peeked at to
        // tell an empty environment from a filled one.
        std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
        return in && in.peek() != std::ifstream::traits_type::eof();
    }
    // A copy of /bin/sleep under another name, as the guarded programs are found.
    fs::path sleeper(const std::string& name) {
        // The copy's file name becomes the executable's name. Copying fails if the target exists,
        // so a test can use each name once.
        fs::path copy = root / name;
        fs::copy_file("/bin/sleep", copy);
        fs::permissions(copy, fs::perms::owner_all);
        return copy;
    }
};

TEST_F(ProcessesTest, FindsRunningProgramsByWholeExecutableNameInAnyCase) {
    // The pid makes the names unique, so a screen reader running on this machine
    // does not count.
    std::string short_name = "q" + std::to_string(::getpid()) + ".exe";
    // With process id 1234 this name has 18 + 4 + 4 = 26 characters. The kernel's short name keeps
    // 15, so a match on that alone would miss it.
    std::string long_name = "quilmoverylongname" + std::to_string(::getpid()) + ".exe";
    ASSERT_GT(long_name.size(), 15u);  // longer than the kernel's comm
    ChildProcess first({sleeper(short_name).string(), "30"});
    ChildProcess second({sleeper(long_name).string(), "30"});

    std::string upper = short_name;
    for (char& c : upper) c = char(std::toupper(c));
    EXPECT_TRUE(is_process_running(short_name));
    EXPECT_TRUE(is_process_running(upper));
    // Cutting four characters removes ".exe"; the rest must not match, since the whole file name
    // is compared.
    EXPECT_FALSE(is_process_running(short_name.substr(0, short_name.size() - 4)));  // no extension
    EXPECT_FALSE(is_process_running((root / short_name).string()));                 // a path
    EXPECT_TRUE(is_process_running(long_name));

    std::vector<ProcessInfo> found = find_processes_by_name({long_name, "no-such.exe"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, second.pid());
    EXPECT_EQ(found[0].ppid, ::getpid());
    EXPECT_EQ(found[0].exe_name, long_name);
    EXPECT_EQ(found[0].image_path, (root / long_name).string());
    EXPECT_EQ(process_image_path(second.pid()), (root / long_name).string());
    EXPECT_EQ(found[0].threads, 1);

    // The result of terminate is the child's exit status, so the child has been waited for by the
    // time the name is looked up again.
    second.terminate(milliseconds(1000));
    EXPECT_FALSE(is_process_running(long_name));
}

TEST_F(ProcessesTest, ANameWithSpacesAndParenthesesKeepsItsParentAndThreads) {
    // The kernel's record puts the name in parentheses before the numbers.
    const std::string name = "q) (" + std::to_string(::getpid()) + " x";
    ChildProcess child({sleeper(name).string(), "30"});
    std::vector<ProcessInfo> found = find_processes_by_name({name});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, child.pid());
    EXPECT_EQ(found[0].ppid, ::getpid());
    EXPECT_EQ(found[0].threads, 1);
}

TEST_F(ProcessesTest, AJawsCopyOfSleepReadsAsJaws) {
    // Tests run beside the stand-in screen reader sometimes, so only the positive
    // cases are certain here.
    ChildProcess jaws({sleeper("jfw.exe").string(), "30"});
    EXPECT_TRUE(eventually([] { return is_process_running("jfw.exe"); }));
    EXPECT_TRUE(is_process_running("JFW.EXE"));
    EXPECT_FALSE(is_process_running("jfw"));
}

TEST_F(ProcessesTest, AScreenReaderOfAnotherSessionIsNotOurs) {
    // Another desktop's stand-in has a runtime folder of its own: it serves that
    // desktop's programs, never ours, so a guard here must not count it.
    const std::string ours = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    SpawnOptions elsewhere;
    elsewhere.env = {{"XDG_RUNTIME_DIR", (root / "other-desktop").string()}};
    ChildProcess other({sleeper("nvda.exe").string(), "30"}, elsewhere);
    // The machine has it, with its environment read.
    ASSERT_TRUE(eventually([] {
        const auto found = find_processes_by_name({"nvda.exe"});
        return !found.empty() && environment_readable(found.front().pid);
    }));
    EXPECT_FALSE(is_process_running("nvda.exe"));  // our session does not
    // The search by name covers the whole machine; the session is a separate test on each process
    // found, and is_process_running applies both.
    EXPECT_FALSE(in_this_session(find_processes_by_name({"nvda.exe"}).front()));
    SpawnOptions same;
    same.env = {{"XDG_RUNTIME_DIR", ours}};
    // The counterpart with our own runtime folder shows that the session decides, and not the way
    // the child was started.
    ChildProcess mine({sleeper("narrator.exe").string(), "30"}, same);
    EXPECT_TRUE(eventually([] { return is_process_running("narrator.exe"); }));
}

TEST_F(ProcessesTest, FakeListAndFailedSnapshot) {
    auto fake = std::make_shared<FakeProcesses>();
    set_processes_for_testing(fake);
    fake->add("NVDA.EXE", "C:/nvda/nvda.exe");
    EXPECT_TRUE(is_process_running("nvda.exe"));
    EXPECT_FALSE(is_process_running("jfw.exe"));
    // A list that cannot be read counts as empty, so a query answers false and raises no error.
    fake->snapshot_fails = true;
    EXPECT_FALSE(is_process_running("nvda.exe"));
    EXPECT_TRUE(list_processes().empty());
    // The fake records the target in place of opening it, so no browser starts.
    EXPECT_TRUE(open_with_shell("https://example.org/show"));
    EXPECT_EQ(fake->opened, std::vector<std::string>{"https://example.org/show"});
    // Brings the real process list back, which cannot be empty while this test itself is running.
    set_processes_for_testing(nullptr);
    EXPECT_FALSE(list_processes().empty());
}

TEST_F(ProcessesTest, ShellOpenReportsTheOpenersFailure) {
    // A stand-in xdg-open on PATH that exits with the code named in the target.
    fs::path bin = root / "bin";
    fs::create_directories(bin);
    {
        std::ofstream opener(bin / "xdg-open");
        // The target is written down before the exit code is chosen, so a failing one is recorded
        // too. Targets ending in "fails" give 4, others 0.
        opener << "#!/bin/sh\necho \"$1\" >> \"" << (root / "opened").string()
               << "\"\ncase \"$1\" in *fails) exit 4;; esac\nexit 0\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    env.set("PATH", bin.string() + ":" + std::string(getenv("PATH")));
    EXPECT_TRUE(open_with_shell((root / "works").string()));
    EXPECT_FALSE(open_with_shell((root / "fails").string()));
    // The file is read at once, without polling: the opener's exit code was already needed for the
    // answers above, so it has finished writing.
    std::ifstream opened(root / "opened");
    std::string first, second;
    std::getline(opened, first);
    std::getline(opened, second);
    EXPECT_EQ(first, (root / "works").string());
    EXPECT_EQ(second, (root / "fails").string());
}

TEST_F(ProcessesTest, ShellOpenUsesTheDefaultHandlerAndMapsFailuresToShellErrors) {
    // A recorder as the default handler of one scheme, as mimeapps.list chooses it.
    const fs::path applications = root / "share" / "applications";
    fs::create_directories(applications);
    fs::create_directories(home / ".config");
    {
        std::ofstream recorder(root / "recorder");
        recorder << "#!/bin/sh\necho \"$1\" >> \"" << (root / "opened").string() << "\"\n";
    }
    fs::permissions(root / "recorder", fs::perms::owner_all);
    // The %u in Exec is replaced by the address, which reaches the recorder as its first argument.
    std::ofstream(applications / "rec.desktop")
        << "[Desktop Entry]\nType=Application\nName=Rec\nExec=" << (root / "recorder").string()
        << " %u\nMimeType=x-scheme-handler/quilmo-test;\n";
    std::ofstream(home / ".config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/quilmo-test=rec.desktop\n";
    env.set("XDG_DATA_HOME", (root / "share").string());
    // Points the system-wide search at a folder that does not exist, so handlers installed on this
    // machine cannot take part.
    env.set("XDG_DATA_DIRS", (root / "none").string());

    EXPECT_EQ(shell_open((root / "missing.txt").string()), SHELL_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(shell_open("quilmo-unhandled:thing"), SHELL_ERROR_NO_ASSOCIATION);
    // Zero means success. The blank, semicolon and $(x) would be split or run if a shell ever saw
    // the address.
    EXPECT_EQ(shell_open("quilmo-test:a b;$(x)"), 0);
    std::string line;
    // The handler may still be starting when shell_open returns, so its file is opened afresh up
    // to 500 times, 10 ms apart, for about five seconds in all.
    for (int i = 0; i < 500 && line.empty(); ++i) {
        std::ifstream opened(root / "opened");
        std::getline(opened, line);
        if (line.empty()) std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(line, "quilmo-test:a b;$(x)");
}

TEST_F(ProcessesTest, StdinStdoutRoundTripThroughCat) {
    SpawnOptions options;
    options.stdin_mode = StdioMode::Pipe;
    options.stdout_mode = StdioMode::Pipe;
    ChildProcess cat({"cat"}, options);
    EXPECT_TRUE(cat.running());
    EXPECT_TRUE(cat.write_stdin("hello\n"));
    EXPECT_TRUE(cat.write_stdin("wörld\n"));
    // cat ends when its input ends; if the pipe stayed open, the read of its whole output below
    // would wait forever.
    cat.close_stdin();
    EXPECT_EQ(cat.read_all_stdout(), "hello\nwörld\n");
    EXPECT_EQ(cat.wait(seconds(5)), 0);
    EXPECT_FALSE(cat.running());
}

TEST_F(ProcessesTest, LargeInputAndOutputOnBothStreamsDoNotDeadlock) {
    // One mebibyte is far more than a pipe holds. cat stops reading once its output pipe is full,
    // so output must be drained while input is still being written.
    std::string input(1 << 20, 'x');
    CaptureResult echoed = run_and_capture({"cat"}, seconds(20), {}, input);
    EXPECT_EQ(echoed.exit_code, 0);
    EXPECT_EQ(echoed.stdout_text.size(), input.size());

    // The shell keeps stdout open while the second head fills stderr. A reader that finished
    // stdout before touching stderr would wait forever.
    CaptureResult both = run_and_capture(
        {"sh", "-c", "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2; exit 4"},
        seconds(20));
    EXPECT_EQ(both.exit_code, 4);
    EXPECT_EQ(both.stdout_text.size(), 300000u);
    EXPECT_EQ(both.stderr_text.size(), 200000u);
    EXPECT_FALSE(both.timed_out);
}

TEST_F(ProcessesTest, ExitCodes) {
    // The last row kills its own shell with signal 9 and so expects 128 + 9 = 137.
    struct Case {
        std::vector<std::string> argv;
        int expected;
    } cases[] = {
        {{"true"}, 0},
        {{"false"}, 1},
        {{"sh", "-c", "exit 3"}, 3},
        {{"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        ChildProcess child(c.argv);
        EXPECT_EQ(child.wait(seconds(5)), c.expected) << c.argv.back();
    }
}

TEST_F(ProcessesTest, TerminateKillsAChildThatIgnoresSigterm) {
    SpawnOptions options;
    options.stdout_mode = StdioMode::Pipe;
    // A group of its own lets terminate reach the sleep that the shell starts, not the shell
    // alone.
    options.new_process_group = true;
    ChildProcess stubborn({"sh", "-c", "trap '' TERM; echo ready; sleep 100"}, options);
    // Wait until the trap is in place, or SIGTERM would simply end it.
    std::string seen;
    auto give_up = steady_clock::now() + seconds(5);
    // read_some gives an empty string when time runs out and no value when the stream has ended;
    // either way the loop goes on until its deadline.
    while (seen.find("ready") == std::string::npos && steady_clock::now() < give_up)
        seen += stubborn.read_some(ChildStream::Stdout, milliseconds(100)).value_or("");
    ASSERT_NE(seen.find("ready"), std::string::npos);

    auto start = steady_clock::now();
    // SIGTERM is ignored by the shell and, as ignored signals are inherited, by its sleep too.
    // Only SIGKILL after the 300 ms of grace ends them, giving 137.
    EXPECT_EQ(stubborn.terminate(milliseconds(300)), 128 + SIGKILL);
    auto took = steady_clock::now() - start;
    // The lower bound shows that the grace period was really granted before the kill.
    EXPECT_GE(took, milliseconds(300));
    EXPECT_LT(took, seconds(5));
    EXPECT_FALSE(stubborn.running());
    // The group's sleep went too: its end of the pipe is closed.
    EXPECT_EQ(stubborn.read_some(ChildStream::Stdout, seconds(5)), std::nullopt);
}

TEST_F(ProcessesTest, ArgumentsArePassedLiterallyWithoutAShell) {
    fs::path work = root / "work";
    fs::create_directories(work);
    SpawnOptions options;
    // If a shell did run one of the arguments, its file would appear in this folder, where the
    // checks below look.
    options.working_folder = work;
    // printf repeats its format for each argument, so the brackets show where each one begins and
    // ends; the empty last argument must still arrive and gives [].
    CaptureResult result = run_and_capture({"printf", "[%s]", "a b", "\"quoted\"", "$(touch made)",
                                            "`touch made2`", "'single'", "*", ""},
                                           seconds(5), options);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stdout_text, "[a b][\"quoted\"][$(touch made)][`touch made2`]['single'][*][]");
    EXPECT_FALSE(fs::exists(work / "made"));
    EXPECT_FALSE(fs::exists(work / "made2"));
}

TEST_F(ProcessesTest, WorkingFolderAndEnvironment) {
    fs::path work = root / "work";
    fs::create_directories(work);
    env.set("QUILMO_TEST_GONE", "still here");
    env.set("QUILMO_TEST_KEPT", "kept");
    SpawnOptions options;
    options.working_folder = work;
    options.env = {{"QUILMO_TEST_ADDED", "added value"}, {"QUILMO_TEST_KEPT", "replaced"}};
    options.env_remove = {"QUILMO_TEST_GONE"};
    // ${NAME-unset} prints "unset" just when the variable is missing, so a variable left in place
    // but empty would be noticed.
    CaptureResult result = run_and_capture(
        {"sh", "-c",
         "pwd; echo \"$QUILMO_TEST_ADDED|$QUILMO_TEST_KEPT|${QUILMO_TEST_GONE-unset}\""},
        seconds(5), options);
    // The canonical path is compared because pwd may print the folder with symbolic links
    // resolved.
    EXPECT_EQ(result.stdout_text, fs::canonical(work).string() + "\nadded value|replaced|unset\n");

    // A working folder that cannot be entered makes the start itself fail; the program must not
    // run somewhere else.
    options.working_folder = root / "missing";
    EXPECT_THROW(ChildProcess({"true"}, options), std::runtime_error);
}

// The caps hold in the child and in what it starts.
TEST_F(ProcessesTest, MemoryAndTimeCapsReachTheChildsOwnChildren) {
    SpawnOptions options;
    options.memory_limit_bytes = 512ull * 1024 * 1024;
    options.cpu_limit_seconds = 7;
    options.new_process_group = true;
    // The inner shell prints the limits, which proves they are inherited. ulimit -v counts in KiB:
    // 512 * 1024 * 1024 bytes are 524288.
    CaptureResult capped =
        run_and_capture({"sh", "-c", "sh -c 'ulimit -v; ulimit -t'"}, seconds(5), options);
    EXPECT_EQ(capped.stdout_text, "524288\n7\n");
    // Past the cap an allocation fails instead of growing the child.
    options.memory_limit_bytes = 64ull * 1024 * 1024;
    // 200 MiB cannot fit under a cap of 64 MiB, and Python reports the refused allocation as
    // MemoryError.
    CaptureResult refused = run_and_capture({"python3", "-c", "b = bytearray(200 * 1024 * 1024)"},
                                            seconds(10), options);
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_NE(refused.stderr_text.find("MemoryError"), std::string::npos) << refused.stderr_text;
}

// A program killed with -9 takes such a child with it, though a worker thread that
// ended long before started it; the child leads its own group.
TEST_F(ProcessesTest, AChildThatEndsWithItsProgramEndsWhenTheProgramIsKilled) {
    // Orphans of our children come to us, so the probe's child can be waited for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The destructor undoes the setting on every way out, including the early return of a failed
    // ASSERT.
    struct Unreaper {
        ~Unreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } unreaper;
    SpawnOptions options;
    options.stdout_mode = StdioMode::Pipe;
    // The probe prints one line: the process id of the child it started, or "died" if that child
    // is already gone.
    ChildProcess probe({(quilmo::testing::test_bin_dir() / "end_with_parent_probe").string()},
                       options);
    std::string said;
    const auto give_up = steady_clock::now() + seconds(10);
    // A line may arrive in pieces, so reading goes on to the newline; a cut-off number would name
    // another process.
    while (said.find('\n') == std::string::npos && steady_clock::now() < give_up) {
        const auto more = probe.read_some(ChildStream::Stdout, milliseconds(200));
        if (!more) break;
        said += *more;
    }
    ASSERT_NE(said.find('\n'), std::string::npos) << said;
    ASSERT_NE(said, "died\n") << "the worker's end took the child";
    const int child = std::stoi(said);
    // As leader of its own group the child would not be reached by a signal sent to the probe's
    // group, so its end must come from the tie to its parent.
    EXPECT_EQ(::getpgid(child), child);

    // SIGKILL cannot be caught, so the probe gets no chance to end the child itself.
    ASSERT_EQ(::kill(probe.pid(), SIGKILL), 0);
    EXPECT_EQ(probe.wait(seconds(10)), 128 + SIGKILL);
    int status = 0;
    pid_t reaped = 0;
    const auto end = steady_clock::now() + seconds(10);
    // waitpid gives 0 while the child still runs and its id once it has ended. It can be asked
    // about a grandchild because the subreaper setting made this process its new parent.
    while ((reaped = ::waitpid(child, &status, WNOHANG)) == 0 && steady_clock::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
    // Past the deadline the child is killed and collected so that none is left behind. reaped
    // stays 0, so the check below still fails.
    if (reaped == 0) ::kill(child, SIGKILL), ::waitpid(child, &status, 0);
    ASSERT_EQ(reaped, child) << "the child outlived its program";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// Such a child is started by another road than posix_spawn: it keeps every other
// promise of a child all the same.
TEST_F(ProcessesTest, AChildThatEndsWithItsProgramKeepsTheStreamsFolderAndEnvironment) {
    fs::path work = root / "work";
    fs::create_directories(work);
    int leaky = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    // Numbers 0 to 2 are the standard streams, which a child has anyway and which would prove
    // nothing about leaking.
    ASSERT_GE(leaky, 3);
    SpawnOptions options;
    options.end_with_parent = true;
    options.working_folder = work;
    options.env = {{"QUILMO_TEST_ADDED", "added value"}};
    options.memory_limit_bytes = 512ull * 1024 * 1024;
    // Each line of output checks one promise in turn: folder, environment, memory cap, stdin, then
    // stderr, closed descriptors and exit code.
    const std::string script =
        "pwd; echo \"$QUILMO_TEST_ADDED\"; ulimit -v; read line; echo "
        "\"<$line>\"; echo err >&2; [ -e /proc/$$/fd/" +
        std::to_string(leaky) + " ] && echo leaked; exit 4";
    // SIGTERM ignored here must not stay ignored in the child.
    struct sigaction ignored {
    }, earlier{};
    // An ignored signal stays ignored across exec, unlike a handler, so the start must reset it.
    // Both children are started before the earlier setting returns.
    ignored.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &ignored, &earlier);
    CaptureResult result = run_and_capture({"sh", "-c", script}, seconds(5), options, "typed\n");
    ChildProcess sleeper({"sleep", "30"}, options);
    ::sigaction(SIGTERM, &earlier, nullptr);
    ::close(leaky);
    EXPECT_EQ(result.exit_code, 4);
    EXPECT_EQ(result.stdout_text,
              fs::canonical(work).string() + "\nadded value\n524288\n<typed>\n");
    EXPECT_EQ(result.stderr_text, "err\n");
    // Ending with 128 + 15 = 143 shows that SIGTERM worked; had it stayed ignored, the kill after
    // two seconds would give 137.
    EXPECT_EQ(sleeper.terminate(milliseconds(2000)), 128 + SIGTERM);

    options = {};
    options.end_with_parent = true;
    // The failure must surface in the constructor and name the program, though it is found only
    // when the program is to be run.
    try {
        ChildProcess missing({"quilmo-no-such-program"}, options);
        FAIL() << "started a missing program";
    } catch (const std::runtime_error& error) {
        // Searching backwards from position 0 can match at the start alone, so this tests for a
        // prefix; the reason after it is left open.
        EXPECT_EQ(std::string(error.what()).rfind("Could not start quilmo-no-such-program: ", 0),
                  0u)
            << error.what();
    }
    EXPECT_THROW(ChildProcess({(root / "missing").string()}, options), std::runtime_error);
}

TEST_F(ProcessesTest, ChildrenInheritNoOtherDescriptors) {
    int leaky = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(leaky, 3);
    // The shell looks for the number among its own open descriptors, with $$ as its process id.
    CaptureResult result = run_and_capture({"sh", "-c",
                                            "if [ -e /proc/$$/fd/" + std::to_string(leaky) +
                                                " ]; then echo leaked; else echo clean; fi"},
                                           seconds(5));
    ::close(leaky);
    EXPECT_EQ(result.stdout_text, "clean\n");
}

TEST_F(ProcessesTest, FailuresAndTimeouts) {
    try {
        ChildProcess missing({"quilmo-no-such-program"});
        FAIL() << "started a missing program";
    } catch (const std::runtime_error& error) {
        // The reason depends on PATH (an unreadable folder on it gives "Permission denied").
        EXPECT_EQ(std::string(error.what()).rfind("Could not start quilmo-no-such-program: ", 0),
                  0u)
            << error.what();
    }
    // Unlike the constructor, run_and_capture does not throw: it answers with exit code -1 and the
    // reason in error.
    CaptureResult missing = run_and_capture({"quilmo-no-such-program"}, seconds(1));
    EXPECT_EQ(missing.exit_code, -1);
    EXPECT_FALSE(missing.error.empty());

    auto start = steady_clock::now();
    // exec puts sleep in the shell's place, so the signal at the timeout ends the one process
    // there is: 128 + 15 = 143. What was printed before is kept.
    CaptureResult slow =
        run_and_capture({"sh", "-c", "echo partial; exec sleep 30"}, milliseconds(300));
    EXPECT_TRUE(slow.timed_out);
    EXPECT_EQ(slow.exit_code, 128 + SIGTERM);
    EXPECT_EQ(slow.stdout_text, "partial\n");
    EXPECT_LT(steady_clock::now() - start, seconds(5));

    SpawnOptions options;
    options.stdout_mode = StdioMode::Pipe;
    ChildProcess quiet({"sleep", "30"}, options);
    // An empty string means nothing has arrived yet while the stream is open; a closed one would
    // give no value.
    EXPECT_EQ(quiet.read_some(ChildStream::Stdout, milliseconds(50)), std::string());
    EXPECT_EQ(quiet.wait(milliseconds(50)), std::nullopt);
}

TEST_F(ProcessesTest, WritingToAChildThatClosedStdinFailsWithoutSigpipe) {
    SpawnOptions options;
    options.stdin_mode = StdioMode::Pipe;
    ChildProcess gone({"true"}, options);
    // Once the child has been waited for, the pipe has no reader left, so the write below must
    // fail whatever the timing.
    ASSERT_EQ(gone.wait(seconds(5)), 0);
    EXPECT_FALSE(gone.write_stdin(std::string(100000, 'x')));  // SIGPIPE would end the test run
    // Blocking SIGPIPE around the write would not be enough: the signal would stay pending and
    // strike once unblocked. None may be left over.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

}  // namespace

namespace {

TEST_F(ProcessesTest, TerminalsAreKnownByClassOrProcessAndEditorsOnlyByBoth) {
    ChildProcess emacs({sleeper("emacs").string(), "30"});
    ChildProcess kitty({sleeper("kitty").string(), "30"});
    // A program that is neither a terminal nor an editor, to pair with an editor's class and with
    // a class that says nothing.
    ChildProcess other({sleeper("wish8.6").string(), "30"});
    auto windows = std::make_shared<FakeWindows>();
    // Each entry pairs a window's number with its class and process id. Windows 1 and 6 have
    // process id 0, so their class alone can decide.
    windows->windows = {{1, {"", "XTerm", 0}},
                        {2, {"", "Whatever", kitty.pid()}},
                        {3, {"", "Emacs", emacs.pid()}},
                        {4, {"", "Emacs", other.pid()}},
                        {5, {"", "Tk_target", other.pid()}},
                        {6, {"", "Gnome-terminal", 0}}};
    set_windows_for_testing(windows);
    // bus is the kind reported for the focused field and expected is the final answer. Window 1
    // shows a terminal's class overruling an Ordinary report; for window 5 the report stands, as
    // neither class nor process adds anything. Window 0 is not in the list and stays Unknown.
    struct Case {
        WindowHandle window;
        FocusKind bus, expected;
    };
    const Case cases[] = {
        {1, FocusKind::Ordinary, FocusKind::Terminal},  // the class says terminal
        {2, FocusKind::Unknown, FocusKind::Terminal},   // the process does
        {6, FocusKind::Terminal, FocusKind::Terminal},
        {3, FocusKind::Unknown, FocusKind::Ordinary},  // an editor by class and process
        {4, FocusKind::Unknown, FocusKind::Unknown},   // by its class alone it is not
        {5, FocusKind::Unknown, FocusKind::Unknown},   // silent on the bus: no field
        {5, FocusKind::Password, FocusKind::Password},
        {5, FocusKind::Ordinary, FocusKind::Ordinary},
        {0, FocusKind::Unknown, FocusKind::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typing_target_kind(c.window, c.bus), c.expected)
            << "window " << c.window << ", bus " << static_cast<int>(c.bus);
    // Takes the fake windows out again, so that later tests do not see them.
    set_windows_for_testing(nullptr);
}

}  // namespace
