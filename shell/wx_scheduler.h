// The Scheduler of the programs: wx timers and CallAfter on the UI thread.
#pragma once

#include "shell/scheduler.h"

namespace quilmo::shell {

class WxScheduler : public Scheduler {
  public:
    /// nullptr while no wx application exists.
    std::unique_ptr<OneShotTimer> make_timer(std::function<void()> fn) override;
    void post(std::function<void()> fn) override;
    void call_later(Milliseconds delay, std::function<void()> fn) override;
};

/// The process's one UI scheduler.
WxScheduler& ui_scheduler();

}  // namespace quilmo::shell
