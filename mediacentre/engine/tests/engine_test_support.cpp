/*
 * Gives the engine test run a throwaway root directory and points the environment variables at it
 * before the first test. A global gtest environment fills the path slot in SetUp and deletes the
 * tree in TearDown, so test_root and fresh_folder are usable only between those two points. The
 * other helpers run python3 and locate test scripts.
 */
#include "mediacentre/engine/tests/engine_test_support.h"
#include "base/tests/test_paths.h"

#include <unistd.h>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>

namespace quilmo::media::testing {
namespace fs = std::filesystem;
namespace {

// A function-local static is built on first use, so it does not depend on the order in which
// static objects are initialised.
fs::path& root_slot() {
    static fs::path root;
    return root;
}

class EngineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        char pattern[] = "/tmp/media_engine_tests.XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
        root_slot() = ::mkdtemp(pattern);
        const fs::path root = root_slot();
        for (const char* sub : {"home", "config", "data"}) fs::create_directories(root / sub);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("QUILMO_DATA_ROOT", (root / "data").c_str(), 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::setenv("TZ", "UTC", 1);
        ::unsetenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS");
        ::unsetenv("XDG_MUSIC_DIR");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_slot(), ec);
    }
};

// gtest takes ownership of the environment; registering from a static initialiser puts it in place
// before main runs.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace

fs::path test_root() { return root_slot(); }

fs::path fresh_folder(const std::string& name) {
    static int counter = 0;
    // One counter serves all names, so two calls with "edits" and "served" give edits-1 and
    // served-2.
    fs::path folder = test_root() / "cases" / (name + "-" + std::to_string(++counter));
    fs::create_directories(folder);
    return folder;
}

std::string run_python(const fs::path& script, const std::string& input) {
    auto result = platform::run_and_capture({"/usr/bin/python3", script.string()},
                                            std::chrono::seconds(60), {}, input);
    if (result.exit_code != 0)
        throw std::runtime_error("python3 failed (" + std::to_string(result.exit_code) +
                                 "): " + result.stderr_text + result.error);
    return result.stdout_text;
}

fs::path test_script(const std::string& name) {
    return quilmo::testing::source_dir() / "mediacentre" / "engine" / "tests" / name;
}

}  // namespace quilmo::media::testing
