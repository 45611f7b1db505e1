// The task editor, the task and appointment windows, the date, days and search
// prompts, the recurring and duplicate questions and the command centre: what
// they return for the user's keys, what they say, and their names on AT-SPI.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/windows.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "diary/command_centre.h"
#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/query_dialogs.h"
#include "diary/recurring_dialogs.h"
#include "diary/sound_picker_dialog.h"
#include "diary/task_dialog.h"
#include "diary/task_windows.h"
#include "diary/tests/diary_gui_support.h"
#include "shell/command_palette.h"

using namespace quilmo;
using namespace quilmo::diary;
using namespace quilmo::diary::testing;

namespace {

// wxChoice::SetSelection sends no event, so the choice event is built and processed by hand.
// Without it the dialog's handlers would not run, and what depends on the choice, such as the
// enabled state of another field, would stay as it was.
void pick(wxChoice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->ProcessWindowEvent(event);
}

// SetValue on a wxCheckBox changes the tick without an event, so the event is sent here as well,
// carrying the new value as its int, as a real click would.
void check(wxCheckBox* box, bool value) {
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(value);
    box->ProcessWindowEvent(event);
}

// The xdotool process is detached, so this returns before the keys have arrived; callers wait for
// the field to hold the whole text before they go on. The "--" ends the options, so that a text
// such as "-7" is typed and not read as an option.
void type_into(const std::string& text) {
    platform::ChildProcess({"xdotool", "type", "--delay", "30", "--", text}).detach();
}

// The id is derived from the subject ("Existing" gives "t-Existing") and both timestamps are
// fixed, so a test can tell whether an edit kept them.
TaskItem task_of(const std::string& subject, const std::string& due, const std::string& status) {
    TaskItem t;
    t.task_id = "t-" + subject;
    t.subject = subject;
    t.due_date = due;
    t.status = status;
    t.created_at = t.updated_at = "2026-01-01T00:00:00";
    return t;
}

// All three dates get the same day, so this builds just occurrences that begin and end on one day.
AppointmentOccurrence occurrence_of(const Appointment& a, const std::string& day_text) {
    return {a, day(day_text), day(day_text), day(day_text)};
}

}  // namespace

// Adds nothing to the fixture and serves to give these tests their own suite name; the parent
// window, store, clock and recorded prompts come from the base class.
class DiaryPrompts : public DiaryWindowTest {};

