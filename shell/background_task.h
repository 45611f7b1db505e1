// Work a window hands to a thread of its own. The worker touches no window: what it
// reports goes through the scheduler to the UI thread, and nothing arrives once the
// task is cancelled, which the owning window does as it closes (and its destructor
// at the latest). Starting again cancels the run before.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "shell/scheduler.h"

namespace quilmo::shell {

/// What the work sees of its task.
class TaskContext {
  public:
    /// Set once the task is cancelled: the work should stop soon.
    bool stop_requested() const { return stop_->load(); }
    const std::atomic<bool>* stop_flag() const { return stop_.get(); }
    /// Runs `fn` on the UI thread, unless the task is cancelled before it runs. Once
    /// the program's exit has begun nothing is posted, so work let go never reaches a
    /// scheduler the exit destroys.
    void post(std::function<void()> fn) const;

  private:
    friend class BackgroundTask;
    struct State;
    explicit TaskContext(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
    std::shared_ptr<std::atomic<bool>> stop_;
};

class BackgroundTask {
  public:
    enum class OnCancel {
        Join,     // wait for the work, which watches stop_requested()
        Abandon,  // let work that cannot be stopped (a web request) finish alone
    };

    /// `scheduler` must be safe to post to from any thread and outlive the task.
    explicit BackgroundTask(Scheduler& scheduler, OnCancel on_cancel = OnCancel::Join);
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    /// Runs `work` on a new thread. It must not throw.
    void start(std::function<void(const TaskContext&)> work);

    /// Runs `work` on a new thread and hands its result to `done` on the UI thread.
    template <typename Work, typename Done>
    void run(Work work, Done done) {
        start([work = std::move(work), done = std::move(done)](const TaskContext& task) mutable {
            auto result = std::make_shared<decltype(work(task))>(work(task));
            task.post([done = std::move(done), result]() mutable { done(std::move(*result)); });
        });
    }

    /// Drops whatever the work has not yet delivered and asks it to stop; then joins
    /// or lets it go. Call from the UI thread.
    void cancel();

  private:
    Scheduler& scheduler_;
    OnCancel on_cancel_;
    std::shared_ptr<TaskContext::State> state_;
    std::thread thread_;
};

}  // namespace quilmo::shell
