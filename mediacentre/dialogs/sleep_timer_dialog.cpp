#include "mediacentre/dialogs/sleep_timer_dialog.h"

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/key_tests.h"

namespace quilmo::media {

namespace {

constexpr const char* LABEL = "Stop playback after";
const char* const ENTRIES[] = {"Off",        "5 minutes",  "10 minutes", "15 minutes", "30 minutes",
                               "45 minutes", "60 minutes", "90 minutes", "120 minutes"};

}  // namespace

SleepTimerDialog::SleepTimerDialog(wxWindow* parent, int current_minutes)
    : wxDialog(parent, wxID_ANY, "Sleep Timer", wxDefaultPosition, wxSize(360, 180),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(panel, wxID_ANY, LABEL));
    wxArrayString entries;
    for (const char* entry : ENTRIES) entries.Add(entry);
    choice_ = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, entries);
    // A drop-down without a name is silent to the screen reader: it takes its label's.
    platform::set_accessible_name(choice_, LABEL);
    column->Add(choice_, 0, wxEXPAND | wxBOTTOM, 6);

    column->AddStretchSpacer();
    auto* ok = make_button(panel, wxID_OK, "&OK");
    add_button_row(column, {ok, make_button(panel, wxID_CANCEL, "&Cancel")});
    finish_dialog_layout(this, panel, column);

    int chosen = 0;
    if (current_minutes > 0) {
        const int found = choice_->FindString(wxString::Format("%d minutes", current_minutes));
        if (found != wxNOT_FOUND) chosen = found;
    }
    choice_->SetSelection(chosen);
    choice_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (!on_minutes_key(event.GetKeyCode())) event.Skip();
    });

    bind_dialog_help(
        this, "Choose how long playback should continue before the sleep timer stops it.");
    CentreOnParent();
    choice_->SetFocus();
}

int SleepTimerDialog::minutes() const {
    const int selected = choice_->GetSelection();
    if (selected == wxNOT_FOUND || selected == 0) return 0;
    long value = 0;
    choice_->GetString(selected).BeforeFirst(' ').ToLong(&value);
    return static_cast<int>(value);
}

bool SleepTimerDialog::on_minutes_key(int key_code) {
    if (!is_enter_key(key_code)) return false;
    EndModal(wxID_OK);
    return true;
}

}  // namespace quilmo::media
