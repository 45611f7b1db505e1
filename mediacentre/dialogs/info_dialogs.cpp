#include "mediacentre/dialogs/info_dialogs.h"

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "mediacentre/dialogs/dialog_common.h"
#include "shell/clipboard.h"
#include "shell/help_text.h"
#include "shell/speech.h"
#include "mediacentre/engine/media_variant.h"

namespace quilmo::media {

namespace {

InfoDialogKind current_source_kind() {
    return {"Current Source",
            620,
            260,
            "Source",
            110,
            "Source copied.",
            "Could not copy source.",
            shell::help_lines({"This dialog shows the current source URL or file path.", "",
                               "Use the Source edit field to review the source.",
                               "Press Enter or Space on Copy to copy it to the clipboard."})};
}

InfoDialogKind player_status_kind() {
    return {"Player Status",
            700,
            460,
            "Status",
            -1,
            "Status copied.",
            "Could not copy status.",
            shell::help_lines(
                {"This dialog shows the current player status.", "",
                 "Use the Status edit field to review the title, time, speed, source "
                 "type, saved state, bookmark count and resume setting.",
                 "Press Enter or Space on Copy to copy the status report to the clipboard.",
                 "Escape closes this window."})};
}

}  // namespace

InfoDialog::InfoDialog(wxWindow* parent, const InfoDialogKind& kind, const std::string& text,
                       shell::Speaker* speaker)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(kind.title), wxDefaultPosition,
               wxSize(kind.width, kind.height), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      kind_(kind),
      text_(text),
      speaker_(speaker) {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(kind.field_name)), 0, wxBOTTOM,
                2);
    text_field = new wxTextCtrl(panel, wxID_ANY, wxString::FromUTF8(text), wxDefaultPosition,
                                wxSize(-1, kind.field_height),
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
    platform::set_accessible_name(text_field, wxString::FromUTF8(kind.field_name));
    column->Add(text_field, kind.field_height < 0 ? 1 : 0, wxEXPAND | wxBOTTOM, 6);
    auto* copy = make_button(panel, wxID_ANY, "&Copy");
    auto* close = make_button(panel, wxID_CANCEL, "&Close");
    add_button_row(column, {copy, close});
    finish_dialog_layout(this, panel, column);
    SetSize(kind.width, kind.height);
    Fit();
    SetEscapeId(wxID_CANCEL);
    copy->Bind(wxEVT_BUTTON, &InfoDialog::on_copy, this);
    bind_dialog_help(this, kind.purpose);
    text_field->SetFocus();
}

void InfoDialog::on_copy(wxCommandEvent&) {
    const bool copied = shell::set_unicode_clipboard_text(text_, media_centre_variant().clipboard);
    if (speaker_) speaker_->say(copied ? kind_.copied : kind_.copy_failed);
}

CurrentSourceDialog::CurrentSourceDialog(wxWindow* parent, const std::string& text,
                                         shell::Speaker* speaker)
    : InfoDialog(parent, current_source_kind(), text, speaker) {}

PlayerStatusDialog::PlayerStatusDialog(wxWindow* parent, const std::string& text,
                                       shell::Speaker* speaker)
    : InfoDialog(parent, player_status_kind(), text, speaker) {}

}  // namespace quilmo::media
