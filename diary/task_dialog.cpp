/*
 * Runs the form in which one task is created or edited and turns the typed values into a complete
 * TaskItem. The constructor reads defaults and categories from the store, builds the controls,
 * fills them, and then runs the two rules that enable or disable dependent fields. After that,
 * events drive everything: key presses and buttons lead to the sound helpers, the spoken help
 * texts or save(). Saving checks the fields, puts the finished item in result_ and closes with OK,
 * while a failed check leaves the dialog open. The default sound and the category list are shared
 * by several of these steps, so they must be loaded before the form is built.
 */
#include "diary/task_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "base/uuid.h"
#include "diary/data_location.h"
#include "diary/data_store.h"
#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/reminder_sounds.h"
#include "diary/sound_picker_dialog.h"
#include "diary/task_rules.h"
#include "diary/variant.h"
#include "shell/context_help.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/prompts.h"
#include "shell/where_am_i.h"

namespace quilmo::diary {

namespace {

using shell::wx;

std::string task_text(const wxTextCtrl* t) { return t->GetValue().utf8_string(); }

// Maps the selected row to its key by position, so the choice must have been filled from the same
// table in the same order. With no selection GetSelection gives a negative number, and the
// fallback is returned in place of an out-of-range lookup.
std::string task_key_at(const LabelTable& table, const wxChoice* choice, const char* fallback) {
    const int i = choice->GetSelection();
    return i < 0 ? std::string(fallback) : table[size_t(i)].first;
}

// Past due is absent because it follows from the due date and is not something the user sets. The
// rows of the status choice are read back through this table, so the control and save() stay in
// step when an entry is added here.
const LabelTable& settable_statuses() {
    static const LabelTable t = {{"not_started", "Not started"},
                                 {"in_progress", "In progress"},
                                 {"waiting", "Waiting"},
                                 {"completed", "Completed"}};
    return t;
}

// The start value is clamped first, so a value outside the range cannot reach the control. It
// needs low to be no greater than high.
wxSpinCtrl* task_spin(wxWindow* panel, int low, int high, int value) {
    return new wxSpinCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxSP_ARROW_KEYS, low, high, std::clamp(value, low, high));
}

}  // namespace

// Duplicates are found by exact spelling, so forms that differ in case are both kept: " Home",
// "work", "Work", "Home" gives Home, work, Work.
std::vector<std::string> existing_task_categories(const std::vector<TaskItem>& tasks) {
    std::vector<std::string> out;
    for (const auto& t : tasks) {
        const std::string c = base::trim(t.category);
        if (!c.empty() && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    // A stable sort keeps spellings that fold to the same text in the order in which the tasks
    // first used them.
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return base::casefold(a) < base::casefold(b);
    });
    return out;
}

