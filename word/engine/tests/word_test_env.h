// The engine tests' private home, data root and desktop folders, shared by every
// test of a binary, and a way back to an empty data folder.
#pragma once

#include <cstdlib>
#include <filesystem>

#include <quilmo/platform/paths.h>

#include "shell/tests/shell_test_env.h"
#include "word/engine/data_folder.h"

namespace quilmo::word::testing {

inline const auto* const word_test_home =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

/// An empty data root with the default folder active.
inline void fresh_data_root() {
    ::unsetenv(DATA_DIR_ENV);
    std::filesystem::remove_all(platform::data_root());
    std::filesystem::create_directories(platform::data_root());
    set_active_data_dir(default_data_dir());
}

}  // namespace quilmo::word::testing
