/*
 * Edits one appointment, new or existing, in a form that a screen reader can follow. The
 * constructor builds the controls, fills them from an appointment and then binds the events; from
 * there small rule methods enable, clear or relabel controls as the choices they depend on change.
 * Dates stay as typed text and are parsed against an anchor day whenever they are needed. Saving
 * parses and checks everything again, then leaves the finished appointment, and perhaps an advance
 * reminder, in members before the dialog closes. The store serves just the default reminder sound,
 * so putting the appointment into it is left to the caller.
 */
#include "diary/appointment_dialog.h"

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "base/uuid.h"
#include "diary/conflicts.h"
#include "diary/data_location.h"
#include "diary/data_store.h"
#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/recurrence.h"
#include "diary/reminder_sounds.h"
#include "diary/sound_picker_dialog.h"
#include "diary/variant.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/prompts.h"

namespace quilmo::diary {

namespace {

using shell::wx;

std::string value_of(const wxTextCtrl* text) { return text->GetValue().utf8_string(); }

// Turns the selected row into its stored key. This works because each choice is filled from the
// same table, in the same order. No selection is -1 and reads as the first row, so a caller that
// must tell the two apart has to check for itself, as save() does for the time type.
std::string key_at(const LabelTable& table, const wxChoice* choice) {
    const int i = choice->GetSelection();
    return table[size_t(i < 0 ? 0 : i)].first;
}

// The starting value is clamped, so it lies within the control's own limits.
wxSpinCtrl* spin(wxWindow* panel, int low, int high, int value) {
    return new wxSpinCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxSP_ARROW_KEYS, low, high, std::clamp(value, low, high));
}

const char* GENERAL_WHERE =
    "New appointment. Tab through the fields, or press Control Shift I on a field to hear what "
    "it does. Enter saves the appointment.";
const char* GENERAL_HELP =
    "Appointment editor. Tab through the fields to set the date, time, subject, recurrence, "
    "reminder, and notes. Press Enter to save from most fields, or press Escape to leave without "
    "saving.";
// These two are added to the monthly choice in this order, and the code tests for row 1 to mean
// the weekday rule. Swapping them would swap the meaning in fill(), update_monthly_preview() and
// save().
const char* SAME_DATE = "Same date each month";
const char* SAME_WEEKDAY = "Same weekday position each month";
const char* TIME_HINT = "HH:MM or 5:00PM";

}  // namespace

