// Running processes by executable name with their paths and visible window
// titles, for the screen-reader guard report.
#pragma once

#include <string>
#include <vector>

#include <quilmo/platform/processes.h>

namespace quilmo::shell {

struct ProcessMatch {
    std::string name{};  // the executable file name as the process list gives it
    int pid = 0;
    int parent_pid = 0;
    int threads = 0;
    std::string path{};                  // empty when it cannot be read
    std::vector<std::string> windows{};  // titles of its visible top-level windows
};

/// Full path of the process's executable, or empty.
std::string process_image_path(int pid);

/// Trimmed, non-empty titles of the process's top-level windows, in desktop order.
std::vector<std::string> visible_window_titles_for_pid(int pid);

/// Every running process of this session (platform::in_this_session) with one of
/// these names (any case), in snapshot order.
/// Empty when the process list cannot be read. Never throws.
std::vector<ProcessMatch> enumerate_processes_by_name(const std::vector<std::string>& names);
/// The same from a process snapshot the caller has taken.
std::vector<ProcessMatch> enumerate_processes_by_name(
    const std::vector<std::string>& names, const std::vector<platform::ProcessInfo>& snapshot);

}  // namespace quilmo::shell
