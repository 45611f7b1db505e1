// Shared by the engine tests: a private home, config and data root for the whole
// run, fresh folders per test, and running Debian's python3.
#pragma once

#include <filesystem>
#include <string>

#include "shell/tests/shell_test_env.h"

namespace quilmo::media::testing {

/// The run's private root (HOME, XDG_CONFIG_HOME and QUILMO_DATA_ROOT live under it).
std::filesystem::path test_root();

/// A new empty folder under the test root.
std::filesystem::path fresh_folder(const std::string& name);

using shell::testing::read_bytes;
using shell::testing::write_bytes;

/// Runs /usr/bin/python3 with the script and feeds it `input`; returns its stdout.
/// Fails the test (throws) when python exits non-zero.
std::string run_python(const std::filesystem::path& script, const std::string& input);

/// This folder's test scripts.
std::filesystem::path test_script(const std::string& name);

}  // namespace quilmo::media::testing
