// The holiday import's windows: the service's address and key (asked once, the
// key in a masked field), the request for a year, a country and the kinds, and
// the choice of the holidays to add.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "diary/holidays.h"
#include "diary/records.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxScrolledWindow;
class wxTextCtrl;

namespace quilmo::diary {

// Carries the answers of HolidayImportDialog to MainFrame::on_import_holidays, which copies them
// into the worker's task and stores the country code in the settings as last_holiday_country.
struct HolidayRequest {
    int year = 0;
    std::string country_code;
    HolidayKinds kinds;
};

class HolidayServiceDialog : public wxDialog {
  public:
    HolidayServiceDialog(wxWindow* parent, const std::string& host);
    bool confirm();
    // This reference and the one from key() point into the dialog, so the caller copies both
    // strings before the dialog's block ends.
    const std::string& host() const { return host_; }
    const std::string& key() const { return key_; }
    wxTextCtrl* host_ctrl = nullptr;
    wxTextCtrl* key_ctrl = nullptr;

  private:
    std::string host_, key_;
};

class HolidayImportDialog : public wxDialog {
  public:
    HolidayImportDialog(wxWindow* parent, const AppSettings& settings, const Date& today);
    bool confirm();
    // Read after ShowModal gives wxID_OK; an empty value there ends the import just as a cancel
    // does.
    const std::optional<HolidayRequest>& result() const { return result_; }
    wxTextCtrl* year_ctrl = nullptr;
    wxChoice* country_ctrl = nullptr;
    wxCheckBox* public_ctrl = nullptr;
    wxCheckBox* religious_ctrl = nullptr;
    wxCheckBox* non_public_ctrl = nullptr;
    wxButton* retrieve_button = nullptr;

  private:
    std::optional<HolidayRequest> result_;
};

class HolidaySelectionDialog : public wxDialog {
  public:
    HolidaySelectionDialog(wxWindow* parent, std::vector<HolidayImportCandidate> candidates,
                           const std::string& country_code, int year);
    bool confirm();
    // An empty list after wxID_OK ends the import without a closing message. The reference dies
    // with the dialog, so finish_holiday_import copies the list.
    const std::vector<HolidayImportCandidate>& selected_holidays() const { return selected_; }
    std::vector<wxCheckBox*> boxes;
    wxButton* select_all_button = nullptr;
    wxButton* clear_all_button = nullptr;
    wxButton* import_button = nullptr;

  private:
    // Held by value, so the dialog does not depend on the caller's list.
    std::vector<HolidayImportCandidate> candidates_;
    std::vector<HolidayImportCandidate> selected_;
};

}  // namespace quilmo::diary