// Three editors over one store: a new task saved with keys alone, a new task driven through its
// controls to meet the refusals one after another, and an edit of the stored task.
TEST_F(DiaryPrompts, TheTaskEditorReturnsWhatItsRulesSay) {
    TaskItem work = task_of("Existing", "", "not_started");
    // The stored spelling "Work" is what the second dialog's " work " has to come back as.
    work.category = "Work";
    store->add_task(work);
    // Set before a dialog exists; the second dialog must put this path into its empty sound field.
    store->mutable_settings().default_reminder_sound = "/sounds/default.wav";

    TaskDialog dialog(parent, day_first_date_format(), store.get(), nullptr, clock);
    EXPECT_EQ(dialog.GetTitle(), "New task");
    in_front(dialog, dialog.subject_ctrl, [&] {
        type_into("Call the bank");
        // The keys come from another process, so Return must wait for the last letter; sent
        // earlier it could save a cut-off subject.
        ASSERT_TRUE(wait_until([&] { return dialog.subject_ctrl->GetValue() == "Call the bank"; }));
        send_keys("Return");
        ASSERT_TRUE(wait_until([&] { return dialog.result().has_value(); }));
        const TaskItem& plain = *dialog.result();
        EXPECT_EQ(plain.subject, "Call the bank");
        EXPECT_EQ(plain.due_date, "");
        EXPECT_EQ(plain.status, "not_started");
        EXPECT_EQ(plain.priority, "medium");
        EXPECT_EQ(plain.percent_complete, 0);
        EXPECT_EQ(plain.category, "");
        EXPECT_EQ(plain.recurrence, (TaskRecurrence{"none", 1}));
        EXPECT_EQ(plain.reminder, TaskReminderSettings{});
        // The id is made for the new task and not given by the test, so its length is checked and
        // not its text.
        EXPECT_EQ(plain.task_id.size(), 36u);
    });

    TaskDialog second(parent, day_first_date_format(), store.get(), nullptr, clock);
    second.subject_ctrl->SetValue("Report");
    // This status decides the percentage: 40 is set after it, yet the saved task must say 100.
    pick(second.status_ctrl, 3);
    second.percent_ctrl->SetValue(40);
    second.category_ctrl->SetValue(" work ");
    // A repeating choice with no completion date makes save() refuse. Going back to index 0
    // afterwards is needed, or the same refusal would come before the reminder checks could be
    // reached.
    pick(second.repeat_ctrl, 2);
    EXPECT_FALSE(second.save());
    EXPECT_EQ(prompts.shown.back().first, "Recurring tasks need a possible completion date.");
    pick(second.repeat_ctrl, 0);
    EXPECT_FALSE(second.interval_ctrl->IsEnabled());
    // Turning the reminder on makes its date required; with none entered, save() shows the
    // expected form of the date and returns false.
    check(second.reminder_ctrl, true);
    EXPECT_FALSE(second.save());
    EXPECT_EQ(prompts.shown.back().first, "Enter reminder date in the form DD/MM/YYYY.");
    pick(second.method_ctrl, 1);
    // The path is emptied and the reminder switched off and on again, because switching it on is
    // what fills an empty sound field from the store's default.
    second.sound_ctrl->SetValue("");
    check(second.reminder_ctrl, false);
    check(second.reminder_ctrl, true);
    EXPECT_EQ(second.sound_ctrl->GetValue().utf8_string(), "/sounds/default.wav");
    // Words and short forms are turned into stored values using the test clock: on 6 May 2026
    // "tomorrow" becomes 2026-05-07, and "5pm" becomes 17:00.
    second.reminder_date_ctrl->SetValue("tomorrow");
    second.reminder_time_ctrl->SetValue("5pm");
    // With the sound method an empty message does not stop the save.
    second.message_ctrl->SetValue("");
    ASSERT_TRUE(second.save());
    const TaskItem& report = *second.result();
    EXPECT_EQ(report.percent_complete, 100);
    EXPECT_EQ(report.category, "Work");
    EXPECT_EQ(report.reminder.reminder_date, "2026-05-07");
    EXPECT_EQ(report.reminder.reminder_time, "17:00");
    EXPECT_EQ(report.reminder.method, "sound");
    EXPECT_EQ(report.reminder.sound_path, "/sounds/default.wav");
    EXPECT_EQ(shell::testing::atspi_names_check("New task"), 0);

    // An edit keeps identity; the where-am-I text is heard.
    TaskDialog edit(parent, day_first_date_format(), store.get(), &work, clock);
    in_front(edit, edit.subject_ctrl, [&] {
        // The count is taken before the key is pressed, so that words spoken when the dialog
        // opened cannot satisfy the wait.
        const size_t before = spoken_count();
        send_keys("ctrl+shift+i");
        EXPECT_TRUE(wait_spoken("Task. Type the task name or short description.", before));
        ASSERT_TRUE(edit.save());
        EXPECT_EQ(edit.result()->task_id, work.task_id);
        EXPECT_EQ(edit.result()->created_at, work.created_at);
    });
}

// The sound chosen in the picker is written to the settings at once. The task dialog is never
// saved here, and a second store reading the file must still find the new default.
TEST_F(DiaryPrompts, AChosenTaskSoundStaysTheDefaultAfterCancel) {
    // The picker needs a sound to offer, so the file has to be there before the button is pressed.
    shell::testing::write_bytes(dir / "SOUNDS" / "Ding.wav", "RIFF");
    TaskDialog dialog(parent, day_first_date_format(), store.get(), nullptr, clock);
    check(dialog.reminder_ctrl, true);
    pick(dialog.method_ctrl, 2);
    shell::testing::show_modal(dialog, [&] {
        // The press on choose_sound below does not return until the picker has closed, so the
        // poller must be running first: it presses the picker's button from inside that nested
        // event loop.
        shell::testing::Poller chooser(
            [&] {
                // The task dialog gives no pointer to its picker, so it is looked for among the
                // top-level windows. A picker that is not shown yet is passed over, and returning
                // false makes the poller try again.
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* picker = dynamic_cast<ReminderSoundPickerDialog*>(w);
                        picker && picker->IsShown()) {
                        wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
                        press.SetEventObject(picker->choose_button());
                        picker->choose_button()->ProcessWindowEvent(press);
                        return true;
                    }
                return false;
            },
            [] {});
        wxCommandEvent press(wxEVT_BUTTON, dialog.choose_sound->GetId());
        press.SetEventObject(dialog.choose_sound);
        dialog.choose_sound->ProcessWindowEvent(press);
        const std::string ding = (dir / "SOUNDS" / "Ding.wav").string();
        EXPECT_EQ(dialog.sound_ctrl->GetValue().utf8_string(), ding);
        // A fresh store reads the file from disk, which proves the path was written and not merely
        // kept in the first store's memory.
        DataStore reread(store->file_path(), clock);
        EXPECT_EQ(reread.settings().default_reminder_sound, ding);
    });
}

