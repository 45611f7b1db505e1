/*
 * Shows the playlist entries in a list box and hands the chosen index to the owning player window.
 * Enter and double-click both reach play_selected, which records the index on the owner, asks it
 * to play and brings focus back to the list. Escape, the Close button and the window's close event
 * all reach on_close, which records the selection too before the dialog ends or hides.
 */
#include "mediacentre/dialogs/playback_list_dialog.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/listbox.h>

#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/key_tests.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/wx_scheduler.h"

namespace quilmo::media {

PlaybackListDialog::PlaybackListDialog(wxWindow* player, const std::vector<std::string>& labels,
                                       int start_index, shell::Scheduler* scheduler)
    : wxDialog(player, wxID_ANY, "Playback List", wxDefaultPosition, wxSize(520, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      owner_(dynamic_cast<PlaybackListOwner*>(player)),
      scheduler_(scheduler ? scheduler : &shell::ui_scheduler()) {
    shell::Form form(this);
    list_ = form.list("Playback list", labels, -1, 1);
    close_ = form.buttons({{wxID_CANCEL, "Close", ""}})[0];
    // Every window of the suite answers Ctrl+Alt+Z, this one too.
    form.finish(
        "Use this dialog to choose an entry of the playlist to play. Enter plays it and the "
        "dialog stays open.",
        media_help());

    // std::clamp needs its low bound not above its high one, so an empty list is left without a
    // selection. With three labels, a start_index of 7 selects row 2 and -1 selects row 0.
    if (!labels.empty()) {
        const int last = static_cast<int>(labels.size()) - 1;
        list_->SetSelection(std::clamp(start_index, 0, last));
    }

    wxAcceleratorEntry escape(wxACCEL_NORMAL, WXK_ESCAPE, wxID_CANCEL);
    SetAcceleratorTable(wxAcceleratorTable(1, &escape));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_close(); }, wxID_CANCEL);
    // The accelerator table delivers Escape as a menu event, not a button event, so the same id is
    // bound a second time.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { on_close(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { on_close(); });
    list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (!on_list_key(event.GetKeyCode())) event.Skip();
    });
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { play_selected(); });
    focus_list_later();
}

PlaybackListDialog::~PlaybackListDialog() { *alive_ = false; }

void PlaybackListDialog::focus_list_later() {
    list_->SetFocus();
    scheduler_->post(shell::focus_unless_moved(list_));
}

bool PlaybackListDialog::on_list_key(int key_code) {
    if (!is_enter_key(key_code)) return false;
    play_selected();
    return true;
}

void PlaybackListDialog::play_selected() {
    const int index = list_->GetSelection();
    if (index == wxNOT_FOUND) return;
    if (owner_) {
        // Stored before the call, so the owner already sees the new index while it starts the
        // entry.
        owner_->playback_list_last_selection = index;
        owner_->playback_list_play_index(index);
    }
    focus_list_later();
}

void PlaybackListDialog::on_close() {
    const int index = list_->GetSelection();
    if (index != wxNOT_FOUND && owner_) owner_->playback_list_last_selection = index;
    // EndModal is valid only while the dialog runs modally. A modeless dialog is hidden, not
    // destroyed, and keeps its list and selection.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

}  // namespace quilmo::media
