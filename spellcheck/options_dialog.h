// The Options dialog of the review window: the dictionary and the data location.
#pragma once

#include <filesystem>
#include <string>

#include <wx/dialog.h>

class wxComboBox;
class wxTextCtrl;
class wxButton;

namespace quilmo::spellcheck {

class OptionsDialog : public wxDialog {
  public:
    OptionsDialog(wxWindow* parent, const std::filesystem::path& data_folder,
                  const std::string& language);

    /// The typed folder as the final data folder (…/QuilmoData/QuilmoSpellCheck);
    /// throws shell::DataLocationError for an empty or relative one.
    std::filesystem::path selected_folder() const;
    std::string selected_language() const;
    std::string context_help_text() const;

    /// Closes with OK unless the data location is refused (empty or not a full path).
    void on_ok();
    void on_browse();
    void on_restore_default();

    wxComboBox* dictionary_box() const { return dictionary_; }
    wxTextCtrl* location_field() const { return location_; }
    wxButton* browse_button() const { return browse_; }
    wxButton* restore_button() const { return restore_; }
    wxButton* ok_button() const { return ok_; }
    wxButton* cancel_button() const { return cancel_; }

  private:
    std::filesystem::path data_folder_;
    wxComboBox* dictionary_ = nullptr;
    wxTextCtrl* location_ = nullptr;
    wxButton* browse_ = nullptr;
    wxButton* restore_ = nullptr;
    wxButton* ok_ = nullptr;
    wxButton* cancel_ = nullptr;
};

}  // namespace quilmo::spellcheck