// "Past due" is worked out for display and is not a stored status: the status dialog offers and
// returns "in_progress" for the same task that the details text calls past due.
TEST_F(DiaryPrompts, TaskStatusAndDetailsTellThePastDueStatusApart) {
    // The completion date is one day before the test clock's 6 May 2026, the smallest distance
    // that counts as past due.
    TaskItem late = task_of("Tax return", "2026-05-05", "in_progress");
    // The blanks around the notes and the line end after them must be gone from the details text.
    late.notes = "  bring forms \n";
    TaskStatusDialog status(parent, late);
    EXPECT_EQ(status.status_ctrl->GetStringSelection().utf8_string(), "In progress");
    in_front(status, status.status_ctrl, [&] {
        EXPECT_EQ(shell::testing::atspi_names_check("Change task status"), 0);
        send_keys("Return");
        ASSERT_TRUE(wait_until([&] { return status.result().has_value(); }));
        EXPECT_EQ(*status.result(), "in_progress");
    });

    const std::string text = task_details_text(late, day_first_date_format(), "24", clock.today());
    EXPECT_NE(text.find("Status: Past due\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Possible completion date: 05 May 2026\n"), std::string::npos);
    EXPECT_NE(text.find("\n\nNotes:\nbring forms"), std::string::npos);

    // A status that is not known is shown as "Not started", and without a completion date the task
    // cannot be past due. The whole text is compared, so the wording for each empty field and the
    // order of the lines are fixed too.
    TaskItem empty = task_of("Plain", "", "odd");
    const std::string lines = task_details_text(empty, us_date_format(), "24", clock.today());
    EXPECT_EQ(lines,
              "Task: Plain\nStatus: Not started\nPossible completion date: No date set\nRepeats: "
              "Does not repeat\nCategory: None\nPriority: Medium\nPercentage complete: 0 "
              "percent\nAttachment: None\nReminder: No reminder\n\nNotes:\nNo notes");
    TaskDetailsDialog details(parent, empty, us_date_format(), "24", clock);
    // The task has no attachment path, so there is nothing for the button to open.
    EXPECT_FALSE(details.attachment_button->IsEnabled());
    in_front(details, details.close_button,
             [&] { EXPECT_EQ(shell::testing::atspi_names_check("Task details"), 0); });
}

