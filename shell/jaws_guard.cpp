/*
 * Decides from the running processes whether a variant's guard lets the program go on. The
 * one-argument check takes a snapshot and passes it to the other overload, which tests all
 * required and refused names against that same list, so the answers cannot shift between tests.
 */
#include "shell/jaws_guard.h"

#include <quilmo/platform/processes.h>

#include <optional>

namespace quilmo::shell {

bool is_process_running(std::string_view exe_name) {
    // A failed query is reported as not running.
    try {
        return platform::is_process_running(exe_name);
    } catch (...) {
        return false;
    }
}

bool is_jaws_running() { return is_process_running(JAWS_PROCESS_NAME); }
bool is_nvda_running() { return is_process_running(NVDA_PROCESS_NAME); }
bool is_narrator_running() { return is_process_running(NARRATOR_PROCESS_NAME); }

GuardVerdict check_screen_reader_guard(const GuardVariant& variant) {
    // One walk of the process list answers every name.
    std::vector<platform::ProcessInfo> snapshot;
    try {
        snapshot = platform::list_processes();
    } catch (...) {
    }
    return check_screen_reader_guard(variant, snapshot);
}

GuardVerdict check_screen_reader_guard(const GuardVariant& variant,
                                       const std::vector<platform::ProcessInfo>& snapshot) {
    auto running = [&](std::string_view name) {
        // As is_process_running counts: a screen reader of another session is not this one's.
        for (const auto& info : snapshot)
            if (platform::process_has_name(info, name) && platform::process_in_this_session(info))
                return true;
        return false;
    };
    auto missing = [&]() -> std::optional<GuardVerdict> {
        for (const auto& required : variant.required_processes)
            if (!running(required)) return GuardVerdict{false, variant.missing_reason};
        return std::nullopt;
    };
    // The order decides which reason is given when both rules fail. With a required process
    // missing and a refused one running, required_first yields missing_reason; otherwise the
    // refused entry's own reason is returned.
    if (variant.required_first)
        if (auto verdict = missing()) return *verdict;
    // The first refused entry found running, in the variant's order, supplies the reason.
    for (const auto& refused : variant.refused_processes) {
        if (running(refused.executable)) return {false, refused.reason};
    }
    // After required_first this repeats a test that has already passed, with the same result
    // because the snapshot does not change.
    if (auto verdict = missing()) return *verdict;
    return {true, {}};
}

}  // namespace quilmo::shell
