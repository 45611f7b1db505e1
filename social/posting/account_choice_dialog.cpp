/*
 * Builds a modal list of account labels with the active account preselected, and reports the
 * chosen row as an index into the vector the caller passed in. Enter or a double click on the list
 * ends the dialog as OK does; the caller reads selected_index() afterwards.
 */
#include "social/posting/account_choice_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>

#include "shell/form_builder.h"
#include "social/ui/activation.h"
#include "social/variant.h"

namespace quilmo::social {

QuilmoWordAccountChoiceDialog::QuilmoWordAccountChoiceDialog(wxWindow* parent,
                                                             const std::vector<Account>& accounts,
                                                             const std::string& active_key)
    : wxDialog(parent, wxID_ANY, "Choose Account") {
    std::vector<std::string> labels;
    int active = 0;
    for (const Account& account : accounts) {
        // Taken before the push, the size is this account's own row: for the third account labels
        // holds two entries, so active becomes 2.
        if (account_key(account) == active_key) active = int(labels.size());
        labels.push_back(account_label(account));
    }
    shell::Form form(this);
    list_ = form.list("Account", labels, 200, 1);
    if (!labels.empty()) list_->SetSelection(active);
    const auto buttons = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    buttons[0]->SetDefault();
    // Every window of the suite answers the help key, this one too.
    form.finish(
        "Choose Account asks which account posts the text another program handed over. Use Up "
        "and Down Arrow to choose it and press Enter.",
        quilmo_social_variant().context_help);

    list_->Bind(wxEVT_LISTBOX_DCLICK,
                [this](wxCommandEvent&) { shell::end_dialog(this, wxID_OK); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // Only Enter on the list is taken here; with the focus on Cancel it is skipped, so that
        // button still gets it.
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && FindFocus() == list_) {
            shell::end_dialog(this, wxID_OK);
            return;
        }
        event.Skip();
    });
    Fit();
    SetSize(520, 360);
    CentreOnParent();
    focus_when_shown(this, list_);
}

// Rows were added in the order of the accounts, so the row is the account's index; an empty list
// gives nullopt.
std::optional<int> QuilmoWordAccountChoiceDialog::selected_index() const {
    const int selection = list_->GetSelection();
    if (selection == wxNOT_FOUND) return std::nullopt;
    return selection;
}

}  // namespace quilmo::social
