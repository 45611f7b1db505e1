// Shared by the launch menus' tests: a private home, temporary folders, files,
// and the bytes Python's json module writes for the item files.
#pragma once

#include <quilmo/platform/processes.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/tests/shell_test_env.h"

namespace quilmo::launch_menus::testing {

using shell::testing::read_bytes;
using shell::testing::TempDir;
using shell::testing::write_bytes;

/// json.dumps(v, indent=2, sort_keys=True) of each value, by /usr/bin/python3.
inline std::vector<std::string> python_item_file_bytes(
    const std::vector<nlohmann::ordered_json>& values) {
    const auto result = platform::run_and_capture(
        {"/usr/bin/python3", "-c",
         "import json,sys\n"
         "values = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
         "sys.stdout.write(json.dumps([json.dumps(v, indent=2, sort_keys=True) for v in "
         "values]))\n"},
        std::chrono::seconds(30), {}, nlohmann::ordered_json(values).dump());
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    return nlohmann::json::parse(result.stdout_text).get<std::vector<std::string>>();
}

inline std::string python_item_file_bytes(const nlohmann::ordered_json& value) {
    return python_item_file_bytes(std::vector<nlohmann::ordered_json>{value}).at(0);
}

}  // namespace quilmo::launch_menus::testing
