// The main window over a store in a private data folder, with a hand-driven
// scheduler and clock: its views and what they hide, the pickers and their
// spoken counts, the task filters, options, the tray and autostart entry, the
// screen-reader watch, and the AT-SPI check of each view.
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/shell_links.h>
#include <quilmo/platform/testing.h>
#include <quilmo/platform/windows.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "diary/data_location.h"
#include "diary/diary_shell.h"
#include "diary/main_frame.h"
#include "diary/options_dialog.h"
#include "diary/startup.h"
#include "diary/tests/diary_gui_support.h"
#include "platform/fake/fake_processes.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"
#include "shell/startup_entry.h"
#include "shell/tray_icon.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::diary;
using namespace quilmo::diary::testing;

namespace {

// Drives a real MainFrame and checks its controls, status bar, speech and stored settings against
// each other. The fixture's open() builds the window over a store, so settings written before it
// decide how the window starts. Timed work runs only when a test advances the scheduler. Input
// arrives as key presses, which need the window in front, or through helpers such as this one.
// Speech arrives late, so tests take spoken_count() before acting and then wait for words spoken
// after that mark.
void select_in(wxChoice* choice, int row) {
    choice->SetSelection(row);
    // SetSelection raises no event by itself, so the event a user's choice would raise is built by
    // hand; without it the window's handler would not run.
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(row);
    choice->ProcessWindowEvent(event);
}

void select_in(wxListBox* list, int row) {
    list->SetSelection(row);
    wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
    event.SetEventObject(list);
    event.SetInt(row);
    list->ProcessWindowEvent(event);
}

wxString wx_string(const std::string& text) { return wxString::FromUTF8(text); }

// Brings the window forward, keeping the focus on the control that has it, if there is one. It
// succeeds only when both the toolkit and the platform report the window in front, since key
// presses go to whichever window the desktop holds active.
bool focus_window(wxFrame& window) {
    schedule_diary_foreground(&window, window.FindFocus() ? window.FindFocus() : &window);
    return wait_until([&] {
        return window.IsActive() && platform::foreground_window() == platform::handle_of(&window);
    });
}

std::string status_of(wxFrame* frame) {
    return frame->GetStatusBar()->GetStatusText().utf8_string();
}

}  // namespace

// Adds a hand-driven scheduler and the window under test to the base fixture. A test opens the
// window itself, after it has filled the store.
class DiaryMainWindow : public DiaryWindowTest {
  protected:
    // The base runs first because the temporary folder is needed here. The configuration folder is
    // moved into it so that autostart entries stay out of the user's own, and the clock stands at
    // 9:00 on Wednesday 6 May 2026, the day the expected dates are reckoned from.
    void SetUp() override {
        DiaryWindowTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        clock.set(at("2026-05-06", 9));
    }
    // The window uses the store and the clock, so it has to go before the base takes its things
    // down. Destroy() on a frame is deferred, hence the pump. A test whose window has already
    // ended must set frame to null first.
    void TearDown() override {
        if (frame) frame->Destroy();
        pump(20ms);
        DiaryWindowTest::TearDown();
    }
    // Makes a new window on each call and overwrites the pointer, so an earlier window must be
    // destroyed beforehand. The program path given here is the one the autostart entry later names
    // as its target.
    MainFrame& open() {
        MainFrameOptions options;
        options.scheduler = &scheduler;
        options.clock = &clock;
        options.instance_server = false;
        frame =
            new MainFrame(*store, store->file_path(), dir.path() / "bin" / "QuilmoDiary", options);
        frame->Show();
        // Work the window posted while it was being built and shown waits in the manual scheduler
        // until it is run here.
        scheduler.run_posted();
        return *frame;
    }
    shell::ManualScheduler scheduler;
    // Null while no window is open. The toolkit frees the window after Destroy(), so the fixture
    // never deletes it.
    MainFrame* frame = nullptr;
};

TEST_F(DiaryMainWindow, AStoredTasksViewOpensWithoutTheDatePickers) {
    store->update_settings({{"view_mode", "tasks"}, {"task_status_filter", "Waiting"}});
    MainFrame& w = open();
    EXPECT_EQ(w.view_mode(), "tasks");
    EXPECT_TRUE(w.tasks_view->GetValue());
    for (wxWindow* hidden :
         {static_cast<wxWindow*>(w.day_choice), static_cast<wxWindow*>(w.week_choice),
          static_cast<wxWindow*>(w.month_choice), static_cast<wxWindow*>(w.year_choice),
          static_cast<wxWindow*>(w.today_button)})
        EXPECT_FALSE(hidden->IsShown());
    EXPECT_TRUE(w.status_filter->IsShown());
    EXPECT_EQ(w.status_filter->GetStringSelection().utf8_string(), "Waiting");
    EXPECT_EQ(w.third_action_button->GetLabel().utf8_string(), "Change &status");
    EXPECT_EQ(w.list_label->GetLabel().utf8_string(), "Tasks (Alt+L)");
    EXPECT_EQ(shell::testing::atspi_names_check("QuilmoDiary"), 0);

    // A view outside the four opens as the day view.
    store->update_settings({{"view_mode", "agenda"}});
    // The first window must be gone before the second opens; the pump lets the deferred
    // destruction happen.
    frame->Destroy();
    pump(20ms);
    MainFrame& again = open();
    EXPECT_EQ(again.view_mode(), "day");
    EXPECT_TRUE(again.day_choice->IsShown());
}

