// The Target Not Found dialog: what to do with a cut whose target is gone.
#pragma once

#include <wx/dialog.h>

#include "cuts/cut_item.h"

class wxButton;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::cuts {

enum class BrokenTargetChoice { Cancel, Edit, Delete, Browse };

class BrokenTargetDialog : public wxDialog {
  public:
    BrokenTargetDialog(wxWindow* parent, const CutItem& cut, shell::Speaker* speaker);
    /// Shows the dialog modally; the button that ended it.
    BrokenTargetChoice choose();
    std::string where_am_i_text() const;

  private:
    CutItem cut_;
    wxButton* edit_ = nullptr;
};

}  // namespace quilmo::cuts
