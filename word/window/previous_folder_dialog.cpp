/*
 * Builds the form that asks for a document's former folder and turns the answer into the path the
 * document had there. Browse fills the folder field; Enter in that field and the OK button both
 * lead to on_ok, which ends the dialog only when the field is not blank. The path is worked out
 * from the field anew at each call.
 */
#include "word/window/previous_folder_dialog.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "word/engine/text_utilities.h"
#include "word/engine/variant.h"

namespace quilmo::word {

namespace {

constexpr const char* DIALOG_HELP =
    "This dialog recovers bookmarks for a document you already moved outside QuilmoWord.\n"
    "The current document path is shown first.\n"
    "Type or browse to the folder where the document used to be.\n"
    "\n"
    "Enter continues.\n"
    "Tab moves to OK.\n"
    "Enter or Space on OK continues.";

}  // namespace

PreviousDocumentFolderDialog::PreviousDocumentFolderDialog(
    wxWindow* parent, const std::filesystem::path& current_path,
    std::function<void(const std::string&)> say)
    : wxDialog(parent, wxID_ANY, "Recover Bookmarks from Previous Location"),
      current_path_(current_path),
      say_(std::move(say)) {
    shell::Form form(this);
    current_ = form.text("Current document", current_path.string(), wxTE_READONLY);
    form.help(current_,
              "This is the Current document field.\n"
              "It shows the document now open in QuilmoWord. Bookmarks and related information "
              "will be recovered for this document.");
    // Without wxTE_PROCESS_ENTER the field would not send the wxEVT_TEXT_ENTER that is bound to
    // on_ok below.
    const shell::PathRow row = form.path_row("Previous folder", "", "&Browse",
                                             "Browse for previous folder", wxTE_PROCESS_ENTER);
    folder_ = row.text;
    browse_ = row.browse;
    form.help(folder_,
              "This is the Previous folder field.\n"
              "Type or paste the folder where this document used to be stored before it was "
              "moved.\n"
              "QuilmoWord combines this folder with the current file name to find the old "
              "bookmark entry.");
    form.buttons({{wxID_OK, "&OK", "OK"}, {wxID_CANCEL, "&Cancel", "Cancel"}});
    form.finish(DIALOG_HELP, quilmo_word_variant().context_help);
    SetMinSize(wxSize(720, -1));
    Fit();
    browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
    folder_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_ok(); });
    // The handler does not skip the event, so the standard OK handling of wxWidgets does not run
    // and on_ok can keep the dialog open.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); }, wxID_OK);
    folder_->SetFocus();
    CentreOnParent();
}

std::string PreviousDocumentFolderDialog::selected_previous_folder() const {
    return clean_path(folder_->GetValue().utf8_string());
}

std::filesystem::path PreviousDocumentFolderDialog::previous_document_path() const {
    // With /new/a.txt open and /old typed, this gives /old/a.txt. Nothing here checks that such a
    // file exists.
    return std::filesystem::path(selected_previous_folder()) / current_path_.filename();
}

void PreviousDocumentFolderDialog::on_browse() {
    std::string start = selected_previous_folder();
    // With no folder typed yet, browsing starts from the folder the document is in now.
    if (start.empty()) start = current_path_.parent_path().string();
    // Without a choice the field keeps its text. ChangeValue, unlike SetValue, sends no text
    // event.
    if (const auto chosen = shell::choose_existing_folder(this, "Choose previous folder", start))
        folder_->ChangeValue(wxString::FromUTF8(*chosen));
    folder_->SetFocus();
}

void PreviousDocumentFolderDialog::on_ok() {
    // White space alone counts as empty. The early return leaves the dialog open with the focus
    // back in the field.
    if (folder_->GetValue().Strip(wxString::both).empty()) {
        say_("Previous folder is empty");
        folder_->SetFocus();
        return;
    }
    shell::end_dialog(this, wxID_OK);
}

}  // namespace quilmo::word
