/*
 * Logs start and end lines for start-up steps against a wall-clock value taken at load, and names
 * the running executable for starting the program again.
 */
#include "mediacentre/engine/startup_calls.h"

#include <quilmo/platform/paths.h>

#include "shell/diagnostics.h"

namespace quilmo::media {

// Set during static initialisation, so a static initialiser in another source file may still read
// 0.
const long long APP_PROCESS_START_MS = shell::now_ms();

namespace detail {

long long startup_step_started(std::string_view label) {
    const long long now = shell::now_ms();
    shell::diagnostics().write_timing(std::string(label) + " start; process_age_ms=" +
                                      std::to_string(now - APP_PROCESS_START_MS));
    return now;
}

// Called from the destructor of EndLine, possibly while an exception is unwinding; an exception
// leaving it would end the program, so a failed log line is dropped.
void startup_step_ended(std::string_view label, long long started_ms) noexcept {
    try {
        shell::diagnostics().write_timing(std::string(label) + " end; elapsed_ms=" +
                                          std::to_string(shell::now_ms() - started_ms));
    } catch (...) {
    }
}

}  // namespace detail

LaunchTarget get_app_launch_target() { return {platform::executable_path(), {}}; }

}  // namespace quilmo::media
