#include "mediacentre/dialogs/cd_import_dialog.h"

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "mediacentre/dialogs/dialog_common.h"

namespace quilmo::media {

CDImportConfirmDialog::CDImportConfirmDialog(wxWindow* parent, const std::string& artist, const std::string& album,
                                             int track_count)
    : wxDialog(parent, wxID_ANY, "Confirm CD Import", wxDefaultPosition, wxSize(560, 300),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    const std::string count_line = std::to_string(track_count) +
                                   (track_count == 1 ? " selected track will be imported."
                                                     : " selected tracks will be imported.");
    column->Add(new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(count_line)), 0, wxBOTTOM, 8);

    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    auto add_field = [&](const char* label, const std::string& value) {
        grid->Add(new wxStaticText(panel, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* text = new wxTextCtrl(panel, wxID_ANY, wxString::FromUTF8(value), wxDefaultPosition, wxDefaultSize,
                                    wxTE_PROCESS_ENTER);
        platform::set_accessible_name(text, label);
        text->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { end_dialog(this, wxID_OK); });
        grid->Add(text, 1, wxEXPAND);
        return text;
    };
    artist_ = add_field("Artist", artist);
    album_ = add_field("Album", album);
    column->Add(grid, 0, wxEXPAND | wxBOTTOM, 8);

    auto* note = new wxStaticText(panel, wxID_ANY,
                                  "These values are used for the folder name and for the imported track tags. "
                                  "Correct them if the wrong CD was selected in iTunes.");
    note->Wrap(520);
    column->Add(note, 0, wxEXPAND);

    column->AddStretchSpacer();
    auto* import = make_button(panel, wxID_OK, "&Import");
    auto* cancel = make_button(panel, wxID_CANCEL, "&Cancel");
    add_button_row(column, {import, cancel});
    finish_dialog_layout(this, panel, column);
    SetSize(560, 300);
    import->SetDefault();
    import->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_dialog(this, wxID_OK); });
    SetEscapeId(wxID_CANCEL);

    bind_dialog_help(this,
                     "Check the artist and album before the selected CD tracks are imported. They name the "
                     "album folder and are written into the tags of every imported track.");
    CentreOnParent();
    artist_->SetFocus();
}

std::pair<std::string, std::string> CDImportConfirmDialog::values() const {
    return {base::trim(artist_->GetValue().utf8_string()), base::trim(album_->GetValue().utf8_string())};
}

}  // namespace quilmo::media
