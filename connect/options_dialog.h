// The Options dialog: the data location, typed or browsed, and the Restore button
// that puts the default back and makes the change a restore.
#pragma once

#include <string>

#include <wx/dialog.h>

#include "connect/data_location_config.h"

class wxButton;
class wxTextCtrl;

namespace quilmo::connect {

class OptionsDialog : public wxDialog {
  public:
    OptionsDialog(wxWindow* parent, const DataLocationConfig& current_config);

    /// Throws DataLocationInputError for an empty field.
    DataLocationConfig get_target_config() const;
    bool restore_requested() const { return restore_requested_; }

    std::string describe_where_am_i() const;
    std::string get_context_help_text() const;
    wxTextCtrl* location_field() const { return field_; }
    wxButton* restore_button() const { return restore_; }

  private:
    wxTextCtrl* field_ = nullptr;
    wxButton* browse_ = nullptr;
    wxButton* restore_ = nullptr;
    wxButton* ok_ = nullptr;
    wxButton* cancel_ = nullptr;
    bool restore_requested_ = false;
};

}  // namespace quilmo::connect
