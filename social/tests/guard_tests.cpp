// The guard's reasons in their order, on a fake process list.
#include <gtest/gtest.h>

#include <quilmo/platform/testing.h>

#include "platform/fake/fake_processes.h"
#include "social/core/guard.h"

using namespace quilmo;

namespace {

// Puts a made-up process list in place of the system's and compares the guard's answer with each
// row of a table. With all three programs running the answer is nvda.exe_running: jfw.exe is
// present, and NVDA is reported ahead of Narrator.
TEST(SocialGuard, ReasonsComeInTheirOrderAndJawsMissingWinsOverNvda) {
    const struct {
        std::vector<std::string> running;
        std::optional<std::string> reason;
    } cases[] = {
        {{"JFW.EXE"}, std::nullopt},
        {{}, "jfw.exe_not_running"},
        {{"nvda.exe"}, "jfw.exe_not_running"},
        {{"jfw.exe", "nvda.exe", "narrator.exe"}, "nvda.exe_running"},
        {{"jfw.exe", "Narrator.exe"}, "narrator.exe_running"},
    };
    for (const auto& c : cases) {
        // A new list for each row, so no process carries over.
        auto processes = std::make_shared<platform::FakeProcesses>();
        for (const auto& name : c.running) processes->add(name);
        platform::set_processes_for_testing(processes);
        EXPECT_EQ(social::screen_reader_guard_failure_reason(), c.reason)
            << ::testing::PrintToString(c.running);
    }
    auto failing = std::make_shared<platform::FakeProcesses>();
    // A list that cannot be taken counts as jfw.exe not running.
    failing->snapshot_fails = true;
    platform::set_processes_for_testing(failing);
    EXPECT_EQ(social::screen_reader_guard_failure_reason(), "jfw.exe_not_running");
    // Removes the fake, so later tests do not inherit the failing list.
    platform::set_processes_for_testing(nullptr);
}

}  // namespace
