/*
 * Offers a fixed set of sleep times and returns the chosen one in minutes. The constructor
 * preselects the entry that matches the current setting, and minutes() reads the number back out
 * of the entry's text, so the wording of the entries serves as data as well as label.
 */
#include "mediacentre/dialogs/sleep_timer_dialog.h"

#include <iterator>
#include <string>
#include <vector>

#include <wx/choice.h>

#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/key_tests.h"
#include "shell/form_builder.h"

namespace quilmo::media {

namespace {

constexpr const char* LABEL = "Stop playback after";
// "Off" must stay first, and the others must keep the form "<number> minutes", because both the
// preselection and minutes() depend on it.
const char* const ENTRIES[] = {"Off",        "5 minutes",  "10 minutes", "15 minutes", "30 minutes",
                               "45 minutes", "60 minutes", "90 minutes", "120 minutes"};

}  // namespace

SleepTimerDialog::SleepTimerDialog(wxWindow* parent, int current_minutes)
    : wxDialog(parent, wxID_ANY, "Sleep Timer", wxDefaultPosition, wxSize(360, 180),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    choice_ = form.choice(LABEL, std::vector<std::string>(std::begin(ENTRIES), std::end(ENTRIES)));
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});

    int chosen = 0;
    if (current_minutes > 0) {
        // 45 finds "45 minutes" at index 5. A value without an entry, such as 20, leaves "Off"
        // selected.
        const int found = choice_->FindString(wxString::Format("%d minutes", current_minutes));
        if (found != wxNOT_FOUND) chosen = found;
    }
    choice_->SetSelection(chosen);
    choice_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (!on_minutes_key(event.GetKeyCode())) event.Skip();
    });

    form.finish("Choose how long playback should continue before the sleep timer stops it.",
                media_help());
    CentreOnParent();
    choice_->SetFocus();
}

int SleepTimerDialog::minutes() const {
    const int selected = choice_->GetSelection();
    if (selected == wxNOT_FOUND || selected == 0) return 0;
    long value = 0;
    // "90 minutes" is cut at the first space to "90" and converted to 90.
    choice_->GetString(selected).BeforeFirst(' ').ToLong(&value);
    return static_cast<int>(value);
}

bool SleepTimerDialog::on_minutes_key(int key_code) {
    if (!is_enter_key(key_code)) return false;
    // EndModal requires the dialog to have been opened with ShowModal.
    EndModal(wxID_OK);
    return true;
}

}  // namespace quilmo::media