// A non-null appointment means editing: it sets the title, is copied to edited_, and wins over the
// template. A template just pre-fills a new appointment, which still gets its own id on saving.
// The anchor is the day relative dates count from, today if none is given. The store may be null,
// and then there is no default sound.
AppointmentDialog::AppointmentDialog(wxWindow* parent, const DateFormat& format, DataStore* store,
                                     const Appointment* appointment, const Appointment* template_,
                                     std::optional<Date> anchor, const Clock& clock)
    : wxDialog(parent, wxID_ANY, appointment ? "Edit appointment" : "New appointment",
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      format_(format),
      store_(store),
      anchor_(anchor ? *anchor : clock.today()),
      clock_(clock) {
    if (appointment) edited_ = *appointment;
    // Read before fill(), which puts the default sound into the field when the appointment names
    // none.
    if (store_) default_sound_ = store_->settings().default_reminder_sound;
    build();
    Appointment blank;
    // With neither an appointment nor a template, both dates start on the anchor day.
    blank.start_date = blank.end_date = iso_date(anchor_);
    fill(appointment ? *appointment : template_ ? *template_ : blank);
    // Bound after filling, so that setting the first values cannot run the handlers on a
    // half-filled form.
    bind_events();
    Fit();
    // The fitted size becomes the minimum when it is larger than 650 by 540, so the dialog cannot
    // be shrunk until its contents are cut off.
    SetMinSize(wxSize(std::max(650, GetSize().GetWidth()), std::max(540, GetSize().GetHeight())));
    CentreOnParent();
    start_date_ctrl->SelectAll();
    shell::give_first_focus(start_date_ctrl);
    // Raised once the pending events have been handled, after the constructor has returned.
    CallAfter([this] { Raise(); });
}

// Makes the controls in reading order, which wxWidgets also uses as the default tab order, so
// moving a row moves its tab stop. The date and time fields and the subject ask for
// wxTE_PROCESS_ENTER, because without it they would send no wxEVT_TEXT_ENTER for bind_events() to
// handle.
void AppointmentDialog::build() {
    const std::string example = format_.example;
    shell::Form form(this, shell::FormSpacing{12, 12, 0, 2, 6, 6});
    auto grid = form.grid(10);
    start_date_ctrl = grid.text("&Start date", "", wxTE_PROCESS_ENTER);
    start_feedback = grid.note("", 420);
    end_date_ctrl = grid.text("End d&ate (" + example + ")", "", wxTE_PROCESS_ENTER);
    end_date_ctrl->SetHint(wx(example));
    end_feedback = grid.note("", 420);
    time_type_ctrl = grid.choice("&Time type", labels_of(time_mode_labels()), 0);
    start_time_ctrl = grid.text("Start &time", "", wxTE_PROCESS_ENTER);
    end_time_ctrl = grid.text("End t&ime", "", wxTE_PROCESS_ENTER);
    subject_ctrl = grid.text("&Subject", "", wxTE_PROCESS_ENTER);
    meeting_link_ctrl = grid.text("Meeting &link");
    auto attachment = grid.line("Meeting &attachment");
    attachment_ctrl = attachment.text("Meeting attachment");
    attachment_browse = attachment.button("Bro&wse", wxID_ANY, "Browse for meeting attachment");
    pattern_ctrl = grid.choice("Repeat &pattern", labels_of(appointment_repeat_labels()), 0);
    // The limits given to the spin controls are repeated as clamps in fill(): 365 for the
    // interval, 999 for the count and 1440 for the minutes. Change them together, or a stored
    // value inside the new limits will still be cut to the old ones.
    interval_ctrl = spin(form.panel(), 1, 365, 1);
    grid.add("Repeat &every", interval_ctrl, "Repeat every");
    // last_label() refers to the row just added, so it has to be called before the next row. The
    // label is kept because its text changes with the pattern and interval.
    interval_label = grid.last_label();
    monthly_ctrl = grid.choice("Monthly &rule", {SAME_DATE, SAME_WEEKDAY}, 0);
    monthly_label = grid.last_label();
    monthly_preview = grid.note("", 420);
    end_mode_ctrl = grid.choice("Repeat e&nds", labels_of(end_mode_labels()), 0);
    count_ctrl = spin(form.panel(), 1, 999, 1);
    grid.add("Occurrence &count", count_ctrl, "Occurrence count");
    until_ctrl = grid.text("Until &date (" + example + ")");
    until_ctrl->SetHint(wx(example));

    form.heading("Reminder");
    auto reminder = form.grid(10);
    reminder_ctrl = new wxCheckBox(form.panel(), wxID_ANY, "Set &reminder");
    reminder.add("", reminder_ctrl, "Set reminder");
    minutes_ctrl = spin(form.panel(), 1, 1440, 15);
    reminder.add("Remind &minutes before", minutes_ctrl, "Remind minutes before");
    method_ctrl = reminder.choice("Reminder &method", labels_of(reminder_method_labels()), 0);
    message_ctrl = reminder.text("Reminder &message");
    message_label = reminder.last_label();
    auto sound = reminder.line("Reminder so&und");
    sound_label = reminder.last_label();
    sound_ctrl = sound.text("Reminder sound");
    choose_sound = sound.button("Ch&oose", wxID_ANY, "Choose reminder sound");
    preview_sound = sound.button("Pre&view", wxID_ANY, "Preview reminder sound");
    browse_sound = sound.button("Bro&wse", wxID_ANY, "Browse for reminder sound");

    form.heading("Advance reminder");
    auto advance = form.grid(10);
    advance_ctrl = new wxCheckBox(form.panel(), wxID_ANY, "Create ad&vance reminder appointment");
    advance.add("", advance_ctrl, "Create advance reminder appointment");
    days_ctrl = spin(form.panel(), 1, 365, 7);
    advance.add("Days &before", days_ctrl, "Days before");
    days_label = advance.last_label();
    no_conflicts_ctrl =
        new wxCheckBox(form.panel(), wxID_ANY, "Do not include this in conflict &warnings");
    advance.add("", no_conflicts_ctrl, "Do not include this in conflict warnings");

    notes_ctrl = form.multiline("&Notes", "", 180, 0, 1);
    auto buttons = form.buttons({{wxID_OK, "&Save", "Save"}, {wxID_CANCEL, "Cancel", "Cancel"}});
    // The buttons come back in the order of the list above, Save and then Cancel.
    save_button = buttons[0];
    cancel_button = buttons[1];

    const std::string date_forms = "You can type the date as " + example +
                                   ", as a written date such as 19 June 2026 or June 19, or as a "
                                   "relative date such as today, tomorrow, or 4 weeks from now. "
                                   "Relative dates count from the date selected in the diary.";
    form.help(start_date_ctrl, "Start date. " + date_forms + " Press Enter to save.");
    form.help(end_date_ctrl,
              "End date. Type the same date as the start date for a single day appointment, or a "
              "later date for one that spans several days. " +
                  date_forms);
    form.help(time_type_ctrl,
              "Time type. Use Up Arrow and Down Arrow to choose All day, Specific time, Morning, "
              "Afternoon, or Evening.");
    form.help(start_time_ctrl,
              "Start time. Type a time such as 14:30, 2:30 PM, or 2PM. Available for specific "
              "time appointments.");
    form.help(end_time_ctrl,
              "End time. Type the finishing time in the same forms as the start time. For an "
              "overnight appointment also use a later end date.");
    form.help(subject_ctrl, "Subject. Type a short description of the appointment.");
    form.help(meeting_link_ctrl, "Meeting link. Type or paste the web link of an online meeting.");
    form.help(attachment_ctrl,
              "Meeting attachment. Type or paste the path of a file, or press Tab to reach "
              "Browse and choose the file.");
    form.help(pattern_ctrl,
              "Repeat pattern. Use Up Arrow and Down Arrow to choose whether the appointment does "
              "not repeat, or repeats daily, weekly, monthly, or yearly.");
    form.help(interval_ctrl,
              "Repeat every. Choose how often the appointment occurs, for example every 2 weeks.");
    form.help(monthly_ctrl,
              "Monthly rule. Choose the same date each month, or the same weekday position such "
              "as the third Friday.");
    form.help(end_mode_ctrl,
              "Repeat ends. Choose no end date, an end after a number of occurrences, or an end "
              "on a date.");
    form.help(count_ctrl, "Occurrence count. Choose the number of occurrences of the series.");
    form.help(until_ctrl, "Until date. Type the last date of the series, for example " + example +
                              " or 19 June 2026.");
    form.help(reminder_ctrl,
              "Set reminder. Press Space to turn the reminder on or off. Reminders are available "
              "for specific time appointments.");
    form.help(minutes_ctrl,
              "Reminder minutes before. Choose how many minutes before the appointment the "
              "reminder should happen.");
    form.help(method_ctrl,
              "Reminder method. Use Up Arrow and Down Arrow to choose to speak a message, play a "
              "sound, or both.");
    form.help(message_ctrl, "Reminder message. Type the message spoken or shown by the reminder.");
    form.help(sound_ctrl,
              "Reminder sound. Type or paste the path of a sound file, or use Choose, Preview, or "
              "Browse.");
    form.help(choose_sound,
              "Choose. Press Enter or Space to pick a reminder sound from the screen reader's and "
              "the system's sounds.");
    form.help(preview_sound, "Preview. Press Enter or Space to play the current reminder sound.");
    form.help(browse_sound, "Browse. Press Enter or Space to choose a sound file.");
    form.help(advance_ctrl,
              "Create advance reminder appointment. Press Space to create a separate all-day "
              "reminder appointment the chosen number of days before this one.");
    form.help(days_ctrl,
              "Days before. Choose how many days before the appointment the advance reminder "
              "appointment should be created.");
    form.help(no_conflicts_ctrl,
              "Do not include this in conflict warnings. Press Space to keep this appointment out "
              "of future conflict warnings.");
    form.help(notes_ctrl,
              "Notes. Type any extra details of the appointment. Enter makes a new line here.");
    form.finish([] { return std::string(GENERAL_HELP); }, quilmo_diary_variant().context_help);

    shell::FocusTextTable where;
    where.add(start_date_ctrl, [this](wxWindow*) { return where_am_i_text(); });
    where.otherwise([this](wxWindow*) { return where_am_i_text(); });
    bind_diary_where_am_i(this, std::move(where));
    // Escape acts as Cancel, and wxID_OK is the answer that counts as acceptance.
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
}

// Finds the control with the focus and returns its text. The texts are put together on each call
// because several contain the example of the current date format. The const_cast is there because
// the focus lookup is given a non-const window; nothing in the dialog is changed.
std::string AppointmentDialog::where_am_i_text() const {
    const std::string example = format_.example;
    wxWindow* focus = shell::focused_control_of(const_cast<AppointmentDialog*>(this));
    const std::vector<std::pair<wxWindow*, std::string>> texts = {
        {start_date_ctrl,
         "Start date. Type a date such as " + example +
             ", 19 June, June 19, 19 June 2026, today, tomorrow, now, or 4 weeks from now. "
             "Relative dates use the currently selected diary date. Enter saves the appointment."},
        {end_date_ctrl,
         "End date. Type the end date in the same formats as the start date, including relative "
         "dates such as tomorrow, now, or 2 weeks from now. Leave it the same for a single day "
         "appointment."},
        {time_type_ctrl,
         "Time type. Choose All day, Specific time, Morning, Afternoon, or Evening."},
        {start_time_ctrl, "Start time. Type a time such as 14:30, 2:30 PM, or 2PM."},
        {end_time_ctrl, "End time. Type the finishing time in the same formats as the start time."},
        {subject_ctrl, "Subject. Type the main appointment title."},
        {meeting_link_ctrl, "Meeting link. Type or paste a web link if this appointment has one."},
        {attachment_ctrl, "Meeting attachment. Type or paste a file path, or use Browse."},
        {no_conflicts_ctrl,
         "Do not include this in conflict warnings. Turn this on for informational appointments "
         "that should not trigger conflict checks."},
        {pattern_ctrl,
         "Repeat pattern. Choose whether the appointment does not repeat, or repeats daily, "
         "weekly, monthly, or yearly."},
        {interval_ctrl, "Repeat every. Choose how often the recurring appointment repeats."},
        {monthly_ctrl,
         "Monthly rule. Choose whether a monthly repeating appointment uses the same date each "
         "month or the same weekday position such as the third Friday."},
        {end_mode_ctrl,
         "Repeat ends. Choose whether the series has no end date, ends after a number of "
         "occurrences, or ends on a date."},
        {count_ctrl,
         "Occurrence count. Choose how many times the recurring appointment should occur."},
        {until_ctrl,
         "Until date. Type the date when the recurring series should end, for example " + example +
             " or 19 June 2026."},
        {reminder_ctrl, "Set reminder. Turn this on to add a reminder for the appointment."},
        {minutes_ctrl,
         "Reminder minutes before. Choose how many minutes before the appointment the reminder "
         "should happen."},
        {method_ctrl, "Reminder method. Choose speech, play sound, or both."},
        {message_ctrl, "Reminder message. Type the message QuilmoDiary should speak or show."},
        {sound_ctrl,
         "Reminder sound. Type or paste a sound path, or use Choose, Preview, or Browse."},
        {advance_ctrl,
         "Create advance reminder appointment. Turn this on to add a separate reminder "
         "appointment some days before this one."},
        {days_ctrl,
         "Days before. Choose how many days before the appointment the advance reminder "
         "appointment should be created."},
        {notes_ctrl, "Notes. Type any extra information for this appointment."},
    };
    // The test is for focus within a control, so the focus may also be on an inner part of it.
    // Controls without an entry, such as the sound buttons, get the general text.
    for (const auto& [control, text] : texts)
        if (shell::focus_within(focus, control)) return text;
    return GENERAL_WHERE;
}

// Copies an appointment into the controls, then runs the rule methods so that what is enabled
// agrees with the values. ChangeValue is used for the text fields because, unlike SetValue, it
// sends no wxEVT_TEXT; filling therefore does not look like typing.
void AppointmentDialog::fill(const Appointment& a) {
    auto input = [&](const std::string& iso) {
        const auto d = parse_iso_date(iso);
        // A stored date that cannot be parsed is shown as it stands, so the user can see and
        // correct it rather than find the field empty.
        return d ? format_input_date(*d, format_) : iso;
    };
    start_date_ctrl->ChangeValue(wx(input(a.start_date)));
    // An appointment stored without an end date is shown as ending on the day it starts.
    end_date_ctrl->ChangeValue(wx(input(a.end_date.empty() ? a.start_date : a.end_date)));
    time_type_ctrl->SetSelection(index_of_key(time_mode_labels(), a.time_mode));
    start_time_ctrl->ChangeValue(wx(a.start_time));
    end_time_ctrl->ChangeValue(wx(a.end_time));
    subject_ctrl->ChangeValue(wx(a.subject));
    meeting_link_ctrl->ChangeValue(wx(a.meeting_link));
    attachment_ctrl->ChangeValue(wx(a.attachment_path));
    const auto& r = a.recurrence;
    pattern_ctrl->SetSelection(index_of_key(appointment_repeat_labels(), r.pattern));
    // Stored numbers may lie outside what the control accepts, so they are brought into range: an
    // interval of 0 becomes 1, and 400 becomes 365.
    interval_ctrl->SetValue(std::clamp(r.interval, 1, 365));
    monthly_ctrl->SetSelection(r.monthly_mode == "nth_weekday" ? 1 : 0);
    end_mode_ctrl->SetSelection(index_of_key(end_mode_labels(), r.end_mode));
    count_ctrl->SetValue(std::clamp(r.count, 1, 999));
    until_ctrl->ChangeValue(wx(input(r.until.empty() ? a.start_date : r.until)));
    reminder_ctrl->SetValue(a.reminder.enabled);
    minutes_ctrl->SetValue(std::clamp(a.reminder.minutes_before, 1, 1440));
    method_ctrl->SetSelection(index_of_key(reminder_method_labels(), a.reminder.method));
    message_ctrl->ChangeValue(wx(a.reminder.message));
    sound_ctrl->ChangeValue(
        wx(a.reminder.sound_path.empty() ? default_sound_ : a.reminder.sound_path));
    // The advance reminder is a one-time request and not part of the stored appointment, so it
    // starts off, at 7 days.
    advance_ctrl->SetValue(false);
    days_ctrl->SetValue(7);
    no_conflicts_ctrl->SetValue(a.suppress_conflict_warnings);
    notes_ctrl->ChangeValue(wx(a.notes));

    // Has to follow the time and reminder values above. For any type but a specific time it clears
    // both times and turns the reminder off, even if the appointment carried them.
    on_time_type_changed();
    apply_repeat_rule();
    apply_advance_rule();
    update_monthly_preview();
    // From here the end date follows the start date until the user types in the end field, also
    // when an existing appointment is edited.
    end_date_edited_ = false;
    start_feedback->SetLabelText("");
    end_feedback->SetLabelText("");
}

void AppointmentDialog::bind_events() {
    start_date_ctrl->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { on_start_date_changed(); });
    end_date_ctrl->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { on_end_date_changed(); });
    for (wxTextCtrl* field : {start_date_ctrl, end_date_ctrl})
        field->Bind(wxEVT_KILL_FOCUS, [this, field](wxFocusEvent& event) {
            speak_date_on_focus_loss(field);
            // Skip lets wxWidgets do its own focus handling as well, which the native control
            // needs.
            event.Skip();
        });
    for (wxTextCtrl* field :
         {start_date_ctrl, end_date_ctrl, start_time_ctrl, end_time_ctrl, subject_ctrl})
        field->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) {
            // Focus leaves the field before saving, much as if the Save button itself had been
            // pressed.
            save_button->SetFocus();
            save();
        });
    time_type_ctrl->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_time_type_changed(); });
    pattern_ctrl->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { apply_repeat_rule(); });
    end_mode_ctrl->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { apply_repeat_rule(); });
    monthly_ctrl->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { update_monthly_preview(); });
    // Both events are needed: the spin event covers the arrows, and the text event covers a number
    // typed into the field.
    interval_ctrl->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { update_interval_label(); });
    interval_ctrl->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { update_interval_label(); });
    reminder_ctrl->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { apply_reminder_rule(); });
    method_ctrl->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { apply_reminder_rule(); });
    advance_ctrl->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { apply_advance_rule(); });
    choose_sound->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_choose_sound(); });
    browse_sound->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse_sound(); });
    preview_sound->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_preview_sound(); });
    attachment_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse_attachment(); });
    // The event is not skipped, so the dialog's own handling of wxID_OK does not run. That
    // handling would close the dialog, while save() has to keep it open when a check fails.
    save_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
}

