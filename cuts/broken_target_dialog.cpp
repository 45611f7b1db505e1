/*
 * Asks what to do with a cut whose target cannot be found, and returns the answer as a
 * BrokenTargetChoice. The constructor builds the form, and its three action buttons end the modal
 * loop with their own ids, which choose translates. The caller carries out the choice; nothing
 * here changes the cut.
 */
#include "cuts/broken_target_dialog.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include <quilmo/platform/accessibility.h>

#include "cuts/dialog_support.h"
#include "cuts/variant.h"
#include "shell/form_builder.h"
#include "shell/where_am_i.h"

namespace quilmo::cuts {

namespace {

// Numbered above wxID_HIGHEST to stay clear of the stock ids, since these values also come back
// from ShowModal beside wxID_CANCEL.
enum { ID_EDIT = wxID_HIGHEST + 101, ID_DELETE, ID_BROWSE };

const char* BROKEN_TARGET_HELP =
    "QuilmoCuts cannot find the target for this item.\n"
    "Tab to Edit to change the QuilmoCut, Delete to remove it, Browse for New Target to locate a "
    "replacement, or Cancel to return to the list.\n"
    "Press Enter or Space on the focused button.";

}  // namespace

BrokenTargetDialog::BrokenTargetDialog(wxWindow* parent, const CutItem& cut,
                                       shell::Speaker* speaker)
    : wxDialog(parent, wxID_ANY, "Target Not Found"), cut_(cut) {
    shell::Form form(this);
    wxStaticText* line = form.note("Target not found: " + cut.target);
    platform::set_accessible_name(line, "Target not found");
    const auto buttons = form.buttons({{ID_EDIT, "&Edit", ""},
                                       {ID_DELETE, "&Delete", ""},
                                       {ID_BROWSE, "&Browse for New Target", ""},
                                       {wxID_CANCEL, "&Cancel", ""}},
                                      shell::ButtonRow::Left);
    // The buttons come back in the order listed, so index 0 is Edit; keep it first if the row
    // changes.
    edit_ = buttons[0];
    form.finish([] { return std::string(BROKEN_TARGET_HELP); }, quilmo_cuts_variant().context_help);
    for (int id : {int(ID_EDIT), int(ID_DELETE), int(ID_BROWSE)})
        Bind(
            wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); }, id);
    shell::bind_where_am_i(
        this, [this] { return where_am_i_text(); },
        shell::make_announcer(speaker, CUTS_SPEECH, this));
    SetMinSize(wxSize(560, -1));
    Fit();
    // Fit may shrink the dialog to its contents, so a narrower result is widened to 560 and keeps
    // the fitted height.
    if (GetSize().GetWidth() < 560) SetSize(wxSize(560, GetSize().GetHeight()));
    CentreOnParent();
    edit_->SetFocus();
}

BrokenTargetChoice BrokenTargetDialog::choose() {
    edit_->SetFocus();
    switch (ShowModal()) {
        case ID_EDIT:
            return BrokenTargetChoice::Edit;
        case ID_DELETE:
            return BrokenTargetChoice::Delete;
        case ID_BROWSE:
            return BrokenTargetChoice::Browse;
        // Covers the Cancel button and any other way of closing the dialog, so an unexpected code
        // never leads to an edit or a deletion.
        default:
            return BrokenTargetChoice::Cancel;
    }
}

std::string BrokenTargetDialog::where_am_i_text() const {
    return "Target Not Found, " + focused_control_name(const_cast<BrokenTargetDialog*>(this)) +
           ", " + cut_.name;
}

}  // namespace quilmo::cuts
