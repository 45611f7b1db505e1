/*
 * Serves process queries from an in-memory list that add() fills, and logs shell-open requests
 * instead of carrying them out. Each method takes the same mutex, and results come back as copies.
 */
#include "platform/fake/fake_processes.h"

#include <stdexcept>

namespace quilmo::platform {

int FakeProcesses::add(const std::string& exe_name, const std::string& image_path) {
    std::lock_guard<std::mutex> lock(mutex_);
    ProcessInfo info;
    info.pid = next_pid_++;
    info.ppid = 1;
    info.exe_name = exe_name;
    info.argv0_name = exe_name;
    info.image_path = image_path;
    info.threads = 1;
    info.arguments = {image_path.empty() ? exe_name : image_path};
    processes.push_back(info);
    return info.pid;
}

std::vector<ProcessInfo> FakeProcesses::list_processes() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (snapshot_fails) throw std::runtime_error("snapshot failed");
    return processes;
}

std::string FakeProcesses::process_image_path(int pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& info : processes)
        if (info.pid == pid) return info.image_path;
    // An unknown pid gives the same empty string as a process added without a path.
    return "";
}

bool FakeProcesses::open_with_shell(const std::string& path_or_url) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged whatever open_succeeds says, so failed opens appear too.
    opened.push_back(path_or_url);
    return open_succeeds;
}

}  // namespace quilmo::platform
