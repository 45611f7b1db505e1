// The user's part in a command's dialogs, played from the event loop: each step
// waits for the top modal dialog to be of its kind, acts on it (filling fields,
// ending it with a button's id) and hands over to the next step. A dialog that a
// loop shows again counts as a new one, since ending it left it not modal.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/weakref.h>

#include "shell/form_builder.h"
#include "shell/tests/gui_support.h"

namespace quilmo::social::testing {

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

    explicit DialogScript(std::vector<Step> steps,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30))
        : steps_(std::move(steps)),
          poller_([this] { return tick(); }, [] { give_up(); }, timeout) {}

    bool finished() const { return next_ == steps_.size(); }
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
    static void give_up() { shell::end_modal_dialogs(wxID_CANCEL); }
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
        if (steps_[next_](*top)) {
            titles_.push_back(title);
            ++next_;
            acted_ = top;
            acted_loop_ = loop;
        }
        return finished();
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::vector<std::string> titles_;
    wxWeakRef<wxDialog> acted_;              // the dialog the last step acted on
    wxEventLoopBase* acted_loop_ = nullptr;  // the loop running then
    shell::testing::Poller poller_;
};

}  // namespace quilmo::social::testing
