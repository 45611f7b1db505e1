// The editor of one appointment or repeating series. It works on its own
// fields: Save validates everything and leaves a fresh record (and, for a new
// appointment, an optional advance reminder) for the caller, which checks
// conflicts and stores them. It writes the data file only to remember the
// last chosen reminder sound.
#pragma once

#include <optional>
#include <string>

#include <wx/dialog.h>

#include "diary/clock.h"
#include "diary/records.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::diary {

class DataStore;

class AppointmentDialog : public wxDialog {
  public:
    /// Exactly one of `appointment` (edited) and `template_` (a new one prefilled)
    /// is usually given; relative dates count from `anchor`, else today.
    AppointmentDialog(wxWindow* parent, const DateFormat& format, DataStore* store,
                      const Appointment* appointment, const Appointment* template_,
                      std::optional<Date> anchor = std::nullopt,
                      const Clock& clock = system_clock());

    const std::optional<Appointment>& result() const { return result_; }
    const std::optional<Appointment>& advance_reminder_result() const { return advance_; }

    /// Runs the Save checks; true when the dialog closed with OK.
    bool save();
    std::string where_am_i_text() const;

    wxTextCtrl* start_date_ctrl = nullptr;
    wxTextCtrl* end_date_ctrl = nullptr;
    wxStaticText* start_feedback = nullptr;
    wxStaticText* end_feedback = nullptr;
    wxChoice* time_type_ctrl = nullptr;
    wxTextCtrl* start_time_ctrl = nullptr;
    wxTextCtrl* end_time_ctrl = nullptr;
    wxTextCtrl* subject_ctrl = nullptr;
    wxTextCtrl* meeting_link_ctrl = nullptr;
    wxTextCtrl* attachment_ctrl = nullptr;
    wxButton* attachment_browse = nullptr;
    wxChoice* pattern_ctrl = nullptr;
    wxStaticText* interval_label = nullptr;
    wxSpinCtrl* interval_ctrl = nullptr;
    wxStaticText* monthly_label = nullptr;
    wxChoice* monthly_ctrl = nullptr;
    wxStaticText* monthly_preview = nullptr;
    wxChoice* end_mode_ctrl = nullptr;
    wxSpinCtrl* count_ctrl = nullptr;
    wxTextCtrl* until_ctrl = nullptr;
    wxCheckBox* reminder_ctrl = nullptr;
    wxSpinCtrl* minutes_ctrl = nullptr;
    wxChoice* method_ctrl = nullptr;
    wxStaticText* message_label = nullptr;
    wxTextCtrl* message_ctrl = nullptr;
    wxStaticText* sound_label = nullptr;
    wxTextCtrl* sound_ctrl = nullptr;
    wxButton* choose_sound = nullptr;
    wxButton* preview_sound = nullptr;
    wxButton* browse_sound = nullptr;
    wxCheckBox* advance_ctrl = nullptr;
    wxStaticText* days_label = nullptr;
    wxSpinCtrl* days_ctrl = nullptr;
    wxCheckBox* no_conflicts_ctrl = nullptr;
    wxTextCtrl* notes_ctrl = nullptr;
    wxButton* save_button = nullptr;
    wxButton* cancel_button = nullptr;

  private:
    void build();
    void fill(const Appointment& source);
    void bind_events();
    void on_start_date_changed();
    void on_end_date_changed();
    void update_feedback();
    void speak_date_on_focus_loss(wxTextCtrl* field);
    void on_time_type_changed();
    void apply_reminder_rule();
    void apply_repeat_rule();
    void update_interval_label();
    void update_monthly_preview();
    void apply_advance_rule();
    void on_choose_sound();
    void on_browse_sound();
    void on_preview_sound();
    void on_browse_attachment();
    void remember_sound(const std::string& path);
    std::optional<Date> parse_field(wxTextCtrl* field, const char* name) const;

    DateFormat format_;
    DataStore* store_;
    std::optional<Appointment> edited_;
    Date anchor_;
    const Clock& clock_;
    std::string default_sound_;
    std::optional<Appointment> result_;
    std::optional<Appointment> advance_;
    bool end_date_edited_ = false;
    bool syncing_end_date_ = false;
};

}  // namespace quilmo::diary
