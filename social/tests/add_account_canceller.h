// The add-account step of a start without accounts, answered as a user who is
// not signing in yet: every Add Account dialog that comes up modally while
// this lives is cancelled (also inside a modal loop a test runs).
#pragma once

#include <wx/timer.h>
#include <wx/toplevel.h>

#include "social/settings/account_dialogs.h"

namespace quilmo::social::testing {

class AddAccountCanceller : public wxTimer {
  public:
    AddAccountCanceller() { Start(20); }
    ~AddAccountCanceller() override { Stop(); }
    /// How many were cancelled.
    int cancelled() const { return cancelled_; }

  private:
    void Notify() override {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<AddAccountDialog*>(window);
                dialog && dialog->IsModal()) {
                dialog->EndModal(wxID_CANCEL);
                ++cancelled_;
            }
    }
    int cancelled_ = 0;
};

}  // namespace quilmo::social::testing
