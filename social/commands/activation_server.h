// The running copy's ear on the activation port: a second start hands over its
// command line there and QuilmoWord sends drafts back. Lines are read on the
// listener's thread and handed, parsed, to the UI thread through the scheduler.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/scheduler.h"
#include "social/core/handoffs.h"

namespace quilmo::platform {
class LoopbackListener;
}

namespace quilmo::social {

class DiagnosticLogger;

class ActivationServer {
  public:
    using Handler = std::function<void(const ActivationMessage&)>;
    /// `handler` runs on the scheduler's thread, never after the server is gone.
    ActivationServer(shell::Scheduler& scheduler, Handler handler,
                     DiagnosticLogger* diagnostics = nullptr);
    ~ActivationServer();
    ActivationServer(const ActivationServer&) = delete;
    ActivationServer& operator=(const ActivationServer&) = delete;

    /// Listens on 127.0.0.1:`port` unless already listening; false, logged, when
    /// the port cannot be had. Only our user's processes are heard, and a request
    /// of more than 64 KiB or not ended within 2 s is dropped unread.
    bool start(int port);
    /// Stops listening at once; calls already handed over are dropped.
    void stop();
    bool running() const { return listener_ != nullptr; }
    std::uint16_t port() const;

  private:
    shell::Scheduler& scheduler_;
    Handler handler_;
    DiagnosticLogger* diagnostics_;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<platform::LoopbackListener> listener_;
};

/// The launch paths' status text; "" when there are none.
std::string launch_paths_status(const std::vector<std::string>& paths);

/// The drafts sent to QuilmoWord, each token with the dialog that waits for its
/// text. An entry stays after a return, so one draft can come back many times;
/// one whose dialog has closed counts as missing.
class QuilmoWordDrafts {
  public:
    struct Receiver {
        /// Whether the dialog is still open.
        std::function<bool()> open;
        /// Puts the returned text in; false when the dialog cannot take it.
        std::function<bool(const std::string& text)> apply;
    };
    enum class Outcome { Applied, NoReceiver, ApplyFailed };

    void add(const std::string& token, Receiver receiver);
    /// The token is trimmed; an empty or unknown token, or a closed dialog, is NoReceiver.
    Outcome deliver(const std::string& token, const std::string& text);
    /// Forgets the entries whose dialogs have closed.
    void forget_closed();
    std::size_t size() const { return receivers_.size(); }

  private:
    std::map<std::string, Receiver> receivers_;
};

}  // namespace quilmo::social
