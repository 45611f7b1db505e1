/*
 * Matches a process snapshot against a list of names and gathers each match's path and window
 * titles. The overload taking only names reads the snapshot itself and passes it to the other one,
 * which does the matching. Platform calls that can fail are wrapped here, so a failed read ends as
 * an empty list or string and the rest of the result still stands.
 */
#include "shell/process_list.h"

#include <set>

#include <quilmo/platform/processes.h>
#include <quilmo/platform/windows.h>

#include "base/text.h"

namespace quilmo::shell {
namespace {

std::vector<platform::TopLevelWindow> desktop_windows() {
    try {
        return platform::top_level_windows();
    } catch (...) {
        return {};  // no desktop to ask: no titles
    }
}

std::vector<std::string> titles_for(const std::vector<platform::TopLevelWindow>& windows, int pid) {
    std::vector<std::string> titles;
    for (const auto& w : windows) {
        if (w.pid != pid) continue;
        std::string title = base::trim(w.title);
        if (!title.empty()) titles.push_back(std::move(title));
    }
    return titles;
}

}  // namespace

// A process can end between the snapshot and this query; its match then stays in the results with
// an empty path.
std::string process_image_path(int pid) {
    try {
        return platform::process_image_path(pid);
    } catch (...) {
        return {};
    }
}

std::vector<std::string> visible_window_titles_for_pid(int pid) {
    return titles_for(desktop_windows(), pid);
}

std::vector<ProcessMatch> enumerate_processes_by_name(const std::vector<std::string>& names) {
    std::vector<platform::ProcessInfo> snapshot;
    try {
        snapshot = platform::list_processes();
    } catch (...) {
        return {};
    }
    return enumerate_processes_by_name(names, snapshot);
}

std::vector<ProcessMatch> enumerate_processes_by_name(
    const std::vector<std::string>& names, const std::vector<platform::ProcessInfo>& snapshot) {
    std::set<std::string> wanted;
    // Both sides are lowered, so a wanted "Orca" matches a process named "orca", and a name given
    // twice counts once.
    for (const auto& n : names) wanted.insert(base::to_lower_ascii(n));
    std::vector<ProcessMatch> matches;
    std::vector<platform::TopLevelWindow> windows;
    // The desktop is read at the first match and shared by the later ones. The flag is needed
    // because an empty window list is also a valid reading and must not trigger another.
    bool windows_read = false;
    for (const auto& p : snapshot) {
        // The name that matched, so the report's own tests agree with the guard's.
        const std::string* name = nullptr;
        if (wanted.count(base::to_lower_ascii(p.exe_name)))
            name = &p.exe_name;
        else if (!p.argv0_name.empty() && wanted.count(base::to_lower_ascii(p.argv0_name)))
            name = &p.argv0_name;
        // As the guard counts them: another session's screen reader is not ours.
        if (!name || !platform::in_this_session(p)) continue;
        if (!windows_read) {
            windows = desktop_windows();
            windows_read = true;
        }
        matches.push_back({*name, p.pid, p.ppid, p.threads, process_image_path(p.pid),
                           titles_for(windows, p.pid)});
    }
    return matches;
}

}  // namespace quilmo::shell
