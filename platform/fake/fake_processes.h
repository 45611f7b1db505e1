#pragma once
// A process list and shell opener under the test's control.
#include <quilmo/platform/processes.h>

#include <mutex>

namespace quilmo::platform {

class FakeProcesses : public ProcessesBackend {
  public:
    /// Adds a process with the given executable name; returns its pid.
    int add(const std::string& exe_name, const std::string& image_path = "");

    std::vector<ProcessInfo> list_processes() override;
    std::string process_image_path(int pid) override;
    bool open_with_shell(const std::string& path_or_url) override;

    std::vector<ProcessInfo> processes;
    /// The snapshot fails (list_processes throws) while set.
    bool snapshot_fails = false;
    /// What open_with_shell was asked to open, in order.
    std::vector<std::string> opened;
    bool open_succeeds = true;

  private:
    std::mutex mutex_;
    int next_pid_ = 1000;
};

}  // namespace quilmo::platform
