/*
 * Hands a batch of requests to a Python script through files in a temporary folder and returns the
 * JSON it prints. A non-zero exit throws, and so does output that does not parse.
 */
#include "base/tests/python_reference.h"

#include <stdexcept>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"

namespace quilmo::base::testing {

nlohmann::json python_reference(const nlohmann::json& requests) {
    TempDir dir;
    write_all(dir / "in.json", requests.dump());
    const std::string command =
        "/usr/bin/python3 " +
        (quilmo::testing::source_dir() / "base/tests/python_formats.py").string() + " < " +
        (dir / "in.json").string() + " > " + (dir / "out.json").string();
    if (run_shell(command) != 0) throw std::runtime_error("python3 reference failed");
    return nlohmann::json::parse(read_all(dir / "out.json"));
}

}  // namespace quilmo::base::testing