// For live feedback, where half-typed text is normal: a date that cannot be read gives an empty
// result instead of an error. save() calls the parser directly, since there the message has to
// reach the user.
std::optional<Date> AppointmentDialog::parse_field(wxTextCtrl* field, const char* name) const {
    try {
        return parse_natural_input_date(value_of(field), format_, name, anchor_);
    } catch (const ValidationError&) {
        return std::nullopt;
    }
}

void AppointmentDialog::on_start_date_changed() {
    if (!end_date_edited_) {
        // The flag marks the copy as the dialog's own, so that on_end_date_changed() would not
        // take it for typing and stop the two dates from moving together.
        syncing_end_date_ = true;
        end_date_ctrl->ChangeValue(start_date_ctrl->GetValue());
        syncing_end_date_ = false;
    }
    update_feedback();
    // The weekday rule is worked out from the start date, so its preview has to be renewed too.
    update_monthly_preview();
}

void AppointmentDialog::on_end_date_changed() {
    // The first edit by the user ends the copying for good. With start and end both on 19 June,
    // typing 21 June as the end means that a later change of start leaves 21 June alone.
    if (!syncing_end_date_) end_date_edited_ = true;
    update_feedback();
}

void AppointmentDialog::update_feedback() {
    const auto start = parse_field(start_date_ctrl, "start date");
    const auto end = parse_field(end_date_ctrl, "end date");
    // The date as understood is shown beside each field, and text that cannot be read clears it,
    // so an old date does not stay next to new text.
    start_feedback->SetLabelText(start ? wx(friendly_date(*start)) : wxString());
    end_feedback->SetLabelText(end ? wx(friendly_date(*end)) : wxString());
}

