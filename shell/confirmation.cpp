#include "shell/confirmation.h"

#include <wx/msgdlg.h>

namespace quilmo::shell {

bool confirm_destructive_action(const std::string& message, const std::string& title,
                                wxWindow* parent, const ConfirmationVariant& v) {
    long style = wxYES_NO | wxICON_QUESTION | (v.yes_is_default ? wxYES_DEFAULT : wxNO_DEFAULT);
    wxMessageDialog box(parent, wxString::FromUTF8(message),
                        wxString::FromUTF8(title.empty() ? v.default_title : title), style);
    return box.ShowModal() == wxID_YES;
}

}  // namespace quilmo::shell