// The anchor is in March while the test clock stands in May, so a prompt that counted from today
// would give a visibly wrong date.
TEST_F(DiaryPrompts, DatePromptsCountFromTheirAnchor) {
    const Date anchor = day("2026-03-15");
    DateQueryDialog go(parent, "Go to date", "Type a date to display.", day_first_date_format(),
                       true, false, anchor);
    EXPECT_EQ(go.date_ctrl->GetValue().utf8_string(), "15/03/2026");
    in_front(go, go.date_ctrl, [&] {
        EXPECT_EQ(shell::testing::atspi_names_check("Go to date"), 0);
        // The field already holds the anchor date; without selecting it first, "-7" would be typed
        // into "15/03/2026" instead of replacing it. Seven days back from 15 March is 8 March.
        go.date_ctrl->SelectAll();
        type_into("-7");
        ASSERT_TRUE(wait_until([&] { return go.date_ctrl->GetValue() == "-7"; }))
            << go.date_ctrl->GetValue().utf8_string();
        send_keys("Return");
        ASSERT_TRUE(wait_until([&] { return go.value().has_value(); }));
        EXPECT_EQ(*go.value(), day("2026-03-08"));
    });

    DateQueryDialog five(parent, "Go to date", "p", day_first_date_format(), true, false, anchor);
    // Five digits without a sign are neither a date nor an offset, even though this prompt takes
    // offsets such as "-7".
    five.date_ctrl->SetValue("12345");
    EXPECT_FALSE(five.confirm());
    EXPECT_EQ(prompts.shown.back().first, "Date must be in the form DD/MM/YYYY.");

    DateQueryDialog what(parent, "What day is this?", "Type a date to hear the day it falls on.",
                         day_first_date_format(), false, true, anchor);
    // Relative words count from the anchor as well: the day after 15 March is 16 March, not the
    // day after the clock's today.
    what.date_ctrl->SetValue("tomorrow");
    ASSERT_TRUE(what.confirm());
    EXPECT_EQ(*what.value(), day("2026-03-16"));
    // An empty field has its own message, "Enter date", apart from the "Date must be" wording for
    // text that cannot be read.
    what.date_ctrl->SetValue("");
    EXPECT_FALSE(what.confirm());
    EXPECT_EQ(prompts.shown.back().first, "Enter date in the form DD/MM/YYYY.");

    // An empty offset stands for a refused text. The optional keeps that apart from 0, which is a
    // valid answer.
    struct Case {
        const char* text;
        std::optional<long long> offset;
    };
    // A leading plus and blanks around the number are accepted. A fraction, a word and an empty
    // text are refused and not rounded or taken as 0.
    for (const Case& c : {Case{"+3", 3}, Case{" -2 ", -2}, Case{"0", 0}, Case{"1.5", {}},
                          Case{"three", {}}, Case{"", {}}}) {
        SCOPED_TRACE(c.text);
        // A new dialog for each text, so that an offset accepted earlier cannot be mistaken for
        // the answer to a refused one.
        DaysOffsetDialog days(parent);
        days.days_ctrl->SetValue(c.text);
        EXPECT_EQ(days.confirm(), c.offset.has_value());
        EXPECT_EQ(days.offset(), c.offset);
        if (!c.offset) {
            EXPECT_EQ(prompts.shown.back().first, "Enter a whole number of days.");
        }
    }
    DaysOffsetDialog days(parent);
    in_front(days, days.days_ctrl,
             [&] { EXPECT_EQ(shell::testing::atspi_names_check("Days of future and past"), 0); });
}

// The search prompt must refuse a blank keyword and stay open, and the results window must give
// back the row that is selected, as an index into the list it was given.
TEST_F(DiaryPrompts, SearchAndItsResults) {
    SearchDialog search(parent, "dentist");
    EXPECT_EQ(search.keyword_ctrl->GetValue().utf8_string(), "dentist");
    // Three blanks count as no keyword, because the text is trimmed before it is checked; " choir
    // " below is likewise returned as "choir".
    search.keyword_ctrl->SetValue("   ");
    in_front(search, search.keyword_ctrl, [&] {
        send_keys("Return");
        ASSERT_TRUE(wait_until([&] { return !prompts.shown.empty(); }));
        EXPECT_EQ(prompts.shown.back().first, "Enter a search word or phrase.");
        EXPECT_TRUE(search.IsShown());
        search.keyword_ctrl->SetValue(" choir ");
        search.backward_ctrl->SetValue(true);
        ASSERT_TRUE(search.confirm());
        EXPECT_EQ(search.result().keyword, "choir");
        EXPECT_EQ(search.result().scope, "backward");
    });

    // The two occurrences differ in date alone, so the date is what tells the rows apart.
    const std::vector<AppointmentOccurrence> found = {
        occurrence_of(appointment("1", "2026-05-06", "Choir", "evening"), "2026-05-06"),
        occurrence_of(appointment("2", "2026-05-13", "Choir", "evening"), "2026-05-13")};
    SearchResultsDialog results(parent, found, "24");
    EXPECT_EQ(results.row_text(1), "Wednesday 13 May 2026, Evening, Choir");
    in_front(results, results.results_ctrl, [&] {
        // The first row is selected at the start, so one press of Down reaches row 1, the
        // occurrence on 13 May.
        send_keys("Down");
        ASSERT_TRUE(wait_until([&] { return results.selected_row() == 1u; }));
        EXPECT_EQ(shell::testing::atspi_names_check("Search results"), 0);
        // Return pressed on the Cancel button still chooses the selected row. The wait for the
        // focus matters, since Return sent too early would go to the list and prove nothing about
        // the button.
        results.cancel_button->SetFocus();
        ASSERT_TRUE(wait_focus(results.cancel_button));
        send_keys("Return");
        ASSERT_TRUE(wait_until([&] { return results.selected_index().has_value(); }));
        EXPECT_EQ(*results.selected_index(), 1u);
    });
}

