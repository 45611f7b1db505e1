// The main window's commands: new, edit (one occurrence or the series),
// duplicate, status, details and delete, the conflict question, search and its
// keys, go to date, move to today, the list's keys, next in series and the
// import of the older diary.
#include <algorithm>
#include <set>

#include <quilmo/platform/paths.h>
#include <wx/listbox.h>
#include <wx/weakref.h>

#include "base/text.h"
#include "diary/appointment_dialog.h"
#include "diary/conflicts.h"
#include "diary/data_store.h"
#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/legacy_import.h"
#include "diary/main_frame.h"
#include "diary/query_dialogs.h"
#include "diary/recurrence.h"
#include "diary/recurring_dialogs.h"
#include "diary/task_dialog.h"
#include "diary/task_rules.h"
#include "diary/task_windows.h"
#include "diary/variant.h"
#include "shell/context_help.h"
#include "shell/prompts.h"
#include "shell/speech.h"

namespace quilmo::diary {

namespace {

const char* const GO_TO_DATE_PROMPT =
    "Type a date to display. You can also type a number of days forward or backward from the "
    "currently selected date, or type dates such as 6 May, May 6, 6 May 2026, May 6 2026, or 4 "
    "weeks from now.";

// True only for Yes, so any other answer counts as a refusal. The conflict question passes No as
// its default, the delete questions pass Yes.
bool ask_yes_default(wxWindow* parent, const std::string& message, shell::Answer default_answer) {
    shell::Question q;
    q.message = message;
    q.title = APP_TITLE;
    q.default_answer = default_answer;
    return shell::prompts().ask(parent, q) == shell::Answer::Yes;
}

// A key that is not among the labels reads as "Not started".
std::string status_label_of(const std::string& status) {
    for (const auto& [key, label] : task_status_labels())
        if (key == status) return label;
    return "Not started";
}

bool is_repeating(const Appointment& a) { return a.recurrence.pattern != "none"; }

}  // namespace

// The row number indexes occurrences_ directly, so that vector must keep the same order as the
// list's rows. Empty in the tasks view, with no selection, or when the row lies past the vector's
// end. The result is a copy, so it outlives a refill of the list.
std::optional<AppointmentOccurrence> MainFrame::selected_occurrence() const {
    if (view_mode() == "tasks") return std::nullopt;
    const int row = list->selected();
    if (row == wxNOT_FOUND || size_t(row) >= occurrences_.size()) return std::nullopt;
    return occurrences_[size_t(row)];
}

// The tasks view's counterpart, with visible_tasks_ in step with the rows. Outside that view it is
// empty, so at most one of the two selections has a value.
std::optional<TaskItem> MainFrame::selected_task() const {
    if (view_mode() != "tasks") return std::nullopt;
    const int row = list->selected();
    if (row == wxNOT_FOUND || size_t(row) >= visible_tasks_.size()) return std::nullopt;
    return visible_tasks_[size_t(row)];
}

void MainFrame::report(const std::string& message) {
    set_status_message(message);
    speak_status(message);
}

// True means the command has been refused and the user told why, so the caller must return at
// once. Commands call it before they open an editor or touch the store.
bool MainFrame::refuse_when_read_only(const std::string& command) {
    if (!store_.read_only()) return false;
    report(command + " cannot be used while the diary is open read only.");
    return true;
}

void MainFrame::report_save_failure(const std::string& words, const std::string& reason) {
    (void)save_reports_.report(this, shell::SaveResult::failure(data_path_, reason),
                               words + "\n\n{reason}");
}

void MainFrame::report_saved() {
    (void)save_reports_.report(this, shell::SaveResult::success(data_path_));
}

// Runs change with the store's saves held, then hands the waiting write to save_later, or reports
// success at once if none is waiting. True means the store took the change, not that the file is
// already written. On false the failure has been reported and the list refilled, so callers must
// skip their finishing step.
bool MainFrame::store_change(const std::function<void()>& change) {
    // The whole file is written on a worker: at a real life's size it takes longer
    // than the next key may wait. A refused save still throws here.
    struct Held {
        // Releases the hold on every way out, including an exception that the catch below does not
        // take. On the normal path hold_saves(false) therefore runs twice.
        DataStore& store;
        ~Held() { store.hold_saves(false); }
    } held{store_};
    try {
        store_.hold_saves(true);
        change();
        store_.hold_saves(false);
        if (auto write = store_.held_write())
            save_later(std::move(*write), "The diary could not be saved.");
        else
            report_saved();
        return true;
    } catch (const DataSaveError& error) {
        report_save_failure("The diary could not be saved.", error.what());
        // Shows the list as the store now stands after the refused save, instead of leaving rows
        // from before the attempt.
        refresh_list(false);
        schedule_list_focus();
        return false;
    }
}

// CallAfter runs the focus change once the current event is done, when a closing dialog no longer
// competes for it. The list may be gone by then; the weak reference then tests false. Nothing
// happens if the list already has the focus.
void MainFrame::schedule_list_focus() {
    wxWeakRef<RowList> target(list);
    CallAfter([target] {
        if (target && !target->HasFocus()) target->SetFocus();
    });
}

// Puts the focus back where it was before a dialog opened. Callers pass what FindFocus returned,
// which can be null. The control may also have been destroyed or hidden before the callback runs,
// and then the focus is left alone.
void MainFrame::schedule_focus_restore(wxWindow* control) {
    if (!control) return;
    wxWeakRef<wxWindow> target(control);
    CallAfter([target] {
        if (target && target->IsShownOnScreen() && !target->HasFocus()) target->SetFocus();
    });
}

// An id that is not in the list, or an empty one, selects the first row; a deletion relies on this
// to leave something selected. When a series shows several rows with the same id, the earliest row
// wins.
void MainFrame::select_appointment(const std::string& appointment_id) {
    if (occurrences_.empty()) return;
    size_t row = 0;
    for (size_t i = 0; i < occurrences_.size(); ++i)
        if (occurrences_[i].appointment.appointment_id == appointment_id) {
            row = i;
            break;
        }
    list->select(int(row));
    update_summary_for_selection();
}

// Unlike select_appointment, an id that is not found leaves the selection as it is.
void MainFrame::select_task(const std::string& task_id) {
    for (size_t i = 0; i < visible_tasks_.size(); ++i)
        if (visible_tasks_[i].task_id == task_id) {
            list->select(int(i));
            update_summary_for_selection();
            return;
        }
}

// True when nothing clashes or the user chooses to save anyway. Callers pass the id of the record
// being changed as exclude_id, and nothing for a new one. It only asks, so it must come before the
// store is changed.
bool MainFrame::confirm_conflicts(const Appointment& appointment,
                                  const std::optional<std::string>& exclude_id) {
    const auto clashes =
        find_conflicts(appointment, store_.appointments(), clock_.today(), exclude_id);
    if (clashes.empty()) return true;
    std::string text = "This appointment appears to conflict with existing appointments.\n\n";
    // Names three clashes at the most: with five, the first three are listed and the other two are
    // not mentioned.
    for (size_t i = 0; i < clashes.size() && i < 3; ++i) {
        const Appointment& a = clashes[i].appointment;
        text += friendly_date(clashes[i].occurrence_date) + ", " +
                time_description(a.time_mode, a.start_time, a.end_time, time_display()) + ", " +
                a.subject + "\n";
    }
    text += "\nDo you want to save it anyway?";
    return ask_yes_default(this, text, shell::Answer::No);
}

// The common last step after an appointment is stored or deleted. The order matters: the year and
// date are set before the list is refilled, and the row is picked after it, because
// select_appointment searches the refilled occurrences_. Without saved, as after a deletion, the
// date stays and the first row is selected.
void MainFrame::finish_appointment_change(const std::optional<Appointment>& saved,
                                          const std::string& message) {
    if (saved) {
        ensure_year_present(year_of(saved->start_day()));
        set_selected_date(saved->start_day());
    }
    refresh_list(false);
    select_appointment(saved ? saved->appointment_id : std::string());
    schedule_list_focus();
    publish_phone_calendar();
    report_when_saved(message);
}

// After a deletion task_id is empty, matches no row, and the selection stays as refresh_list left
// it.
void MainFrame::finish_task_change(const std::string& task_id, const std::string& message) {
    refresh_list(false);
    select_task(task_id);
    schedule_list_focus();
    publish_phone_calendar();
    report_when_saved(message);
}

// Callers pass either appointment, to edit a stored record, or template_, to start a new one from
// prepared values, and null for the other. The results are copied out before the dialog is
// destroyed. Empty when the user cancels or the dialog has no result.
std::optional<MainFrame::EditorResult> MainFrame::show_editor(const Appointment* appointment,
                                                              const Appointment* template_) {
    AppointmentDialog dialog(this, date_format_, &store_, appointment, template_, selected_date(),
                             clock_);
    schedule_diary_foreground(&dialog, dialog.start_date_ctrl);
    if (dialog.ShowModal() != wxID_OK || !dialog.result()) return std::nullopt;
    return EditorResult{*dialog.result(), dialog.advance_reminder_result()};
}

// A null task opens the editor for a new one; empty means nothing is to be saved.
std::optional<TaskItem> MainFrame::show_task_editor(const TaskItem* task) {
    TaskDialog dialog(this, date_format_, &store_, task, clock_);
    schedule_diary_foreground(&dialog, dialog.subject_ctrl);
    if (dialog.ShowModal() != wxID_OK || !dialog.result()) return std::nullopt;
    return *dialog.result();
}

void MainFrame::save_new_appointment(const EditorResult& result, const std::string& message) {
    // Both questions come before anything is stored, so No to either leaves the diary untouched.
    // No to the first skips the second.
    if (!confirm_conflicts(result.appointment, std::nullopt) ||
        (result.advance && !confirm_conflicts(*result.advance, std::nullopt))) {
        schedule_list_focus();
        return;
    }
    // The appointment and its advance reminder go in under one store_change, so they share one
    // held write and one failure report.
    if (!store_change([&] {
            store_.add(result.appointment);
            if (result.advance) store_.add(*result.advance);
        }))
        return;
    // finish_appointment_change sees to the appointment's own year only. A reminder entry on 30
    // December 2026 for an appointment on 2 January 2027 needs 2026 to be present as well.
    if (result.advance) ensure_year_present(year_of(result.advance->start_day()));
    finish_appointment_change(result.appointment,
                              result.advance ? message + " with advance reminder" : message);
}

void MainFrame::on_new() {
    if (refuse_when_read_only(view_mode() == "tasks" ? "New task" : "New appointment")) return;
    if (view_mode() == "tasks") {
        const auto task = show_task_editor(nullptr);
        if (!task) return;
        if (store_change([&] { store_.add_task(*task); }))
            finish_task_change(task->task_id, "Task added");
        return;
    }
    const AppSettings& s = store_.settings();
    // Goes to the editor as a template, so the result is added as a new record. The reminder is
    // off, but its minutes, method, message and sound are already filled in for when the user
    // turns it on.
    Appointment blank;
    blank.start_date = blank.end_date = iso_date(selected_date());
    blank.time_mode = "all_day";
    blank.reminder.enabled = false;
    blank.reminder.minutes_before = 15;
    blank.reminder.method = normalize_reminder_method(s.default_reminder_method);
    blank.reminder.message = "Appointment reminder";
    blank.reminder.sound_path = s.default_reminder_sound;
    const auto result = show_editor(nullptr, &blank);
    if (result) save_new_appointment(*result, "Appointment added");
}

void MainFrame::on_edit() {
    if (refuse_when_read_only(view_mode() == "tasks" ? "Edit task" : "Edit appointment")) return;
    if (view_mode() == "tasks") {
        const auto task = selected_task();
        if (!task) return;
        const auto edited = show_task_editor(&*task);
        if (!edited) return;
        if (store_change([&] { store_.update_task(*edited); }))
            finish_task_change(edited->task_id, "Task updated");
        return;
    }
    const auto occurrence = selected_occurrence();
    if (!occurrence) return;
    // A single appointment goes straight to the editor. Only a repeating one needs the question
    // whether this date or the whole series is meant.
    if (!is_repeating(occurrence->appointment)) {
        edit_whole_record(occurrence->appointment);
        return;
    }
    RecurringEditDialog dialog(this, *occurrence);
    if (dialog.ShowModal() != wxID_OK) return;
    if (dialog.edit_mode() == "series")
        edit_whole_record(occurrence->appointment);
    else if (dialog.edit_mode() == "one")
        edit_one_occurrence(*occurrence);
}

// If the store no longer has this id, the copy from the list is edited instead.
void MainFrame::edit_whole_record(const Appointment& shown) {
    // The stored record, not the copy the list holds: it may have changed since.
    Appointment stored = shown;
    for (const Appointment& a : store_.appointments())
        if (a.appointment_id == shown.appointment_id) stored = a;
    const auto result = show_editor(&stored, nullptr);
    if (!result) return;
    Appointment edited = result->appointment;
    // The record's own id is passed, or the edited version could clash with its own stored one.
    if (!confirm_conflicts(edited, stored.appointment_id)) {
        schedule_list_focus();
        return;
    }
    // A series turned single drops the dates it gave away: they would hide it.
    edited.excluded_dates =
        is_repeating(edited) ? stored.excluded_dates : std::vector<std::string>{};
    if (store_change([&] { store_.update(edited); }))
        finish_appointment_change(edited, "Appointment updated");
}

// Splits one date off a series. In a weekly series on 4, 11 and 18 May 2026, editing the 11th adds
// 2026-05-11 to the series' excluded dates and stores the edited appointment as a record of its
// own. Until store_change runs, only the local copy of the series is altered, so cancelling the
// editor changes nothing.
void MainFrame::edit_one_occurrence(const AppointmentOccurrence& occurrence) {
    Appointment series = occurrence.appointment;
    for (const Appointment& a : store_.appointments())
        if (a.appointment_id == series.appointment_id) series = a;
    const std::string instance = iso_date(occurrence.instance_start_date);
    // Keeps each date in the list once, even if this one was already excluded.
    if (std::find(series.excluded_dates.begin(), series.excluded_dates.end(), instance) ==
        series.excluded_dates.end())
        series.excluded_dates.push_back(instance);
    series.updated_at = clock_.stamp();
    const Appointment template_ =
        make_duplicate_template(series, occurrence.instance_start_date, clock_.stamp());
    const auto result = show_editor(nullptr, &template_);
    if (!result) return;
    // The stored series still covers this date until the update below, so the series' id is
    // passed; otherwise the replacement could clash with the very occurrence it replaces. The
    // advance reminder is checked as a new appointment.
    if (!confirm_conflicts(result->appointment, series.appointment_id) ||
        (result->advance && !confirm_conflicts(*result->advance, std::nullopt))) {
        schedule_list_focus();
        return;
    }
    // The exclusion and the replacement belong together: with only the first the appointment would
    // vanish from its day, with only the second it would show twice.
    if (!store_change([&] {
            store_.update(series);
            store_.add(result->appointment);
            if (result->advance) store_.add(*result->advance);
        }))
        return;
    if (result->advance) ensure_year_present(year_of(result->advance->start_day()));
    finish_appointment_change(result->appointment, "Appointment updated");
}

void MainFrame::on_duplicate() {
    // Comes before the read-only check, so in the tasks view the command does nothing and says
    // nothing.
    if (view_mode() == "tasks") return;
    if (refuse_when_read_only("Duplicate appointment")) return;
    const auto occurrence = selected_occurrence();
    if (!occurrence) return;
    std::optional<Date> when;
    {
        // The inner block destroys the date dialog before the editor opens; only the chosen date
        // is carried out of it.
        DuplicateAppointmentDialog dialog(this, *occurrence, date_format_);
        if (dialog.ShowModal() == wxID_OK) when = dialog.selected_date();
    }
    if (!when) return;
    // Passed as a template, so the result is added under save_new_appointment, with its conflict
    // questions, and the original stays as it was.
    const Appointment template_ =
        make_duplicate_template(occurrence->appointment, *when, clock_.stamp());
    const auto result = show_editor(nullptr, &template_);
    if (result) save_new_appointment(*result, "Appointment duplicated");
}

// One command with two meanings: a status change in the tasks view, a duplicate in the others.
// Alt+S in the task list comes here too.
void MainFrame::on_third_action() {
    if (view_mode() != "tasks") {
        on_duplicate();
        return;
    }
    if (refuse_when_read_only("Change status")) return;
    if (const auto task = selected_task()) change_task_status(*task);
}

void MainFrame::change_task_status(const TaskItem& task) {
    std::optional<std::string> status;
    {
        TaskStatusDialog dialog(this, task);
        if (dialog.ShowModal() == wxID_OK) status = dialog.result();
    }
    if (!status) {
        schedule_list_focus();
        return;
    }
    apply_task_status(task, *status, "Task status updated");
}

// Shared by the status dialog and the Ctrl+digit keys. It works on a copy, so a refused save
// leaves the caller's task as it was.
void MainFrame::apply_task_status(const TaskItem& task, const std::string& status,
                                  const std::string& message) {
    TaskItem changed = task;
    changed.status = status;
    // Completing a task also sets it to 100 percent; the other statuses leave the percentage
    // alone.
    if (status == "completed") changed.percent_complete = 100;
    changed.updated_at = clock_.stamp();
    if (store_change([&] { store_.update_task(changed); }))
        finish_task_change(changed.task_id, message);
}

void MainFrame::apply_task_status_shortcut(const std::string& status) {
    const auto task = selected_task();
    // With no task selected, or with the status already set, it stops silently before the
    // read-only message and without a needless write.
    if (!task || task->status == status) return;
    if (refuse_when_read_only("Change status")) return;
    apply_task_status(*task, status, "Task marked " + status_label_of(status));
}

// Changes nothing in the store, so it has no read-only check and works in a diary opened read
// only.
void MainFrame::on_view_details() {
    if (view_mode() == "tasks") {
        const auto task = selected_task();
        if (!task) return;
        TaskDetailsDialog dialog(this, *task, date_format_, time_display(), clock_);
        dialog.ShowModal();
    } else {
        const auto occurrence = selected_occurrence();
        if (!occurrence) return;
        DetailsDialog dialog(this, *occurrence, time_display());
        dialog.ShowModal();
    }
    schedule_list_focus();
}

void MainFrame::on_delete() {
    if (refuse_when_read_only(view_mode() == "tasks" ? "Delete task" : "Delete appointment"))
        return;
    if (view_mode() == "tasks") {
        const auto task = selected_task();
        if (!task) return;
        if (!ask_yes_default(this, "Delete the task '" + task->subject + "'?",
                             shell::Answer::Yes)) {
            schedule_list_focus();
            return;
        }
        if (store_change([&] { store_.delete_task(task->task_id); }))
            finish_task_change(std::string(), "Task deleted");
        return;
    }
    const auto occurrence = selected_occurrence();
    if (!occurrence) return;
    // Refers into the local occurrence, not into the list, so it stays valid after
    // finish_appointment_change refills the rows.
    const Appointment& a = occurrence->appointment;
    if (is_repeating(a)) {
        std::string mode;
        {
            RecurringDeleteDialog dialog(this, *occurrence);
            if (dialog.ShowModal() == wxID_OK) mode = dialog.delete_mode();
        }
        // An empty mode means the dialog was cancelled.
        if (mode.empty()) return;
        // "one" excludes this date and keeps the series. Any other mode falls through to the
        // question below and removes the whole record.
        if (mode == "one") {
            Appointment series = a;
            for (const Appointment& stored : store_.appointments())
                if (stored.appointment_id == a.appointment_id) series = stored;
            const std::string instance = iso_date(occurrence->instance_start_date);
            // A date that is already excluded needs no write, yet the list is still refreshed
            // below so that the row can go.
            if (std::find(series.excluded_dates.begin(), series.excluded_dates.end(), instance) ==
                series.excluded_dates.end()) {
                series.excluded_dates.push_back(instance);
                series.updated_at = clock_.stamp();
                if (!store_change([&] { store_.update(series); })) return;
            }
            finish_appointment_change(std::nullopt, "Appointment deleted");
            return;
        }
    }
    // Reached by single appointments and by whole series, which are thus confirmed a second time
    // after the mode was chosen.
    if (!ask_yes_default(this, "Delete the appointment '" + a.subject + "'?", shell::Answer::Yes)) {
        schedule_list_focus();
        return;
    }
    if (store_change([&] { store_.remove(a.appointment_id); }))
        finish_appointment_change(std::nullopt, "Appointment deleted");
}

namespace {

const char* const LEGACY_IMPORT_STARTED = "Importing appointments from the previous QuilmoDiary";

}  // namespace

// The reading and the write of the file run on workers: an old diary of twenty
// thousand entries would otherwise hold the window for its whole length.
void MainFrame::on_import_legacy() {
    if (refuse_when_read_only("Import previous diary")) return;
    const std::filesystem::path path = platform::map_windows_path(LEGACY_CALENDAR_PATH);
    std::error_code ec;
    // The error_code form does not throw, so a path that cannot be examined is reported as not
    // found.
    if (!std::filesystem::is_regular_file(path, ec)) {
        show_diary_error(this, "The previous QuilmoDiary file was not found.\n\n" + path.string());
        return;
    }
    // A second request while an import runs only repeats the announcement. The flag is set here
    // and cleared in finish_legacy_import.
    if (legacy_import_running_) {
        speak_status(LEGACY_IMPORT_STARTED);
        return;
    }
    legacy_import_running_ = true;
    legacy_import_focus_ = FindFocus();
    // Collected here, before the worker starts, so that the worker checks for duplicates against
    // its own set and never reads the store.
    std::set<std::string> signatures;
    for (const Appointment& a : store_.appointments()) signatures.insert(appointment_signature(a));
    speak_status(LEGACY_IMPORT_STARTED);
    // The lambda is mutable because the worker adds to its set of signatures as it goes. The stamp
    // is taken once, so the whole import uses the same one.
    legacy_import_task_.start([this, path, signatures = std::move(signatures),
                               now = clock_.stamp()](const shell::TaskContext& task) mutable {
        LegacyImportOutcome outcome;
        try {
            LegacyImport imported =
                import_legacy_calendar_text(read_legacy_calendar(path), now, [&](int percent) {
                    task.post([this, percent] {
                        set_status_message(std::string(LEGACY_IMPORT_STARTED) + ", " +
                                           std::to_string(percent) + " percent");
                    });
                });
            // Stored and just-added appointments both count as there.
            for (Appointment& a : imported.appointments)
                if (signatures.insert(appointment_signature(a)).second)
                    outcome.fresh.push_back(std::move(a));
            if (!imported.warnings.empty()) outcome.first_warning = imported.warnings.front();
        } catch (const std::exception& error) {
            // The error travels as text in the outcome instead of leaving the worker as an
            // exception. The outcome is posted either way, so finish_legacy_import runs after a
            // failed read too.
            outcome.read_error = "The previous QuilmoDiary file could not be read.\n\n" +
                                 path.string() + "\n\n" + error.what();
        }
        task.post([this, outcome = std::move(outcome)]() mutable {
            finish_legacy_import(std::move(outcome));
        });
    });
}

void MainFrame::finish_legacy_import(LegacyImportOutcome outcome) {
    // Each way out of the import goes through end: a failed read, a refused store, nothing to
    // write, and the finished write. Leaving it out would keep legacy_import_running_ set, and
    // later requests would only repeat the announcement. The focus goes back to the noted control
    // if it is still there and shown, otherwise to the list.
    const auto end = [this](const std::function<void()>& tell) {
        legacy_import_running_ = false;
        tell();
        wxWindow* back = legacy_import_focus_.get();
        // Refilling the pickers drops a picker's focus without a word to the
        // window, which then comes back from the report with nothing focused.
        schedule_diary_foreground(this, back && back->IsShownOnScreen() ? back : list);
    };
    if (!outcome.read_error.empty()) {
        end([&] { show_diary_error(this, outcome.read_error); });
        return;
    }
    const size_t count = outcome.fresh.size();
    std::string text =
        "Imported " + std::to_string(count) + (count == 1 ? " appointment." : " appointments.");
    if (!outcome.first_warning.empty()) text += "\n\n" + outcome.first_warning;
    // Stays empty when every entry was already in the diary; the report then follows at once, with
    // no write.
    std::optional<PendingWrite> write;
    if (count > 0) {
        try {
            write = store_.add_all(std::move(outcome.fresh));
        } catch (const DataSaveError& error) {
            end([&] { report_save_failure("The diary could not be saved.", error.what()); });
            return;
        }
    }
    // load_years refills the pickers, so the selected date is noted first and put back afterwards.
    const Date kept = selected_date();
    load_years();
    set_selected_date(kept);
    refresh_list(true);
    if (!write) {
        end([&] { show_read_only_message(this, text); });
        return;
    }
    // The worker returns an empty string for success and the error's text for failure, which the
    // second lambda turns into a report. That lambda runs after this function has returned, so it
    // holds end and text by value.
    legacy_save_task_.run(
        [write = *write](const shell::TaskContext&) -> std::string {
            try {
                write.run();
                return {};
            } catch (const DataSaveError& error) {
                return error.what();
            }
        },
        [this, end, text](std::string failure) {
            end([&] {
                if (failure.empty()) {
                    report_saved();
                    show_read_only_message(this, text);
                } else {
                    report_save_failure("The diary could not be saved.", failure);
                }
            });
        });
}

SearchResults MainFrame::matching_occurrences(const std::string& keyword) const {
    return search_appointments(store_.appointments(), keyword, selected_date(), clock_.today());
}

// The date and view are set before the refill and the row is picked after it, since
// select_appointment can only find what the new list holds.
void MainFrame::activate_occurrence(const AppointmentOccurrence& occurrence, bool announce_count) {
    set_selected_date(occurrence.instance_start_date);
    if (view_mode() != "day") set_view_mode("day", false);
    refresh_list(announce_count);
    select_appointment(occurrence.appointment.appointment_id);
    schedule_list_focus();
}

// Indexes count from 0 and the message from 1: index 4 of 12 results reads "Search result 5 of
// 12". An index out of range is ignored. current_index is kept so that find next and find previous
// go on from here.
void MainFrame::jump_to_search_index(int index) {
    if (index < 0 || size_t(index) >= search_state_.results.size()) return;
    search_state_.current_index = index;
    const AppointmentOccurrence occurrence = search_state_.results.at(size_t(index));
    activate_occurrence(occurrence, false);
    set_status_message("Search result " + std::to_string(index + 1) + " of " +
                       std::to_string(search_state_.results.size()) + ": " +
                       occurrence.appointment.subject);
}

void MainFrame::on_find() {
    // Noted before the dialog takes the focus, so that a cancelled or fruitless search can return
    // to it.
    wxWindow* noted = FindFocus();
    SearchRequest request;
    {
        SearchDialog dialog(this, search_state_.keyword);
        if (dialog.ShowModal() != wxID_OK) {
            schedule_focus_restore(noted);
            return;
        }
        request = dialog.result();
    }
    auto matches = matching_occurrences(request.keyword);
    if (matches.empty()) {
        // Keeps the keyword for the next search dialog but drops the old results, so find next
        // then answers "No active search".
        search_state_ = SearchNavigationState{request.keyword, {}, -1};
        speak_status("No matching appointments");
        show_diary_information(this, "No appointments matched that search.");
        schedule_focus_restore(noted);
        return;
    }
    const Date from = selected_date();
    // Index -1 means no result has been visited yet: find next then starts at the first and find
    // previous at the last.
    search_state_ = SearchNavigationState{request.keyword, std::move(matches), -1};
    const SearchResults& results = search_state_.results;
    if (request.scope == "forward" || request.scope == "backward") {
        const bool forward = request.scope == "forward";
        std::optional<size_t> found;
        if (forward) {
            // The forward lookup signals "none" with an index equal to size(), the backward one
            // with an empty optional; both end up as an empty found.
            if (const size_t i = results.first_starting_from(from); i < results.size()) found = i;
        } else {
            found = results.last_starting_by(from);
        }
        // The results stay in search_state_, so find next and find previous can still step through
        // the matches on the other side.
        if (!found) {
            speak_status(forward ? "No later matching appointment"
                                 : "No earlier matching appointment");
            show_diary_information(this, forward ? "No later appointments matched that search."
                                                 : "No earlier appointments matched that search.");
            schedule_focus_restore(noted);
            return;
        }
        jump_to_search_index(int(*found));
        return;
    }
    SetFocus();
    std::optional<size_t> chosen;
    {
        const std::string shown_time = time_display();
        // Labels are made row by row on request. The lambda refers to the results inside
        // search_state_, which must not be replaced while the dialog is open.
        SearchResultsDialog dialog(this, results.size(), [&results, shown_time](size_t row) {
            return occurrence_label(results.at(row), shown_time);
        });
        if (dialog.ShowModal() == wxID_OK) chosen = dialog.selected_index();
    }
    if (chosen)
        jump_to_search_index(int(*chosen));
    else
        schedule_focus_restore(noted);
}

void MainFrame::on_find_next() {
    const int n = int(search_state_.results.size());
    if (n == 0) {
        speak_status("No active search");
        return;
    }
    const int next = search_state_.current_index + 1;
    // Wraps round: with 12 results, index 11 gives 12, which becomes 0.
    jump_to_search_index(next >= n ? 0 : next);
}

void MainFrame::on_find_previous() {
    const int n = int(search_state_.results.size());
    if (n == 0) {
        speak_status("No active search");
        return;
    }
    const int previous = search_state_.current_index - 1;
    // Wraps the other way: with 12 results, index 0 gives -1, which becomes 11. The unvisited -1
    // gives -2 and also lands on 11.
    jump_to_search_index(previous < 0 ? n - 1 : previous);
}

void MainFrame::on_go_to_date() {
    wxWindow* noted = FindFocus();
    std::optional<Date> chosen;
    {
        DateQueryDialog dialog(this, "Go to date", GO_TO_DATE_PROMPT, date_format_, true, false,
                               selected_date());
        if (dialog.ShowModal() == wxID_OK) chosen = dialog.value();
    }
    if (!chosen) {
        schedule_focus_restore(noted);
        return;
    }
    set_selected_date(*chosen);
    // Only the tasks view is left for the day view; other views stay and show the new date.
    if (view_mode() == "tasks") set_view_mode("day", false);
    refresh_list(true, true);
    list->SetFocus();
    schedule_list_focus();
}

// Keeps the current view and moves to the primary filter, not to the list.
void MainFrame::on_move_to_today() {
    set_selected_date(clock_.today());
    refresh_list(true, false);
    focus_primary_filter();
}

void MainFrame::on_focus_list() {
    list->SetFocus();
    // An existing selection is kept. An empty list gets the focus but no row.
    if (list->row_count() > 0 && list->selected() == wxNOT_FOUND) {
        list->select(0);
        update_summary_for_selection();
    }
}

// Looks the series up in the store again, so dates excluded since the list was filled are
// respected. Empty for a single appointment or when nothing follows within the range.
std::optional<AppointmentOccurrence> MainFrame::find_next_occurrence_in_series(
    const AppointmentOccurrence& occurrence) const {
    Appointment a = occurrence.appointment;
    for (const Appointment& stored : store_.appointments())
        if (stored.appointment_id == a.appointment_id) a = stored;
    if (!is_repeating(a)) return std::nullopt;
    const Date today = clock_.today();
    const Date first = add_days(occurrence.instance_start_date, 1);
    // The search ends five years after its first day or after today, whichever is earlier. From 10
    // May 2026 with today 1 May 2026, it runs from 11 May 2026 to 1 May 2031.
    const Date last = std::min(add_years(first, 5), add_years(today, 5));
    for (auto& o : expand_occurrences(a, first, last, today))
        if (o.instance_start_date > occurrence.instance_start_date) return o;
    return std::nullopt;
}

void MainFrame::on_next_in_series() {
    const auto occurrence = selected_occurrence();
    if (!occurrence) return;
    const auto next = find_next_occurrence_in_series(*occurrence);
    // Also the answer for an appointment that does not repeat.
    if (!next) {
        speak_status("No later appointment in this series");
        return;
    }
    set_selected_date(next->instance_start_date);
    if (view_mode() != "day") set_view_mode("day", false);
    refresh_list(true);
    select_appointment(next->appointment.appointment_id);
    schedule_list_focus();
}

// Sees keys before the list does. Handled keys return without Skip, which ends them here; the rest
// must reach Skip at the end or the list would lose its own keys, such as the arrows.
void MainFrame::on_list_char_hook(wxKeyEvent& event) {
    if (shell::is_context_help_key(event, quilmo_diary_variant().context_help)) {
        show_diary_help(this, context_help_text());
        return;
    }
    const int code = event.GetKeyCode();
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
        on_view_details();
        return;
    }
    // "Task &status" labels the filter, but the list's help promises Alt+S for
    // the status change: in the list, the list wins.
    if (view_mode() == "tasks" && event.GetModifiers() == wxMOD_ALT &&
        (code == 'S' || code == 's')) {
        on_third_action();
        return;
    }
    if (code == WXK_ESCAPE && !event.HasAnyModifiers()) {
        focus_primary_filter();
        return;
    }
    event.Skip();
}

void MainFrame::on_list_key_down(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (event.GetModifiers() == wxMOD_CONTROL) {
        // The order matches the digits: Ctrl+3 gives '3' - '1' = 2, "waiting". Changing the order
        // changes what the keys do.
        static const char* const statuses[] = {"not_started", "in_progress", "waiting",
                                               "completed"};
        int digit = -1;
        if (code >= '1' && code <= '4') digit = code - '1';
        if (code >= WXK_NUMPAD1 && code <= WXK_NUMPAD4) digit = code - WXK_NUMPAD1;
        // Outside the tasks view Ctrl+digit is not handled here and goes on to Skip.
        if (digit >= 0 && view_mode() == "tasks") {
            apply_task_status_shortcut(statuses[digit]);
            return;
        }
    }
    if ((code == WXK_DELETE || code == WXK_NUMPAD_DELETE) && !event.HasAnyModifiers()) {
        on_delete();
        return;
    }
    event.Skip();
}

}  // namespace quilmo::diary
