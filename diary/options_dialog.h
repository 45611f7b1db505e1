// QuilmoDiary's options: closing to the notification area, 12- or 24-hour
// times, the first day of the week, the default reminder method and the data
// folder. It only collects choices; the main window applies them after OK.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>
#include <nlohmann/json_fwd.hpp>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxTextCtrl;

namespace quilmo::diary {

class DataStore;

class DiaryOptionsDialog : public wxDialog {
  public:
    DiaryOptionsDialog(wxWindow* parent, const DataStore& store,
                       const std::filesystem::path& data_file_path,
                       const std::filesystem::path& default_data_folder);

    /// minimize_to_tray, time_display, week_start and default_reminder_method.
    std::vector<std::pair<std::string, nlohmann::ordered_json>> selected_settings() const;
    /// The location text exactly as typed.
    std::string selected_data_location() const;
    bool restore_default_location_requested() const { return restore_default_; }

    wxCheckBox* tray_check() const { return tray_; }
    wxRadioButton* hours_24() const { return hours_24_; }
    wxRadioButton* hours_12() const { return hours_12_; }
    wxChoice* week_start_choice() const { return week_start_; }
    wxChoice* method_choice() const { return method_; }
    wxTextCtrl* location_field() const { return location_; }
    wxButton* browse_button() const { return browse_; }
    wxButton* restore_button() const { return restore_; }
    wxButton* ok_button() const { return ok_; }

  private:
    void on_tray_ticked();
    void confirm_tray();
    void on_browse();
    void on_restore();
    std::filesystem::path data_file_path_;
    std::filesystem::path default_data_folder_;
    bool restore_default_ = false;
    bool confirmation_pending_ = false;
    wxCheckBox* tray_ = nullptr;
    wxRadioButton* hours_24_ = nullptr;
    wxRadioButton* hours_12_ = nullptr;
    wxChoice* week_start_ = nullptr;
    wxChoice* method_ = nullptr;
    wxTextCtrl* location_ = nullptr;
    wxButton* browse_ = nullptr;
    wxButton* restore_ = nullptr;
    wxButton* ok_ = nullptr;
    wxButton* cancel_ = nullptr;
};

}  // namespace quilmo::diary
