#pragma once
// Starting a program with administrator rights (pkexec here, which asks the user),
// and whether we have them. While QUILMO_ELEVATION_RECORDER names a program, that
// program is started in pkexec's place with the same arguments: the tests' recorder.
#include <filesystem>
#include <string>
#include <vector>

namespace quilmo::platform {

/// Starts `program` with `arguments` as an administrator in `working_folder` and
/// does not wait for it. SHELL_STARTED (launching.h) once it started; otherwise the
/// shell's error number: 2 when the program or the elevation tool is missing, 5 when
/// the program may not be run, 31 when it could not be started. Never throws.
int launch_elevated(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& working_folder = {});

/// Whether this process runs with administrator rights (as root).
bool is_elevated();

}  // namespace quilmo::platform
