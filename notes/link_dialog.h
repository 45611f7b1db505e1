// The web link's title and address for Add Link and Rename Link; an empty address
// keeps it open.
#pragma once

#include <string>
#include <utility>

#include <wx/dialog.h>

class wxTextCtrl;

namespace quilmo::notes {

class LinkDialog : public wxDialog {
  public:
    LinkDialog(wxWindow* parent, const std::string& title, const std::string& link_title = "",
               const std::string& address = "");

    /// (title, address), each trimmed.
    std::pair<std::string, std::string> values() const;
    /// OK's check: an empty address is said and the dialog stays open.
    void accept();
    std::string context_help_text() const;

    wxTextCtrl* title_box() const { return title_; }
    wxTextCtrl* address_box() const { return address_; }

  private:
    wxTextCtrl* title_ = nullptr;
    wxTextCtrl* address_ = nullptr;
};

}  // namespace quilmo::notes
