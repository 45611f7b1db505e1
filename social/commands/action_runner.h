// The one road of the commands that talk to a server: the call runs on a
// worker of its own and its outcome comes back to the UI thread through the
// scheduler, as a success (after-success step, status line, sound, speech,
// reload) or as the error, once. Workers are abandoned when the runner goes
// (the window closes): a late outcome is dropped.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "shell/background_task.h"
#include "social/commands/action_rules.h"

namespace quilmo::social {

class DiagnosticLogger;
class NetworkClient;

/// What an action returns when it did not do its work but queued it for a
/// later try: the runner says `message` instead of the success text. With
/// `queue`, the queuing itself is left to the UI thread, where the outbox and
/// the window live: it gives the message, or throws what is then shown.
struct QueuedStatusAction {
    std::string message;
    std::function<std::string()> queue;
    /// Runs on the UI thread once a failure of `queue` has been shown.
    std::function<void()> unkept;
};

/// An action's result: the server's answer, or the queued post.
using StatusActionResult = std::variant<nlohmann::ordered_json, QueuedStatusAction>;

/// Runs on the worker; must not touch windows. May throw.
using StatusAction = std::function<StatusActionResult()>;

class StatusActionRunner {
  public:
    struct Road {
        ActionSuccessSteps success;
        /// The error box, the status line and the error sound.
        std::function<void(const std::exception&)> show_error;
        /// `status_action_failed` goes here; may be null.
        DiagnosticLogger* diagnostics = nullptr;
    };

    StatusActionRunner(shell::Scheduler& scheduler, Road road);
    ~StatusActionRunner();
    StatusActionRunner(const StatusActionRunner&) = delete;
    StatusActionRunner& operator=(const StatusActionRunner&) = delete;

    /// Starts `action` and returns at once; `after` gets the action's answer on
    /// the UI thread before the success is said.
    void run_status_action(StatusAction action, std::string success_message, bool refresh = false,
                           std::function<void(const nlohmann::ordered_json&)> after = {});

    /// `operation` with the post's id, repeated once with the own server's id on
    /// 404; `after` gets the id that was used and the answer.
    void run_resolved_status_id_action(
        std::shared_ptr<NetworkClient> client, nlohmann::ordered_json post,
        std::function<nlohmann::ordered_json(NetworkClient&, const std::string&)> operation,
        std::string success_message, bool refresh = false,
        std::function<void(const std::string& id, const nlohmann::ordered_json&)> after = {});

    /// Workers still running.
    int running() const { return static_cast<int>(tasks_.size()); }

  private:
    void finished(shell::BackgroundTask* task);
    shell::Scheduler& scheduler_;
    Road road_;
    std::list<std::unique_ptr<shell::BackgroundTask>> tasks_;
    /// Calls posted for later turns check that the runner is still there.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quilmo::social
