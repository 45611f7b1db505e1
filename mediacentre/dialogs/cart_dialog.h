// The cart: one audio file with a global hotkey that plays it, edited inside the
// settings map the options dialog is working on.
#pragma once

#include <wx/dialog.h>

#include "mediacentre/engine/user_data.h"

class wxTextCtrl;
class wxCommandEvent;

namespace quilmo::media {

class CartDialog : public wxDialog {
  public:
    CartDialog(wxWindow* parent, UserData& data);
    /// Writes the cart file and its global hotkey into the map (after OK).
    void apply();
    void on_browse(wxCommandEvent& event);
    void on_ok(wxCommandEvent& event);

    wxTextCtrl* file_text = nullptr;
    wxTextCtrl* hotkey_text = nullptr;

  private:
    UserData& data_;
};

}  // namespace quilmo::media