// A null task means a new one, and a null store leaves the built-in defaults and an empty category
// list. The clock is kept by reference, so the caller's clock must outlive the dialog.
TaskDialog::TaskDialog(wxWindow* parent, const DateFormat& format, DataStore* store,
                       const TaskItem* task, const Clock& clock)
    : wxDialog(parent, wxID_ANY, task ? "Edit task" : "New task", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      format_(format),
      store_(store),
      clock_(clock) {
    // A copy is kept because save() later needs the old id, creation time and follow-up id,
    // whatever happens to the caller's object meanwhile.
    if (task) edited_ = *task;
    if (store_) {
        default_sound_ = store_->settings().default_reminder_sound;
        default_method_ = normalize_reminder_method(store_->settings().default_reminder_method);
        categories_ = existing_task_categories(store_->tasks());
    }
    // The order matters: build() needs categories_, fill() needs the controls, and the rules need
    // the filled values. Setting a choice or checkbox from code sends no event, so the rules have
    // to be run by hand here.
    build();
    fill(task);
    apply_repeat_rule();
    apply_reminder_rule();
    Fit();
    // This comes after Fit() so that the minimum is based on the natural size. A fitted size of
    // 540 by 700, for example, gives a minimum of 600 by 700.
    SetMinSize(wxSize(std::max(600, GetSize().GetWidth()), std::max(420, GetSize().GetHeight())));
    CentreOnParent();
    subject_ctrl->SelectAll();
    shell::give_first_focus(subject_ctrl);
    // Queued for the event loop, so the dialog is raised after the constructor has returned and
    // not in the middle of setting it up.
    CallAfter([this] { Raise(); });
}

// Creates the controls from top to bottom and connects their events. wxWidgets uses creation order
// as the default tab order, so moving a row here also moves it for keyboard users.
void TaskDialog::build() {
    const std::string example = format_.example;
    shell::Form form(this, shell::FormSpacing{12, 12, 0, 2, 6, 6});
    auto grid = form.grid(10);
    subject_ctrl = grid.text("&Task", "", wxTE_PROCESS_ENTER);
    due_ctrl = grid.text("&Possible completion date (" + example + ")", "", wxTE_PROCESS_ENTER);
    repeat_ctrl = grid.choice("Task &repeats", labels_of(task_repeat_labels()), 0);
    interval_ctrl = task_spin(form.panel(), 1, 365, 1);
    grid.add("Repeat e&very", interval_ctrl, "Repeat every");
    // Fetched straight after its row is added, so that the label can be disabled together with the
    // spin control. The reminder labels below are collected in the same way.
    interval_label = grid.last_label();
    status_ctrl = grid.choice("Task &status", labels_of(settable_statuses()), 0);
    // Without the read-only style the user can type a new category as well as pick one from the
    // list.
    category_ctrl = new wxComboBox(form.panel(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                   nullptr, wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    for (const auto& c : categories_) category_ctrl->Append(wx(c));
    grid.add("Task &category", category_ctrl, "Task category");
    // Row 1 is the start value for a new task, and fill() uses the same row for a stored priority
    // that is not in the table.
    priority_ctrl = grid.choice("Task &priority", labels_of(task_priority_labels()), 1);
    percent_ctrl = task_spin(form.panel(), 0, 100, 0);
    grid.add("Percentage com&plete", percent_ctrl, "Percentage complete");
    auto attachment = grid.line("Task atta&chment");
    attachment_ctrl = attachment.text("Task attachment", "", wxTE_PROCESS_ENTER);
    attachment_browse = attachment.button("&Browse", wxID_ANY, "Browse for task attachment");

    form.heading("Task reminder");
    auto reminder = form.grid(10);
    reminder_ctrl = new wxCheckBox(form.panel(), wxID_ANY, "Set task re&minder");
    reminder.add("", reminder_ctrl, "Set task reminder");
    reminder_date_ctrl = reminder.text("Reminder &date (" + example + ")", "", wxTE_PROCESS_ENTER);
    date_label = reminder.last_label();
    reminder_time_ctrl = reminder.text("Reminder &time", "", wxTE_PROCESS_ENTER);
    time_label = reminder.last_label();
    method_ctrl = reminder.choice("Reminder met&hod", labels_of(reminder_method_labels()), 0);
    method_label = reminder.last_label();
    message_ctrl = reminder.text("Reminder me&ssage");
    message_label = reminder.last_label();
    auto sound = reminder.line("Reminder soun&d");
    sound_label = reminder.last_label();
    sound_ctrl = sound.text("Reminder sound");
    choose_sound = sound.button("Ch&oose", wxID_ANY, "Choose reminder sound");
    preview_sound = sound.button("Pre&view", wxID_ANY, "Preview reminder sound");
    browse_sound = sound.button("Bro&wse", wxID_ANY, "Browse for reminder sound");

    notes_ctrl = form.multiline("&Notes", "", 150, 0, 1);
    auto buttons = form.buttons({{wxID_OK, "&Save", "Save"}, {wxID_CANCEL, "Cancel", "Cancel"}});
    save_button = buttons[0];
    cancel_button = buttons[1];
    form.finish();

    // A char hook reaches the dialog before the focused control handles the key, so on_key decides
    // first, and a key it does not skip goes no further.
    Bind(wxEVT_CHAR_HOOK, &TaskDialog::on_key, this);
    // These fields were created with wxTE_PROCESS_ENTER, without which a text control sends no
    // wxEVT_TEXT_ENTER.
    for (wxTextCtrl* field :
         {subject_ctrl, due_ctrl, attachment_ctrl, reminder_date_ctrl, reminder_time_ctrl})
        field->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { enter_to_save(); });
    category_ctrl->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { enter_to_save(); });
    repeat_ctrl->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { apply_repeat_rule(); });
    reminder_ctrl->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { apply_reminder_rule(); });
    method_ctrl->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { apply_reminder_rule(); });
    choose_sound->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_choose_sound(); });
    preview_sound->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_preview_sound(); });
    browse_sound->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse_sound(); });
    attachment_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse_attachment(); });
    // The handler does not skip the event, so the standard OK handling of wxDialog does not close
    // the window. save() must end the dialog itself, which is what lets a failed check keep it
    // open.
    save_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
    // Escape acts as Cancel and never passes through save(), so result_ stays empty.
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
}