// The appointment is on Tuesday 5 May and the selected day is Wednesday the 6th, so the week and
// the month count one and the day counts none.
TEST_F(DiaryMainWindow, ViewKeysSpeakTheCountAndStoreTheView) {
    Appointment a = appointment("a", "2026-05-05", "Dentist", "specific", "09:00", "09:30");
    store->add(a);
    MainFrame& w = open();
    ASSERT_TRUE(focus_window(w));
    const size_t before = spoken_count();
    send_keys("alt+2");
    EXPECT_TRUE(wait_spoken("1 appointment shown for Monday 04 May to Sunday 10 May 2026", before));
    EXPECT_EQ(store->settings().view_mode, "week");
    // A second store read from the same file shows that the view reached the disk and not just the
    // settings in memory.
    DataStore reread(store->file_path(), clock);
    EXPECT_EQ(reread.settings().view_mode, "week");
    EXPECT_EQ(status_of(&w), "1 appointment(s) shown for Monday 04 May to Sunday 10 May 2026");
    EXPECT_EQ(shell::testing::atspi_names_check("QuilmoDiary"), 0);
    send_keys("alt+3");
    EXPECT_TRUE(wait_spoken("1 appointment shown for May 2026", before));
    EXPECT_EQ(shell::testing::atspi_names_check("QuilmoDiary"), 0);
    send_keys("alt+1");
    EXPECT_TRUE(wait_spoken("0 appointments shown for Wednesday 06 May 2026", before));
    EXPECT_EQ(shell::testing::atspi_names_check("QuilmoDiary"), 0);

    // The arrows move through the view buttons both ways, wrapping round.
    w.day_view->SetFocus();
    ASSERT_TRUE(wait_focus(w.day_view));
    // A fresh mark is needed because the week's sentence was already spoken after the first one,
    // and the old mark would let that earlier speech pass for the answer to the arrow key.
    const size_t before_arrows = spoken_count();
    send_keys("Down");
    EXPECT_TRUE(
        wait_spoken("1 appointment shown for Monday 04 May to Sunday 10 May 2026", before_arrows));
    EXPECT_EQ(wxWindow::FindFocus(), w.week_view);
    send_keys("Up");
    EXPECT_TRUE(wait_until([&] { return w.view_mode() == "day"; }));
    // Day is the first view button, so Up from it wraps to Tasks, the last.
    send_keys("Up");
    EXPECT_TRUE(wait_until([&] { return w.view_mode() == "tasks"; }));
    EXPECT_EQ(wxWindow::FindFocus(), w.tasks_view);
}

// Each pick restarts a 500 ms wait. The second pick comes 300 ms after the first, and 499 ms
// later, 799 ms after the first, there is still silence. The third pick starts the wait again, and
// only when it runs out is the count spoken, once, for the last day picked.
TEST_F(DiaryMainWindow, PickerMovesSpeakOnceAfterTheyStop) {
    store->add(appointment("a", "2026-05-07", "Lunch"));
    MainFrame& w = open();
    const size_t before = spoken_count();
    // Rows count from zero, so row 6 is the 7th of the month.
    select_in(w.day_choice, 6);  // 7 May
    scheduler.advance(300ms);
    select_in(w.day_choice, 7);
    scheduler.advance(499ms);
    // Gives speech that slipped out too early time to arrive, or the unchanged count would prove
    // nothing.
    pump(50ms);
    EXPECT_EQ(spoken_count(), before);
    select_in(w.day_choice, 6);
    scheduler.advance(500ms);
    EXPECT_TRUE(wait_spoken("1 appointment", before));
    pump(200ms);
    EXPECT_EQ(spoken_count(), before + 1);
    EXPECT_EQ(w.occurrences().size(), 1u);
    EXPECT_EQ(w.summary_lines[2]->GetLabelText().utf8_string(), "Subject: Lunch");
}

