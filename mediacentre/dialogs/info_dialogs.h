// Read-only information dialogs of the player: the current source and the player
// status report, each with Copy.
#pragma once

#include <string>

#include <wx/dialog.h>

class wxTextCtrl;
class wxCommandEvent;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::media {

/// What differs between the information dialogs.
struct InfoDialogKind {
    std::string title;
    int width, height;
    std::string field_name;
    int field_height;  // -1: the field's natural height
    std::string copied, copy_failed;
    std::string purpose;
};

class InfoDialog : public wxDialog {
  public:
    InfoDialog(wxWindow* parent, const InfoDialogKind& kind, const std::string& text,
               shell::Speaker* speaker);
    /// Copies the whole text and says how that went.
    void on_copy(wxCommandEvent& event);

    wxTextCtrl* text_field = nullptr;

  private:
    InfoDialogKind kind_;
    std::string text_;
    shell::Speaker* speaker_;
};

class CurrentSourceDialog : public InfoDialog {
  public:
    CurrentSourceDialog(wxWindow* parent, const std::string& text,
                        shell::Speaker* speaker = nullptr);
};

class PlayerStatusDialog : public InfoDialog {
  public:
    PlayerStatusDialog(wxWindow* parent, const std::string& text,
                       shell::Speaker* speaker = nullptr);
};

}  // namespace quilmo::media
