/*
 * Puts one due reminder on screen, speaks it and tells its owner when it goes. The constructor
 * lays out the text and two buttons, routes the buttons, Escape and the close event to finish(),
 * and queues the showing for later. finish() ends the window: a flag lets it run once, the owner's
 * callback comes first, and destruction follows.
 */
#include "diary/reminder_alert.h"

#include <wx/button.h>

#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/main_frame.h"
#include "diary/variant.h"
#include "diary/views.h"
#include "shell/form_builder.h"

namespace quilmo::diary {

std::string reminder_alert_text(const AppointmentOccurrence& o, const std::string& message,
                                const std::string& time_display) {
    const Appointment& a = o.appointment;
    return message + "\n\n" + friendly_date(o.occurrence_date) + "\n" +
           time_description(a.time_mode, a.start_time, a.end_time, time_display) + "\n" + a.subject;
}

ReminderAlertDialog::ReminderAlertDialog(MainFrame* main, const AppointmentOccurrence& occurrence,
                                         const std::string& message,
                                         std::function<void(ReminderAlertDialog*)> on_gone)
    : wxDialog(nullptr, wxID_ANY, "Reminder", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP),
      main_(main),
      message_(message),
      on_gone_(std::move(on_gone)) {
    shell::Form form(this, shell::FormSpacing{12, 12, 0, 2, 8, 8});
    form.note(reminder_alert_text(occurrence, message, main->time_display_setting()), 420);
    auto buttons =
        form.buttons({{wxID_OPEN, "&Open diary", "Open diary"}, {wxID_OK, "&Dismiss", "Dismiss"}});
    open_button = buttons[0];
    dismiss_button = buttons[1];
    form.finish(
        "A reminder of an appointment. Open diary shows the diary; Dismiss closes this "
        "window.",
        quilmo_diary_variant().context_help);
    SetEscapeId(wxID_OK);
    SetAffirmativeId(wxID_OPEN);
    open_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Copied first, so that nothing after finish() reads a member of a window already being
        // destroyed.
        MainFrame* main = main_;
        finish();
        main->restore_from_tray();
    });
    dismiss_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { dismiss(); });
    // The event is not skipped, so wxDialog's own close handling stays out and finish() alone ends
    // the window.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { finish(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            dismiss();
            return;
        }
        event.Skip();
    });
    Fit();
    // Waits for the event loop, by which time the constructor has returned and its caller can hold
    // the pointer that on_gone_ later passes back.
    CallAfter([this] {
        Show();
        Raise();
        open_button->SetFocus();
        // The window manager activates the alert later; the focus is set again then.
        schedule_diary_foreground(this, open_button);
        speak(main_, message_);
    });
}

void ReminderAlertDialog::dismiss() { finish(); }

void ReminderAlertDialog::finish() {
    if (finished_) return;
    // Set before the callback, so a dismiss() called from inside it returns at once.
    finished_ = true;
    if (on_gone_) on_gone_(this);
    Destroy();
}

}  // namespace quilmo::diary
