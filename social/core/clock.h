// The clocks QuilmoSocial's timed logic reads, behind one interface, so tests
// move time by hand instead of waiting for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quilmo::social {

class Clock {
  public:
    virtual ~Clock() = default;
    /// The wall clock.
    virtual std::chrono::system_clock::time_point now() const = 0;
    /// A clock that never jumps, for intervals and lifetimes.
    virtual std::chrono::steady_clock::time_point monotonic() const = 0;
    /// Waits `delay`, or less when `stop` turns true (checked as waits end and
    /// whenever wake() is called). Returns whether `stop` ended the wait.
    virtual bool wait_for(std::chrono::milliseconds delay, const std::function<bool()>& stop) = 0;
    /// Ends waits early so that they look at their stop condition again.
    virtual void wake() = 0;
};

/// The real clocks; waits sleep.
std::shared_ptr<Clock> system_clock_source();

/// A clock that moves only when the test says so. A wait returns once the
/// clock has been advanced past its end (or its stop condition holds); waiting
/// threads are counted, so a test can wait until a worker is waiting.
class ManualClock : public Clock {
  public:
    explicit ManualClock(
        std::chrono::system_clock::time_point start =
            std::chrono::system_clock::time_point(std::chrono::seconds(1772700000)));
    std::chrono::system_clock::time_point now() const override;
    std::chrono::steady_clock::time_point monotonic() const override;
    bool wait_for(std::chrono::milliseconds delay, const std::function<bool()>& stop) override;
    void wake() override;

    void advance(std::chrono::milliseconds by);
    void set(std::chrono::system_clock::time_point wall);
    /// How many waits are under way now.
    int waiting() const;
    /// Blocks (up to `limit` of real time) until at least `count` waits are under way.
    bool wait_until_waiting(int count, std::chrono::milliseconds limit = std::chrono::seconds(10));

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::system_clock::time_point wall_;
    std::chrono::milliseconds elapsed_{0};
    int waiting_ = 0;
    unsigned long wakes_ = 0;
};

}  // namespace quilmo::social