void AppointmentDialog::speak_date_on_focus_loss(wxTextCtrl* field) {
    const auto day = parse_field(field, field == start_date_ctrl ? "start date" : "end date");
    // Text that is not a date is passed over in silence here; the user hears about it when saving.
    if (!day) return;
    const std::string text = friendly_date(*day);
    // Speaking waits until the focus change has been handled. The text is copied into the lambda
    // because this method has returned by then.
    CallAfter([this, text] { speak(this, text); });
}

// Times belong to the "specific" type alone. Choosing another type empties both fields as well as
// disabling them, and going back to "specific" does not bring the old times back.
void AppointmentDialog::on_time_type_changed() {
    const bool specific = key_at(time_mode_labels(), time_type_ctrl) == "specific";
    for (wxTextCtrl* field : {start_time_ctrl, end_time_ctrl}) {
        field->Enable(specific);
        if (specific) {
            if (field->IsEmpty()) field->SetHint(TIME_HINT);
        } else {
            field->ChangeValue("");
        }
    }
    // A reminder needs a specific time, so its controls depend on this choice as well.
    apply_reminder_rule();
}

// Settles the whole reminder group from three choices: time type, check box and method. With the
// box ticked and the method "sound", the message is disabled and the five sound controls are
// enabled; "speech_sound" enables both sets. Setting the check box from code sends no event, so
// this method does not call itself again.
void AppointmentDialog::apply_reminder_rule() {
    const bool specific = key_at(time_mode_labels(), time_type_ctrl) == "specific";
    if (!specific) reminder_ctrl->SetValue(false);
    reminder_ctrl->Enable(specific);
    const bool on = reminder_ctrl->GetValue() && specific;
    const std::string method = key_at(reminder_method_labels(), method_ctrl);
    const bool speaks = method == "speech" || method == "speech_sound";
    const bool plays = method == "sound" || method == "speech_sound";
    // The default sound is put in when sound is wanted and the field is empty, so a path already
    // typed is kept.
    if (on && plays && clean_path_text(value_of(sound_ctrl)).empty() && !default_sound_.empty())
        sound_ctrl->ChangeValue(wx(default_sound_));
    minutes_ctrl->Enable(on);
    method_ctrl->Enable(on);
    message_ctrl->Enable(on && speaks);
    message_label->Enable(on && speaks);
    for (wxWindow* w : std::initializer_list<wxWindow*>{sound_ctrl, sound_label, choose_sound,
                                                        preview_sound, browse_sound})
        w->Enable(on && plays);
}

