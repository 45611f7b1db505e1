// Timing of the start-up steps and the command that starts the program again.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilmo::media {

/// Wall-clock milliseconds taken when the program was loaded.
extern const long long APP_PROCESS_START_MS;

namespace detail {
/// Logs "<label> start; process_age_ms=..." and returns the start time.
long long startup_step_started(std::string_view label);
/// Logs "<label> end; elapsed_ms=...".
void startup_step_ended(std::string_view label, long long started_ms) noexcept;
}  // namespace detail

/// Runs the operation between a start and an end timing line (written only while
/// detailed diagnostics are on). The end line is written when it throws too.
template <class Operation, class... Args>
decltype(auto) timed_startup_call(std::string_view label, Operation&& operation, Args&&... args) {
    struct EndLine {
        std::string_view label;
        long long started;
        ~EndLine() { detail::startup_step_ended(label, started); }
    } end{label, detail::startup_step_started(label)};
    return std::invoke(std::forward<Operation>(operation), std::forward<Args>(args)...);
}

struct LaunchTarget {
    std::filesystem::path target{};                // the running program's executable
    std::vector<std::string> leading_arguments{};  // before the caller's own switches
};

/// How to start this program again: target, leading arguments, then the caller's switches.
LaunchTarget get_app_launch_target();

}  // namespace quilmo::media
