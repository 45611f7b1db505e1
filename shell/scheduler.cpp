/*
 * Supplies the default steady clock and a scheduler whose time moves only by hand. Plain calls and
 * timer starts both become entries in one mutex-guarded list, each with a due time and a rising
 * order number that breaks ties. The earliest entry is taken out and run with the mutex released,
 * so a callback can itself post calls or start and stop timers.
 */
#include "shell/scheduler.h"

#include <algorithm>

namespace quilmo::shell {

Milliseconds Scheduler::now() const {
    return std::chrono::duration_cast<Milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

struct ManualScheduler::Entry {
    Milliseconds due;
    std::uint64_t order;
    std::uint64_t timer_id;  // 0 for plain calls
    std::function<void()> fn;
};

struct ManualScheduler::Timer : OneShotTimer {
    Timer(ManualScheduler& owner, std::uint64_t id, std::function<void()> fn)
        : owner(owner), id(id), fn(std::move(fn)) {}
    // Drops the waiting entry so nothing fires for a destroyed timer. This locks the owner's
    // mutex, so the scheduler must outlive its timers.
    ~Timer() override { stop(); }
    void start(Milliseconds delay) override {
        // Removing the old entry first keeps one waiting entry per timer; the function is copied
        // so that the timer can start again.
        stop();
        owner.add(delay, id, fn);
    }
    void stop() override {
        std::lock_guard lock(owner.mutex_);
        auto& v = *owner.entries_;
        v.erase(
            std::remove_if(v.begin(), v.end(), [&](const Entry& e) { return e.timer_id == id; }),
            v.end());
    }
    bool is_running() const override {
        std::lock_guard lock(owner.mutex_);
        const auto& v = *owner.entries_;
        return std::any_of(v.begin(), v.end(), [&](const Entry& e) { return e.timer_id == id; });
    }
    ManualScheduler& owner;
    std::uint64_t id;
    std::function<void()> fn;
};

ManualScheduler::ManualScheduler() : entries_(std::make_shared<std::vector<Entry>>()) {}
ManualScheduler::~ManualScheduler() = default;

void ManualScheduler::add(Milliseconds delay, std::uint64_t id, std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    entries_->push_back(Entry{now_ + delay, next_id_++, id, std::move(fn)});
}

std::unique_ptr<OneShotTimer> ManualScheduler::make_timer(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    // Ids share the order counter, which begins at 1, so no timer gets the 0 of plain calls.
    return std::make_unique<Timer>(*this, next_id_++, std::move(fn));
}

void ManualScheduler::post(std::function<void()> fn) { add(Milliseconds{0}, 0, std::move(fn)); }

void ManualScheduler::call_later(Milliseconds delay, std::function<void()> fn) {
    add(delay, 0, std::move(fn));
}

bool ManualScheduler::fire_next() {
    Entry e;
    {
        std::lock_guard lock(mutex_);
        auto& v = *entries_;
        if (v.empty()) return false;
        auto it = std::min_element(v.begin(), v.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        // Removed before it runs, so a timer reads as stopped inside its own callback and may
        // restart itself.
        e = std::move(*it);
        v.erase(it);
        now_ = std::max(now_, e.due);
    }
    e.fn();
    return true;
}

// The earliest entry is looked up afresh after each call, so entries added meanwhile count too.
// From 0, a timer restarting itself every 100 ms fires at 100 and 200 under advance(250); the
// clock ends at 250 with 50 ms left to wait.
void ManualScheduler::advance(Milliseconds by) {
    const Milliseconds until = now_ + by;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            auto& v = *entries_;
            auto it = std::min_element(v.begin(), v.end(), [](const Entry& a, const Entry& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
            if (it == v.end() || it->due > until) break;
        }
        fire_next();
    }
    std::lock_guard lock(mutex_);
    now_ = until;
}

void ManualScheduler::run_posted() { advance(Milliseconds{0}); }

bool ManualScheduler::run_next_posted() {
    {
        std::lock_guard lock(mutex_);
        const auto& v = *entries_;
        const auto it = std::min_element(v.begin(), v.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (it == v.end() || it->due > now_) return false;
    }
    return fire_next();
}

std::vector<Milliseconds> ManualScheduler::pending_delays() const {
    std::lock_guard lock(mutex_);
    std::vector<Entry const*> sorted;
    for (const auto& e : *entries_) sorted.push_back(&e);
    std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) {
        return a->due != b->due ? a->due < b->due : a->order < b->order;
    });
    std::vector<Milliseconds> out;
    for (const auto* e : sorted) out.push_back(e->due - now_);
    return out;
}

}  // namespace quilmo::shell
