// The start-up screen-reader guard: JAWS must run, NVDA and Narrator must not.
#pragma once

#include <optional>
#include <string>

namespace quilmo::social {

inline constexpr const char* SCREEN_READER_GUARD_MESSAGE =
    "Quilmo has detected that no screen reader is running. This application has closed.";
inline constexpr int RUNTIME_SCREEN_READER_GUARD_INTERVAL_MS = 30000;
/// A build switch: when true the guard never reports a failure.
inline constexpr bool TEMPORARILY_DISABLE_SCREEN_READER_GUARD = false;

/// "jfw.exe_not_running", "nvda.exe_running" or "narrator.exe_running", tested
/// in that order, each with its own process snapshot; nothing when JAWS runs alone.
std::optional<std::string> screen_reader_guard_failure_reason();

}  // namespace quilmo::social
