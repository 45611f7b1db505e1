// Timers behind an interface, so debounces and activation schedules run on wx
// timers in the programs and on a hand-driven clock in tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quilmo::shell {

using Milliseconds = std::chrono::milliseconds;

/// A restartable one-shot timer. Starting a running timer restarts it.
class OneShotTimer {
  public:
    virtual ~OneShotTimer() = default;
    virtual void start(Milliseconds delay) = 0;
    virtual void stop() = 0;
    virtual bool is_running() const = 0;
};

/// Where timed calls run: the UI thread's event loop in the programs.
class Scheduler {
  public:
    virtual ~Scheduler() = default;
    /// A timer calling `fn` when it fires; nullptr when no timer can be made
    /// (no running event loop), and the caller then acts at once.
    virtual std::unique_ptr<OneShotTimer> make_timer(std::function<void()> fn) = 0;
    /// Runs `fn` after the current event has been handled. Safe from any thread.
    virtual void post(std::function<void()> fn) = 0;
    /// Runs `fn` once after `delay`.
    virtual void call_later(Milliseconds delay, std::function<void()> fn) = 0;
    /// The scheduler's clock: monotonic, from an arbitrary start.
    virtual Milliseconds now() const;
};

/// A scheduler driven by the test: time moves only through advance().
class ManualScheduler : public Scheduler {
  public:
    ManualScheduler();
    ~ManualScheduler() override;

    std::unique_ptr<OneShotTimer> make_timer(std::function<void()> fn) override;
    void post(std::function<void()> fn) override;
    void call_later(Milliseconds delay, std::function<void()> fn) override;

    /// Moves the clock on, firing everything that comes due, in time order.
    void advance(Milliseconds by);
    /// Runs posted calls (those due "after the current event").
    void run_posted();
    /// Runs the first call due now, if any: a test can look between two calls
    /// that run_posted() would run together.
    bool run_next_posted();
    Milliseconds now() const override { return now_; }
    /// Delays of the calls still waiting, posted calls as 0, in due order.
    std::vector<Milliseconds> pending_delays() const;
    /// Fires the earliest pending call whatever its time, moving the clock to it.
    bool fire_next();

  private:
    struct Entry;
    struct Timer;
    void add(Milliseconds delay, std::uint64_t id, std::function<void()> fn);
    Milliseconds now_{0};
    std::uint64_t next_id_ = 1;
    // Calls may be posted from worker threads; the rest runs on the test's thread.
    mutable std::mutex mutex_;
    std::shared_ptr<std::vector<Entry>> entries_;
};

}  // namespace quilmo::shell
