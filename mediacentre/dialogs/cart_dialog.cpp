#include "mediacentre/dialogs/cart_dialog.h"

#include <filesystem>
#include <system_error>

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/dialogs/stream_dialogs.h"
#include "mediacentre/engine/shortcut_actions.h"

namespace fs = std::filesystem;

namespace quilmo::media {

namespace {

std::string strip_double_quotes(std::string text) {
    while (!text.empty() && text.front() == '"') text.erase(0, 1);
    while (!text.empty() && text.back() == '"') text.pop_back();
    return text;
}

std::string trimmed(const wxTextCtrl* text) { return base::trim(text->GetValue().utf8_string()); }

}  // namespace

CartDialog::CartDialog(wxWindow* parent, UserData& data)
    : wxDialog(parent, wxID_ANY, "Cart", wxDefaultPosition, wxSize(560, 240),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      data_(data) {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(panel, wxID_ANY, "Cart file"), 0, wxBOTTOM, 2);
    std::string path;
    if (auto it = data.find("cart_file_path"); it != data.end() && it->is_string())
        path = it->get<std::string>();
    file_text = new wxTextCtrl(panel, wxID_ANY, wxString::FromUTF8(path));
    platform::set_accessible_name(file_text, "Cart file");
    auto* browse = make_button(panel, wxID_ANY, "Browse");
    auto* file_row = new wxBoxSizer(wxHORIZONTAL);
    file_row->Add(file_text, 1, wxALIGN_CENTER_VERTICAL);
    file_row->Add(browse, 0, wxLEFT, 6);
    column->Add(file_row, 0, wxEXPAND | wxBOTTOM, 6);
    column->Add(new wxStaticText(panel, wxID_ANY, "Global hotkey"), 0, wxBOTTOM, 2);
    hotkey_text = new wxTextCtrl(panel, wxID_ANY,
                                 wxString::FromUTF8(shortcut_entry(data, "global_cart").shortcut));
    platform::set_accessible_name(hotkey_text, "Global hotkey");
    column->Add(hotkey_text, 0, wxEXPAND | wxBOTTOM, 6);
    auto* ok = make_button(panel, wxID_OK, "&OK");
    auto* cancel = make_button(panel, wxID_CANCEL, "&Cancel");
    column->AddStretchSpacer();
    add_button_row(column, {ok, cancel});
    finish_dialog_layout(this, panel, column);
    SetSize(560, 240);
    Fit();
    SetEscapeId(wxID_CANCEL);
    browse->Bind(wxEVT_BUTTON, &CartDialog::on_browse, this);
    ok->Bind(wxEVT_BUTTON, &CartDialog::on_ok, this);
    bind_dialog_help(
        this, "Use this dialog to choose a cart audio file and assign a global hotkey for it.");
    file_text->SetFocus();
}

void CartDialog::apply() {
    data_["cart_file_path"] = strip_double_quotes(trimmed(file_text));
    set_shortcut_entry(data_, "global_cart", trimmed(hotkey_text), true);
}

void CartDialog::on_browse(wxCommandEvent&) {
    std::string start = wxGetHomeDir().utf8_string();
    const std::string typed = trimmed(file_text);
    if (!typed.empty()) {
        std::error_code ec;
        const std::string folder = fs::path(typed).parent_path().string();
        if (!folder.empty() && fs::is_directory(folder, ec)) start = folder;
    }
    wxFileDialog picker(this, "Choose cart file", wxString::FromUTF8(start), "", AUDIO_WILDCARD,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (picker.ShowModal() == wxID_OK) file_text->SetValue(picker.GetPath());
}

void CartDialog::on_ok(wxCommandEvent&) {
    const std::string hotkey = trimmed(hotkey_text);
    if (!hotkey.empty()) {
        const auto parsed = parse_hotkey(hotkey);
        if (!parsed || parsed->modifiers == 0) {
            show_error_box(this, "The cart hotkey is not valid.", "Cart");
            hotkey_text->SetFocus();
            return;
        }
    }
    end_dialog(this, wxID_OK);
}

}  // namespace quilmo::media
