// The screen-reader guard: whether a program by executable name runs, and whether
// the program may start beside the screen readers that run now.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <quilmo/platform/processes.h>

#include "shell/variant.h"

namespace quilmo::shell {

inline constexpr const char* JAWS_PROCESS_NAME = "jfw.exe";
inline constexpr const char* NVDA_PROCESS_NAME = "nvda.exe";
inline constexpr const char* NARRATOR_PROCESS_NAME = "narrator.exe";

/// Whether a process with this whole executable file name runs, in any case.
/// False when the process list cannot be read. Never throws.
bool is_process_running(std::string_view exe_name);
bool is_jaws_running();
bool is_nvda_running();
bool is_narrator_running();

struct GuardVerdict {
    bool allowed = false;
    std::string reason;  // empty when allowed
};

/// Refused while a refused process runs (the first found gives the reason), or
/// while a required one does not; allowed otherwise. The message shown for a
/// refusal belongs to the caller.
GuardVerdict check_screen_reader_guard(const GuardVariant& variant);
/// The same on a process snapshot the caller has taken.
GuardVerdict check_screen_reader_guard(const GuardVariant& variant,
                                       const std::vector<platform::ProcessInfo>& snapshot);

}  // namespace quilmo::shell