// For a new task it sets just the reminder defaults and returns, leaving the other controls as
// build() made them. ChangeValue is used for the text fields because, unlike SetValue, it sends no
// text event.
void TaskDialog::fill(const TaskItem* task) {
    // Stored dates are ISO text and are shown in the user's own format. A blank or unreadable date
    // becomes an empty field.
    auto input = [&](const std::string& iso) {
        const auto d = parse_iso_date(iso);
        return d ? format_input_date(*d, format_) : std::string();
    };
    if (!task) {
        // The default method was normalized in the constructor, so it is one of the three keys
        // speech, sound and speech_sound.
        method_ctrl->SetSelection(index_of_key(reminder_method_labels(), default_method_));
        message_ctrl->ChangeValue("Task reminder");
        sound_ctrl->ChangeValue(wx(default_sound_));
        return;
    }
    subject_ctrl->ChangeValue(wx(task->subject));
    due_ctrl->ChangeValue(wx(input(task->due_date)));
    repeat_ctrl->SetSelection(index_of_key(task_repeat_labels(), task->recurrence.pattern));
    // Stored data may lie outside the range of the control: an interval of 0 is shown as 1, and
    // 400 as 365.
    interval_ctrl->SetValue(std::clamp(task->recurrence.interval, 1, 365));
    status_ctrl->SetSelection(index_of_key(settable_statuses(), task->status));
    category_ctrl->SetValue(wx(task->category));
    priority_ctrl->SetSelection(has_key(task_priority_labels(), task->priority)
                                    ? index_of_key(task_priority_labels(), task->priority)
                                    : 1);
    percent_ctrl->SetValue(std::clamp(task->percent_complete, 0, 100));
    attachment_ctrl->ChangeValue(wx(task->attachment_path));
    reminder_ctrl->SetValue(task->reminder.enabled);
    reminder_date_ctrl->ChangeValue(wx(input(task->reminder.reminder_date)));
    reminder_time_ctrl->ChangeValue(wx(task->reminder.reminder_time));
    method_ctrl->SetSelection(index_of_key(reminder_method_labels(), task->reminder.method));
    message_ctrl->ChangeValue(wx(task->reminder.message));
    // A task without a sound of its own shows the default, so the field is ready if the user later
    // switches to a method that plays one.
    sound_ctrl->ChangeValue(
        wx(task->reminder.sound_path.empty() ? default_sound_ : task->reminder.sound_path));
    notes_ctrl->ChangeValue(wx(task->notes));
}

// Relies on row 0 of the repeat table meaning no repeat. Turning the repeat off also resets the
// interval, so going from every 3 weeks to no repeat and back starts again at 1.
void TaskDialog::apply_repeat_rule() {
    const bool repeats = repeat_ctrl->GetSelection() > 0;
    if (!repeats) interval_ctrl->SetValue(1);
    interval_ctrl->Enable(repeats);
    interval_label->Enable(repeats);
}

// Enables the fields that the checkbox and the method call for. With the reminder on and the
// method "sound", the message is disabled and the sound row enabled; with "speech_sound" both are
// enabled. Disabled fields keep their text, so unticking and ticking again loses nothing.
void TaskDialog::apply_reminder_rule() {
    const bool on = reminder_ctrl->GetValue();
    const std::string method = task_key_at(reminder_method_labels(), method_ctrl, "speech");
    const bool speaks = method == "speech" || method == "speech_sound";
    const bool plays = method == "sound" || method == "speech_sound";
    // Refills an empty sound field when a playing method comes into force. It runs on checkbox and
    // method changes, not on typing, so the user can clear the field and enter another path
    // undisturbed.
    if (on && plays && clean_path_text(task_text(sound_ctrl)).empty() && !default_sound_.empty())
        sound_ctrl->ChangeValue(wx(default_sound_));
    // The element type is spelled out because the pointers have different classes, and a plain
    // braced list could not deduce a common one.
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{reminder_date_ctrl, date_label, reminder_time_ctrl,
                                          time_label, method_ctrl, method_label})
        w->Enable(on);
    message_ctrl->Enable(on && speaks);
    message_label->Enable(on && speaks);
    for (wxWindow* w : std::initializer_list<wxWindow*>{sound_ctrl, sound_label, choose_sound,
                                                        preview_sound, browse_sound})
        w->Enable(on && plays);
}

