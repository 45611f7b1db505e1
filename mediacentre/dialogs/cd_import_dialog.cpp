/*
 * Shows how many tracks are about to be imported and lets the user correct the artist and album
 * first. Import, or Enter in either field, ends the dialog with wxID_OK; the caller then reads the
 * corrected pair through values while the dialog object still exists.
 */
#include "mediacentre/dialogs/cd_import_dialog.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "mediacentre/dialogs/dialog_common.h"
#include "shell/form_builder.h"

namespace quilmo::media {

CDImportConfirmDialog::CDImportConfirmDialog(wxWindow* parent, const std::string& artist,
                                             const std::string& album, int track_count)
    : wxDialog(parent, wxID_ANY, "Confirm CD Import", wxDefaultPosition, wxSize(560, 300),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    // Only a count of 1 takes the singular: 1 gives "1 selected track will be imported.", while 0
    // and 12 both give "selected tracks".
    const std::string count_line =
        std::to_string(track_count) + (track_count == 1 ? " selected track will be imported."
                                                        : " selected tracks will be imported.");
    form.note(count_line);
    artist_ = form.text("Artist", artist, wxTE_PROCESS_ENTER);
    album_ = form.text("Album", album, wxTE_PROCESS_ENTER);
    // With wxTE_PROCESS_ENTER the fields receive Enter themselves instead of passing it to the
    // default button, so each needs this handler to accept the dialog.
    for (wxTextCtrl* text : {artist_, album_})
        text->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    form.note(
        "These values are used for the folder name and for the imported track tags. "
        "Correct them if the wrong CD was selected in iTunes.",
        520);
    auto* import = form.buttons({{wxID_OK, "&Import", ""}, {wxID_CANCEL, "&Cancel", ""}})[0];
    form.finish(
        "Check the artist and album before the selected CD tracks are imported. They name the "
        "album folder and are written into the tags of every imported track.",
        media_help());
    SetSize(560, 300);
    import->SetDefault();
    import->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK);
});
SetEscapeId(wxID_CANCEL);

CentreOnParent();
artist_->SetFocus();
}  // namespace quilmo::media

// Reads the controls at the time of the call. A field holding only white space comes back empty.
std::pair<std::string, std::string> CDImportConfirmDialog::values() const {
    return {base::trim(artist_->GetValue().utf8_string()),
            base::trim(album_->GetValue().utf8_string())};
}

}  // namespace quilmo::media