TEST_F(DiaryMainWindow, MonthsKeepTheDayAndWeekRowsFollowTheWeekStart) {
    MainFrame& w = open();
    w.set_selected_date(day("2026-03-31"));
    select_in(w.month_choice, 1);
    // February 2026 has no 31st, so the day is cut back to the month's last, the 28th.
    EXPECT_EQ(w.selected_date(), day("2026-02-28"));
    w.set_selected_date(day("2026-05-06"));
    // With weeks starting on Monday, May 2026 touches five: those of 27 April and of 4, 11, 18 and
    // 25 May.
    ASSERT_EQ(w.week_choice->GetCount(), 5u);
    EXPECT_EQ(w.week_choice->GetString(0).utf8_string(), "Monday 27 April to Sunday 03 May 2026");
    EXPECT_EQ(w.day_choice->GetString(5).utf8_string(), "Wednesday 06 May");

    // Options: a Sunday start keeps the day, and the rows then start on Sunday.
    shell::testing::Poller options(
        [&] {
            // The dialog has to be answered while on_open_options() is still running, so this
            // poller is set up before the call. It looks through the top-level windows until the
            // dialog is on screen, picks Sunday and ends it with OK.
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* d = dynamic_cast<DiaryOptionsDialog*>(top); d && d->IsShown()) {
                    d->week_start_choice()->SetSelection(1);
                    shell::end_dialog(d, wxID_OK);
                    return true;
                }
            return false;
        },
        [] {});
    const size_t before = spoken_count();
    w.on_open_options();
    EXPECT_EQ(store->settings().week_start, "sunday");
    EXPECT_EQ(w.selected_date(), day("2026-05-06"));
    EXPECT_EQ(w.week_choice->GetString(0).utf8_string(), "Sunday 26 April to Saturday 02 May 2026");
    EXPECT_TRUE(wait_spoken("Options saved", before));
}

// The clock says 6 May, so the task due on the 5th is late and the one due on 1 June is not. Past
// due is worked out from the date: the late task's stored status remains in_progress, which is why
// it also passes the filter for open tasks.
TEST_F(DiaryMainWindow, ATaskPastItsDayPassesBothFiltersAndReadsPastDue) {
    TaskItem late;
    late.task_id = "late";
    late.subject = "Tax return";
    late.due_date = "2026-05-05";
    late.status = "in_progress";
    store->add_task(late);
    TaskItem later = late;
    later.task_id = "later";
    later.subject = "Holiday booking";
    later.due_date = "2026-06-01";
    later.status = "not_started";
    store->add_task(later);
    store->update_settings({{"view_mode", "tasks"}});
    MainFrame& w = open();
    select_in(w.status_filter, 1);  // Not started and in progress
    EXPECT_EQ(w.visible_tasks().size(), 2u);
    EXPECT_EQ(w.list->row_text(0), "Tax return, Past due, 05 May 2026, Medium priority");
    select_in(w.status_filter, 6);  // Past due
    ASSERT_EQ(w.visible_tasks().size(), 1u);
    EXPECT_EQ(w.summary_lines[1]->GetLabelText().utf8_string(), "Status: Past due");
    EXPECT_EQ(status_of(&w), "1 task shown for status Past due");
    EXPECT_EQ(store->settings().task_status_filter, "Past due");
    // The scheduler has stood still since the picks, so a delayed announcement is still waiting
    // and the mark can be taken this late.
    const size_t before = spoken_count();
    scheduler.advance(350ms);
    EXPECT_TRUE(wait_spoken("1 task", before));
}

