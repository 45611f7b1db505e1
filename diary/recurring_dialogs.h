// The questions before a repeating appointment changes (this occurrence or the
// whole series?) and before a copy is made (on which date?).
#pragma once

#include <optional>
#include <string>

#include <wx/dialog.h>

#include "diary/clock.h"
#include "diary/records.h"

class wxButton;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::diary {

/// Delete or Edit: "one" for this occurrence, "series" for the whole series.
class RecurringChangeDialog : public wxDialog {
  public:
    enum class Change { Delete, Edit };
    RecurringChangeDialog(wxWindow* parent, const AppointmentOccurrence& occurrence, Change change);
    /// Empty until a choice button is pressed.
    const std::string& mode() const { return mode_; }
    wxButton* one_button = nullptr;
    wxButton* series_button = nullptr;
    wxButton* cancel_button = nullptr;

  private:
    std::string mode_;
};

class RecurringDeleteDialog : public RecurringChangeDialog {
  public:
    RecurringDeleteDialog(wxWindow* parent, const AppointmentOccurrence& occurrence)
        : RecurringChangeDialog(parent, occurrence, Change::Delete) {}
    const std::string& delete_mode() const { return mode(); }
};

class RecurringEditDialog : public RecurringChangeDialog {
  public:
    RecurringEditDialog(wxWindow* parent, const AppointmentOccurrence& occurrence)
        : RecurringChangeDialog(parent, occurrence, Change::Edit) {}
    const std::string& edit_mode() const { return mode(); }
};

class DuplicateAppointmentDialog : public wxDialog {
  public:
    DuplicateAppointmentDialog(wxWindow* parent, const AppointmentOccurrence& occurrence,
                               const DateFormat& format);
    const std::optional<Date>& selected_date() const { return selected_; }
    bool confirm();
    std::string where_am_i_text() const;
    wxChoice* option_ctrl = nullptr;
    wxStaticText* custom_label = nullptr;
    wxTextCtrl* custom_ctrl = nullptr;
    wxButton* continue_button = nullptr;

  private:
    void apply_choice(bool move_focus);
    Date occurrence_date_;
    DateFormat format_;
    std::optional<Date> selected_;
};

}  // namespace quilmo::diary
