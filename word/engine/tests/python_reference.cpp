/*
 * Writes a batch of requests to a JSON file, runs a Python script over it and parses what the
 * script prints, so one interpreter start serves the whole batch.
 */
#include "word/engine/tests/python_reference.h"

#include <stdexcept>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"

namespace quilmo::word::testing {

nlohmann::json python_reference(const nlohmann::ordered_json& requests) {
    base::testing::TempDir dir;
    base::testing::write_all(dir / "in.json", requests.dump());
    const std::string command =
        "/usr/bin/python3 " +
        (quilmo::testing::source_dir() / "word/engine/tests/python_reference.py").string() + " < " +
        (dir / "in.json").string() + " > " + (dir / "out.json").string();
    // Checked before parsing, as a failed script may leave empty or partial output.
    if (base::testing::run_shell(command) != 0)
        throw std::runtime_error("python3 reference failed");
    return nlohmann::json::parse(base::testing::read_all(dir / "out.json"));
}

}  // namespace quilmo::word::testing
