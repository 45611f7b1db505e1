/*
 * These tests cover three small startup helpers. timed_startup_call runs a function, hands back
 * its result or exception and writes timing lines to the diagnostics file while an environment
 * variable is set. The others check which program a new start launches and how the data paths
 * follow update_data_paths.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/testing.h>

#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/startup_calls.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using namespace quilmo::media::testing;

class StartupCallsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fresh_folder("startup");
        update_data_paths(folder_);
        shell::configure_diagnostics(media_centre_variant().diagnostics, folder_);
    }
    // The variable belongs to the whole process, so it is cleared even when a test stops early;
    // otherwise later tests would write timing lines too.
    void TearDown() override { ::unsetenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS"); }
    std::string log() const { return read_bytes(folder_ / "media_centre_diagnostics.txt"); }

    fs::path folder_;
};

TEST_F(StartupCallsTest, TimedStartupCallsWriteBothLinesAndPassFailuresOn) {
    ::setenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS", "1", 1);
    EXPECT_EQ(timed_startup_call(
                  "load settings", [](int a, int b) { return a + b; }, 2, 3),
              5);
    // The exception must reach the caller, and yet the end line must be written, which the last
    // regex below checks.
    EXPECT_THROW(timed_startup_call("build window", [] { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    const std::string text = log();
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(\] Timing: load settings start; process_age_ms=\d+\r?\n)")));
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(\] Timing: load settings end; elapsed_ms=\d+\r?\n)")));
    EXPECT_TRUE(
        std::regex_search(text, std::regex(R"(\] Timing: build window end; elapsed_ms=\d+\r?\n)")));
    EXPECT_LE(APP_PROCESS_START_MS, shell::now_ms());

    ::unsetenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS");
    // Diagnostics are not configured again after the variable is cleared, so an unchanged file
    // size shows that the setting is looked up while the program runs.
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
    // No fixture configures diagnostics here, so update_data_paths itself must have moved their
    // folder.
    EXPECT_EQ(shell::diagnostics().data_folder(), folder);
    // The default folder depends on QUILMO_DATA_ROOT, which must be set when this test runs, and
    // not on the active folder. The pointer file stays in the default folder, so it can be found
    // wherever the data has been moved.
    EXPECT_EQ(default_user_data_dir(), fs::path(std::getenv("QUILMO_DATA_ROOT")) / "MediaCentre");
    EXPECT_EQ(data_location_pointer_file(), default_user_data_dir() / "data_location.json");
}

}  // namespace
}  // namespace quilmo::media
