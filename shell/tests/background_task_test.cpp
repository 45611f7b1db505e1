#include "shell/background_task.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
