// The window long work shows while it runs: a gauge, a line that says the progress
// (the focus reaches it with Tab, as a gauge cannot take the focus) and Cancel.
// Ctrl+Shift+I speaks the progress, Ctrl+Alt+Z opens its help. The window is
// destroyed as the work ends, perhaps while the user reads its help: Destroy()
// ends the windows it owns first and lets it go once their loops have unwound.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <wx/dialog.h>

#include "shell/where_am_i_text.h"

class wxGauge;
class wxTextCtrl;
class wxButton;

namespace quilmo::shell {

struct ContextHelpVariant;

class ProgressWindow : public wxDialog {
  public:
    /// Cancel, Escape and closing the window set `cancel`: the work stops at its next
    /// check. `purpose` opens the window's help.
    ProgressWindow(wxWindow* parent, const std::string& title,
                   std::shared_ptr<std::atomic<bool>> cancel, const std::string& purpose,
                   const ContextHelpVariant& help);

    void update(const ProgressState& state);
    void update(double fraction, const std::string& current) { update({fraction, current}); }
    const ProgressState& state() const { return state_; }
    /// "<title>, 42 percent, 3 of 7 items, a.txt": what Ctrl+Shift+I says.
    std::string where_am_i_sentence() const;

    wxTextCtrl* progress_line() const { return line_; }

    bool Destroy() override;

  private:
    std::shared_ptr<std::atomic<bool>> cancel_;
    ProgressState state_;
    wxGauge* gauge_ = nullptr;
    wxTextCtrl* line_ = nullptr;
};

}  // namespace quilmo::shell
