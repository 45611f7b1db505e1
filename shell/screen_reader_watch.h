// The runtime screen-reader watch: a repeating check while a program runs that
// acts once the screen reader has been missing for the variant's number of checks
// in a row, or for its grace time, or at once when a refused screen reader runs.
// A check that finds it again starts the count anew.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "shell/scheduler.h"
#include "shell/variant.h"

namespace quilmo::shell {

class ScreenReaderWatch {
  public:
    /// True while the screen reader runs.
    using Check = std::function<bool()>;

    /// `on_gone` runs once, on the scheduler's thread, and the watch stops first.
    /// An empty `check` asks whether JAWS runs.
    ScreenReaderWatch(const ScreenReaderWatchVariant& variant, Scheduler& scheduler,
                      std::function<void()> on_gone, Check check = {});
    ~ScreenReaderWatch();
    ScreenReaderWatch(const ScreenReaderWatch&) = delete;
    ScreenReaderWatch& operator=(const ScreenReaderWatch&) = delete;

    void start();
    void stop();
    bool running() const;
    /// Checks in a row that found the screen reader missing.
    int missed() const { return missed_; }
    /// One check, as a tick of the timer makes it.
    void check_now();

  private:
    void act();

    ScreenReaderWatchVariant variant_;
    Scheduler& scheduler_;
    std::function<void()> on_gone_;
    Check check_;
    std::unique_ptr<OneShotTimer> timer_;
    int missed_ = 0;
    std::optional<Milliseconds> missing_since_;
};

}  // namespace quilmo::shell