// Focus goes to the Save button before the checks run, as if the user had moved there. The result
// of save() can be ignored, since by then it has either shown its message or closed the dialog.
void TaskDialog::enter_to_save() {
    save_button->SetFocus();
    save();
}

// Handles the two help keys first, then a plain Enter, and skips the rest so that normal typing
// and navigation go on. Enter with a modifier is also passed on.
void TaskDialog::on_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    wxWindow* focus = shell::focused_control_of(this);
    if (shell::is_context_help_key(event, quilmo_diary_variant().context_help)) {
        show_diary_help(this, help_text());
        return;
    }
    if (shell::is_where_am_i_key(event)) {
        speak(this, where_am_i_text());
        return;
    }
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
        // Enter has to make a new line in the notes, so the key goes on to the control and does
        // not save.
        if (shell::focus_within(focus, notes_ctrl)) {
            event.Skip();
            return;
        }
        // Without this branch, Enter on Cancel or Browse would save the task. Save itself is left
        // out and falls through to the call below.
        if (auto* button = shell::control_kind<wxButton>(focus, this);
            button && button != save_button) {
            // Command events travel up through the parents, so a made-up press reaches handlers
            // bound on the button as well as the dialog's own handling of Cancel.
            wxCommandEvent press(wxEVT_BUTTON, button->GetId());
            press.SetEventObject(button);
            button->ProcessWindowEvent(press);
            return;
        }
        // The key is not skipped afterwards. If it were, the text field would send its own Enter
        // event and saving would run a second time.
        enter_to_save();
        return;
    }
    event.Skip();
}

// Looks for the control that holds the focus and returns its text; the buttons have no entry and
// get the general text at the end. The const_cast is there because the focus helper takes a
// non-const window.
std::string TaskDialog::where_am_i_text() const {
    const std::string example = format_.example;
    wxWindow* focus = shell::focused_control_of(const_cast<TaskDialog*>(this));
    const std::vector<std::pair<wxWindow*, std::string>> texts = {
        {subject_ctrl, "Task. Type the task name or short description."},
        {due_ctrl, "Possible completion date. Type a date such as " + example +
                       ", 19 June, or June 19. This is optional."},
        {repeat_ctrl,
         "Task repeats. Choose whether the task does not repeat, or repeats daily, weekly, "
         "monthly, or yearly. Recurring tasks need a possible completion date."},
        {interval_ctrl, "Repeat every. Choose how often the recurring task repeats."},
        {status_ctrl,
         "Task status. Choose Not started, In progress, Waiting, or Completed. Past due is "
         "automatic when the due date has passed."},
        {category_ctrl,
         "Task category. Type a new category or open the list to choose an existing one."},
        {priority_ctrl, "Task priority. Choose High, Medium, or Low."},
        {percent_ctrl, "Percentage complete. Choose a value from 0 to 100."},
        {attachment_ctrl, "Task attachment. Type or paste a file path, or use Browse."},
        {reminder_ctrl, "Set task reminder. Turn this on to add a reminder for this task."},
        {reminder_date_ctrl,
         "Reminder date. Type the date when the task reminder should happen, for example " +
             example + " or 19 June 2026."},
        {reminder_time_ctrl, "Reminder time. Type a time such as 14:30, 2:30 PM, or 2PM."},
        {method_ctrl, "Reminder method. Choose speech, play sound, or both."},
        {message_ctrl, "Reminder message. Type the message QuilmoDiary should speak or show."},
        {sound_ctrl,
         "Reminder sound. Type or paste a sound path, or use Choose, Preview, or Browse."},
        {notes_ctrl, "Notes. Type any extra details for the task."},
    };
    for (const auto& [control, text] : texts)
        if (shell::focus_within(focus, control)) return text;
    return "Task editor. Tab through the fields, or press Control Shift I on a field to hear "
           "what it does. Enter saves the task.";
}

