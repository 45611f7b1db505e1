/*
 * Listens for lines from other processes, parses them on the listener's thread and posts the
 * messages to the scheduler, where the handler runs. A shared flag, renewed at each start and
 * cleared by stop, lets calls still waiting there find out that their listener has ended. Returned
 * drafts are matched by token to the dialog waiting for them, and closed dialogs are treated as
 * absent.
 */
#include "social/commands/activation_server.h"

#include <exception>
#include <utility>

#include <quilmo/platform/single_instance.h>

#include "base/text.h"
#include "social/core/diagnostic_log.h"

namespace quilmo::social {

ActivationServer::ActivationServer(shell::Scheduler& scheduler, Handler handler,
                                   DiagnosticLogger* diagnostics)
    : scheduler_(scheduler), handler_(std::move(handler)), diagnostics_(diagnostics) {}

ActivationServer::~ActivationServer() { stop(); }

bool ActivationServer::start(int port) {
    if (listener_) return true;
    // A new flag for each start: a call left over from before a stop still sees its old one and
    // stays dropped after a restart.
    alive_ = std::make_shared<bool>(true);
    std::weak_ptr<bool> alive = alive_;
    auto on_request = [this, alive](const std::string& bytes) {
        ActivationMessage message = read_activation_line(bytes);
        // Parsed here; everything else happens on the UI thread, and only while
        // the server that heard the line still stands.
        scheduler_.post([this, alive, message = std::move(message)] {
            // Checked when the call runs, not when it is posted, since stop() may come in between.
            if (const auto flag = alive.lock(); flag && *flag) handler_(message);
        });
    };
    try {
        listener_ = std::make_unique<platform::LoopbackListener>(std::uint16_t(port),
                                                                 std::move(on_request));
    } catch (const std::exception& error) {
        // listener_ is still null here, so a later start can try again.
        alive_.reset();
        if (diagnostics_) diagnostics_->log("activation_server_failed", {{"error", error.what()}});
        return false;
    }
    if (diagnostics_)
        diagnostics_->log("activation_server_started",
                          {{"port", std::to_string(listener_->port())}});
    return true;
}

void ActivationServer::stop() {
    // Cleared before the listener goes, so lines already posted are dropped. With both pointers
    // empty a second stop does nothing, which lets the destructor call it freely.
    if (alive_) *alive_ = false;
    alive_.reset();
    listener_.reset();
}

std::uint16_t ActivationServer::port() const { return listener_ ? listener_->port() : 0; }

std::string launch_paths_status(const std::vector<std::string>& paths) {
    // Blank paths are passed over; one path with text is enough.
    for (const std::string& path : paths)
        if (!base::python_strip(path).empty()) return "QuilmoSocial activated from file launch.";
    return "";
}

void QuilmoWordDrafts::add(const std::string& token, Receiver receiver) {
    // A token added again replaces its receiver. The key is stored as given but looked up trimmed,
    // so it must come without outer blanks.
    receivers_[token] = std::move(receiver);
}

QuilmoWordDrafts::Outcome QuilmoWordDrafts::deliver(const std::string& token,
                                                    const std::string& text) {
    const std::string key = base::python_strip(token);
    if (key.empty()) return Outcome::NoReceiver;
    const auto found = receivers_.find(key);
    // A receiver without an open callback counts as closed.
    if (found == receivers_.end() || !found->second.open || !found->second.open())
        return Outcome::NoReceiver;
    try {
        // A missing apply, a false answer and an exception all end as ApplyFailed, so the caller
        // can tell a dialog that refused the text from one that is gone.
        return found->second.apply && found->second.apply(text) ? Outcome::Applied
                                                                : Outcome::ApplyFailed;
    } catch (const std::exception&) {
        return Outcome::ApplyFailed;
    }
}

void QuilmoWordDrafts::forget_closed() {
    // Uses the same test as deliver, so it removes just the entries that would have been answered
    // with NoReceiver.
    std::erase_if(receivers_,
                  [](const auto& entry) { return !entry.second.open || !entry.second.open(); });
}

}  // namespace quilmo::social
