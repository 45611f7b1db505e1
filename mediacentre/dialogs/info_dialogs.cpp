/*
 * Shows a read-only text with a Copy and a Close button, in two forms: the current source and the
 * player status. Each form is an InfoDialogKind holding the texts and sizes, which a small derived
 * class hands to the common InfoDialog constructor. The dialog keeps its own copy of the kind and
 * the text, and on_copy later reads both to fill the clipboard and to pick the message to speak.
 */
#include "mediacentre/dialogs/info_dialogs.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/media_variant.h"
#include "shell/clipboard.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"
#include "shell/speech.h"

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

// The derived classes pass a temporary kind, so the members must be copies: on_copy runs long
// after that temporary is gone. The speaker is kept as a plain pointer and has to outlive the
// dialog.
InfoDialog::InfoDialog(wxWindow* parent, const InfoDialogKind& kind, const std::string& text,
                       shell::Speaker* speaker)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(kind.title), wxDefaultPosition,
               wxSize(kind.width, kind.height), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      kind_(kind),
      text_(text),
      speaker_(speaker) {
    shell::Form form(this);
    text_field =
        form.multiline(kind.field_name, text, kind.field_height,
                       wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL, kind.field_height < 0 ? 1 : 0);
    // The buttons come back in the order listed, so index 0 is Copy. Close needs no handler here,
    // because wxDialog itself ends on wxID_CANCEL.
    auto* copy = form.buttons({{wxID_ANY, "&Copy", ""}, {wxID_CANCEL, "&Close", ""}})[0];
    form.finish(kind.purpose, media_help());
    SetSize(kind.width, kind.height);
    Fit();
    SetEscapeId(wxID_CANCEL);
    copy->Bind(wxEVT_BUTTON, &InfoDialog::on_copy, this);
    // The text takes the focus, so it can be read with the arrow keys as soon as the dialog opens.
    text_field->SetFocus();
}

void InfoDialog::on_copy(wxCommandEvent&) {
    // Takes the stored text instead of the field's content, so nothing the control does to line
    // ends reaches the clipboard. Without a speaker the copy still happens, silently.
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
