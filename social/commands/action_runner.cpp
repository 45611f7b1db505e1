/*
 * Runs each action on a background task and brings its outcome back to the UI thread, where it
 * ends as a success, a queued action or an error. The worker catches exceptions and carries them
 * over in the outcome, so logging, error display and the follow-up steps happen on one thread.
 * Running tasks are owned by a list until a later scheduler turn removes them. The variant for
 * post ids wraps its call and follow-up step and then takes the same path.
 */
#include "social/commands/action_runner.h"

#include <chrono>
#include <cmath>
#include <exception>

#include "social/core/diagnostic_log.h"
#include "social/core/network_client.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// What the worker hands to the UI thread.
struct RunnerOutcome {
    // Holds an answer only when error is null.
    StatusActionResult result;
    std::exception_ptr error;
    // Measured only when the action threw; otherwise it stays 0.
    double ms = 0;
};

}  // namespace

StatusActionRunner::StatusActionRunner(shell::Scheduler& scheduler, Road road)
    : scheduler_(scheduler), road_(std::move(road)) {}

StatusActionRunner::~StatusActionRunner() {
    // Outcomes not yet delivered are cut off here. Removals already posted by finished() are
    // stopped by alive_, which expires along with the members.
    for (auto& task : tasks_) task->cancel();
}

void StatusActionRunner::finished(shell::BackgroundTask* task) {
    // Dropped on a later turn: the task is still delivering this outcome.
    scheduler_.post([this, task, alive = std::weak_ptr<int>(alive_)] {
        // Must come before any use of a member. The captured weak_ptr does not keep alive_ going,
        // and the task pointer is only compared, not followed.
        if (alive.expired()) return;
        tasks_.remove_if([task](const auto& held) { return held.get() == task; });
    });
}

void StatusActionRunner::run_status_action(StatusAction action, std::string success_message,
                                           bool refresh, std::function<void(const Json&)> after) {
    // The list owns the task until finished() removes it, so the callback below may hold its
    // address.
    auto& task = *tasks_.emplace_back(std::make_unique<shell::BackgroundTask>(
        scheduler_, shell::BackgroundTask::OnCancel::Abandon));
    task.run(
        [action = std::move(action)](const shell::TaskContext&) {
            const auto start = std::chrono::steady_clock::now();
            RunnerOutcome outcome;
            try {
                outcome.result = action();
            } catch (const std::exception&) {
                outcome.ms = std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
                // Keeps the exception's original type across the threads, so show_error can still
                // tell kinds of error apart.
                outcome.error = std::current_exception();
            }
            return outcome;
        },
        [this, &task, success_message, refresh, after = std::move(after)](RunnerOutcome outcome) {
            // Called first so that each return below leaves the task marked for removal.
            finished(&task);
            // Shared by worker failures and failures of queue(). The time is rounded to two
            // decimals, 12.3456 becoming 12.35; for a failed queue() it is 0, since the worker
            // itself did not throw.
            const auto fail = [&](const std::exception& error) {
                // Logged here, not on the worker: a late worker may outlive the log.
                if (road_.diagnostics)
                    road_.diagnostics->log("status_action_failed",
                                           {{"message", success_message},
                                            {"error", error.what()},
                                            {"ms", std::round(outcome.ms * 100) / 100}});
                if (road_.show_error) road_.show_error(error);
            };
            if (outcome.error) {
                try {
                    std::rethrow_exception(outcome.error);
                } catch (const std::exception& error) {
                    fail(error);
                }
                return;
            }
            if (const auto* queued = std::get_if<QueuedStatusAction>(&outcome.result)) {
                std::string message = queued->message;
                if (queued->queue) {
                    try {
                        message = queued->queue();
                    } catch (const std::exception& error) {
                        fail(error);
                        // Comes after fail(), so the error has been shown before the caller deals
                        // with the unsaved text.
                        if (queued->unkept) queued->unkept();
                        return;
                    }
                }
                // No reload and no after step: the server has not done the work yet, so there is
                // neither a change to fetch nor an answer to pass on.
                action_success(message, false, {}, road_.success);
                return;
            }
            // The queued case has returned above, so the variant holds Json here. The step below
            // may refer to it because action_success calls it before returning.
            const Json& answer = std::get<Json>(outcome.result);
            action_success(
                success_message, refresh,
                after ? std::function<void()>([&] { after(answer); }) : std::function<void()>(),
                road_.success);
        });
}

void StatusActionRunner::run_resolved_status_id_action(
    std::shared_ptr<NetworkClient> client, Json post,
    std::function<Json(NetworkClient&, const std::string&)> operation, std::string success_message,
    bool refresh, std::function<void(const std::string&, const Json&)> after) {
    // The action and its after-success step share the id the call went through.
    auto used = std::make_shared<std::string>();
    run_status_action(
        [client, post = std::move(post), operation = std::move(operation),
         used]() -> StatusActionResult {
            auto [id, result] = run_resolved_status_id_with_result_sync(
                client.get(), post, [&](const std::string& id) { return operation(*client, id); });
            *used = id;
            return result;
        },
        std::move(success_message), refresh,
        after ? std::function<void(const Json&)>(
                    [after = std::move(after), used](const Json& answer) { after(*used, answer); })
              : std::function<void(const Json&)>());
}

}  // namespace quilmo::social
