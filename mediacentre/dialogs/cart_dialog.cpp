/*
 * Edits the cart file path and its global hotkey in two text fields, filled from the settings map
 * passed by reference. OK only checks the hotkey and ends the dialog; nothing reaches the map
 * until the caller runs apply, which reads the fields and so needs the dialog still to exist.
 * Leaving by Cancel without calling apply keeps the old settings.
 */
#include "mediacentre/dialogs/cart_dialog.h"

#include <filesystem>
#include <system_error>

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/dialogs/stream_dialogs.h"
#include "mediacentre/engine/shortcut_actions.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"

namespace fs = std::filesystem;

namespace quilmo::media {

namespace {

std::string trimmed(const wxTextCtrl* text) { return base::trim(text->GetValue().utf8_string()); }

}  // namespace

CartDialog::CartDialog(wxWindow* parent, UserData& data)
    : wxDialog(parent, wxID_ANY, "Cart", wxDefaultPosition, wxSize(560, 240),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      data_(data) {
    std::string path;
    // A missing key or a value that is not a string leaves the path empty, since get<std::string>
    // would throw on another JSON type.
    if (auto it = data.find("cart_file_path"); it != data.end() && it->is_string())
        path = it->get<std::string>();
    shell::Form form(this);
    const shell::PathRow file_row = form.path_row("Cart file", path, "Browse");
    file_text = file_row.text;
    hotkey_text = form.text("Global hotkey", shortcut_entry(data, "global_cart").shortcut);
    auto* ok = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}})[0];
    form.finish("Use this dialog to choose a cart audio file and assign a global hotkey for it.",
                media_help());
    SetSize(560, 240);
    Fit();
    SetEscapeId(wxID_CANCEL);
    file_row.browse->Bind(wxEVT_BUTTON, &CartDialog::on_browse, this);
    ok->Bind(wxEVT_BUTTON, &CartDialog::on_ok, this);
    file_text->SetFocus();
}

void CartDialog::apply() {
    // Trimming comes first so that quotes around a pasted path are the outermost characters when
    // they are stripped.
    data_["cart_file_path"] = strip_double_quotes(trimmed(file_text));
    set_shortcut_entry(data_, "global_cart", trimmed(hotkey_text), true);
}

void CartDialog::on_browse(wxCommandEvent&) {
    // The home folder is the fallback; the typed path's parent replaces it only when it is an
    // existing directory. The error_code overload turns a failed lookup into false instead of an
    // exception.
    std::string start = wxGetHomeDir().utf8_string();
    const std::string typed = trimmed(file_text);
    if (!typed.empty()) {
        std::error_code ec;
        const std::string folder = fs::path(typed).parent_path().string();
        if (!folder.empty() && fs::is_directory(folder, ec)) start = folder;
    }
    shell::FileRequest request;
    request.title = "Choose cart file";
    request.folder = start;
    request.wildcard = AUDIO_WILDCARD;
    if (const auto chosen = shell::choose_open_file(this, request))
        file_text->SetValue(wxString::FromUTF8(*chosen));
}

void CartDialog::on_ok(wxCommandEvent&) {
    const std::string hotkey = trimmed(hotkey_text);
    // An empty hotkey is accepted, so the cart can be saved without one. Other text must parse and
    // hold at least one modifier; a lone key is refused, and the dialog stays open with the focus
    // on the field.
    if (!hotkey.empty()) {
        const auto parsed = parse_hotkey(hotkey);
        if (!parsed || parsed->modifiers == 0) {
            shell::show_error_box(this, "The cart hotkey is not valid.", "Cart");
            hotkey_text->SetFocus();
            return;
        }
    }
    shell::end_dialog(this, wxID_OK);
}

}  // namespace quilmo::media
