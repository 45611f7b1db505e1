// QuilmoDiary's line of the conformance suite: the main window over a few
// appointments and tasks, the editors, prompts and small windows it opens,
// its saves, data file and data-folder move.
#include <fstream>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "diary/appointment_dialog.h"
#include "diary/data_location.h"
#include "diary/data_store.h"
#include "diary/diary_shell.h"
#include "diary/holiday_dialogs.h"
#include "diary/main_frame.h"
#include "diary/options_dialog.h"
#include "diary/query_dialogs.h"
#include "diary/recurring_dialogs.h"
#include "diary/sound_picker_dialog.h"
#include "diary/task_dialog.h"
#include "diary/task_windows.h"
#include "diary/variant.h"
#include "shell/scheduler.h"
#include "shell/tests/conformance.h"

namespace {

using namespace quilmo;
using namespace quilmo::diary;
using shell::testing::ConformanceRun;
using shell::testing::press;

MainFrame* frame(ConformanceRun& run) { return run.main_as<MainFrame>(); }

// The store of the run's main window.
DataStore*& current_store() {
    // Null until open_main stores the address of the DataStore it has just made, and overwritten
    // by each later open_main. It is returned by reference so that one function serves for setting
    // and reading. The pointer owns nothing.
    static DataStore* store = nullptr;
    return store;
}

// A dialog of the program shown as the main window shows its own.
template <typename Dialog, typename... Args>
void show_modal(ConformanceRun& run, Args&&... args) {
    // The dialog lives on the stack and ShowModal returns only when it is closed, so temporaries
    // passed by the caller, such as task_fixture(), outlive it even if the dialog keeps just a
    // reference.
    Dialog dialog(run.main, std::forward<Args>(args)...);
    dialog.ShowModal();
}

// A weekly half-hour series starting on Monday 4 May 2026, built in memory. Its id is none of
// those in the data file, so a dialog given it works on an appointment the fixture never stored.
Appointment series_fixture() {
    Appointment a;
    a.appointment_id = "series";
    a.start_date = "2026-05-04";
    a.end_date = "2026-05-04";
    a.time_mode = "specific";
    a.start_time = "09:00";
    a.end_time = "09:30";
    a.subject = "Standup";
    a.recurrence.pattern = "weekly";
    a.meeting_link = "https://example.org/standup";
    return a;
}

TaskItem task_fixture() {
    TaskItem t;
    t.task_id = "task";
    t.subject = "Pay rent";
    t.due_date = "2026-06-01";
    t.category = "Home";
    return t;
}

AppointmentOccurrence occurrence_fixture() {
    const Appointment a = series_fixture();
    // The parse result is dereferenced unchecked, so start_date in series_fixture must stay a
    // valid ISO date. That one day fills all three date members, which makes this the first
    // occurrence of the series.
    const Date d = *parse_iso_date(a.start_date);
    return {a, d, d, d};
}

// Must be called before the action that opens the dialog: that action blocks in the modal loop,
// and the handler set here is what ends it. An empty fill is allowed and presses OK on the dialog
// as it stands.
void then_ok(ConformanceRun& run, std::function<void(wxDialog&)> fill) {
    run.in_next_dialog([fill](wxDialog& dialog) {
        if (fill) fill(dialog);
        press(dialog.FindWindow(wxID_OK));
        // A dialog that refuses its input stays open after OK. Cancel then closes it, as otherwise
        // the modal loop would not return to the run.
        if (dialog.IsShown()) press(dialog.FindWindow(wxID_CANCEL));
    });
}

// Built on the first call and kept for the whole process, so the reference stays valid. The
// lambdas capture nothing and work on the run they are given.
const shell::testing::ConformanceLine& diary_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoDiary",
        .record = &quilmo_diary_variant(),
        .data_folder = [] { return default_data_dir(); },
        .fixture =
            [](const std::filesystem::path& data) {
                // The temporary stream is closed at the end of the statement, so the file is
                // complete before open_main reads it. All three appointments start on 4 May 2026:
                // one all day, one timed and daily, one in the evening. Of the tasks, only t1 has
                // a due date.
                std::ofstream(data / DATA_FILE_NAME) << R"({"appointments": [
  {"appointment_id": "a1", "start_date": "2026-05-04", "time_mode": "all_day", "subject": "Bank holiday"},
  {"appointment_id": "a2", "start_date": "2026-05-04", "time_mode": "specific", "start_time": "09:00",
   "end_time": "09:30", "subject": "Standup", "recurrence": {"pattern": "daily"}},
  {"appointment_id": "a3", "start_date": "2026-05-04", "time_mode": "evening", "subject": "Choir"}],
 "tasks": [{"task_id": "t1", "subject": "Pay rent", "due_date": "2026-06-01", "category": "Home"},
   {"task_id": "t2", "subject": "Call mum"}, {"task_id": "t3", "subject": "Tax", "priority": "high"}],
 "settings": {}})";
            },
        .open_main =
            [](ConformanceRun& run) {
                // Reads the file the fixture has written. The store and the scheduler are made
                // through the run rather than as locals because the window goes on using them
                // after this lambda has returned.
                auto& store = run.make<DataStore>(run.data_folder / DATA_FILE_NAME, system_clock());
                current_store() = &store;
                MainFrameOptions options;
                options.scheduler = &run.make<shell::ManualScheduler>();
                options.instance_server = false;
                // Created with new because wxWidgets deletes a top-level window itself when it is
                // destroyed; it must not be deleted by hand as well.
                auto* main = new MainFrame(store, store.file_path(),
                                           run.data_folder / "QuilmoDiary", options);
                // The day on which the fixture's appointments start, so the list has entries
                // whatever day the system clock gives. The date is set before the list is
                // refreshed, and both before the window appears.
                main->set_selected_date(*parse_iso_date("2026-05-04"));
                main->refresh_list(false);
                main->Show();
                return main;
            },
        .windows =
            {
                {"Options", [](ConformanceRun& run) { frame(run)->on_open_options(); }},
                {"Command Centre",
                 [](ConformanceRun& run) { frame(run)->on_open_command_centre(); }},
                {"New appointment",
                 [](ConformanceRun& run) {
                     // A named local, since its address is passed and must stay valid until
                     // ShowModal returns. The null pointer before it is the place of an
                     // appointment to edit; this place only supplies starting values, so the
                     // window stays a new appointment.
                     const Appointment a = series_fixture();
                     show_modal<AppointmentDialog>(run, day_first_date_format(), current_store(),
                                                   nullptr, &a, std::nullopt, system_clock());
                 }},
                {"Edit task",
                 [](ConformanceRun& run) {
                     const TaskItem t = task_fixture();
                     show_modal<TaskDialog>(run, day_first_date_format(), current_store(), &t,
                                            system_clock());
                 }},
                {"Change task status",
                 [](ConformanceRun& run) { show_modal<TaskStatusDialog>(run, task_fixture()); }},
                {"Task details",
                 [](ConformanceRun& run) {
                     show_modal<TaskDetailsDialog>(run, task_fixture(), day_first_date_format(),
                                                   std::string("24"), system_clock());
                 }},
                {"Appointment details",
                 [](ConformanceRun& run) {
                     show_modal<DetailsDialog>(run, occurrence_fixture(), std::string("24"));
                 }},
                {"Go to date",
                 [](ConformanceRun& run) {
                     show_modal<DateQueryDialog>(
                         run, std::string("Go to date"), std::string("Type a date to display."),
                         day_first_date_format(), true, false, *parse_iso_date("2026-05-04"));
                 }},
                {"Days of future and past",
                 [](ConformanceRun& run) { show_modal<DaysOffsetDialog>(run); }},
                {"Search appointments",
                 [](ConformanceRun& run) { show_modal<SearchDialog>(run, std::string("choir")); }},
                {"Search results",
                 [](ConformanceRun& run) {
                     // The same occurrence twice gives the list two rows, equal in every field,
                     // without a search having to run.
                     show_modal<SearchResultsDialog>(
                         run,
                         std::vector<AppointmentOccurrence>{occurrence_fixture(),
                                                            occurrence_fixture()},
                         std::string("24"));
                 }},
                {"Delete recurring appointment",
                 [](ConformanceRun& run) {
                     show_modal<RecurringDeleteDialog>(run, occurrence_fixture());
                 }},
                {"Edit recurring appointment",
                 [](ConformanceRun& run) {
                     show_modal<RecurringEditDialog>(run, occurrence_fixture());
                 }},
                {"Duplicate appointment",
                 [](ConformanceRun& run) {
                     show_modal<DuplicateAppointmentDialog>(run, occurrence_fixture(),
                                                            day_first_date_format());
                 }},
                // With its own date chosen, which turns the custom date field on.
                {"Duplicate appointment, a date of its own",
                 [](ConformanceRun& run) {
                     DuplicateAppointmentDialog dialog(run.main, occurrence_fixture(),
                                                       day_first_date_format());
                     // Takes the last option, whatever their number, so the date of one's own must
                     // stay last in the list. The dialog is built here and not by show_modal
                     // because this has to happen before ShowModal.
                     dialog.option_ctrl->SetSelection(dialog.option_ctrl->GetCount() - 1);
                     // wxChoice sends no event when its selection is set from code. Without this
                     // one the dialog's handler would not run and the custom date field would stay
                     // off.
                     wxCommandEvent chosen(wxEVT_CHOICE, dialog.option_ctrl->GetId());
                     chosen.SetEventObject(dialog.option_ctrl);
                     dialog.option_ctrl->GetEventHandler()->ProcessEvent(chosen);
                     dialog.ShowModal();
                 }},
                {"Choose reminder sound",
                 [](ConformanceRun& run) {
                     show_modal<ReminderSoundPickerDialog>(run, std::string("/tmp/mine.wav"));
                 }},
                {"Reminder",
                 [](ConformanceRun& run) {
                     // A copy with a reminder added: on, 15 minutes before, spoken, with its own
                     // message and no sound file. Handing it straight to the frame avoids waiting
                     // for a due time.
                     AppointmentOccurrence occurrence = occurrence_fixture();
                     occurrence.appointment.reminder = {true, 15, "speech", "Time to go", ""};
                     frame(run)->deliver_reminder(occurrence);
                 }},
                {"Phone Calendar Subscription",
                 [](ConformanceRun& run) { frame(run)->on_phone_calendar_subscription(); }},
                {"Import holidays",
                 [](ConformanceRun& run) {
                     show_modal<HolidayImportDialog>(run, AppSettings{},
                                                     *parse_iso_date("2026-05-06"));
                 }},
                {"Holiday service",
                 [](ConformanceRun& run) { show_modal<HolidayServiceDialog>(run, std::string()); }},
                {"Select holidays to import",
                 [](ConformanceRun& run) {
                     show_modal<HolidaySelectionDialog>(
                         run,
                         std::vector<HolidayImportCandidate>{
                             {"New Year's Day", "2026-01-01", "public", "GB", {"National holiday"}},
                             {"Christmas Day", "2026-12-25", "public", "GB", {}}},
                         std::string("GB"), 2026);
                 }},
            },
        .saves =
            {
                {"Options",
                 [](ConformanceRun& run) {
                     // The filler is set first, since on_open_options does not return until the
                     // dialog is closed. The cast is to a reference: if some other dialog came up
                     // it would throw std::bad_cast rather than fill the wrong window. Selection 1
                     // is Sunday.
                     then_ok(run, [](wxDialog& dialog) {
                         dynamic_cast<DiaryOptionsDialog&>(dialog)
                             .week_start_choice()
                             ->SetSelection(1);
                     });
                     frame(run)->on_open_options();
                 },
                 {"Options saved"}},
                {"Week view",
                 // Week and month in turn: each run is a change to save.
                 [](ConformanceRun& run) {
                     // From week this goes to month, and from month or another view to week. A
                     // fixed target would leave nothing to change on the second run.
                     frame(run)->set_view_mode(frame(run)->view_mode() == "week" ? "month" : "week",
                                               true);
                 },
                 {}},
                {"New appointment",
                 [](ConformanceRun& run) {
                     then_ok(run, [](wxDialog& dialog) {
                         dynamic_cast<AppointmentDialog&>(dialog).subject_ctrl->SetValue("Dentist");
                     });
                     frame(run)->on_new();
                 },
                 {"Appointment added"}},
                {"New task",
                 [](ConformanceRun& run) {
                     // on_new creates a task because the tasks view is set first; if it opened the
                     // appointment dialog instead, the cast below would throw. The view is not set
                     // back afterwards.
                     frame(run)->set_view_mode("tasks", false);
                     then_ok(run, [](wxDialog& dialog) {
                         dynamic_cast<TaskDialog&>(dialog).subject_ctrl->SetValue("Call back");
                     });
                     frame(run)->on_new();
                 },
                 {"Task added"}},
            },
        .failed_saves_kept = true,
        .data_files = {DATA_FILE_NAME},
        .data_file_max_bytes = DIARY_FILE_MAX_BYTES,
        .pointer_file = [] { return data_location_settings_file(); },
        .move_data =
            [](ConformanceRun& run, const std::string& typed) {
                // The text is captured by value, so the filler does not depend on the caller's
                // string. FromUTF8 keeps folder names with letters outside ASCII intact whatever
                // the locale. The move follows from pressing OK in the options, as it does for a
                // user.
                then_ok(run, [typed](wxDialog& dialog) {
                    dynamic_cast<DiaryOptionsDialog&>(dialog).location_field()->SetValue(
                        wxString::FromUTF8(typed));
                });
                frame(run)->on_open_options();
            },
        .refuses_unreadable_data = true,
        // Only the delete question answers Enter with its first button: a stray Enter
        // must not change a series.
        .without_default_button = {"Edit recurring appointment"},
        // The diary's own labels give these letters to more than one control.
        .shared_keys =
            {
                {"main window", {"Alt+N", "Alt+T", "Alt+V", "Alt+W", "Alt+Y"}},
                {"Command Centre", {"Alt+C"}},
                {"New appointment", {"Alt+A", "Alt+N", "Alt+S", "Alt+T", "Alt+W"}},
                {"Edit task", {"Alt+C", "Alt+P", "Alt+S"}},
                {"Search appointments", {"Alt+F"}},
            },
        .help_in_own_words = true,
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoDiary, diary_line());
