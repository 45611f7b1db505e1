// The account manager: the signed-in accounts and five buttons. It changes
// nothing itself: it ends with the chosen action and the selected row, which
// the main window carries out before it opens a fresh manager.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "shell/repeated_dialog.h"
#include "social/core/accounts.h"
#include "social/core/constants.h"

class wxListBox;

namespace quilmo::social {

class ManageAccountsDialog : public shell::RepeatedDialog {
  public:
    /// Ends with wxID_ADD, wxID_DELETE, the ID_ACCOUNT_MOVE_UP or _DOWN number of
    /// `ids`, wxID_CLOSE (also Escape), or wxID_CANCEL from the title bar.
    /// `initial_row` is clamped into the list.
    ManageAccountsDialog(wxWindow* parent, const CommandIdentifiers& ids,
                         const std::vector<Account>& accounts, int initial_row = 0);

    /// The list as it is after a round, `row` (clamped) selected.
    void set_accounts(const std::vector<Account>& accounts, int row);
    std::optional<int> selected_index() const;
    /// The where-am-I detail: the selected row with its place, or the count.
    std::string where_am_i_detail() const;
    void on_where_am_i();
    std::string context_help_text() const;

    wxListBox* accounts_list() const { return list_; }
    int move_up_id() const { return move_up_; }
    int move_down_id() const { return move_down_; }

  private:
    wxListBox* list_ = nullptr;
    int move_up_;
    int move_down_;
};

}  // namespace quilmo::social
