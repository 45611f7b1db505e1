#pragma once
// The current implementation of one swappable area: the Linux backend until a
// test sets another.
#include <memory>
#include <mutex>

namespace quilmo::platform::detail {

template <class Backend>
class BackendSlot {
  public:
    using Factory = std::shared_ptr<Backend> (*)();
    explicit BackendSlot(Factory make_default) : make_default_(make_default) {}

    std::shared_ptr<Backend> get() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!current_) current_ = make_default_();
        return current_;
    }
    void set(std::shared_ptr<Backend> backend) {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = std::move(backend);
    }

  private:
    Factory make_default_;
    std::mutex mutex_;
    std::shared_ptr<Backend> current_;
};

}  // namespace quilmo::platform::detail
