// "Quick Note": the one window of the quick-note process, a text box with spell
// checking, Ctrl+Delete and its own screen-reader watch (the process has no main
// window to keep one).
#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include <wx/dialog.h>

#include "notes/notes_shell_ui.h"
#include "shell/scheduler.h"
#include "shell/screen_reader_watch.h"

class wxButton;
class wxTextCtrl;

namespace quilmo::notes {

class QuickNoteDialog : public wxDialog {
  public:
    /// `announce` speaks for the dialog (nothing is shown); `scheduler` times the
    /// watch and the spell check's spoken suggestions (nullptr: the UI scheduler).
    QuickNoteDialog(wxWindow* parent, Announce announce, shell::Scheduler* scheduler = nullptr);
    ~QuickNoteDialog() override;

    /// The text exactly as typed.
    std::string value() const;
    void announce(const std::string& message) const;
    void spell_check();
    std::string context_help_text() const;

    wxTextCtrl* text_box() const { return text_; }
    wxButton* ok_button() const { return ok_; }
    const shell::ScreenReaderWatch& watch() const { return *watch_; }

  private:
    void on_jaws_gone();
    Announce announce_;
    shell::Scheduler* scheduler_;
    std::unique_ptr<shell::ScreenReaderWatch> watch_;
    std::unordered_set<std::string> ignore_all_;
    wxTextCtrl* text_ = nullptr;
    wxButton* ok_ = nullptr;
};

}  // namespace quilmo::notes
