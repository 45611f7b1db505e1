// The stand-in main window of the settings managers' tests: the outbox read
// under its lock from the real file, and the loops that show the Lists,
// Filters and Nicknames managers and carry out their results with a real
// network client, as the main window's commands do.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "social/core/outbox_rules.h"
#include "social/tests/host_frame.h"

namespace quilmo::social::testing {

class ManagerHost : public HostFrame {
  public:
    explicit ManagerHost(const std::filesystem::path& data_folder)
        : HostFrame(data_folder), data_(data_folder) {}

    /// Held around every read and write of the outbox file.
    std::mutex outbox_lock;
    std::vector<OutboxJob> outbox_jobs() override {
        std::lock_guard guard(outbox_lock);
        return read_outbox_jobs_unlocked(outbox_file(data_));
    }
    const std::filesystem::path& data_folder() const { return data_; }

  private:
    std::filesystem::path data_;
};

}  // namespace quilmo::social::testing
