/*
 * Polls on a one-shot timer that each tick restarts, and calls the owner back when a refused
 * process runs or the screen reader stays missing long enough. Each check looks for refused
 * processes first, then updates the count of misses and the time of the first one, which a
 * successful check clears.
 */
#include "shell/screen_reader_watch.h"

#include <quilmo/platform/processes.h>

#include <optional>
#include <string_view>
#include <vector>

#include "shell/jaws_guard.h"

namespace quilmo::shell {

ScreenReaderWatch::ScreenReaderWatch(const ScreenReaderWatchVariant& variant, Scheduler& scheduler,
                                     std::function<void()> on_gone, Check check)
    : variant_(variant),
      scheduler_(scheduler),
      on_gone_(std::move(on_gone)),
      check_(std::move(check)) {}

ScreenReaderWatch::~ScreenReaderWatch() = default;

void ScreenReaderWatch::start() {
    // The timer is made once and reused; if the scheduler gives none, running() stays false and a
    // later start() tries again.
    if (!timer_)
        timer_ = scheduler_.make_timer([this] {
            // Repeating: the next period is timed from this tick, before the check acts.
            timer_->start(Milliseconds(variant_.interval_ms));
            check_now();
        });
    if (timer_) timer_->start(Milliseconds(variant_.interval_ms));
}

void ScreenReaderWatch::stop() {
    if (timer_) timer_->stop();
}

bool ScreenReaderWatch::running() const { return timer_ && timer_->is_running(); }

void ScreenReaderWatch::check_now() {
    // One walk of the process list answers every name: each walk reads every
    // process's status, and this check is most of what an idle program spends.
    std::optional<std::vector<platform::ProcessInfo>> snapshot;
    const auto running = [&](std::string_view name) {
        if (!snapshot) snapshot = platform::list_processes();
        for (const auto& info : *snapshot)
            if (platform::process_has_name(info, name) && platform::in_this_session(info))
                return true;
        return false;
    };
    for (const std::string& name : variant_.refused_processes)
        if (running(name)) {
            act();
            return;
        }
    bool present = true;
    try {
        present = check_ ? check_() : running(JAWS_PROCESS_NAME);
    } catch (...) {
        // A check that throws counts as a miss.
        present = false;
    }
    if (present) {
        missed_ = 0;
        missing_since_.reset();
        return;
    }
    ++missed_;
    // A grace time above 0 replaces the count. With 10000 ms and misses at 5, 10 and 15 s, the
    // first only sets the start and the third acts. Without grace, missed_checks of 3 acts on the
    // third miss.
    if (variant_.missing_grace_ms > 0) {
        if (!missing_since_) {
            missing_since_ = scheduler_.now();
            return;
        }
        if (scheduler_.now() - *missing_since_ < Milliseconds(variant_.missing_grace_ms)) return;
    } else if (missed_ < variant_.missed_checks) {
        return;
    }
    act();
}

void ScreenReaderWatch::act() {
    // The tick has already restarted the timer, so it must be stopped before the callback.
    stop();
    if (on_gone_) on_gone_();
}

}  // namespace quilmo::shell