// Works like where_am_i_text() but answers the context help key, with more on which keys to press.
// It also covers the three sound buttons, while the attachment Browse button, Save and Cancel get
// the general text.
std::string TaskDialog::help_text() const {
    const std::string example = format_.example;
    wxWindow* focus = shell::focused_control_of(const_cast<TaskDialog*>(this));
    const std::vector<std::pair<wxWindow*, std::string>> texts = {
        {subject_ctrl, "Task. Type the task name or a short description."},
        {due_ctrl, "Possible completion date. Type a date such as " + example +
                       ", 19 June, or June 19. This is optional unless the task repeats."},
        {repeat_ctrl,
         "Task repeats. Use Up Arrow and Down Arrow to choose whether the task does not repeat, "
         "or repeats daily, weekly, monthly, or yearly."},
        {interval_ctrl, "Repeat every. Choose how often the recurring task should repeat."},
        {status_ctrl,
         "Task status. Use Up Arrow and Down Arrow to choose Not started, In progress, Waiting, "
         "or Completed. Past due is set automatically."},
        {category_ctrl,
         "Task category. Type a category name or open the list to choose an existing category."},
        {priority_ctrl,
         "Task priority. Use Up Arrow and Down Arrow to choose High, Medium, or Low."},
        {percent_ctrl, "Percentage complete. Choose a value from 0 to 100."},
        {attachment_ctrl,
         "Task attachment. Type or paste a file path, or use Browse to choose a file connected "
         "with this task."},
        {reminder_ctrl, "Set task reminder. Press Space to turn the reminder on or off."},
        {reminder_date_ctrl,
         "Reminder date. Type the date when the reminder should happen, for example " + example +
             " or 19 June 2026."},
        {reminder_time_ctrl, "Reminder time. Type a time such as 14:30, 2:30 PM, or 2PM."},
        {method_ctrl,
         "Reminder method. Choose whether QuilmoDiary should speak a message, play a sound, or "
         "do both."},
        {message_ctrl,
         "Reminder message. Type the reminder message that should be spoken or shown."},
        {sound_ctrl,
         "Reminder sound. Type or paste a sound path, or use Choose, Preview, or Browse."},
        {choose_sound,
         "This is the Choose button. Press Enter or Space to pick a reminder sound from the "
         "available screen reader and system sounds."},
        {preview_sound,
         "This is the Preview button. Press Enter or Space to hear the current reminder sound."},
        {browse_sound,
         "This is the Browse button. Press Enter or Space to choose a reminder sound file."},
        {notes_ctrl,
         "Notes. Type any extra details for the task. Press Enter here to create a new line."},
    };
    for (const auto& [control, text] : texts)
        if (shell::focus_within(focus, control)) return text;
    return "Task editor. Tab through the fields to set the task details, reminder, and notes. "
           "Press Enter to save from most fields, or press Escape to leave without saving.";
}

// Makes the path the default for later reminders. This is written at once, so it stays in force
// even if the user then cancels the task.
void TaskDialog::remember_sound(const std::string& path_text) {
    const std::string path = clean_path_text(path_text);
    // An unchanged path returns here, which avoids a needless write to the store.
    if (path.empty() || !store_ || path == store_->settings().default_reminder_sound) return;
    store_->mutable_settings().default_reminder_sound = path;
    default_sound_ = path;
    // A failed write is reported and goes no further, so a save() that called this still
    // completes. The new default stays in memory in that case.
    try {
        store_->save();
    } catch (const std::exception& error) {
        show_diary_error(
            this, std::string("The reminder sound could not be remembered.\n\n") + error.what());
    }
}

void TaskDialog::on_choose_sound() {
    std::string current = base::trim(task_text(sound_ctrl));
    // With an empty field the picker opens on the default sound. Cancelling it changes neither the
    // field nor the default.
    if (current.empty()) current = default_sound_;
    ReminderSoundPickerDialog picker(this, current);
    if (picker.ShowModal() != wxID_OK) return;
    sound_ctrl->ChangeValue(wx(picker.selected_path()));
    remember_sound(picker.selected_path());
}

void TaskDialog::on_browse_sound() {
    shell::FileRequest request;
    request.title = "Choose reminder sound";
    request.wildcard = "Wave sound files (*.wav)|*.wav";
    // Cancelling the file dialog gives no value, so the field keeps what it had.
    if (const auto chosen = shell::choose_open_file(this, request)) {
        sound_ctrl->ChangeValue(wx(*chosen));
        remember_sound(*chosen);
    }
}

// Plays what is in the field now, so a typed path can be tried before saving; previewing does not
// make it the default.
void TaskDialog::on_preview_sound() {
    const std::string path = clean_path_text(task_text(sound_ctrl));
    if (path.empty()) {
        show_diary_error(this, "Choose a reminder sound first.");
        return;
    }
    play_preview_sound(path);
}

