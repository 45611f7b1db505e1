#include "mediacentre/dialogs/dialog_common.h"

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "shell/context_help.h"
#include "shell/dialog_help.h"
#include "shell/speech.h"
#include "shell/variant.h"
#include "mediacentre/engine/media_variant.h"

namespace quilmo::media {

namespace {
ErrorBox& error_box_override() {
    static ErrorBox box;
    return box;
}
}  // namespace

shell::Speaker* parent_speaker(wxWindow* parent) {
    auto* host = dynamic_cast<SpeakerHost*>(parent);
    return host ? host->host_speaker() : nullptr;
}

void say_through_parent(wxWindow* parent, const std::string& message) {
    if (auto* speaker = parent_speaker(parent)) speaker->say(message);
}

void set_parent_status_text(wxWindow* parent, const std::string& text) {
    auto* frame = dynamic_cast<wxFrame*>(parent);
    if (frame && frame->GetStatusBar()) frame->SetStatusText(wxString::FromUTF8(text));
}

void bind_dialog_help(wxDialog* dialog, const std::string& purpose) {
    shell::bind_context_help(
        dialog, [dialog, purpose] { return shell::generic_dialog_context_help(dialog, purpose); },
        media_centre_variant().context_help);
}

void show_error_box(wxWindow* parent, const std::string& message, const std::string& title) {
    if (error_box_override()) {
        error_box_override()(parent, message, title);
        return;
    }
    wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(title), wxOK | wxICON_ERROR,
                 parent);
}

void set_error_box_for_testing(ErrorBox box) { error_box_override() = std::move(box); }

void end_dialog(wxDialog* dialog, int code) {
    if (dialog->IsModal()) {
        dialog->EndModal(code);
    } else {
        dialog->SetReturnCode(code);
        dialog->Hide();
    }
}

wxButton* make_button(wxWindow* parent, int id, const std::string& label) {
    auto* button = new wxButton(parent, id, wxString::FromUTF8(label));
    platform::set_accessible_name(button, button->GetLabelText());
    return button;
}

void add_button_row(wxSizer* column, const std::vector<wxButton*>& buttons) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    for (size_t i = 0; i < buttons.size(); ++i) row->Add(buttons[i], 0, i == 0 ? 0 : wxLEFT, 6);
    column->Add(row, 0, wxEXPAND | wxTOP, 6);
}

void finish_dialog_layout(wxDialog* dialog, wxWindow* panel, wxSizer* column) {
    auto* margin = new wxBoxSizer(wxVERTICAL);
    margin->Add(column, 1, wxEXPAND | wxALL, 8);
    panel->SetSizer(margin);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    dialog->SetSizer(outer);
}

namespace {
QuestionBox& question_box_override() {
    static QuestionBox box;
    return box;
}
}  // namespace

void show_information_box(wxWindow* parent, const std::string& message, const std::string& title) {
    if (error_box_override()) {
        error_box_override()(parent, message, title);
        return;
    }
    wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(title),
                 wxOK | wxICON_INFORMATION, parent);
}

bool ask_question(wxWindow* parent, const std::string& message, const std::string& title,
                  bool no_is_default) {
    if (question_box_override()) return question_box_override()(parent, message, title);
    wxMessageDialog box(parent, wxString::FromUTF8(message), wxString::FromUTF8(title),
                        wxYES_NO | wxICON_QUESTION | (no_is_default ? wxNO_DEFAULT : 0));
    return box.ShowModal() == wxID_YES;
}

void set_question_box_for_testing(QuestionBox box) { question_box_override() = std::move(box); }

std::optional<std::string> choose_existing_folder(wxWindow* parent, const std::string& message,
                                                  const std::string& start) {
    wxDirDialog chooser(parent, wxString::FromUTF8(message), wxString::FromUTF8(start),
                        wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK) return std::nullopt;
    return chooser.GetPath().utf8_string();
}

}  // namespace quilmo::media