// Enables the repeat controls that the pattern and end mode call for. Weekly with "until" gives
// the interval, the end mode and the until date, while the count and the monthly rule stay
// disabled. Disabled controls keep their values, so save() has to decide which of them count.
void AppointmentDialog::apply_repeat_rule() {
    const std::string pattern = key_at(appointment_repeat_labels(), pattern_ctrl);
    const std::string end_mode = key_at(end_mode_labels(), end_mode_ctrl);
    const bool repeats = pattern != "none";
    interval_ctrl->Enable(repeats);
    end_mode_ctrl->Enable(repeats);
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{monthly_ctrl, monthly_label, monthly_preview})
        w->Enable(pattern == "monthly");
    count_ctrl->Enable(repeats && end_mode == "count");
    until_ctrl->Enable(repeats && end_mode == "until");
    update_interval_label();
    update_monthly_preview();
}

// Keeps the interval's label in step with the pattern and number, so that an interval of 2 reads
// "Repeat every 2" and then the unit. With no repetition, or no selection, the plain label is
// used.
void AppointmentDialog::update_interval_label() {
    const int i = pattern_ctrl->GetSelection();
    const std::string label = appointment_repeat_labels()[size_t(i < 0 ? 0 : i)].second;
    const int n = interval_ctrl->GetValue();
    const std::string text =
        i <= 0 ? std::string("Repeat &every")
               : "Repeat every " + std::to_string(n) + " &" + recurrence_unit(label, n);
    interval_label->SetLabel(wx(text));
    // The accessible name is set apart from the visible label, so it has to change with it, or a
    // screen reader would go on announcing the old interval. The mnemonic's ampersand is taken out
    // first.
    platform::set_accessible_name(interval_ctrl, wx(shell::strip_mnemonic(text)));
}

