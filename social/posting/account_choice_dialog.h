// Which account a text handed over by another program is posted from, asked when
// there are several.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "social/core/accounts.h"

class wxListBox;

namespace quilmo::social {

class QuilmoWordAccountChoiceDialog : public wxDialog {
  public:
    /// The account whose key is `active_key` is selected, else the first.
    QuilmoWordAccountChoiceDialog(wxWindow* parent, const std::vector<Account>& accounts,
                                  const std::string& active_key);

    std::optional<int> selected_index() const;
    wxListBox* accounts_list() const { return list_; }

  private:
    wxListBox* list_ = nullptr;
};

}  // namespace quilmo::social
