#pragma once
// A gate a loopback server's slow handler waits at: it answers once the test has
// seen what it waited for (a time-out) and opens the gate, or at the limit, so
// no test sleeps a fixed time to stand in for a slow server.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quilmo::testing {

class Gate {
  public:
    /// Waits until open() or the limit; true when opened.
    bool wait_for(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return opened_cv_.wait_for(lock, limit, [&] { return open_; });
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_cv_;
    bool open_ = false;
};

}  // namespace quilmo::testing