void TaskDialog::on_browse_attachment() {
    shell::FileRequest request;
    request.title = "Choose task attachment";
    request.wildcard = "All files (*.*)|*.*";
    if (const auto chosen = shell::choose_open_file(this, request))
        attachment_ctrl->ChangeValue(wx(*chosen));
}

// Checks and conversion share one try block, so a ValidationError from a check or a called parser
// ends in the same message and leaves the dialog open. result_ is assigned last, so a failed
// attempt never leaves half a task there.
bool TaskDialog::save() {
    try {
        const std::string subject = base::trim(task_text(subject_ctrl));
        if (subject.empty()) throw ValidationError("Enter a short task name.");
        std::string due;
        // The due date is optional, so blank text skips the parser. The reminder date below has no
        // such test, because a reminder that is turned on needs one.
        if (const std::string typed = base::trim(task_text(due_ctrl)); !typed.empty())
            due = iso_date(parse_natural_input_date(typed, format_, "possible completion date",
                                                    clock_.today()));
        TaskRecurrence recurrence{task_key_at(task_repeat_labels(), repeat_ctrl, "none"),
                                  std::max(1, interval_ctrl->GetValue())};
        // The next occurrence is counted from the due date, so a repeating task without one would
        // have no starting point.
        if (recurrence.pattern != "none" && due.empty())
            throw ValidationError("Recurring tasks need a possible completion date.");
        const std::string status = task_key_at(settable_statuses(), status_ctrl, "not_started");
        const std::string priority = task_key_at(task_priority_labels(), priority_ctrl, "medium");
        int percent = std::clamp(percent_ctrl->GetValue(), 0, 100);
        // Completed overrides the spin control: 40 percent is stored as 100. The reverse does not
        // hold, and entering 100 leaves the status alone.
        if (status == "completed") percent = 100;

        // With the checkbox off this default object is what gets stored, so text left in the
        // disabled reminder fields is dropped.
        TaskReminderSettings reminder;
        if (reminder_ctrl->GetValue()) {
            reminder.enabled = true;
            reminder.reminder_date = iso_date(parse_natural_input_date(
                task_text(reminder_date_ctrl), format_, "reminder date", clock_.today()));
            reminder.reminder_time = normalize_time(task_text(reminder_time_ctrl));
            reminder.method = task_key_at(reminder_method_labels(), method_ctrl, "speech");
            reminder.message = base::trim(task_text(message_ctrl));
            reminder.sound_path = clean_path_text(task_text(sound_ctrl));
            if ((reminder.method == "speech" || reminder.method == "speech_sound") &&
                reminder.message.empty())
                throw ValidationError("Enter the reminder message to speak.");
            if ((reminder.method == "sound" || reminder.method == "speech_sound") &&
                reminder.sound_path.empty())
                throw ValidationError("Choose a sound file for the reminder.");
            // Placed after the reminder checks, so a rejected reminder does not change the default
            // sound.
            remember_sound(reminder.sound_path);
        }

        // Reuses the known spelling when the text differs only in case: with "Work" in the list,
        // typing "work" stores "Work". The first match wins, and a blank category stays blank
        // because the list holds no empty names.
        std::string category = base::trim(category_ctrl->GetValue().utf8_string());
        for (const auto& existing : categories_)
            if (base::casefold(existing) == base::casefold(category)) {
                category = existing;
                break;
            }

        // The item is built afresh and not copied from edited_, so a field added to TaskItem must
        // be set here or an edit would reset it. The task id, the follow-up id and the creation
        // time are carried over on an edit.
        TaskItem t;
        // Read once, so a new task gets identical creation and update times.
        const std::string now = clock_.stamp();
        t.task_id = edited_ ? edited_->task_id : base::random_uuid();
        t.subject = subject;
        t.due_date = due;
        t.status = status;
        t.category = category;
        t.priority = priority;
        t.percent_complete = percent;
        t.attachment_path = clean_path_text(task_text(attachment_ctrl));
        t.reminder = reminder;
        t.recurrence = recurrence;
        t.generated_next_task_id = edited_ ? edited_->generated_next_task_id : std::string();
        t.notes = base::trim(task_text(notes_ctrl));
        t.created_at = edited_ ? edited_->created_at : now;
        t.updated_at = now;
        result_ = t;
    } catch (const ValidationError& error) {
        show_diary_error(this, error.what());
        return false;
    }
    // Ends the dialog after result_ is set, because the caller reads the result once the dialog
    // has returned OK.
    shell::end_dialog(this, wxID_OK);
    return true;
}

}  // namespace quilmo::diary
