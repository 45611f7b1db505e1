// "QuilmoCuts Options": folder launch method, close after launch, automatic
// sorting, the data location and the import of earlier cuts.
#pragma once

#include <string>

#include <wx/dialog.h>
#include <nlohmann/json.hpp>

class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::cuts {

class OptionsDialog : public wxDialog {
  public:
    OptionsDialog(wxWindow* parent, const nlohmann::ordered_json& settings,
                  const std::string& location, const std::string& default_location,
                  shell::Speaker* speaker);
    /// folder_launch_method, close_after_launch and auto_sort_alphabetically.
    nlohmann::ordered_json selected_settings() const;
    std::string selected_location() const;
    bool restore_default_location = false;
    bool import_previous = false;

  private:
    std::string where_am_i_text() const;

    std::string default_location_;
    wxRadioButton* explorer_ = nullptr;
    wxRadioButton* file_manager_ = nullptr;
    wxCheckBox* close_after_ = nullptr;
    wxCheckBox* auto_sort_ = nullptr;
    wxTextCtrl* location_ = nullptr;
};

}  // namespace quilmo::cuts