// The delete and edit questions for a recurring appointment, then the dates that the duplicate
// dialog works out from its choices or from typed text.
TEST_F(DiaryPrompts, RecurringQuestionsAndDuplicateDates) {
    // The series starts on the 31st, so that one month later falls on a day February does not
    // have.
    Appointment series = appointment("s", "2026-01-31", "Rent", "all_day");
    series.recurrence.pattern = "monthly";
    RecurringDeleteDialog del(parent, occurrence_of(series, "2026-01-31"));
    in_front(del, del.one_button, [&] {
        EXPECT_EQ(shell::testing::atspi_names_check("Delete recurring appointment"), 0);
        send_keys("Return");
        // The mode stays empty until a button is chosen, so a non-empty text is the sign that
        // Return has been handled.
        ASSERT_TRUE(wait_until([&] { return !del.delete_mode().empty(); }));
        EXPECT_EQ(del.delete_mode(), "one");
    });
    RecurringEditDialog edit(parent, occurrence_of(series, "2026-01-31"));
    // wxID_NONE means that no button id counts as the affirmative one in wxDialog's own handling.
    EXPECT_EQ(edit.GetAffirmativeId(), wxID_NONE);

    DuplicateAppointmentDialog month(parent, occurrence_of(series, "2026-01-31"),
                                     day_first_date_format());
    EXPECT_EQ(month.option_ctrl->GetSelection(), 2);
    EXPECT_FALSE(month.custom_ctrl->IsEnabled());
    // This choice is one month later: 31 January 2026 becomes 28 February, the last day of the
    // shorter month, and does not run over into March.
    pick(month.option_ctrl, 4);
    ASSERT_TRUE(month.confirm());
    EXPECT_EQ(*month.selected_date(), day("2026-02-28"));

    DuplicateAppointmentDialog custom(parent, occurrence_of(series, "2026-01-31"),
                                      day_first_date_format());
    // The last choice used here opens the custom field, which then has to be filled in; a date
    // without a year, "19 June", is completed to 2026.
    pick(custom.option_ctrl, 7);
    EXPECT_TRUE(custom.custom_ctrl->IsEnabled());
    custom.custom_ctrl->SetValue("");
    EXPECT_FALSE(custom.confirm());
    EXPECT_EQ(prompts.shown.back().first, "Enter custom date in the form DD/MM/YYYY.");
    custom.custom_ctrl->SetValue("19 June");
    ASSERT_TRUE(custom.confirm());
    EXPECT_EQ(*custom.selected_date(), day("2026-06-19"));
    DuplicateAppointmentDialog digits(parent, occurrence_of(series, "2026-01-31"),
                                      day_first_date_format());
    pick(digits.option_ctrl, 7);
    digits.custom_ctrl->SetValue("01032026");
    // With another choice picked the custom field is disabled and its text is ignored: even
    // "nonsense" does not stop confirm(), which returns the day after 31 January.
    pick(digits.option_ctrl, 1);
    EXPECT_FALSE(digits.custom_ctrl->IsEnabled());
    digits.custom_ctrl->SetValue("nonsense");
    ASSERT_TRUE(digits.confirm());
    EXPECT_EQ(*digits.selected_date(), day("2026-02-01"));
    pick(digits.option_ctrl, 7);
    // The text has to be set again because "nonsense" is still in the field. Eight digits are read
    // day first, so 01032026 is 1 March, and a second confirm() replaces the earlier date.
    digits.custom_ctrl->SetValue("01032026");
    ASSERT_TRUE(digits.confirm());
    EXPECT_EQ(*digits.selected_date(), day("2026-03-01"));
    // Only the names are checked here: the focus is whichever the choices above left.
    in_front(digits, nullptr,
             [&] { EXPECT_EQ(shell::testing::atspi_names_check("Duplicate appointment"), 0); });
}