// Follows the tray setting through a window's life: on at the start, it gives the icon and the
// autostart entry; closing then hides the window, and restoring brings it back. After that come a
// failed change of the setting and a real exit.
TEST_F(DiaryMainWindow, TheTrayHidesOnCloseAndTheAutostartEntryFollowsTheSetting) {
    store->update_settings({{"minimize_to_tray", true}});
    MainFrame& w = open();
    ASSERT_TRUE(w.has_tray_icon());
    const fs::path entry = shell::startup_entry_path(STARTUP_ENTRY_NAME);
    ASSERT_TRUE(fs::exists(entry));
    const auto link = platform::read_shell_link(entry);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, dir.path() / "bin" / "QuilmoDiary");
    EXPECT_EQ(link->arguments, (std::vector<std::string>{"--startup-hidden"}));
    const auto menu = w.tray_icon()->make_menu();
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel().utf8_string(), "&Open QuilmoDiary");
    EXPECT_TRUE(menu->FindItemByPosition(1)->IsSeparator());
    EXPECT_EQ(menu->FindItemByPosition(2)->GetItemLabel().utf8_string(), "E&xit");

    // Moves off today so that restoring from the tray can be seen to return to the clock's day, 6
    // May.
    w.set_selected_date(day("2026-01-15"));
    // Closed as the user closes it, with Alt+F4 once it is in front and has the
    // keyboard. The desktop's close comes after its notice that it mapped the window;
    // a Close() called as soon as the window is in front can come before this program
    // has read that notice, which the toolkit then takes for a show of the hidden window.
    ASSERT_TRUE(wait_until([&] {
        return w.IsActive() && platform::foreground_window() == platform::handle_of(frame);
    }));
    send_keys("alt+F4");
    EXPECT_TRUE(wait_until([&] { return !w.IsShown(); }));
    w.restore_from_tray();
    EXPECT_TRUE(w.IsShown());
    EXPECT_EQ(w.selected_date(), day("2026-05-06"));

    // An autostart folder that cannot be made: the error is shown and the setting stays.
    fs::remove(entry);
    // An ordinary file takes the folder's name, so no directory can be made there and writing the
    // entry has to fail.
    fs::remove_all(dir.path() / "config" / "autostart");
    shell::testing::write_bytes(dir.path() / "config" / "autostart", "not a folder");
    EXPECT_FALSE(w.apply_minimize_to_tray_setting(false, true));
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first.rfind(
                  "QuilmoDiary could not update its desktop autostart entry.", 0),
              0u);
    EXPECT_TRUE(store->settings().minimize_to_tray);

    // Exit ends it whatever the tray setting.
    wxWeakRef<wxWindow> alive(&w);
    w.exit_application();
    EXPECT_TRUE(wait_until([&] { return !alive; }));
    // The window is already destroyed, and TearDown would otherwise call Destroy() through a
    // dangling pointer.
    frame = nullptr;
}

// Runs twice over a faked process list, each time with a window opened while only jfw.exe is
// running. The first pass then empties the list; the second keeps jfw.exe and adds nvda.exe.
// Either change ends the program at the next check, 30 seconds after the last one.
TEST_F(DiaryMainWindow, TheScreenReaderGoneEndsTheProgramSilentlyAtTheNextCheck) {
    auto processes = std::make_shared<platform::FakeProcesses>();
    platform::set_processes_for_testing(processes);
    for (const char* change : {"jaws stopped", "nvda started"}) {
        SCOPED_TRACE(change);
        // The second pass would otherwise start with the processes the first one left.
        processes->processes.clear();
        processes->add("jfw.exe");
        MainFrame& w = open();
        wxWeakRef<wxWindow> alive(&w);
        scheduler.advance(30000ms);
        EXPECT_TRUE(alive);
        processes->processes.clear();
        if (std::string(change) == "nvda started") {
            processes->add("jfw.exe");
            processes->add("nvda.exe");
        }
        const size_t before = spoken_count();
        // One millisecond short of the second check the window must still be there; the change is
        // noticed by the timed check, not at once.
        scheduler.advance(29999ms);
        EXPECT_TRUE(alive);
        scheduler.advance(1ms);
        EXPECT_TRUE(wait_until([&] { return !alive; }));
        frame = nullptr;
        // Leaves time for a late announcement to arrive before the count is compared.
        pump(100ms);
        EXPECT_EQ(spoken_count(), before);
    }
    // The fake serves the whole process, so it is taken out again for the tests that follow.
    platform::set_processes_for_testing(nullptr);
}

// Changes the data folder through the options dialog while the window is open. The same store
// object must then point at the new file and still hold the appointment added before the move.
TEST_F(DiaryMainWindow, AFolderMoveReloadsTheStoreAndSaysSo) {
    store->add(appointment("keep", "2026-05-06", "Kept"));
    MainFrame& w = open();
    // Set beforehand because questions about the move come up while on_open_options() is running.
    prompts.answer_all(true);
    const fs::path base = dir.path() / "elsewhere";
    shell::testing::Poller options(
        [&] {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* d = dynamic_cast<DiaryOptionsDialog*>(top); d && d->IsShown()) {
                    d->location_field()->SetValue(wx_string(base.string()));
                    shell::end_dialog(d, wxID_OK);
                    return true;
                }
            return false;
        },
        [] {});
    const size_t before = spoken_count();
    w.on_open_options();
    EXPECT_TRUE(wait_spoken("Data location changed", before));
    // The folder typed in is only the base; QuilmoData/Calendar is added beneath it.
    EXPECT_EQ(w.data_path(), base / "QuilmoData" / "Calendar" / DATA_FILE_NAME);
    EXPECT_EQ(store->file_path(), w.data_path());
    EXPECT_EQ(w.location_label->GetLabelText().utf8_string(),
              "Data location: " + (base / "QuilmoData" / "Calendar").string());
    EXPECT_EQ(store->appointments().size(), 1u);
    EXPECT_EQ(status_of(&w), "Data location changed");
}
