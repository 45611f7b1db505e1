/*
 * Starts a program as root through pkexec, or through a recorder named in the environment, and
 * tells whether this process already runs as root. The started status means only that the helper
 * was spawned, since the child is detached and its outcome is not awaited.
 */
#include <quilmo/platform/elevation.h>

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <quilmo/platform/launching.h>
#include <quilmo/platform/processes.h>

#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::platform {

int launch_elevated(const fs::path& program, const std::vector<std::string>& arguments,
                    const fs::path& working_folder) {
    std::error_code ec;
    if (!fs::is_regular_file(program, ec)) return SHELL_FILE_NOT_FOUND;
    // ENOENT covers a file that vanished since the check above.
    if (::access(program.c_str(), X_OK) != 0)
        return errno == ENOENT ? SHELL_FILE_NOT_FOUND : SHELL_ACCESS_DENIED;
    const std::string recorder = base::env("QUILMO_ELEVATION_RECORDER");
    std::vector<std::string> argv{recorder.empty() ? std::string("pkexec") : recorder};
    // Made absolute against this process's current folder, not against working_folder, where the
    // child starts.
    argv.push_back(fs::absolute(program, ec).string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    SpawnOptions options;
    options.working_folder = working_folder;
    try {
        ChildProcess child(argv, options);
        child.detach();
        return SHELL_STARTED;
    } catch (const std::exception&) {
        // No pkexec (or recorder) to ask with.
        return recorder.empty() || !fs::exists(recorder, ec) ? SHELL_FILE_NOT_FOUND
                                                             : SHELL_NO_ASSOCIATION;
    }
}

bool is_elevated() { return ::geteuid() == 0; }

}  // namespace quilmo::platform
