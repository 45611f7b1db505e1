/*
 * Checks the journal that lets a later start find work a kill cut short, and the partial files
 * that keep unfinished output away from its final name. Forked children stand in for the killed
 * program and for a second one looking at the same folder, since a journal's state depends on
 * whether its work is still running. The remaining tests plant files by hand to show how damaged,
 * orphaned or blocked states are handled.
 */
#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "shell/operation_journal.h"
#include "shell/tests/shell_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::shell;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

namespace {

// Runs `work` in a child process that is then killed, as a user's kill -9 would.
template <typename Work>
void run_killed(Work work) {
    // The child works on a copy of the test's memory, so only what it writes to disk reaches the
    // parent.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        work();
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child's _exit(0) is reached only if the signal did not end it, and this line then fails.
    // A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(WIFSIGNALED(status));
}

// How many pending journals another process sees.
int pending_seen_by_another_process(const fs::path& folder, const std::string& kind) {
    const pid_t pid = ::fork();
    // The count travels as the exit status, which holds 0 to 255. _exit runs no destructors, so a
    // journal object copied by the fork is left untouched.
    if (pid == 0) ::_exit(static_cast<int>(pending_operations(folder, kind).size()));
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OperationJournal, WorkAKillLeftIsPendingWithItsLastRecordAndFinishedWorkIsNot) {
    TempDir dir;
    run_killed([&] {
        OperationJournal journal(dir.path(), "replace", {{"step", 1}});
        // An update replaces the whole record: step 2 is found below, not step 1. The journal then
        // goes out of scope without finish(), which leaves it pending.
        journal.update({{"step", 2}, {"aside", "/x/.old"}});
    });
    {
        OperationJournal done(dir.path(), "replace", {{"step", 1}});
        done.finish();
    }
    // The folder stays while a journal is left in it.
    EXPECT_TRUE(fs::is_directory(dir / "Journal"));
    const auto pending = pending_operations(dir.path(), "replace");
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].kind, "replace");
    EXPECT_EQ(pending[0].detail, nlohmann::ordered_json({{"step", 2}, {"aside", "/x/.old"}}));
    EXPECT_TRUE(pending_operations(dir.path(), "import").empty());

    remove_pending(pending[0]);
    EXPECT_TRUE(pending_operations(dir.path(), "replace").empty());
    // With its last journal the folder goes: nothing is left of the work in the data folder.
    EXPECT_FALSE(fs::exists(dir / "Journal"));
}

TEST(OperationJournal, WorkStillRunningIsNotTakenByAnotherStart) {
    TempDir dir;
    OperationJournal running(dir.path(), "copy", {{"to", "/d"}});
    // Zero for two different reasons: here the work is still alive, and after finish() there is no
    // journal left.
    EXPECT_EQ(pending_seen_by_another_process(dir.path(), "copy"), 0);
    running.finish();
    EXPECT_EQ(pending_seen_by_another_process(dir.path(), "copy"), 0);
}

TEST(OperationJournal, PendingWorkComesOldestFirstAndADamagedJournalGoes) {
    TempDir dir;
    for (int i = 0; i < 3; ++i)
        run_killed([&] { OperationJournal(dir.path(), "import", {{"n", i}}); });
    // It has the right kind in its name but does not parse. The look deletes it and goes on, so
    // the three real ones still come back.
    write_bytes(dir / "Journal" / "import-0000000000000-1-0.json", "{not json");
    const auto pending = pending_operations(dir.path(), "import");
    ASSERT_EQ(pending.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pending[i].detail["n"], i);
    EXPECT_FALSE(fs::exists(dir / "Journal" / "import-0000000000000-1-0.json"));
}

// Killed as it ended, between its journal going and its lock: the next start's look
// leaves nothing of the work, not even the folder.
TEST(OperationJournal, ALockLeftWithoutItsJournalGoesWithTheFolder) {
    TempDir dir;
    write_bytes(dir / "Journal" / "copy-0000000000001-1-0.lock", "");
    EXPECT_TRUE(pending_operations(dir.path(), "copy").empty());
    EXPECT_FALSE(fs::exists(dir / "Journal"));
}

TEST(OperationJournal, AJournalThatCannotBeWrittenStopsTheWorkBeforeItStarts) {
    TempDir dir;
    write_bytes(dir / "Journal", "a file where the folder would be");
    // The constructor itself throws, so a caller never gets as far as work that no journal covers.
    EXPECT_THROW(OperationJournal(dir.path(), "copy", {}), std::runtime_error);
}

TEST(PartialOutput, ReachesItsNameOnlyWhenPlacedAndLeftoversCanBeRemoved) {
    TempDir dir;
    const fs::path final_path = dir / "01 - Track 1.wav";
    write_bytes(final_path, "old");
    const fs::path part = partial_output_path(final_path);
    EXPECT_EQ(part.parent_path(), dir.path());
    // rfind from position 0 asks whether the name starts with this: a leading dot, the final name,
    // then ".part-" and a varying end.
    EXPECT_EQ(part.filename().string().rfind(".01 - Track 1.wav.part-", 0), 0u);
    write_bytes(part, "whole");
    EXPECT_EQ(read_bytes(final_path), "old");
    place_output(part, final_path);
    EXPECT_EQ(read_bytes(final_path), "whole");
    EXPECT_FALSE(fs::exists(part));

    // The results are dropped on purpose: each call already creates a file under a name of its
    // own, which is why two are removed below.
    partial_output_path(final_path);
    partial_output_path(final_path);
    // Differs from a real leftover only in lacking the dash after ".part", so removal must match
    // the full prefix.
    write_bytes(dir / ".01 - Track 1.wav.partial", "not ours");
    EXPECT_EQ(remove_partial_outputs(final_path), 2u);
    EXPECT_TRUE(fs::exists(dir / ".01 - Track 1.wav.partial"));
    EXPECT_EQ(read_bytes(final_path), "whole");
    EXPECT_THROW(place_output(dir / ".gone", final_path), std::runtime_error);
}

}  // namespace
