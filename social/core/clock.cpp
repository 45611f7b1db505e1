/*
 * Provides a real clock shared by the whole process and one for tests that is moved by hand. In
 * both, a wait sleeps on a condition variable, and wake() makes it look at its stop condition
 * again. ManualClock measures waits by elapsed_, which only advance() moves, so passing real time
 * doesn't end them.
 */
#include "social/core/clock.h"

#include <thread>

namespace quilmo::social {

namespace {

class SystemClock final : public Clock {
  public:
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::now();
    }
    std::chrono::steady_clock::time_point monotonic() const override {
        return std::chrono::steady_clock::now();
    }
    bool wait_for(std::chrono::milliseconds delay, const std::function<bool()>& stop) override {
        std::unique_lock lock(mutex_);
        const auto start_wakes = wakes_;
        // While waiting, stop runs only after wake() has changed the counter, and with mutex_
        // held, so it must not call wake() or wait_for() on this clock.
        changed_.wait_for(lock, delay, [&] { return wakes_ != start_wakes && stop && stop(); });
        lock.unlock();
        return stop && stop();
    }
    void wake() override {
        {
            std::lock_guard lock(mutex_);
            ++wakes_;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned long wakes_ = 0;
};

}  // namespace

std::shared_ptr<Clock> system_clock_source() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

ManualClock::ManualClock(std::chrono::system_clock::time_point start) : wall_(start) {}

std::chrono::system_clock::time_point ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

std::chrono::steady_clock::time_point ManualClock::monotonic() const {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::time_point(elapsed_);
}

bool ManualClock::wait_for(std::chrono::milliseconds delay, const std::function<bool()>& stop) {
    std::unique_lock lock(mutex_);
    const auto end = elapsed_ + delay;
    // Counted and announced before sleeping, so that wait_until_waiting() sees this wait.
    ++waiting_;
    changed_.notify_all();
    bool stopped = false;
    // mutex_ is released around stop(), so stop may call now() and other methods that lock it.
    // From 500 ms elapsed, a 200 ms wait ends at 700.
    changed_.wait(lock, [&] {
        if (stop) {
            lock.unlock();
            stopped = stop();
            lock.lock();
        }
        return stopped || elapsed_ >= end;
    });
    --waiting_;
    changed_.notify_all();
    return stopped;
}

void ManualClock::wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakes_;
    }
    changed_.notify_all();
}

void ManualClock::advance(std::chrono::milliseconds by) {
    {
        std::lock_guard lock(mutex_);
        elapsed_ += by;
        wall_ += by;
    }
    changed_.notify_all();
}

// Leaves elapsed_ alone, so waits under way are not affected.
void ManualClock::set(std::chrono::system_clock::time_point wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

int ManualClock::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

bool ManualClock::wait_until_waiting(int count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return waiting_ >= count; });
}

}  // namespace quilmo::social
