/*
 * Builds the Quick Note window around a single text box and its keys. Control+S and OK both end
 * the dialog with wxID_OK, and the caller then reads value() and does the saving; nothing is
 * stored here. Spoken messages go through announce, and a screen-reader watch runs from
 * construction until the dialog closes or is destroyed.
 */
#include "notes/quick_note_dialog.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include "notes/variant.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"
#include "shell/wx_scheduler.h"

namespace quilmo::notes {

namespace {

const int SAVE_ID = wxWindow::NewControlId();
const int SPELL_ID = wxWindow::NewControlId();

}  // namespace

QuickNoteDialog::QuickNoteDialog(wxWindow* parent, Announce announce, shell::Scheduler* scheduler)
    : wxDialog(parent, wxID_ANY, "Quick Note", wxDefaultPosition, wxSize(600, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      announce_(std::move(announce)),
      scheduler_(scheduler ? scheduler : &shell::ui_scheduler()) {
    shell::Form form(this);
    text_ = form.multiline("Note text", "", -1, 0, 1);
    const auto buttons = form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    ok_ = buttons[0];
    ok_->SetDefault();
    SetEscapeId(wxID_CANCEL);
    form.finish([this] { return context_help_text(); }, quilmo_notes_variant().context_help);
    SetSize(600, 420);
    CentreOnParent();

    // The 2 passed below is the length of keys and has to change with it.
    wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'S', SAVE_ID}, {wxACCEL_NORMAL, WXK_F7, SPELL_ID}};
    SetAcceleratorTable(wxAcceleratorTable(2, keys));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); }, SAVE_ID);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { spell_check(); }, SPELL_ID);
    // The text box takes these keys itself; everything else must reach Skip, or typing would put
    // no characters in the box.
    text_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();
        if (ctrl && !alt && !shift && (key == 'S' || key == 's')) {
            shell::end_dialog(this, wxID_OK);
            return;
        }
        if (ctrl && !alt && !shift && (key == WXK_DELETE || key == WXK_NUMPAD_DELETE)) {
            this->announce(delete_next_word_in_text_control(text_));
            return;
        }
        if (key == WXK_F7 && !ctrl && !alt && !shift) {
            spell_check();
            return;
        }
        event.Skip();
    });
    // The watch is stopped first so that it does not call back into a closing dialog; Skip then
    // lets the normal close go on.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        watch_->stop();
        event.Skip();
    });

    watch_ = std::make_unique<shell::ScreenReaderWatch>(quilmo_notes_variant().screen_reader_watch,
                                                        *scheduler_, [this] { on_jaws_gone(); });
    watch_->start();
    text_->SetFocus();
}

// The watch's callback captures this, so it has to be stopped here too: ending the modal loop need
// not pass through a close event.
QuickNoteDialog::~QuickNoteDialog() { watch_->stop(); }

std::string QuickNoteDialog::value() const { return text_->GetValue().utf8_string(); }

void QuickNoteDialog::announce(const std::string& message) const {
    if (announce_) announce_(message);
}

// The same ignore_all_ set goes into each check, so what one run adds still holds at the next.
void QuickNoteDialog::spell_check() {
    spell_check_text_control(
        this, text_, ignore_all_, [this](const std::string& m) { announce(m); }, scheduler_);
}

std::string QuickNoteDialog::context_help_text() const {
    return shell::help_lines(
        {"This is Quick Note.", "Type the note text in this edit field.",
         "Press Control+S or Tab to OK and press Enter or Space to save the quick note.",
         "Press F7 to spell check the quick note before saving.",
         "Press Escape or Tab to Cancel and press Enter or Space to close without saving."});
}

// Ends the modal loop as a cancel, so the caller's wxID_OK loop stops and the typed text is not
// saved.
void QuickNoteDialog::on_jaws_gone() {
    show_jaws_stopped_dialog(this);
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Close();
}

}  // namespace quilmo::notes
