#include "mediacentre/dialogs/chapter_dialog.h"

#include <algorithm>

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/time_texts.h"
#include "shell/help_text.h"

namespace quilmo::media {

namespace {

constexpr const char* TITLE = "Add MP3 Chapter";
constexpr const char* INVALID_TIME = "Type a valid time position.";

}  // namespace

AddMP3ChapterDialog::AddMP3ChapterDialog(wxWindow* parent, long long initial_position_ms)
    : wxDialog(parent, wxID_ANY, TITLE, wxDefaultPosition, wxSize(420, 260),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      previewer_(dynamic_cast<ChapterPreviewer*>(parent)),
      error_box_(show_error_box) {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);

    column->Add(new wxStaticText(panel, wxID_ANY, "Chapter title"));
    title_ = new wxTextCtrl(panel, wxID_ANY);
    platform::set_accessible_name(title_, "Chapter title");
    column->Add(title_, 0, wxEXPAND | wxBOTTOM, 6);

    column->Add(new wxStaticText(panel, wxID_ANY, "Time position"));
    time_ = new wxTextCtrl(panel, wxID_ANY,
                           wxString::FromUTF8(format_precise_milliseconds(initial_position_ms)));
    platform::set_accessible_name(time_, "Time position");
    column->Add(time_, 0, wxEXPAND | wxBOTTOM, 6);

    auto* nudges = new wxBoxSizer(wxHORIZONTAL);
    preview_ = make_button(panel, wxID_ANY, "&Preview");
    earlier_ = make_button(panel, wxID_ANY, "Move &earlier");
    later_ = make_button(panel, wxID_ANY, "Move &later");
    nudges->Add(preview_, 0, wxRIGHT, 6);
    nudges->Add(earlier_, 0, wxRIGHT, 6);
    nudges->Add(later_);
    column->Add(nudges, 0, wxALIGN_LEFT | wxBOTTOM, 6);

    column->AddStretchSpacer();
    add_button_row(column, {make_button(panel, wxID_OK, "&OK"),
                            make_button(panel, wxID_CANCEL, "&Cancel")});
    finish_dialog_layout(this, panel, column);

    time_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { update_nudge_controls(); });
    preview_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_preview(); });
    earlier_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { nudge(-NUDGE_MS); });
    later_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { nudge(NUDGE_MS); });

    bind_dialog_help(
        this, shell::help_lines(
                  {"Use this dialog to create an MP3 chapter at a precise time position.", "",
                   "Type the chapter title in the Chapter title field.",
                   "Type the time in the Time position field.",
                   "The time can include tenths of a second, such as 23.2 or 1:04:15.5.",
                   "Preview plays briefly from the proposed chapter point and then restores "
                   "the earlier player position.",
                   "Move earlier and Move later change the time by a quarter of a second.",
                   "Enter on OK writes the chapter.", "Escape closes this window."}));

    update_nudge_controls();
    title_->SetFocus();
}

std::optional<long long> AddMP3ChapterDialog::position_ms() const {
    return parse_precise_time_text(time_->GetValue().utf8_string());
}

void AddMP3ChapterDialog::set_position_ms(long long position_ms) {
    time_->ChangeValue(wxString::FromUTF8(format_precise_milliseconds(position_ms)));
    update_nudge_controls();
}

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
    error_box_(this, INVALID_TIME, TITLE);
    time_->SetFocus();
}

void AddMP3ChapterDialog::nudge(long long step_ms) {
    const auto position = position_ms();
    if (!position) {
        report_invalid_time();
        return;
    }
    set_position_ms(std::max(0LL, *position + step_ms));
    time_->SetFocus();
}

void AddMP3ChapterDialog::on_preview() {
    const auto position = position_ms();
    if (!position) {
        report_invalid_time();
        return;
    }
    if (previewer_) previewer_->preview_mp3_chapter_position(*position);
}

}  // namespace quilmo::media
