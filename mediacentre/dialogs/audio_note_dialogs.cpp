/*
 * Builds three dialogs for written notes: one to edit, one to pick from a list and one to read.
 * The list dialog changes no notes itself: it stores the user's request in its public fields and
 * closes with wxID_OK, whichever request it was. Buttons, keys and double-clicks all run through
 * the same two methods, so the same checks apply to each. The caller has to read the request flags
 * after the dialog closes to tell the outcomes apart.
 */
#include "mediacentre/dialogs/audio_note_dialogs.h"

#include <quilmo/platform/events.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/key_tests.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/wx_scheduler.h"

namespace quilmo::media {

AudioNoteDialog::AudioNoteDialog(wxWindow* parent, const std::string& title,
                                 const std::string& name, const std::string& text)
    : wxDialog(parent, wxID_ANY, shell::wx(title), wxDefaultPosition, wxSize(560, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    name_ = form.text("Name of note", name);
    body_ = form.multiline("Note", text, -1, wxTE_DONTWRAP, 1);
    const auto buttons = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    // The default button is the one Enter presses when the focused control does not use the key
    // itself.
    buttons[0]->SetDefault();
    form.finish("Use this dialog to create or edit a written note for the current audio position.",
                media_help());
    CentreOnParent();
    name_->SetFocus();
}

// Can be empty: nothing in this class refuses a blank name when OK is pressed.
std::string AudioNoteDialog::note_name() const {
    return base::trim(name_->GetValue().utf8_string());
}

std::string AudioNoteDialog::note_body() const {
    return base::trim(body_->GetValue().utf8_string());
}

AudioNoteListDialog::AudioNoteListDialog(wxWindow* parent, const std::vector<std::string>& labels)
    : wxDialog(parent, wxID_ANY, "Audio Notes", wxDefaultPosition, wxSize(540, 380),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    list_ = form.list("Audio notes", labels, -1, 1);
    const auto buttons = form.buttons({{wxID_OK, "&OK", ""},
                                       {wxID_ANY, "&Delete", ""},
                                       {wxID_ANY, "&Export Notes", ""},
                                       {wxID_CANCEL, "&Cancel", ""}});
    // The indexes follow the order of the specs above, so a button inserted earlier in that list
    // shifts them.
    delete_ = buttons[1];
    export_ = buttons[2];
    form.finish("Use this dialog to choose, delete, or export audio notes.", media_help());
    if (!labels.empty()) list_->SetSelection(0);

    // This handler runs before the dialog's own handling of OK and does not skip the event, so OK
    // with nothing selected leaves the dialog open.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { choose_selected(false); }, wxID_OK);
    delete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { choose_selected(true); });
    export_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { request_export(); });
    list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // Skipping hands the key on, which keeps the arrow keys and the list's own navigation
        // working.
        if (!on_list_key(event.GetKeyCode())) event.Skip();
    });
    // GTK turns Enter on a list into its double-click before the key handler sees it.
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { choose_selected(false); });
    CentreOnParent();
    list_->SetFocus();
    // The toolkit moves the focus to the default button once the dialog shows: given
    // again then, unless the user has moved it.
    shell::ui_scheduler().post(shell::focus_unless_moved(list_));
}

AudioNoteListDialog::~AudioNoteListDialog() { *alive_ = false; }

// With no selection it returns before touching a field. Otherwise both fields are set before the
// dialog ends, so they are ready when the caller gets control back.
void AudioNoteListDialog::choose_selected(bool delete_it) {
    const int index = list_->GetSelection();
    if (index == wxNOT_FOUND) return;
    selected_index = index;
    delete_requested = delete_it;
    shell::end_dialog(this, wxID_OK);
}

// Needs no selection and leaves selected_index alone, so it works on an empty list and the index
// may still be -1.
void AudioNoteListDialog::request_export() {
    export_requested = true;
    shell::end_dialog(this, wxID_OK);
}

bool AudioNoteListDialog::on_list_key(int key_code) {
    if (is_enter_key(key_code)) {
        choose_selected(false);
        return true;
    }
    if (key_code == WXK_DELETE || key_code == WXK_NUMPAD_DELETE) {
        choose_selected(true);
        return true;
    }
    return false;
}

AudioNoteReadDialog::AudioNoteReadDialog(wxWindow* parent, const std::string& title,
                                         const std::string& text)
    : wxDialog(parent, wxID_ANY, shell::wx(title), wxDefaultPosition, wxSize(620, 440),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    note_ = form.multiline("Note", text, -1, wxTE_READONLY | wxTE_DONTWRAP, 1);
    // The button carries wxID_CANCEL because the toolkit maps Escape to that id, which the help
    // text below relies on.
    form.buttons({{wxID_CANCEL, "&Close", ""}});
    form.finish(
        "This window shows the selected audio note in a read-only edit field. Use the Arrow keys "
        "to review it. Press Escape to close this window.",
        media_help());
    CentreOnParent();
    note_->SetFocus();
}

}  // namespace quilmo::media
