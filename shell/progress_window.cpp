#include "shell/progress_window.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/textctrl.h>

#include "shell/form_builder.h"
#include "shell/owned_windows.h"
#include "shell/where_am_i.h"

namespace quilmo::shell {

ProgressWindow::ProgressWindow(wxWindow* parent, const std::string& title,
                               std::shared_ptr<std::atomic<bool>> cancel,
                               const std::string& purpose, const ContextHelpVariant& help)
    : wxDialog(parent, wxID_ANY, wx(title)), cancel_(std::move(cancel)) {
    Form form(this);
    gauge_ = new wxGauge(form.panel(), wxID_ANY, 100, wxDefaultPosition, wxSize(360, -1));
    // Named by the work, as its role already says it is a progress bar.
    form.add(gauge_, title);
    // A gauge takes no focus: Tab reaches the progress on this line instead.
    line_ = form.text("&Progress", progress_text(state_), wxTE_READONLY);
    const auto buttons = form.buttons({{wxID_CANCEL, "&Cancel", "Cancel"}});
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel_->store(true); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancel_->store(true); });
    form.finish(purpose, help);
    bind_where_am_i(
        this, [this] { return where_am_i_sentence(); }, dialog_announcer(parent, this));
    buttons[0]->SetFocus();
}

void ProgressWindow::update(const ProgressState& state) {
    state_ = state;
    gauge_->SetValue(progress_percent(state.fraction));
    const wxString text = wx(progress_text(state));
    // Set only on a change: each setting is an event for the screen reader.
    if (line_->GetValue() != text) line_->ChangeValue(text);
}

std::string ProgressWindow::where_am_i_sentence() const {
    return GetTitle().utf8_string() + ", " + progress_text(state_);
}

bool ProgressWindow::Destroy() {
    if (!owns_modal_dialog(this)) return wxDialog::Destroy();
    destroy_when_unowned(this);
    return true;
}

}  // namespace quilmo::shell
