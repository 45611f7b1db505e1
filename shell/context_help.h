// Context help: Ctrl+Alt+Z on any window shows a help text about the focused
// control in a small modal window that reads line by line and closes on Escape.
#pragma once

#include <functional>
#include <string>

#include <wx/accel.h>
#include <wx/dialog.h>

#include "shell/help_text.h"
#include "shell/variant.h"

class wxKeyEvent;
class wxTextCtrl;
class wxCommandEvent;

namespace quilmo::shell {

/// The command an accelerator entry fires for context help; one id per process.
extern const int CONTEXT_HELP_ID;

/// Returns the help text for what has the focus at the moment it is called.
using HelpProvider = std::function<std::string()>;

/// Ctrl+Alt+Z firing CONTEXT_HELP_ID, for the window's accelerator table.
wxAcceleratorEntry context_help_accelerator_entry();

bool is_context_help_key(const wxKeyEvent& event, const ContextHelpVariant& v);

class ContextHelpDialog : public wxDialog {
  public:
    ContextHelpDialog(wxWindow* parent, const std::string& help_text, const ContextHelpVariant& v);

    wxTextCtrl* help_text_control() const { return text_; }

  private:
    void on_close(wxCommandEvent& event);
    void on_char_hook(wxKeyEvent& event);
    ContextHelpVariant variant_;
    wxTextCtrl* text_ = nullptr;
};

/// Shows the help modally over `parent`, then destroys it.
void show_context_help(wxWindow* parent, const std::string& help_text, const ContextHelpVariant& v);

/// Binds the help command and the help key on `window` to the provider. Keys that
/// are not the help key go on to the window's other handlers.
void bind_context_help(wxWindow* window, HelpProvider provider, const ContextHelpVariant& v);

/// The provider bound on a window; empty when none.
HelpProvider context_help_provider(wxWindow* window);

}  // namespace quilmo::shell
