#include "shell/background_task.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/tests/test_support.h"
#include "shell/diagnostics.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::shell;
using namespace std::chrono_literals;

namespace {

// A gate the test opens; the worker waits at it (with a deadline, never forever).
struct Gate {
    void open() {
        std::lock_guard lock(mutex);
        opened = true;
        changed.notify_all();
    }
    bool wait(const std::function<bool()>& until, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, until);
    }
    void mark_done() {
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
    bool done = false;
};

void pump_until(ManualScheduler& scheduler, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < end) {
        scheduler.run_posted();
        std::this_thread::yield();
    }
}

TEST(BackgroundTask, ResultsAndProgressArriveOnTheSchedulerInOrder) {
    ManualScheduler scheduler;
    BackgroundTask task(scheduler);
    std::vector<std::string> seen;
    task.run(
        [](const TaskContext& context) {
            for (int i = 1; i <= 3; ++i)
                context.post([i] {});  // progress posts are delivered like the result
            return std::string("loaded");
        },
        [&](std::string result) { seen.push_back(result); });
    pump_until(scheduler, [&] { return !seen.empty(); });
    EXPECT_EQ(seen, std::vector<std::string>{"loaded"});
}

// Closing the owner drops what is on its way, and Join waits for the work, which has
// seen the request to stop.
TEST(BackgroundTask, CancelDropsLateResultsAndStopsTheWork) {
    ManualScheduler scheduler;
    Gate gate;
    bool delivered = false;
    bool saw_stop = false;
    {
        BackgroundTask task(scheduler);
        task.run(
            [&](const TaskContext& context) {
                context.post([&] { gate.open(); });
                while (!context.stop_requested()) std::this_thread::yield();
                saw_stop = true;
                return 1;
            },
            [&](int) { delivered = true; });
        pump_until(scheduler, [&] { return gate.opened; });
        ASSERT_TRUE(gate.opened);
    }  // the owner's destructor cancels and joins
    EXPECT_TRUE(saw_stop);
    scheduler.run_posted();
    EXPECT_FALSE(delivered);

    // A result already posted but not yet run is dropped too.
    BackgroundTask task(scheduler);
    task.run([](const TaskContext&) { return 2; }, [&](int) { delivered = true; });
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (scheduler.pending_delays().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_FALSE(scheduler.pending_delays().empty());
    task.cancel();
    scheduler.run_posted();
    EXPECT_FALSE(delivered);
}

// Work that cannot be stopped is let go: closing does not wait for it, and what it
// finishes afterwards reaches nobody.
TEST(BackgroundTask, AbandonedWorkFinishesAloneAndPostsNothing) {
    ManualScheduler scheduler;
    auto gate = std::make_shared<Gate>();
    bool delivered = false;
    {
        BackgroundTask task(scheduler, BackgroundTask::OnCancel::Abandon);
        task.run(
            [gate, &delivered](const TaskContext& context) {
                gate->wait([&] { return gate->opened; });
                context.post([&delivered] { delivered = true; });
                gate->mark_done();
                return 3;
            },
            [&](int) { delivered = true; });
    }  // returns while the work still waits
    gate->open();
    EXPECT_TRUE(gate->wait([&] { return gate->done; }));
    scheduler.run_posted();
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(scheduler.pending_delays().empty());
}

// Lines each worker has written: the one let go as its window closed, the kept one.
std::atomic<int> written_closed{0};
std::atomic<int> written_kept{0};

// A program's scheduler, which the exit destroys: a post reaching it after that
// ends the child with 4 (or calls a destroyed object's method, which aborts).
class ExitingScheduler : public Scheduler {
  public:
    ~ExitingScheduler() override { destroyed = true; }
    std::unique_ptr<OneShotTimer> make_timer(std::function<void()>) override { return nullptr; }
    void post(std::function<void()>) override {
        if (destroyed) std::_Exit(4);
    }
    void call_later(Milliseconds, std::function<void()>) override {
        if (destroyed) std::_Exit(4);
    }
    static inline std::atomic<bool> destroyed{false};
};

// Exit's last step before the process ends: the workers write on past the rest of
// the teardown, as they do while a large program ends. Workers stuck on what the
// teardown destroyed end the child with 3.
void let_the_workers_run_on() {
    const int closed = written_closed, kept = written_kept;
    const auto ran_on = [&] { return written_closed > closed + 20 && written_kept > kept + 20; };
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::milliseconds>(
                                               3s * quilmo::base::testing::timeout_scale());
    while (!ran_on() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    if (!ran_on()) std::_Exit(3);
}

// The program ends while two workers it let go still write diagnostics and post:
// one abandoned as its window closed, one whose owner is never destroyed. Run in
// a child that exits as a program does (static destructors and all).
[[noreturn]] void exit_while_abandoned_workers_run(const std::filesystem::path& folder) {
    std::atexit(let_the_workers_run_on);
    static ExitingScheduler scheduler;  // made before the tasks, as a program's would be
    configure_diagnostics(DiagnosticsVariant{"exit_log.txt"}, folder);
    auto closed = std::make_unique<BackgroundTask>(scheduler, BackgroundTask::OnCancel::Abandon);
    closed->start([](const TaskContext&) {
        for (;;) {
            write_diagnostic("Closed window's worker: still writing", true);
            ++written_closed;
        }
    });
    // Its owner is never destroyed: the program ends with it running.
    static auto* const kept = new BackgroundTask(scheduler, BackgroundTask::OnCancel::Abandon);
    kept->start([](const TaskContext& context) {
        for (;;) {
            context.post([] {});
            write_diagnostic("Kept worker: still writing", true);
            ++written_kept;
        }
    });
    while (written_closed < 2 || written_kept < 2) std::this_thread::yield();
    closed.reset();
    std::exit(0);
}

TEST(BackgroundTaskDeathTest, TheProgramExitsCleanlyUnderWorkersItLetGo) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child runs this body again: it writes into the parent's folder.
    constexpr const char* FOLDER_ENV = "QUILMO_TEST_EXIT_LOG_FOLDER";
    std::optional<quilmo::shell::testing::TempDir> made;
    std::filesystem::path folder;
    if (const char* given = std::getenv(FOLDER_ENV)) {
        folder = given;
    } else {
        made.emplace();
        folder = made->path();
        ::setenv(FOLDER_ENV, folder.c_str(), 1);
    }
    for (int round = 0; round < 20; ++round)
        EXPECT_EXIT(exit_while_abandoned_workers_run(folder), ::testing::ExitedWithCode(0), "")
            << "round " << round;
    if (made) ::unsetenv(FOLDER_ENV);
    std::ifstream log(folder / "exit_log.txt");
    std::string first;
    EXPECT_TRUE(std::getline(log, first));
    EXPECT_NE(first.find("still writing"), std::string::npos) << first;
}

}  // namespace
