// The window of a reminder that speaks: no parent, so it comes up while the
// main window is hidden in the tray; on top; it speaks its message once shown.
#pragma once

#include <functional>
#include <string>

#include <wx/dialog.h>

#include "diary/records.h"

class wxButton;

namespace quilmo::diary {

class MainFrame;

class ReminderAlertDialog : public wxDialog {
  public:
    /// `on_gone` runs once, before the window is destroyed, however it goes.
    ReminderAlertDialog(MainFrame* main, const AppointmentOccurrence& occurrence,
                        const std::string& message,
                        std::function<void(ReminderAlertDialog*)> on_gone);
    const std::string& message() const { return message_; }
    wxButton* open_button = nullptr;
    wxButton* dismiss_button = nullptr;
    /// Ends the alert as Dismiss does.
    void dismiss();

  private:
    void finish();
    MainFrame* main_;
    std::string message_;
    std::function<void(ReminderAlertDialog*)> on_gone_;
    bool finished_ = false;
};

/// "<message>", an empty line, the day, the time and the subject.
std::string reminder_alert_text(const AppointmentOccurrence& occurrence, const std::string& message,
                                const std::string& time_display);

}  // namespace quilmo::diary
