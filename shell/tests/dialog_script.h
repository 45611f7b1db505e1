// The user's part in a command's dialogs, played from the event loop: each step
// waits for the top modal dialog to be of its kind, acts on it (filling fields,
// ending it with a button's id) and hands over to the next step. A dialog that a
// loop shows again counts as a new one, since ending it left it not modal. A
// step that does not come within the time fails the test with what was heard.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/weakref.h>

#include "shell/form_builder.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"

namespace quilmo::shell::testing {

class DialogScript {
  public:
    /// False: the top dialog is not the one this step waits for.
    using Step = std::function<bool(wxDialog&)>;

    template <class Dialog>
    static Step on(std::function<void(Dialog&)> act) {
        return [act = std::move(act)](wxDialog& top) {
            auto* dialog = dynamic_cast<Dialog*>(&top);
            if (!dialog) return false;
            act(*dialog);
            return true;
        };
    }
    /// Ends a dialog of the kind with `id` (its button or Escape).
    template <class Dialog>
    static Step end(int id) {
        return on<Dialog>([id](Dialog& dialog) { dialog.EndModal(id); });
    }

    /// One step for each of `acts`, all on dialogs of one kind.
    template <class Dialog>
    static std::vector<Step> each(std::vector<std::function<void(Dialog&)>> acts) {
        std::vector<Step> steps;
        for (auto& act : acts) steps.push_back(on<Dialog>(std::move(act)));
        return steps;
    }

    /// Acts on a dialog titled `title`, whatever its kind.
    static Step titled(std::string title, std::function<void(wxDialog&)> act) {
        return [title = std::move(title), act = std::move(act)](wxDialog& top) {
            if (top.GetTitle().utf8_string() != title) return false;
            act(top);
            return true;
        };
    }
    using TitledStep = std::pair<std::string, std::function<void(wxDialog&)>>;

    explicit DialogScript(std::vector<Step> steps,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30))
        : steps_(std::move(steps)),
          timeout_(timeout),
          poller_([this] { return tick(); }, [this] { give_up(); }, timeout),
          watch_(this) {
        watch_.Start(50);
    }
    /// Steps by the titles of their dialogs.
    explicit DialogScript(std::vector<TitledStep> steps,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30))
        : DialogScript(titled_steps(std::move(steps)), timeout) {}

    bool finished() const { return next_ == steps_.size(); }
    /// How many steps have acted.
    std::size_t done() const { return next_; }
    /// The titles of the dialogs the steps acted on, in order.
    const std::vector<std::string>& titles() const { return titles_; }

  private:
    static wxDialog* top_modal() {
        wxDialog* top = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
                top = dialog;
        return top;
    }
    static std::vector<Step> titled_steps(std::vector<TitledStep> steps) {
        std::vector<Step> out;
        for (auto& [title, act] : steps) out.push_back(titled(std::move(title), std::move(act)));
        return out;
    }
    void give_up() {
        const wxDialog* top = top_modal();
        ADD_FAILURE() << "the dialog script's step " << next_ + 1 << " of " << steps_.size()
                      << " did not come (top dialog: "
                      << (top ? "\"" + top->GetTitle().utf8_string() + "\"" : "none")
                      << "); heard: " << HeardLog::joined(heard_.texts());
        end_modal_dialogs(wxID_CANCEL);
    }
    // A step acting on its dialog runs inside that dialog's loop; a dialog it opened
    // on top that nothing ends (a key the desktop lost, say) would keep the step,
    // and the test, from ever going on. Past the script's time it fails and ends.
    // On a timer of its own: the poller's is not run again while its step runs.
    struct Watch : wxTimer {
        explicit Watch(DialogScript* script) : script(script) {}
        void Notify() override { script->watch_nested(); }
        DialogScript* script;
    };
    void watch_nested() {
        if (finished()) return;
        wxDialog* top = top_modal();
        const auto now = std::chrono::steady_clock::now();
        if (top != nested_.get()) {
            nested_ = top;
            nested_since_ = now;
            return;
        }
        if (!top || top == acting_.get()) return;
        if (now - nested_since_ < platform::testing::scaled(timeout_)) return;
        ADD_FAILURE() << "\"" << top->GetTitle().utf8_string() << "\" stayed open over step "
                      << next_ + 1 << " of the dialog script and was ended; heard: "
                      << HeardLog::joined(heard_.texts());
        nested_ = nullptr;
        top->EndModal(wxID_CANCEL);
    }
    bool tick() {
        if (finished()) return true;
        wxDialog* top = top_modal();
        if (!top) return false;
        // A dialog just ended runs its loop to the end of the moment: ending the one
        // beneath it meanwhile would find that one's loop not running, leave it
        // shown modally for good, and hang the test.
        if (acted_ && !acted_->IsModal() && wxEventLoopBase::GetActive() == acted_loop_)
            return false;
        const std::string title = top->GetTitle().utf8_string();
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        acting_ = top;
        const bool acted = steps_[next_](*top);
        acting_ = nullptr;
        if (acted) {
            titles_.push_back(title);
            ++next_;
            acted_ = top;
            acted_loop_ = loop;
        }
        return finished();
    }

    std::vector<Step> steps_;
    std::chrono::milliseconds timeout_;
    HeardLog heard_;
    std::size_t next_ = 0;
    std::vector<std::string> titles_;
    wxWeakRef<wxDialog> acted_;              // the dialog the last step acted on
    wxEventLoopBase* acted_loop_ = nullptr;  // the loop running then
    wxWeakRef<wxDialog> acting_;             // the dialog the running step acts on
    wxWeakRef<wxDialog> nested_;             // the top dialog while it acts
    std::chrono::steady_clock::time_point nested_since_;
    Poller poller_;
    Watch watch_;
};

/// Shows `dialog` modally, as the product shows it, and plays `act` from inside its
/// loop; a dialog `act` leaves open (an assertion that failed, say) is ended with
/// `end_id`. A dialog that does not come up fails the test with what was heard.
/// Returns what ShowModal returned.
inline int show_modal(wxDialog& dialog, std::function<void()> act, int end_id = wxID_CANCEL,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    DialogScript script({DialogScript::Step([&](wxDialog& top) {
                            if (&top != &dialog) return false;
                            act();
                            if (top.IsModal()) top.EndModal(end_id);
                            return true;
                        })},
                        timeout);
    const int code = dialog.ShowModal();
    EXPECT_TRUE(script.finished())
        << "\"" << dialog.GetTitle().utf8_string() << "\" was ended before its script acted";
    return code;
}

}  // namespace quilmo::shell::testing