// Says in words what the monthly rule will do. For a start on 19 June 2026, which is the third
// Friday of its month, the weekday rule takes Friday and its position from that date. Any other
// pattern leaves the text empty.
void AppointmentDialog::update_monthly_preview() {
    std::string text;
    if (key_at(appointment_repeat_labels(), pattern_ctrl) == "monthly") {
        if (monthly_ctrl->GetSelection() != 1) {
            text = "The appointment will repeat on the same date each month.";
        } else if (const auto start = parse_field(start_date_ctrl, "start date")) {
            text = "For this start date, the appointment will repeat on the " +
                   monthly_weekday_text(weekday_index(*start), weekday_position_in_month(*start)) +
                   " of each month.";
        } else {
            text = "Type a valid start date to see the monthly weekday pattern.";
        }
    }
    monthly_preview->SetLabelText(wx(text));
    // Wrapping breaks the text that is in the label now, so it has to be repeated after each
    // change.
    monthly_preview->Wrap(420);
}

// An advance reminder can be asked for just while the appointment is new. The box is cleared
// before its value is read, so the days field is disabled for an existing appointment too.
void AppointmentDialog::apply_advance_rule() {
    if (edited_) advance_ctrl->SetValue(false);
    advance_ctrl->Enable(!edited_);
    days_ctrl->Enable(advance_ctrl->GetValue());
    days_label->Enable(advance_ctrl->GetValue());
}

