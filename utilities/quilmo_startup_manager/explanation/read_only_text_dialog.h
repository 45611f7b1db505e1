// The read-only text window both programs show for details and explanations: the
// title above the text, which keeps its lines unwrapped, and OK; Escape closes it
// too and the focus starts in the text.
#pragma once

#include <string>

#include <wx/dialog.h>

#include "shell/variant.h"

class wxTextCtrl;

namespace quilmo::startup_manager {

inline constexpr const char* READ_ONLY_TEXT_HELP =
    "This read-only text can be reviewed with arrow keys. Use Up Arrow and Down Arrow to move "
    "line by line. Use Left Arrow and Right Arrow to review characters.";

class ReadOnlyTextDialog : public wxDialog {
  public:
    ReadOnlyTextDialog(wxWindow* parent, const std::string& title, const std::string& text,
                       const wxSize& size, const shell::ContextHelpVariant& help);
    wxTextCtrl* text_ctrl() const { return text_; }

  private:
    wxTextCtrl* text_ = nullptr;
};

}  // namespace quilmo::startup_manager
