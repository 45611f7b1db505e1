#include "shell/background_task.h"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace quilmo::shell {

namespace {

// Posts of every task hold this shared; exit takes it whole and from then on nothing
// is posted, so work still running (let go, or its owner never destroyed) never
// reaches a scheduler the exit destroys. Never destroyed itself.
struct ExitGate {
    std::shared_mutex mutex;
    bool exiting = false;
};

ExitGate& exit_gate() {
    static auto* const gate = new ExitGate;
    return *gate;
}

void close_exit_gate() {
    std::unique_lock lock(exit_gate().mutex);
    exit_gate().exiting = true;
}

// Registered once the first task is made, so after its scheduler was: the exit runs
// it before it destroys that scheduler.
void close_exit_gate_at_exit() {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(close_exit_gate); });
}

}  // namespace

struct TaskContext::State {
    explicit State(Scheduler& s) : scheduler(s) { close_exit_gate_at_exit(); }
    Scheduler& scheduler;
    std::mutex mutex;  // held while posting, so nothing is posted once cancelled
    std::atomic<bool> cancelled{false};
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

TaskContext::TaskContext(std::shared_ptr<State> state)
    : state_(std::move(state)), stop_(state_->stop) {}

void TaskContext::post(std::function<void()> fn) const {
    std::shared_lock exit_lock(exit_gate().mutex);
    if (exit_gate().exiting) return;
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    state_->scheduler.post([state = state_, fn = std::move(fn)] {
        if (!state->cancelled) fn();
    });
}

BackgroundTask::BackgroundTask(Scheduler& scheduler, OnCancel on_cancel)
    : scheduler_(scheduler), on_cancel_(on_cancel) {}

BackgroundTask::~BackgroundTask() { cancel(); }

void BackgroundTask::start(std::function<void(const TaskContext&)> work) {
    cancel();
    state_ = std::make_shared<TaskContext::State>(scheduler_);
    thread_ =
        std::thread([context = TaskContext(state_), work = std::move(work)] { work(context); });
}

void BackgroundTask::cancel() {
    if (state_) {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        *state_->stop = true;
    }
    if (thread_.joinable()) {
        // The abandoned work still holds the state, which now posts nothing.
        if (on_cancel_ == OnCancel::Join)
            thread_.join();
        else
            thread_.detach();
    }
    state_.reset();
}

}  // namespace quilmo::shell
