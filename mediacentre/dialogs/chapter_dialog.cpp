/*
 * Collects a title and a time for a new MP3 chapter. The text of the time field is the only record
 * of the position: preview, nudging and the visibility of the earlier button each parse it afresh
 * through position_ms. Text that is no time makes preview and nudge report an error and return to
 * the field.
 */
#include "mediacentre/dialogs/chapter_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/time_texts.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"
#include "shell/prompts.h"

namespace quilmo::media {

namespace {

constexpr const char* TITLE = "Add MP3 Chapter";
constexpr const char* INVALID_TIME = "Type a valid time position.";

}  // namespace

// The cast gives null when the parent is null or does not implement ChapterPreviewer; the dialog
// still works then, but Preview plays nothing.
AddMP3ChapterDialog::AddMP3ChapterDialog(wxWindow* parent, long long initial_position_ms)
    : wxDialog(parent, wxID_ANY, TITLE, wxDefaultPosition, wxSize(420, 260),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      previewer_(dynamic_cast<ChapterPreviewer*>(parent)) {
    shell::Form form(this);
    title_ = form.text("Chapter title");
    time_ = form.text("Time position", format_precise_milliseconds(initial_position_ms));
    const auto nudges = form.buttons({{wxID_ANY, "&Preview", ""},
                                      {wxID_ANY, "Move &earlier", ""},
                                      {wxID_ANY, "Move &later", ""}},
                                     shell::ButtonRow::Left);
    preview_ = nudges[0];
    earlier_ = nudges[1];
    later_ = nudges[2];
    form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});

    // Typing can move the time to or from zero, or make it unreadable, so the earlier button is
    // reconsidered after each edit.
    time_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { update_nudge_controls(); });
    preview_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_preview(); });
    earlier_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { nudge(-NUDGE_MS); });
    later_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { nudge(NUDGE_MS); });

    form.finish(shell::help_lines(
                    {"Use this dialog to create an MP3 chapter at a precise time position.", "",
                     "Type the chapter title in the Chapter title field.",
                     "Type the time in the Time position field.",
                     "The time can include tenths of a second, such as 23.2 or 1:04:15.5.",
                     "Preview plays briefly from the proposed chapter point and then restores "
                     "the earlier player position.",
                     "Move earlier and Move later change the time by a quarter of a second.",
                     "Enter on OK writes the chapter.", "Escape closes this window."}),
                media_help());

    // The initial text was set before the handler was bound, so the button's first state has to be
    // worked out here.
    update_nudge_controls();
    title_->SetFocus();
}

std::optional<long long> AddMP3ChapterDialog::position_ms() const {
    return parse_precise_time_text(time_->GetValue().utf8_string());
}

// ChangeValue sends no wxEVT_TEXT, unlike SetValue, so the button update must be called by hand.
void AddMP3ChapterDialog::set_position_ms(long long position_ms) {
    time_->ChangeValue(wxString::FromUTF8(format_precise_milliseconds(position_ms)));
    update_nudge_controls();
}

// The earlier button is shown only for a readable time above zero. Layout runs only when
// visibility changes, which spares a relayout on every keystroke.
void AddMP3ChapterDialog::update_nudge_controls() {
    const auto position = position_ms();
    const bool show = position && *position > 0;
    if (earlier_->IsShown() != show) {
        earlier_->Show(show);
        Layout();
        earlier_->GetParent()->Layout();
    }
}

void AddMP3ChapterDialog::report_invalid_time() {
    shell::show_error_box(this, INVALID_TIME, TITLE);
    time_->SetFocus();
}

void AddMP3ChapterDialog::nudge(long long step_ms) {
    const auto position = position_ms();
    if (!position) {
        report_invalid_time();
        return;
    }
    // The result stops at zero: from 100 ms a step of -250 gives -150, which becomes 0, and the
    // earlier button then hides. Focus goes to the time field afterwards, so it is not left on a
    // hidden button.
    set_position_ms(std::max(0LL, *position + step_ms));
    time_->SetFocus();
}

void AddMP3ChapterDialog::on_preview() {
    const auto position = position_ms();
    if (!position) {
        report_invalid_time();
        return;
    }
    // The time is checked before the previewer, so an unreadable time is reported even when there
    // is nothing to play it.
    if (previewer_) previewer_->preview_mp3_chapter_position(*position);
}

}  // namespace quilmo::media
