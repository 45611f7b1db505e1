/*
 * Two modal windows over one task: the first picks a new status, the second shows the task as
 * read-only text and opens its attachment. Neither changes the task itself: the first leaves a
 * status key in result_ for its caller to apply, and the second works on its own copy. Both build
 * their controls through shell::Form, take some keys in a dialog-wide hook before the focused
 * control sees them, and close through shell::end_dialog. The details text is built by a free
 * function that is given today's date, so it can be had without a window.
 */
#include "diary/task_windows.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "diary/data_location.h"
#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/open_targets.h"
#include "diary/task_rules.h"
#include "diary/variant.h"
#include "shell/context_help.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/where_am_i.h"

namespace quilmo::diary {

using shell::wx;

// The task is read only while the controls are built and no reference to it is kept, so the caller
// has to store what result() gives after OK.
TaskStatusDialog::TaskStatusDialog(wxWindow* parent, const TaskItem& task)
    : wxDialog(parent, wxID_ANY, "Change task status") {
    shell::Form form(this, shell::FormSpacing{12, 12, 0, 2, 8, 8});
    form.note("Choose a new status for " + task.subject + ".", 420);
    const auto& labels = editable_task_status_labels();
    int selection = 0;
    // The stored key is turned into its label and that label is looked up among the editable ones.
    // A key without a label, or a label the choice does not offer, leaves row 0 selected.
    if (const auto label = label_of(task_status_labels(), task.status))
        for (size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == *label) selection = int(i);
    status_ctrl = form.choice("Task status", labels, selection);
    auto buttons = form.buttons({{wxID_OK, "&Save", "Save"}, {wxID_CANCEL, "Cancel", "Cancel"}});
    save_button = buttons[0];
    cancel_button = buttons[1];
    form.finish();
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
    save_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { confirm(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        wxWindow* focus = shell::focused_control_of(this);
        if (shell::is_context_help_key(event, quilmo_diary_variant().context_help)) {
            show_diary_help(this, shell::focus_within(focus, status_ctrl)
                                      ? "Task status. Use Up Arrow and Down Arrow to choose the "
                                        "new task status. Press Enter to save the selected status."
                                      : "Change task status. Choose the new status for the task, "
                                        "then press Enter to save or press Escape to leave.");
            return;
        }
        if (shell::is_where_am_i_key(event)) {
            speak(this, where_am_i_text());
            return;
        }
        // Enter is decided here and not left to the default button: on Cancel it cancels, and from
        // any other control, the choice included, it saves. With a modifier held it falls through
        // to Skip().
        if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
            if (shell::focus_within(focus, cancel_button)) {
                shell::end_dialog(this, wxID_CANCEL);
                return;
            }
            confirm();
            return;
        }
        // A hooked key that is not skipped goes no further, so without this the arrows and Escape
        // would stop working.
        event.Skip();
    });
    Fit();
    CentreOnParent();
    shell::give_first_focus(status_ctrl);
}

// The row indexes the editable labels, so it goes back to a key by way of the label and not by
// position in task_status_labels(). Row 2, Waiting, gives "waiting". The result of key_of is used
// unchecked, so each editable label must also be in task_status_labels(). With no row selected the
// key is "not_started".
void TaskStatusDialog::confirm() {
    const int i = status_ctrl->GetSelection();
    result_ = i < 0 ? std::string("not_started")
                    : *key_of(task_status_labels(), editable_task_status_labels()[size_t(i)]);
    shell::end_dialog(this, wxID_OK);
}

std::string TaskStatusDialog::where_am_i_text() const {
    wxWindow* focus = shell::focused_control_of(const_cast<TaskStatusDialog*>(this));
    if (shell::focus_within(focus, status_ctrl))
        return "Task status. Choose Not started, In progress, Waiting, or Completed. Past due is "
               "automatic. Press Enter to save.";
    return "Change task status. Choose the new status, then press Enter or activate Save.";
}