// Makes a sound the default for later reminders and writes it to the store at once, so it stays
// even if the dialog is then cancelled. An empty path, a missing store or an unchanged default
// does nothing. A failed write is shown but not passed on, so save() carries on when it is the
// caller.
void AppointmentDialog::remember_sound(const std::string& path_text) {
    const std::string path = clean_path_text(path_text);
    if (path.empty() || !store_ || path == store_->settings().default_reminder_sound) return;
    store_->mutable_settings().default_reminder_sound = path;
    default_sound_ = path;
    try {
        store_->save();
    } catch (const std::exception& error) {
        show_diary_error(
            this, std::string("The reminder sound could not be remembered.\n\n") + error.what());
    }
}

void AppointmentDialog::on_choose_sound() {
    std::string current = base::trim(value_of(sound_ctrl));
    // The picker opens on the sound in the field, or on the default when the field is empty.
    if (current.empty()) current = default_sound_;
    ReminderSoundPickerDialog picker(this, current);
    // Cancelling leaves both the field and the remembered default as they were.
    if (picker.ShowModal() != wxID_OK) return;
    sound_ctrl->ChangeValue(wx(picker.selected_path()));
    remember_sound(picker.selected_path());
}

void AppointmentDialog::on_browse_sound() {
    shell::FileRequest request;
    request.title = "Choose reminder sound";
    request.wildcard = "Wave sound files (*.wav)|*.wav";
    if (const auto chosen = shell::choose_open_file(this, request)) {
        sound_ctrl->ChangeValue(wx(*chosen));
        remember_sound(*chosen);
    }
}

void AppointmentDialog::on_preview_sound() {
    // Plays whatever the field holds now, typed or chosen, without making it the default.
    const std::string path = clean_path_text(value_of(sound_ctrl));
    if (path.empty()) {
        show_diary_error(this, "Choose a reminder sound first.");
        return;
    }
    play_preview_sound(path);
}

void AppointmentDialog::on_browse_attachment() {
    shell::FileRequest request;
    request.title = "Choose meeting attachment";
    request.wildcard = "All files (*.*)|*.*";
    if (const auto chosen = shell::choose_open_file(this, request))
        attachment_ctrl->ChangeValue(wx(*chosen));
}

