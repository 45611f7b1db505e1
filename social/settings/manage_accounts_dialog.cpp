/*
 * Shows the accounts as a list of labels and ends with the id of the chosen action, leaving
 * adding, deleting and reordering to the caller. Only positions are handed back: selected_index
 * gives a row in the vector last passed to the constructor or to set_accounts, so the caller must
 * not reorder its accounts before using it. After a change, the caller passes the new accounts and
 * the row to select to set_accounts. The rest speaks the current position and picks the help text
 * for the focused control.
 */
#include "social/settings/manage_accounts_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/listbox.h>

#include <quilmo/platform/accessibility.h>

#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "social/core/help_texts.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"
#include "social/variant.h"

namespace quilmo::social {

using shell::wx;

// The two move buttons take their ids from the program's command table, so the dialog's result for
// them equals those command ids, while the other buttons use stock wx ids.
ManageAccountsDialog::ManageAccountsDialog(wxWindow* parent, const CommandIdentifiers& ids,
                                           const std::vector<Account>& accounts, int initial_row)
    : shell::RepeatedDialog(parent, wxID_ANY, "Manage Accounts", wxDefaultPosition,
                            wxSize(520, 360), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      move_up_(ids[CommandId::ID_ACCOUNT_MOVE_UP]),
      move_down_(ids[CommandId::ID_ACCOUNT_MOVE_DOWN]) {
    std::vector<std::string> rows;
    for (const Account& account : accounts) rows.push_back(account_label(account));
    shell::Form form(this);
    list_ = form.list("Accounts", rows, 160, 1);
    // The guard is needed as well as the clamp: with no rows the upper bound would be -1, below
    // the lower one, which std::clamp does not allow. With three accounts, an initial_row of 7
    // selects row 2 and -1 selects row 0.
    if (!rows.empty()) {
        const int row = std::clamp(initial_row, 0, static_cast<int>(rows.size()) - 1);
        list_->SetSelection(row);
        // Arrows move on from the selected row, not from the first.
        platform::set_list_cursor(list_, row);
    }
    const auto buttons = form.buttons({{wxID_ADD, "&Add Account", ""},
                                       {wxID_DELETE, "&Delete", ""},
                                       {move_up_, "Move &Up", ""},
                                       {move_down_, "Move Do&wn", ""},
                                       {wxID_CLOSE, "&Close", ""}},
                                      shell::ButtonRow::Left);
    // Each handler keeps its own copy of the id, which becomes the dialog's result. Close is also
    // made the default button.
    for (wxButton* button : buttons) {
        const int id = button->GetId();
        button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { shell::end_dialog(this, id); });
        if (id == wxID_CLOSE) button->SetDefault();
    }
    form.finish([this] { return context_help_text(); }, quilmo_social_variant().context_help);
    SetEscapeId(wxID_CLOSE);
    list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // HasAnyModifiers counts Shift too, so Shift+Delete is not taken as a request to delete.
        if (event.GetKeyCode() == WXK_DELETE && !event.HasAnyModifiers())
            shell::end_dialog(this, wxID_DELETE);
        else
            event.Skip();
    });
    bind_dialog_where_am_i(
        this, [this] { on_where_am_i(); }, [this] { return context_help_text(); });
    SetSize(520, 360);
    CentreOnParent();
    focus_when_shown(this, list_);
}

// The row is clamped to the new size, so a caller may pass the old position after a deletion:
// removing the last of four accounts with row 3 selects row 2. With no accounts, nothing is
// selected and the cursor is left alone.
void ManageAccountsDialog::set_accounts(const std::vector<Account>& accounts, int row) {
    std::vector<std::string> rows;
    for (const Account& account : accounts) rows.push_back(account_label(account));
    std::optional<size_t> chosen;
    if (!rows.empty()) chosen = size_t(std::clamp(row, 0, static_cast<int>(rows.size()) - 1));
    shell::replace_items(list_, rows, chosen);
    if (chosen) platform::set_list_cursor(list_, int(*chosen));
}

// Turns wxNOT_FOUND into an empty result, so callers never see -1 as an index.
std::optional<int> ManageAccountsDialog::selected_index() const {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND) return std::nullopt;
    return row;
}

// The row is counted from one for speech: row 1 of three gives "<label>, 2 of 3". Without a
// selection only the count is given, as in "1 account" or "0 accounts".
std::string ManageAccountsDialog::where_am_i_detail() const {
    const int count = static_cast<int>(list_->GetCount());
    if (const auto row = selected_index())
        return list_->GetString(unsigned(*row)).utf8_string() + ", " + std::to_string(*row + 1) +
               " of " + std::to_string(count);
    return std::to_string(count) + (count == 1 ? " account" : " accounts");
}

void ManageAccountsDialog::on_where_am_i() { speak_dialog_where_am_i(this, where_am_i_detail()); }

std::string ManageAccountsDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (focus && window_contains(list_, focus))
        return "This is the Accounts list in Manage Accounts. Up Arrow and Down Arrow move "
               "between accounts. Delete, or Tab to Delete and Enter or Space, removes the "
               "focused account. QuilmoSocial asks for confirmation before deleting. Move Up and "
               "Move Down change the account order.";
    // FindFocus can return a control of another window, so the button must also lie inside this
    // dialog. A null focus makes the cast null, and the general text below is used.
    if (auto* button = dynamic_cast<wxButton*>(focus);
        button && window_contains(const_cast<ManageAccountsDialog*>(this), button)) {
        // Removing the mnemonic turns "Move Do&wn" into "Move Down". The access letter can change
        // freely, but new wording in the constructor needs the same change in the comparisons
        // below, or the button gets the shared help text.
        const std::string label = shell::strip_mnemonic(button->GetLabel().utf8_string());
        std::string sentence;
        if (label == "Add Account")
            sentence = "Press Enter or Space to start adding a Mastodon or Bluesky account.";
        else if (label == "Delete")
            sentence =
                "Press Enter or Space to remove the focused account from QuilmoSocial. You "
                "will be asked to confirm before the account is deleted.";
        else if (label == "Move Up")
            sentence = "Press Enter or Space to move the focused account up in the account list.";
        else if (label == "Move Down")
            sentence = "Press Enter or Space to move the focused account down in the account list.";
        else if (label == "Close")
            sentence = "Press Enter or Space to close Manage Accounts.";
        else
            sentence = common_button_help_text(label);
        return "This is the " + label + " button in Manage Accounts. " + sentence;
    }
    return "This is Manage Accounts. The Accounts list holds the accounts signed in to "
           "QuilmoSocial, in the order the program uses them. Add Account signs in another "
           "account, Delete removes the focused one, and Move Up and Move Down change the "
           "order. Press Escape to close.";
}

}  // namespace quilmo::social