std::string task_details_text(const TaskItem& task, const DateFormat& format,
                              const std::string& time_display, const Date& today) {
    const std::string status =
        label_of(task_status_labels(), effective_task_status(task, today)).value_or("Not started");
    // This text stays when parse_iso_date yields no date.
    std::string due = "No date set";
    if (const auto d = parse_iso_date(task.due_date)) due = format_written_date(*d, format, true);
    const std::string category = base::trim(task.category);
    const std::string attachment = clean_path_text(task.attachment_path);
    const std::string notes = base::trim(task.notes);
    // The percentage is clamped for display whatever the record holds: 140 reads as 100 and -5 as
    // 0. The empty element makes the blank line before the notes.
    return base::join(
        {"Task: " + task.subject, "Status: " + status, "Possible completion date: " + due,
         "Repeats: " + task_recurrence_description(task.recurrence),
         "Category: " + (category.empty() ? std::string("None") : category),
         "Priority: " + label_of(task_priority_labels(), task.priority).value_or("Medium"),
         "Percentage complete: " + std::to_string(std::clamp(task.percent_complete, 0, 100)) +
             " percent",
         "Attachment: " + (attachment.empty() ? std::string("None") : attachment),
         "Reminder: " + task_reminder_description(task.reminder, format, time_display), "",
         "Notes:", notes.empty() ? std::string("No notes") : notes},
        "\n");
}

TaskDetailsDialog::TaskDetailsDialog(wxWindow* parent, const TaskItem& task,
                                     const DateFormat& format, const std::string& time_display,
                                     const Clock& clock)
    : wxDialog(parent, wxID_ANY, "Task details", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      task_(task) {
    shell::Form form(this, shell::FormSpacing{12, 12, 0, 2, 8, 8});
    details_ctrl = new wxTextCtrl(
        form.panel(), wxID_ANY, wx(task_details_text(task, format, time_display, clock.today())),
        wxDefaultPosition, wxSize(520, 280), wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    details_ctrl->SetMinSize(wxSize(520, 280));
    form.add(details_ctrl, "Task details", 1);
    attachment_button = form.button("Open &attachment", wxID_ANY, "Open attachment");
    // The same cleaned-path test decides the "None" in the text and the early return in
    // open_attachment_now(), so the three agree.
    attachment_button->Enable(!clean_path_text(task.attachment_path).empty());
    close_button = form.buttons({{wxID_CLOSE, "&Close", "Close"}})[0];
    form.help(details_ctrl,
              "Task details text. Review the full task details here with the arrow keys.");
    form.help(attachment_button,
              "This is the Open attachment button. Press Enter or Space to open the file linked "
              "to this task.");
    form.help(close_button, "This is the Close button. Press Enter or Space to close this window.");
    form.finish(
        [] {
            return std::string(
                "Task details. Review the task information in the text field. If an attachment "
                "is available, you can open it from the button below.");
        },
        quilmo_diary_variant().context_help);
    SetEscapeId(wxID_CLOSE);
    attachment_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { open_attachment_now(); });
    close_button->Bind(wxEVT_BUTTON,
                       [this](wxCommandEvent&) { shell::end_dialog(this, wxID_CLOSE); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            shell::end_dialog(this, wxID_CLOSE);
            return;
        }
        event.Skip();
    });
    Fit();
    CentreOnParent();
    // Focus starts on Close and not on the text, so Enter straight away closes the window.
    shell::give_first_focus(close_button);
}

// This is public and can be called without the button, whose disabled state only stops clicks, so
// the path is tested again. A failed opening is reported and the window stays open.
void TaskDetailsDialog::open_attachment_now() {
    if (clean_path_text(task_.attachment_path).empty()) return;
    if (!open_attachment(task_.attachment_path))
        show_diary_error(this, "The attachment could not be opened.");
}

}  // namespace quilmo::diary