// Reads the form, checks it and builds the result. Any ValidationError on the way shows its
// message and returns false with the dialog still open and the typed text in place. result_ is set
// last, so a failed attempt does not put a partly built appointment there.
bool AppointmentDialog::save() {
    // Each attempt starts without an advance appointment, so one is present afterwards just when
    // this attempt made it.
    advance_.reset();
    try {
        const Date start =
            parse_natural_input_date(value_of(start_date_ctrl), format_, "start date", anchor_);
        const Date end =
            parse_natural_input_date(value_of(end_date_ctrl), format_, "end date", anchor_);
        if (end < start) throw ValidationError("End date must be on or after the start date.");
        // Checked here because key_at() would quietly read a missing selection as the first type.
        if (time_type_ctrl->GetSelection() == wxNOT_FOUND)
            throw ValidationError("Choose a time type.");
        const std::string mode = key_at(time_mode_labels(), time_type_ctrl);
        std::string start_time, end_time;
        // The last argument says that the end falls on a later day, as in an appointment from
        // 22:00 on 19 June to 02:00 on 20 June. For other types both times stay empty.
        if (mode == "specific")
            std::tie(start_time, end_time) = validate_time_range(
                value_of(start_time_ctrl), value_of(end_time_ctrl), end > start);
        const std::string subject = base::trim(value_of(subject_ctrl));
        if (subject.empty()) throw ValidationError("Enter a short subject for the appointment.");

        RecurrenceRule rule;
        rule.pattern = key_at(appointment_repeat_labels(), pattern_ctrl);
        rule.end_mode = key_at(end_mode_labels(), end_mode_ctrl);
        rule.interval = std::max(1, interval_ctrl->GetValue());
        rule.count = std::max(1, count_ctrl->GetValue());
        std::optional<Date> until;
        try {
            until = parse_natural_input_date(value_of(until_ctrl), format_, "recurrence end date",
                                             anchor_);
        } catch (const ValidationError&) {
            // A disabled field cannot be reached to mend it, so its text does not block.
            if (until_ctrl->IsEnabled()) throw;
        }
        // The disabled repeat controls still hold numbers and dates, so the rule goes back to its
        // defaults instead of storing them.
        if (rule.pattern == "none") {
            rule = RecurrenceRule{};
        } else {
            rule.until = until ? iso_date(*until) : std::string();
            // The weekday rule is stored as numbers taken from the start date, so moving the start
            // and saving again gives a new weekday and position.
            if (rule.pattern == "monthly" && monthly_ctrl->GetSelection() == 1) {
                rule.monthly_mode = "nth_weekday";
                rule.monthly_weekday = weekday_index(start);
                rule.monthly_weekday_position = weekday_position_in_month(start);
            }
            // The order of the dates matters just when the series ends on a date. With another end
            // mode, an earlier until date is stored without complaint.
            if (rule.end_mode == "until" && until && *until < start)
                throw ValidationError(
                    "The recurrence end date must be on or after the first appointment date.");
        }

        ReminderSettings reminder;
        // With the box off, the default settings are stored and the text left in the message and
        // sound fields is dropped.
        if (reminder_ctrl->GetValue()) {
            reminder.enabled = true;
            reminder.minutes_before = std::max(1, minutes_ctrl->GetValue());
            reminder.method = key_at(reminder_method_labels(), method_ctrl);
            reminder.message = base::trim(value_of(message_ctrl));
            reminder.sound_path = clean_path_text(value_of(sound_ctrl));
            const bool speaks = reminder.method == "speech" || reminder.method == "speech_sound";
            const bool plays = reminder.method == "sound" || reminder.method == "speech_sound";
            // A reminder must have what its method uses: "speech" needs a message, "sound" needs a
            // path, and "speech_sound" needs both.
            if (speaks && reminder.message.empty())
                throw ValidationError("Enter the reminder message to speak.");
            if (plays && reminder.sound_path.empty())
                throw ValidationError("Choose a sound file for the reminder.");
            // Runs after the reminder's own checks, so a refused reminder does not change the
            // default sound.
            remember_sound(reminder.sound_path);
        }

        Appointment a;
        const std::string now = clock_.stamp();
        // An edited appointment keeps its id, so the caller can tell that it replaces the old one;
        // a new one gets a random id.
        a.appointment_id = edited_ ? edited_->appointment_id : base::random_uuid();
        a.start_date = iso_date(start);
        a.end_date = iso_date(end);
        a.time_mode = mode;
        a.start_time = start_time;
        a.end_time = end_time;
        a.subject = subject;
        // The form has no controls for the task link or the excluded dates. They are carried over
        // from the original, as otherwise an edit would wipe them.
        if (edited_) {
            a.linked_task_id = edited_->linked_task_id;
            a.linked_task_kind = edited_->linked_task_kind;
            a.excluded_dates = edited_->excluded_dates;
        }
        a.suppress_conflict_warnings = no_conflicts_ctrl->GetValue();
        a.meeting_link = base::trim(value_of(meeting_link_ctrl));
        a.attachment_path = base::trim(value_of(attachment_ctrl));
        a.notes = base::trim(value_of(notes_ctrl));
        a.recurrence = rule;
        a.reminder = reminder;
        // The creation time survives an edit, while the update time is new on each save. For a new
        // appointment both are the same stamp.
        a.created_at = edited_ ? edited_->created_at : now;
        a.updated_at = now;

        if (!edited_ && advance_ctrl->GetValue()) {
            const int days = std::max(1, days_ctrl->GetValue());
            // Tests that the earlier day can be represented before the appointment is made from
            // it. With 7 days before 19 June, the advance reminder falls on 12 June.
            if (!shift_days(start, -days))
                throw ValidationError("The advance reminder date is too early.");
            // Made from the finished appointment, so it has to come after the fields above are
            // set.
            advance_ = create_advance_reminder_appointment(a, days, now);
        }
        result_ = a;
    } catch (const ValidationError& error) {
        show_diary_error(this, error.what());
        return false;
    }
    // Closes the dialog after the results are in place, since the caller may read them as soon as
    // it ends.
    shell::end_dialog(this, wxID_OK);
    return true;
}

}  // namespace quilmo::diary
