#pragma once
// Where a test finds the build and the sources. ctest gives QUILMO_BIN_DIR (the
// build's bin folder); the source folder comes from the build's CMakeCache.txt.
// Nothing is compiled in, so a test's object is the same in every clone.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace quilmo::testing {

/// The build folder: the parent of $QUILMO_BIN_DIR, else the nearest folder
/// above this test binary that holds CMakeCache.txt.
inline std::filesystem::path binary_dir() {
    namespace fs = std::filesystem;
    if (const char* bin = std::getenv("QUILMO_BIN_DIR"); bin && *bin)
        return fs::path(bin).parent_path();
    std::error_code error;
    fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
    while (!folder.empty() && !fs::exists(folder / "CMakeCache.txt") &&
           folder != folder.root_path())
        folder = folder.parent_path();
    return folder;
}

/// The build's bin folder, where the suite's programs are.
inline std::filesystem::path bin_dir() { return binary_dir() / "bin"; }

/// Where the tests' own programs (probes, peers, helper windows) are.
inline std::filesystem::path test_bin_dir() { return binary_dir() / "test-bin"; }

/// The source folder: $QUILMO_SOURCE_DIR, else CMAKE_HOME_DIRECTORY of the build.
inline std::filesystem::path source_dir() {
    if (const char* source = std::getenv("QUILMO_SOURCE_DIR"); source && *source) return source;
    std::ifstream cache(binary_dir() / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return {};
}

}  // namespace quilmo::testing
