// Under a sanitizer, a report of a program a GUI test started, or of a program that
// one started, fails the test though every exit code was 0.
#include <string>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>

#include "base/tests/test_paths.h"
#include "platform/tests/desk_support.h"

namespace {

namespace platform = quilmo::platform;
using namespace std::chrono_literals;

// Run only by the test below, in a process of its own: it passes on its own terms.
TEST(ChildReports, DISABLED_StartsAProgramWhoseChildReadsFreedMemory) {
    const platform::CaptureResult run = platform::run_and_capture(
        {(quilmo::testing::test_bin_dir() / "e2e_sanitizer_finding").string()},
        platform::testing::scaled(60s));
    EXPECT_EQ(run.exit_code, 0) << run.error;
    EXPECT_EQ(run.stdout_text, "the child has ended\n");
}

TEST(ChildReports, AChildsReportFailsTheTestThatStartedIt) {
    const platform::CaptureResult run = platform::run_and_capture(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests",
         "--gtest_filter=ChildReports.DISABLED_StartsAProgramWhoseChildReadsFreedMemory"},
        platform::testing::scaled(120s));
    EXPECT_EQ(run.exit_code, 1) << run.stdout_text << run.stderr_text;
    EXPECT_NE(run.stdout_text.find("made a sanitizer report"), std::string::npos)
        << run.stdout_text;
    EXPECT_NE(run.stdout_text.find("heap-use-after-free"), std::string::npos) << run.stdout_text;
    EXPECT_NE(run.stdout_text.find("[  FAILED  ] ChildReports.DISABLED_"), std::string::npos)
        << run.stdout_text;
}

}  // namespace
