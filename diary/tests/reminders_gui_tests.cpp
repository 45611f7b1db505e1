// Reminders that fall due while the window runs (a hand-driven scheduler and an
// instant clock in London), their alert windows, the phone calendar's
// publishing with only the newest publish reporting, the ICS export and the
// subscription dialog.
#include <httplib.h>
#include <atomic>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/sound.h>
#include <quilmo/platform/windows.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/tests/gate.h"
#include "diary/diary_shell.h"
#include "diary/main_frame.h"
#include "diary/reminder_alert.h"
#include "diary/subscription_dialog.h"
#include "diary/tests/diary_gui_support.h"
#include "diary/tests/web_server.h"
#include "diary/variant.h"
#include "diary/zones.h"
#include "platform/fake/fake_sound.h"
#include "shell/clipboard.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"
#include "shell/tests/conformance.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::diary;
using namespace quilmo::diary::testing;

namespace {

// Takes London wall time, so the tests read like a clock: 09:45 on 6 May 2026 is summer time and
// becomes 08:45 UTC. The result is dereferenced unchecked, so the time must be one that
// local_to_utc can resolve.
UtcSeconds in_london(const std::string& iso_day, int hour, int minute, int second = 0) {
    return *local_to_utc("Europe/London", day(iso_day), hour * 3600 + minute * 60 + second);
}

/// A calendar link on 127.0.0.1 whose answers wait until the test lets them go.
class StalledCalendarServer {
  public:
    StalledCalendarServer() {
        server_.Get("/cal.ics", [this](const httplib::Request&, httplib::Response& response) {
            // Counted before the wait, so a test can see that a request has arrived while its
            // answer is still held.
            ++received_;
            // The limit lets the handler finish even if release() is not called.
            gate_.wait_for(std::chrono::seconds(20));
            response.set_content("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "text/calendar");
        });
        // The port is bound before the thread starts, so url() is complete as soon as the
        // constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // The gate opens first: a handler still waiting in it would otherwise hold up the stop and the
    // join until its 20 seconds ran out.
    ~StalledCalendarServer() {
        release();
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/cal.ics"; }
    int received() const { return received_; }
    void release() { gate_.open(); }

  private:
    httplib::Server server_;
    std::thread thread_;
    quilmo::testing::Gate gate_;
    // Atomic because the server's handler writes it while the test thread reads it.
    std::atomic<int> received_{0};
    int port_ = 0;
};

// Counts exact matches among what was spoken after the first `before` entries. The start is
// clamped to the size of the list, so a shorter list gives 0 and not an iterator past the end.
size_t spoken_since(size_t before, const std::string& text) {
    const auto said = spoken_by_us();
    return size_t(std::count(said.begin() + long(std::min(before, said.size())), said.end(), text));
}

}  // namespace

// Runs a real main window on a clock and a scheduler moved by hand. The two are independent:
// advancing the scheduler runs the timers that are due but leaves the clock alone, so a test sets
// `now` first and then advances. Speech and windows still take real time and are waited for.
class DiaryReminderWindows : public DiaryWindowTest {
  protected:
    void SetUp() override {
        DiaryWindowTest::SetUp();
        ::setenv("TZ", "Europe/London", 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        // Installed before any window opens; it records the sounds asked for, and the tests read
        // them back from the same object.
        sound = std::make_shared<platform::RecordingSound>();
        platform::set_sound_for_testing(sound);
    }
    void TearDown() override {
        // Destroy() on a frame only queues the deletion, so the pump is needed to carry it out
        // while the sound, the store, the clock and the scheduler it uses still exist.
        if (frame) frame->Destroy();
        pump(50ms);
        platform::set_sound_for_testing(nullptr);
        DiaryWindowTest::TearDown();
    }
    // Sets the clock before the window is built, so start-up already sees the wanted time, and
    // runs the posted work before returning. Call it once per test: TearDown destroys only the
    // last frame.
    MainFrame& open(UtcSeconds at) {
        now.set(at);
        MainFrameOptions options;
        options.scheduler = &scheduler;
        options.clock = &now;
        options.instance_server = false;
        frame =
            new MainFrame(*store, store->file_path(), dir.path() / "bin" / "QuilmoDiary", options);
        frame->Show();
        scheduler.run_posted();
        return *frame;
    }
    // The appointment starts at 10:00 and reminds 15 minutes ahead, so it falls due at 09:45. The
    // id is the same each time; a test that stores two must change one.
    Appointment reminding(const std::string& method, const std::string& sound_path = "") {
        Appointment a = appointment("meet", "2026-05-06", "Planning", "specific", "10:00", "11:00");
        a.reminder = {true, 15, method, "Time to go", sound_path};
        return a;
    }
    // The frame keeps pointers to the scheduler and the clock, so both have to outlive it.
    shell::ManualScheduler scheduler;
    InstantClock now{0};
    MainFrame* frame = nullptr;
    std::shared_ptr<platform::RecordingSound> sound;
};

TEST_F(DiaryReminderWindows, AQuarterBeforeOneAlertSpeaksAndStaysOnTop) {
    store->add(reminding("speech"));
    MainFrame& w = open(in_london("2026-05-06", 9, 43, 40));
    // The clock still stands at 09:43:40 while these beats run; it moves only on the next line.
    scheduler.advance(30s);  // 09:44:10 by the clock below
    now.set(in_london("2026-05-06", 9, 44, 10));
    scheduler.advance(30s);
    EXPECT_TRUE(w.reminder_alerts().empty());
    // Taken before the reminder falls due, so that only words spoken from here on can satisfy the
    // wait below.
    const size_t before = spoken_count();
    now.set(in_london("2026-05-06", 9, 45, 5));
    scheduler.advance(30s);
    ASSERT_EQ(w.reminder_alerts().size(), 1u);
    ReminderAlertDialog* alert = w.reminder_alerts()[0];
    // The desktop shows the window in real time, which the hand-driven scheduler does not control,
    // so this has to poll.
    ASSERT_TRUE(wait_until([&] { return alert->IsShown(); }));
    EXPECT_EQ(alert->GetTitle(), "Reminder");
    EXPECT_TRUE(alert->HasFlag(wxSTAY_ON_TOP));
    EXPECT_TRUE(wait_until([&] { return wxWindow::FindFocus() == alert->open_button; }));
    // Without a parent the alert does not depend on the main window, which may be hidden when a
    // reminder falls due.
    EXPECT_EQ(alert->GetParent(), nullptr);
    EXPECT_TRUE(wait_spoken("Time to go", before));
    EXPECT_EQ(shell::testing::atspi_names_check("Reminder"), 0);
    EXPECT_EQ(w.GetStatusBar()->GetStatusText().utf8_string(), "Reminder: Planning");
    // The appointment is still ahead and the alert still open; a later beat must not add a second
    // alert for it.
    now.set(in_london("2026-05-06", 9, 46));
    scheduler.advance(30s);
    EXPECT_EQ(w.reminder_alerts().size(), 1u);
    alert->dismiss();
    pump(50ms);
    EXPECT_TRUE(w.reminder_alerts().empty());
    // The reminder stays delivered after its alert is gone: 09:50 is still before the 10:00 start,
    // yet nothing comes back.
    now.set(in_london("2026-05-06", 9, 50));
    scheduler.advance(30s);
    EXPECT_TRUE(w.reminder_alerts().empty());
}

TEST_F(DiaryReminderWindows, TwoAlertsSpeakTheirOwnAndOpenDiaryBringsTheHiddenWindowBackOnToday) {
    Appointment second = reminding("speech");
    // A separate id makes this a second appointment, although its times equal those of the first.
    second.appointment_id = "other";
    second.reminder.message = "Bring the slides";
    store->add(reminding("speech"));
    store->add(second);
    store->update_settings({{"minimize_to_tray", true}});
    MainFrame& w = open(in_london("2026-05-06", 9, 40));
    // Moves the selection away from 6 May, so the last check can tell that opening the diary
    // brought it back.
    w.set_selected_date(day("2026-06-01"));
    // Closed to the notification area as the user closes it, with Alt+F4 once it is
    // in front and has the keyboard (a Close() call can overtake the desktop's notice
    // that it mapped the window, which the toolkit then takes for a show of the hidden
    // window).
    ASSERT_TRUE(wait_until([&] {
        // The toolkit and the desktop must both regard the window as in front, or the keystroke
        // could go elsewhere.
        return w.IsActive() && platform::foreground_window() == platform::handle_of(frame);
    }));
    send_keys("alt+F4");
    ASSERT_TRUE(wait_until([&] { return !w.IsShown(); }));
    const size_t before = spoken_count();
    now.set(in_london("2026-05-06", 9, 45, 10));
    scheduler.advance(30s);
    ASSERT_EQ(w.reminder_alerts().size(), 2u);
    EXPECT_TRUE(wait_spoken("Time to go", before));
    EXPECT_TRUE(wait_spoken("Bring the slides", before));
    // Dismissing takes the alert off the list at once, without a pump, so index 0 below is already
    // the other alert.
    w.reminder_alerts()[0]->dismiss();
    ASSERT_EQ(w.reminder_alerts().size(), 1u);
    ReminderAlertDialog* left = w.reminder_alerts()[0];
    EXPECT_EQ(left->message(), "Bring the slides");
    EXPECT_TRUE(left->HasFlag(wxSTAY_ON_TOP));
    EXPECT_FALSE(w.IsShown());
    // The button closes its alert, shows the hidden main window and selects 6 May, the day on the
    // clock.
    shell::testing::press(left->open_button);
    EXPECT_TRUE(w.reminder_alerts().empty());
    EXPECT_TRUE(w.IsShown());
    EXPECT_EQ(w.selected_date(), day("2026-05-06"));
}

TEST_F(DiaryReminderWindows, TheAlertTextFollowsTheTimeDisplay) {
    Appointment a = appointment("t", "2026-05-06", "Dentist", "specific", "14:30", "15:30");
    // The three dates are the day shown and the first and last day of the instance, all the same
    // for a timed appointment on one day.
    const AppointmentOccurrence o{a, day("2026-05-06"), day("2026-05-06"), day("2026-05-06")};
    for (const auto& [display, line] : std::vector<std::pair<std::string, std::string>>{
             {"12", "2:30 PM to 3:30 PM"}, {"24", "14:30 to 15:30"}}) {
        const std::string text = reminder_alert_text(o, "Time to go", display);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message comes first, followed by a blank line.
        EXPECT_EQ(text.rfind("Time to go\n\n", 0), 0u) << text;
        EXPECT_NE(text.find("\n" + line + "\nDentist"), std::string::npos) << text;
    }
}

TEST_F(DiaryReminderWindows, TheTenSecondBeatDeliversBeforeTheHalfMinuteOne) {
    store->add(reminding("speech"));
    MainFrame& w = open(in_london("2026-05-06", 9, 44, 55));
    now.set(in_london("2026-05-06", 9, 45, 5));
    // Ten seconds reach the short beat but not the half-minute one, so the alert can only have
    // come from the short beat.
    scheduler.advance(10s);
    EXPECT_EQ(w.reminder_alerts().size(), 1u);
    now.set(in_london("2026-05-06", 9, 45, 25));
    // This brings the total to 30 seconds, where both beats fall together; neither may deliver
    // again what the first one did.
    scheduler.advance(20s);  // both beats run again
    EXPECT_EQ(w.reminder_alerts().size(), 1u);
}

TEST_F(DiaryReminderWindows, OneAlreadyDueAtStartComesAtTheFirstBeatAndOneClosedDoesNot) {
    store->add(reminding("speech"));  // 10:00, due from 09:45
    // Fell due at 07:45 and ended at 09:00, so at 09:50 it is too late to be of use and must stay
    // silent.
    Appointment over = appointment("over", "2026-05-06", "Breakfast", "specific", "08:00", "09:00");
    over.reminder = {true, 15, "speech", "Too late", ""};
    store->add(over);
    // Signed in ten minutes before the appointment.
    MainFrame& w = open(in_london("2026-05-06", 9, 50));
    const size_t before = spoken_count();
    scheduler.advance(10s);
    ASSERT_EQ(w.reminder_alerts().size(), 1u);
    EXPECT_EQ(w.reminder_alerts()[0]->message(), "Time to go");
    EXPECT_TRUE(wait_spoken("Time to go", before));
    now.set(in_london("2026-05-06", 9, 51));
    scheduler.advance(30s);
    EXPECT_EQ(w.reminder_alerts().size(), 1u);
    const auto said = spoken_by_us();
    // Read after the wanted message has been heard, so the beat that might have spoken the late
    // one has already run.
    EXPECT_EQ(std::count(said.begin() + long(before), said.end(), "Too late"), 0);
}

TEST_F(DiaryReminderWindows, ATaskReminderFiresInItsMinuteAndIsThenGone) {
    TaskItem task;
    task.task_id = "call";
    task.subject = "Call the bank";
    // A task reminder carries its own date and time, and no minutes ahead: it falls due at 14:00
    // itself.
    task.reminder = {true, "2026-05-06", "14:00", "speech", "Ring them", ""};
    store->add_task(task);
    MainFrame& w = open(in_london("2026-05-06", 13, 59, 50));
    now.set(in_london("2026-05-06", 14, 0, 20));
    scheduler.advance(30s);
    EXPECT_EQ(w.reminder_alerts().size(), 1u);
    // Delivery clears the reminder on the stored task, and the appointment that the store offers
    // for it is gone as well.
    EXPECT_EQ(task_reminder_description(store->tasks()[0].reminder, day_first_date_format()),
              "No reminder");
    EXPECT_FALSE(store->find_task_reminder_appointment("call"));
}

TEST_F(DiaryReminderWindows, ASoundOnlyReminderPlaysTheDefaultSoundAndOpensNoWindow) {
    store->add(reminding("sound"));
    MainFrame& w = open(in_london("2026-05-06", 9, 40));
    now.set(in_london("2026-05-06", 9, 45, 30));
    scheduler.advance(30s);
    EXPECT_TRUE(w.reminder_alerts().empty());
    // Asserted, because back() on an empty list is undefined.
    ASSERT_FALSE(sound->calls().empty());
    EXPECT_EQ(sound->calls().back(), "play " + platform::default_alert_sound().string());
}

TEST_F(DiaryReminderWindows, AnUnplayableSoundFallsBackToTheDefaultAndThenSaysSo) {
    const std::string bell = platform::default_alert_sound().string();
    Appointment first = reminding("sound", "/nowhere/chime.wav");
    Appointment second = reminding("sound", "/nowhere/chime.wav");
    second.appointment_id = "later";
    // Falls due at 10:15, half an hour after the first, so each reminder is delivered in a beat of
    // its own.
    second.start_time = "10:30";
    second.end_time = "11:00";
    store->add(first);
    store->add(second);
    sound->refuse("/nowhere/chime.wav");
    MainFrame& w = open(in_london("2026-05-06", 9, 40));
    const size_t before = spoken_count();
    now.set(in_london("2026-05-06", 9, 45, 30));
    scheduler.advance(30s);
    // The whole list is compared: the refused file is tried once, then the default, and the second
    // appointment has not played yet.
    EXPECT_EQ(sound->calls(),
              (std::vector<std::string>{"play /nowhere/chime.wav", "play " + bell}));
    // Now the default is refused too, which leaves speech as the last way to tell the user. Still
    // no alert window opens.
    sound->refuse(bell);
    now.set(in_london("2026-05-06", 10, 15, 30));
    scheduler.advance(30s);
    EXPECT_TRUE(wait_spoken("Reminder sound could not be played", before));
    EXPECT_TRUE(w.reminder_alerts().empty());
}

TEST_F(DiaryReminderWindows, AModalDialogHoldsTheReminderBackUntilItCloses) {
    store->add(reminding("speech"));
    MainFrame& w = open(in_london("2026-05-06", 9, 40));
    // A value the check cannot give by chance: if the poller never meets the dialog, the
    // comparison with 0 fails instead of passing unnoticed.
    size_t held_back = 99;
    // ShowModal() blocks the test's own code, so the check during the dialog has to run from a
    // poller set up beforehand. Returning true ends the polling.
    shell::testing::Poller during(
        [&] {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(top); d && d->IsModal()) {
                    now.set(in_london("2026-05-06", 9, 50));
                    w.check_due_reminders();
                    held_back = w.reminder_alerts().size();
                    shell::end_dialog(d, wxID_CANCEL);
                    return true;
                }
            return false;
        },
        [] {});
    wxDialog modal(&w, wxID_ANY, "Busy");
    modal.ShowModal();
    EXPECT_EQ(held_back, 0u);
    // The appointment began at 10:00 but lasts until 11:00, so the reminder held back is still
    // delivered and not lost.
    now.set(in_london("2026-05-06", 10, 10));
    w.check_due_reminders();
    EXPECT_EQ(w.reminder_alerts().size(), 1u);
}

TEST_F(DiaryReminderWindows, OnlyTheNewestPublishReportsAndItsContentIsOnDisk) {
    const fs::path published = dir.path() / "Dropbox" / "QuilmoDiary.ics";
    // The path is stored with quotation marks around it, as a pasted one may have, and the file is
    // still expected at the bare path.
    store->update_settings({{"phone_calendar_enabled", true},
                            {"phone_calendar_path", "\"" + published.string() + "\""}});
    store->add(appointment("first", "2026-05-06", "First"));
    MainFrame& w = open(in_london("2026-05-06", 9, 0));
    // Opening the window publishes too. That worker is joined and its posted result run first, so
    // its message is not counted below.
    w.join_workers();
    scheduler.run_posted();
    const size_t before = spoken_count();
    {
        // The first writer waits behind the lock until the second has started.
        auto held = w.hold_publishing();
        w.publish_phone_calendar(true, true);
        store->add(appointment("second", "2026-05-07", "Second"));
        w.publish_phone_calendar(true, true);
    }
    // Joining comes first, because a worker posts its result to the scheduler; running the posted
    // work earlier could miss one.
    w.join_workers();
    scheduler.run_posted();
    pump(100ms);
    const auto said = spoken_by_us();
    EXPECT_EQ(std::count(said.begin() + long(before), said.end(), "Phone calendar published."), 1);
    const std::string text = shell::testing::read_bytes(published);
    // The second appointment was added between the two publishes, so finding it shows that the
    // newer content ended up on disk.
    EXPECT_NE(text.find("UID:second\r\n"), std::string::npos);
    EXPECT_EQ(store->settings().phone_calendar_last_published_at, now.stamp());

    // The export writes every part of every appointment.
    const fs::path exported = dir.path() / "export.ics";
    // Takes the place of the save dialog: it checks the suggested name and answers with a path in
    // the test folder.
    prompts.save_file = [&](const shell::FileRequest& r) {
        EXPECT_EQ(r.file_name, "QuilmoDiary Export.ics");
        return std::optional<std::string>(exported.string());
    };
    const size_t before_export = spoken_count();
    w.on_export_ics();
    EXPECT_TRUE(wait_spoken("Diary exported as ICS", before_export));
    EXPECT_NE(shell::testing::read_bytes(exported).find("UID:first\r\n"), std::string::npos);
}

TEST_F(DiaryReminderWindows, AHundredPublishesLeaveNoThreadBehind) {
    // A thread that ended but was never joined keeps its stack mapped.
    auto mapped_kb = [] {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
        return 0L;
    };
    const fs::path published = dir.path() / "Dropbox" / "QuilmoDiary.ics";
    store->update_settings(
        {{"phone_calendar_enabled", true}, {"phone_calendar_path", published.string()}});
    store->add(appointment("first", "2026-05-06", "First"));
    MainFrame& w = open(in_london("2026-05-06", 9, 0));
    // Waits for the publish made at start-up, so the memory a first worker needs is already part
    // of the baseline.
    ASSERT_TRUE(wait_until([&] { return fs::exists(published); }));
    const long before = mapped_kb();
    for (int i = 0; i < 100; ++i) {
        // With the old file removed, its return proves that this round's publish has written.
        fs::remove(published);
        w.publish_phone_calendar();
        ASSERT_TRUE(wait_until([&] {
            // Posted work runs inside the wait so that the window can finish off its workers
            // itself; the test never calls join_workers() here, as that would hide threads left
            // behind.
            scheduler.run_posted();
            return fs::exists(published);
        }));
    }
    // The limit allows about 1 MB a publish. Thread stacks on Linux commonly map 8 MB each, so a
    // hundred left behind would come to some 800 MB.
    EXPECT_LT(mapped_kb() - before, 100L * 1024) << "kB more mapped after 100 publishes";
}

TEST_F(DiaryReminderWindows, TheSubscriptionDialogSavesOnEveryWayOut) {
    MainFrame& w = open(in_london("2026-05-06", 9, 0));
    const fs::path file = dir.path() / "cal.ics";
    {
        PhoneCalendarSubscriptionDialog dialog(&w);
        dialog.path_ctrl->SetValue("\"" + file.string() + "\"");
        dialog.notes_ctrl->SetValue(true);
        // Copying and saving both turn dl=0 into dl=1, which makes the link deliver the file and
        // not a preview page.
        dialog.url_ctrl->SetValue("https://www.dropbox.com/s/abc/cal.ics?dl=0");
        schedule_diary_foreground(&dialog, dialog.path_ctrl);
        // The steps run while the dialog is modal. A failed ASSERT in them leaves only this
        // function, not the whole test.
        shell::testing::show_modal(dialog, [&] {
            ASSERT_TRUE(wait_until([&] { return dialog.IsActive(); }));
            EXPECT_EQ(shell::testing::atspi_names_check("Phone Calendar Subscription"), 0);
            const size_t before_copy = spoken_count();
            dialog.copy_link();
            EXPECT_EQ(shell::read_clipboard_text(), "https://www.dropbox.com/s/abc/cal.ics?dl=1");
            EXPECT_TRUE(wait_spoken("Phone calendar subscription URL copied", before_copy));
            EXPECT_EQ(store->settings().phone_calendar_subscription_url,
                      "");  // copying saves nothing
            const size_t before = spoken_count();
            // Saving with a path also enables publishing and publishes at once, so the message is
            // counted from just before it.
            dialog.save_and_close();
            EXPECT_TRUE(store->settings().phone_calendar_enabled);
            EXPECT_EQ(store->settings().phone_calendar_path, file.string());
            EXPECT_TRUE(store->settings().phone_calendar_include_notes);
            EXPECT_EQ(store->settings().phone_calendar_subscription_url,
                      "https://www.dropbox.com/s/abc/cal.ics?dl=1");
            w.join_workers();
            scheduler.run_posted();
            EXPECT_TRUE(wait_spoken("Phone calendar published.", before));
            EXPECT_TRUE(fs::exists(file));
        });
    }
    {
        // Saving with an empty path turns publishing off. The dialog was never shown, so
        // save_and_close() must also work outside a modal loop.
        PhoneCalendarSubscriptionDialog dialog(&w);
        dialog.path_ctrl->SetValue("");
        dialog.save_and_close();
        EXPECT_FALSE(store->settings().phone_calendar_enabled);
        EXPECT_EQ(store->settings().phone_calendar_path, "");
    }
}

TEST_F(DiaryReminderWindows, TheLinkCheckSpeaksItsVerdictAndShowsTheReason) {
    shell::testing::write_bytes(dir.path() / "QuilmoDiary.ics",
                                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
    shell::testing::write_bytes(dir.path() / "page.html", "<html><body>Sign in</body></html>");
    PythonServer server(dir.path().string());
    MainFrame& w = open(in_london("2026-05-06", 9, 0));
    struct Case {
        std::string path, spoken, shown_start;
    };
    // One case for each outcome: a calendar, a page that is not one, and a request that fails. The
    // last two speak the same words and differ only in the reason shown.
    for (const Case& c : std::vector<Case>{
             {"/QuilmoDiary.ics", "Calendar link checked.", "This looks like a calendar"},
             {"/page.html", "Calendar link may not work.", "This link does not appear"},
             {"/moved", "Calendar link may not work.", "Link check failed: "}}) {
        SCOPED_TRACE(c.path);
        std::string shown;
        // The result box is modal and holds up the code that opens it, so the poller that closes
        // it must exist before the check starts.
        shell::testing::Poller message(
            [&] {
                wxWindow* focus = wxWindow::FindFocus();
                auto* text = dynamic_cast<wxTextCtrl*>(focus);
                // The message is modal; a closed one may keep the focus until destroyed.
                // Its text has the focus before it shows: Return waits until it is in front.
                auto* top = text ? dynamic_cast<wxDialog*>(wxGetTopLevelParent(focus)) : nullptr;
                if (!top || !top->IsModal() || !top->IsActive()) return false;
                // Read before Return is sent, because the text goes away with the box.
                shown = text->GetValue().utf8_string();
                send_keys("Return");
                return true;
            },
            [] {});
        const size_t before = spoken_count();
        // The download runs on a worker; the join and the posted work that follow bring its result
        // back to this thread.
        w.check_phone_calendar_subscription_url(server.url(c.path), &w);
        w.join_workers();
        scheduler.run_posted();
        EXPECT_TRUE(wait_spoken(c.spoken, before));
        EXPECT_EQ(shown.rfind(c.shown_start, 0), 0u) << shown;
    }
}

TEST_F(DiaryReminderWindows, PressesOfTheLinkCheckWhileOneRunsGiveOneCheckAndOneBox) {
    // The held answer keeps the first check running for as long as the presses below need.
    StalledCalendarServer server;
    store->update_settings({{"phone_calendar_subscription_url", server.url()}});
    MainFrame& w = open(in_london("2026-05-06", 9, 0));
    PhoneCalendarSubscriptionDialog dialog(&w);
    // Each result box that comes is counted and closed with Return once it is in front.
    int boxes = 0;
    // A weak reference becomes null when its box is destroyed, so a new box at the same address is
    // not taken for the old one.
    wxWeakRef<wxDialog> last_box;
    shell::testing::Poller closer(
        [&] {
            wxWindow* focus = wxWindow::FindFocus();
            auto* top = focus ? dynamic_cast<wxDialog*>(wxGetTopLevelParent(focus)) : nullptr;
            // Passes over the subscription dialog itself, a box already counted, and one not yet
            // in front, where the keystroke would miss it.
            if (!top || top == &dialog || top == last_box.get() || !top->IsModal() ||
                !top->IsActive())
                return false;
            last_box = top;
            ++boxes;
            send_keys("Return");
            // Returning false keeps the poller going after the first box; otherwise a second one
            // would neither be counted nor closed.
            return false;
        },
        {}, 60s);
    const std::string refused = "Still checking the calendar link";
    in_front(dialog, dialog.check_button, [&] {
        const size_t before = spoken_count();
        // Press 1 reaches the server and presses 2 to 5 are refused, so requests plus refusals
        // equal the number of presses each time. Waiting for that keeps the keystrokes from piling
        // up.
        for (int press = 1; press <= 5; ++press) {
            send_keys("space");
            // The press has been taken: a check asked of the server, or one refused.
            ASSERT_TRUE(settle(
                scheduler,
                [&] { return server.received() + int(spoken_since(before, refused)) == press; }))
                << "press " << press;
        }
        server.release();
        // Waits until the verdict was spoken, a box was seen, and the subscription dialog is the
        // newest modal window again, meaning the box has closed.
        EXPECT_TRUE(settle(scheduler, [&] {
            return spoken_since(before, "Calendar link checked.") > 0 && boxes > 0 &&
                   newest_modal_dialog() == &dialog;
        }));
        // Gives a second check or box, if there were one, the chance to appear before the exact
        // counts.
        w.join_workers();
        scheduler.run_posted();
        pump(100ms);
        EXPECT_EQ(server.received(), 1);
        EXPECT_EQ(spoken_since(before, "Calendar link checked."), 1u);
        EXPECT_EQ(boxes, 1);
    });
}

TEST_F(DiaryReminderWindows, TheSubscriptionDialogPublishesOnlyWhatChangedAndBrowsesFromItsFolder) {
    const fs::path file = dir.path() / "cal.ics";
    store->update_settings(
        {{"phone_calendar_enabled", true}, {"phone_calendar_path", file.string()}});
    MainFrame& w = open(in_london("2026-05-06", 9, 0));
    // Clears away the publish made at start-up, which would otherwise be counted against the
    // unchanged dialog.
    w.join_workers();
    scheduler.run_posted();
    // Finishes all publishing before it counts, so a result of 0 means that none took place and
    // not that one is still on its way.
    const auto published_since = [&](size_t before) {
        w.join_workers();
        scheduler.run_posted();
        const auto said = spoken_by_us();
        return std::count(said.begin() + long(before), said.end(), "Phone calendar published.");
    };
    {
        PhoneCalendarSubscriptionDialog unchanged(&w);
        const size_t before = spoken_count();
        unchanged.save_and_close();
        EXPECT_EQ(published_since(before), 0);
    }
    {
        PhoneCalendarSubscriptionDialog notes(&w);
        // Including the notes changes the content of the calendar, so this alone is reason to
        // publish once.
        notes.notes_ctrl->SetValue(true);
        const size_t before = spoken_count();
        notes.save_and_close();
        EXPECT_EQ(published_since(before), 1);
    }
    {
        PhoneCalendarSubscriptionDialog browse(&w);
        std::vector<shell::FileRequest> asked;
        // Records what each Browse asks for and answers with the same file, so both requests can
        // be examined afterwards.
        prompts.save_file = [&](const shell::FileRequest& r) {
            asked.push_back(r);
            return std::optional<std::string>((dir.path() / "chosen.ics").string());
        };
        // ChangeValue() sets the text without sending a text event, unlike SetValue().
        browse.path_ctrl->ChangeValue("");
        shell::testing::press(browse.browse_button);
        // The folder must exist before Browse is pressed: a path that names a folder is then used
        // as the starting folder, with the default file name.
        fs::create_directories(dir.path() / "pub");
        browse.path_ctrl->ChangeValue(wxString::FromUTF8((dir.path() / "pub").string()));
        shell::testing::press(browse.browse_button);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0].title, "Choose phone calendar file");
        // With no path entered, Browse starts in the folder that holds the diary's own file.
        EXPECT_EQ(asked[0].folder, store->file_path().parent_path().string());
        EXPECT_EQ(asked[0].file_name, "QuilmoDiary.ics");
        EXPECT_EQ(asked[1].folder, (dir.path() / "pub").string());
        EXPECT_EQ(asked[1].file_name, "QuilmoDiary.ics");
        EXPECT_EQ(browse.path_ctrl->GetValue().utf8_string(), (dir.path() / "chosen.ics").string());
        EXPECT_EQ(store->settings().phone_calendar_path, file.string());  // Browse saves nothing

        // An empty link copies nothing and says nothing.
        ASSERT_TRUE(shell::set_unicode_clipboard_text("kept", quilmo_diary_variant().clipboard));
        // Blanks alone count as an empty link.
        browse.url_ctrl->ChangeValue("  ");
        const size_t before_copy = spoken_count();
        browse.copy_link();
        pump(50ms);
        EXPECT_EQ(shell::read_clipboard_text(), "kept");
        EXPECT_EQ(spoken_count(), before_copy);

        // Publish now with the path emptied turns publishing off and says so.
        browse.path_ctrl->ChangeValue("");
        const size_t before = spoken_count();
        browse.publish_now();
        EXPECT_TRUE(wait_spoken("Phone calendar is not enabled", before));
        EXPECT_FALSE(store->settings().phone_calendar_enabled);
        browse.save_and_close();
    }
}
