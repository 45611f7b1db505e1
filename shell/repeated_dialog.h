// A dialog its caller shows again after each result (a manager whose buttons end
// it with an action the caller carries out): a result other than Cancel and Close
// ends the modal loop but leaves the dialog on the screen, so the window beneath
// is not activated, and read, between two showings. Cancel and Close hide it.
#pragma once

#include <wx/dialog.h>

namespace quilmo::shell {

class RepeatedDialog : public wxDialog {
  public:
    using wxDialog::wxDialog;

    void EndModal(int code) override {
        kept_shown_ = code != wxID_CANCEL && code != wxID_CLOSE;
        wxDialog::EndModal(code);
        kept_shown_ = false;
    }
    bool Show(bool show = true) override {
        if (!show && kept_shown_) return false;
        return wxDialog::Show(show);
    }

  private:
    bool kept_shown_ = false;  // while EndModal ends a round
};

}  // namespace quilmo::shell
