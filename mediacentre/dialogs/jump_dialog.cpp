/*
 * Lets the user pick a position from three lists of numbers, by arrow keys or by typing up to two
 * digits. The constructor splits the current position over the lists, and milliseconds() puts the
 * selected rows together again. Key presses go through on_list_key, which ends the dialog or
 * passes a digit on to select_typed_digit. Each list has its own digit buffer, emptied by a timer
 * that may still be pending when the dialog is destroyed.
 */
#include "mediacentre/dialogs/jump_dialog.h"

#include <algorithm>

#include <string>
#include <vector>

#include <quilmo/platform/events.h>
#include <wx/listbox.h>

#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/key_tests.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"
#include "shell/list_rows.h"
#include "shell/wx_scheduler.h"

namespace quilmo::media {

namespace {

long entry_value(const wxListBox* list) {
    const int selected = list->GetSelection();
    if (selected == wxNOT_FOUND) return 0;
    long value = 0;
    list->GetString(selected).ToLong(&value);
    return value;
}

}  // namespace

JumpToTimeDialog::JumpToTimeDialog(wxWindow* parent, long long current_position_ms,
                                   shell::Scheduler* scheduler)
    : wxDialog(parent, wxID_ANY, "Jump to Time", wxDefaultPosition, wxSize(320, 430),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      scheduler_(scheduler ? scheduler : &shell::ui_scheduler()) {
    shell::Form form(this);
    // The rows run from 0 to the maximum, so a row's index equals its number; select_typed_digit
    // and the selections below rely on that.
    auto add_list = [&](const char* label, int maximum) {
        std::vector<std::string> entries;
        for (int n = 0; n <= maximum; ++n) entries.push_back(std::to_string(n));
        wxListBox* list = form.list(label, entries, 92);
        bind_time_list(list, maximum);
        return list;
    };
    hours_ = add_list("Hours", 99);
    minutes_ = add_list("Minutes", 59);
    seconds_ = add_list("Seconds", 59);
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});

    // 3,725,000 ms is 3725 s, which selects 1, 2 and 5. A negative position counts as 0, and hours
    // stop at the last row, 99.
    const long long total = std::max(0LL, current_position_ms / 1000);
    hours_->SetSelection(static_cast<int>(std::min(99LL, total / 3600)));
    minutes_->SetSelection(static_cast<int>(std::min(59LL, total % 3600 / 60)));
    seconds_->SetSelection(static_cast<int>(std::min(59LL, total % 60)));

    form.finish(shell::help_lines(
                    {"Choose hours, minutes, and seconds for the position you want to move to.", "",
                     "Enter on a list accepts the time."}),
                media_help());
    CentreOnParent();
    hours_->SetFocus();
}

// A pending timer holds its own share of this flag, so it can still read it after the dialog is
// gone and then leaves the members alone.
JumpToTimeDialog::~JumpToTimeDialog() { *alive_ = false; }

long long JumpToTimeDialog::milliseconds() const {
    // Rows 1, 2 and 5 give 3725 s and so 3,725,000 ms; fractions of a second in the starting
    // position are lost.
    return (entry_value(hours_) * 3600LL + entry_value(minutes_) * 60LL + entry_value(seconds_)) *
           1000LL;
}

void JumpToTimeDialog::bind_time_list(wxListBox* list, int maximum) {
    maximum_[list] = maximum;
    digit_buffer_[list] = "";
    list->Bind(wxEVT_KEY_DOWN, [this, list](wxKeyEvent& event) {
        if (!on_list_key(list, event.GetKeyCode())) event.Skip();
    });
    // GTK makes Enter on a list its double-click before the key handler sees it.
    list->Bind(wxEVT_LISTBOX_DCLICK, [this, list](wxCommandEvent& event) {
        // Only a double-click that comes from a key press is taken as Enter; one made with the
        // mouse is passed on.
        if (!platform::handling_key_press() || !on_list_key(list, WXK_RETURN)) event.Skip();
    });
}

bool JumpToTimeDialog::on_list_key(wxListBox* list, int key_code) {
    if (is_enter_key(key_code)) {
        EndModal(wxID_OK);
        return true;
    }
    const auto digit = key_event_digit(key_code);
    if (!digit) return false;
    select_typed_digit(list, *digit);
    return true;
}

void JumpToTimeDialog::select_typed_digit(wxListBox* list, char digit) {
    std::string candidate = digit_buffer_[list] + digit;
    // In the minutes list "2" then "5" gives 25, but "7" then "5" would be 75, above 59, so the
    // new digit starts again as 5. A third digit starts again too.
    if (candidate.size() > 2 || std::stoi(candidate) > maximum_[list]) candidate = digit;
    const int value = std::stoi(candidate);
    shell::focus_list_row(list, static_cast<size_t>(value));
    digit_buffer_[list] = candidate;
    // The timer carries the buffer text it was started for: the one set at "2" finds "25" after a
    // second digit and leaves it, so that digit gets a full wait of its own.
    scheduler_->call_later(shell::Milliseconds(DIGIT_BUFFER_MS),
                           [this, alive = alive_, list, candidate] {
                               if (*alive) clear_digit_buffer(list, candidate);
                           });
}

void JumpToTimeDialog::clear_digit_buffer(wxListBox* list, const std::string& candidate) {
    if (digit_buffer_[list] == candidate) digit_buffer_[list].clear();
}

}  // namespace quilmo::media