TEST_F(DiaryPrompts, TheCommandCentreFindsTheWholeQueryInOneAlias) {
    std::vector<std::string> ran;
    // The name is captured by value because the parameter is gone when the handler runs, while the
    // list outlives the handlers and is captured by reference.
    auto row = [&](std::string name, std::string shortcut, std::vector<std::string> aliases) {
        shell::CommandDefinition c;
        c.name = name;
        c.shortcut = std::move(shortcut);
        c.aliases = std::move(aliases);
        c.handler = [&ran, name] { ran.push_back(name); };
        return c;
    };
    const std::vector<shell::CommandDefinition> table = {
        row("Find", "Ctrl+F", {"search", "find text", "lookup"}),
        row("Export whole diary as text", "", {"export text", "text export"}),
        row("Export selected day as text", "", {"export day", "day export", "selected day export"}),
        row("Export whole diary as ICS", "", {"export calendar", "ics", "calendar export"}),
    };
    const auto& spec = diary_command_centre_spec();
    // Blanks around the query and its case are ignored; "export" is found in three rows and not in
    // "Find".
    EXPECT_EQ(shell::matching_commands(table, "  EXPORT ", spec.rules.match, true,
                                       spec.rules.aliases_apart)
                  .size(),
              3u);
    // Joined aliases would find "text export export day" pieces; one alias alone does not.
    EXPECT_TRUE(shell::matching_commands(table, "as text export", spec.rules.match, true,
                                         spec.rules.aliases_apart)
                    .empty());
    // Every word of this query occurs in the second row, but the run of words is in no single name
    // or alias, so matching word by word would fail here.
    EXPECT_TRUE(shell::matching_commands(table, "text export export", spec.rules.match, true,
                                         spec.rules.aliases_apart)
                    .empty());

    shell::CommandCentreDialog palette(parent, table, spec, quilmo_diary_variant().context_help,
                                       &resolve_speaker(parent));
    wxTextCtrl* field = nullptr;
    wxListBox* list = nullptr;
    // The controls are found by type: the first text field and the first list box directly under
    // the dialog's first child. A layout that nests them deeper leaves the pointers null, and the
    // assertion after the loop stops the test.
    for (wxWindow* w : palette.GetChildren()[0]->GetChildren()) {
        if (!field) field = dynamic_cast<wxTextCtrl*>(w);
        if (!list) list = dynamic_cast<wxListBox*>(w);
    }
    ASSERT_TRUE(field && list);
    EXPECT_EQ(list->GetCount(), 4u);
    in_front(palette, field, [&] {
        type_into("as text export");
        ASSERT_TRUE(wait_until([&] { return list->GetCount() == 0u; }));
        // With nothing to run, Return moves the focus to the empty list and the window stays open.
        send_keys("Return");
        ASSERT_TRUE(wait_focus(list));
        const size_t before = spoken_count();
        send_keys("ctrl+shift+i");
        EXPECT_TRUE(
            wait_spoken("Quilmo Command Centre, Matching commands, no matching commands", before));
        EXPECT_EQ(shell::testing::atspi_names_check("Quilmo Command Centre"), 0);
        field->SetFocus();
        // wxTextCtrl::SetValue sends its text event before it returns, so the list is already
        // filtered on the next line and needs no wait. Two aliases of the row contain "day
        // export", yet the row is listed once.
        field->SetValue("day export");
        EXPECT_EQ(list->GetCount(), 1u);
        ASSERT_TRUE(wait_focus(field));
        send_keys("Return");
        ASSERT_TRUE(wait_until([&] { return palette.selected_command() != nullptr; }));
        EXPECT_EQ(palette.selected_command()->name, "Export selected day as text");
    });
}

// The full text is compared for an appointment with few fields, so a line for an absent link or
// attachment would fail the test. The second window has a link that is not a web address.
TEST_F(DiaryPrompts, AppointmentDetailsShowOnlyWhatIsThereAndOpenOnlyWebLinks) {
    Appointment bare = appointment("b", "2026-05-06", "Lunch", "specific", "12:00", "13:00");
    DetailsDialog plain(parent, occurrence_of(bare, "2026-05-06"), "12");
    EXPECT_EQ(plain.details_ctrl->GetValue().utf8_string(),
              "Date: Wednesday 06 May 2026\nTime: 12:00 PM to 1:00 PM\nSubject: Lunch\n"
              "Recurrence: Does not repeat\nReminder: No reminder\n\nNo notes saved.");
    EXPECT_FALSE(plain.link_button->IsEnabled());
    EXPECT_FALSE(plain.attachment_button->IsEnabled());
    in_front(plain, plain.details_ctrl,
             [&] { EXPECT_EQ(shell::testing::atspi_names_check("Appointment details"), 0); });

    Appointment linked = bare;
    // The link is shown in the details, without the blanks around it, but open_link() answers with
    // a message because the text is not a web link.
    linked.meeting_link = " javascript:alert(1) ";
    linked.notes = "Bring slides";
    DetailsDialog odd(parent, occurrence_of(linked, "2026-05-06"), "24");
    EXPECT_NE(odd.details_ctrl->GetValue().utf8_string().find(
                  "Meeting link: javascript:alert(1)\n\nNotes:\nBring slides"),
              std::string::npos);
    odd.open_link();
    EXPECT_EQ(prompts.shown.back().first, "The meeting link could not be opened.");
}
