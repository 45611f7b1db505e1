// When reminders fall due: a quarter of an hour before in real time, across
// both changes of the clocks in London, late but once after a check could not
// run, never again once delivered, and a fresh start delivering what is still open.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diary/reminders.h"
#include "diary/tests/diary_test_support.h"
#include "diary/zones.h"

using namespace quilmo::diary;
using namespace quilmo::diary::testing;

namespace {

const std::string LONDON = "Europe/London";

UtcSeconds london(const std::string& iso_day, int hour, int minute) {
    return *local_to_utc(LONDON, day(iso_day), hour * 3600 + minute * 60);
}

UtcSeconds utc(const std::string& iso_day, int hour, int minute) {
    return date::sys_days{day(iso_day)}.time_since_epoch().count() * 86400LL + hour * 3600 +
           minute * 60;
}

Appointment reminding(const std::string& start_day, const std::string& from, const std::string& to,
                      int minutes = 15) {
    Appointment a =
        appointment("a-" + start_day + from, start_day, "Meeting", "specific", from, to);
    a.reminder = {true, minutes, "speech", "Time to go", ""};
    return a;
}

size_t due_at(ReminderTracker& tracker, const std::vector<Appointment>& all, UtcSeconds now) {
    const auto local = utc_to_local(LONDON, now);
    return tracker.take_due(all, now, local->date, LONDON).size();
}

}  // namespace

TEST(DiaryReminders, AQuarterOfAnHourBeforeOnceAndNotForOtherKinds) {
    Appointment all_day = appointment("d", "2026-05-06", "Holiday");
    all_day.reminder.enabled = true;
    Appointment morning = appointment("m", "2026-05-06", "Walk", "morning");
    morning.reminder.enabled = true;
    Appointment two_days = reminding("2026-05-05", "09:00", "17:00");
    two_days.end_date = "2026-05-06";
    const std::vector<Appointment> all = {reminding("2026-05-06", "10:00", "11:00"), all_day,
                                          morning};
    ReminderTracker tracker;
    EXPECT_EQ(due_at(tracker, all, london("2026-05-06", 9, 44)), 0u);
    EXPECT_EQ(due_at(tracker, all, london("2026-05-06", 9, 45)), 1u);
    EXPECT_EQ(due_at(tracker, all, london("2026-05-06", 9, 50)), 0u);
    EXPECT_EQ(due_at(tracker, all, london("2026-05-06", 10, 30)), 0u);
    // A two-day appointment reminds on its first day only.
    ReminderTracker both_days;
    EXPECT_EQ(due_at(both_days, {two_days}, london("2026-05-05", 8, 45)), 1u);
    EXPECT_EQ(due_at(both_days, {two_days}, london("2026-05-06", 8, 45)), 0u);
    // A day's notice falls due on the day before, which the days checked hold.
    ReminderTracker day_before;
    const std::vector<Appointment> tomorrow = {reminding("2026-05-07", "08:00", "09:00", 1440)};
    EXPECT_EQ(due_at(day_before, tomorrow, london("2026-05-06", 7, 59)), 0u);
    EXPECT_EQ(due_at(day_before, tomorrow, london("2026-05-06", 8, 0)), 1u);
    EXPECT_EQ(reminder_key(AppointmentOccurrence{all[0], day("2026-05-06"), day("2026-05-06"),
                                                 day("2026-05-06")}),
              "a-2026-05-0610:00|2026-05-06|15|speech");
}

TEST(DiaryReminders, TheClockChangesInLondon) {
    // 01:30 on 29 March 2026 does not exist: it counts as 02:30 summer time.
    const std::vector<Appointment> spring = {reminding("2026-03-29", "01:30", "03:00")};
    ReminderTracker forward;
    EXPECT_EQ(due_at(forward, spring, utc("2026-03-29", 1, 14)), 0u);
    EXPECT_EQ(due_at(forward, spring, utc("2026-03-29", 1, 15)), 1u);  // 02:15 BST
    // 01:30 on 25 October 2026 happens twice: the first, in summer time, counts.
    const std::vector<Appointment> autumn = {reminding("2026-10-25", "01:30", "02:30")};
    ReminderTracker back;
    EXPECT_EQ(due_at(back, autumn, utc("2026-10-25", 0, 14)), 0u);
    EXPECT_EQ(due_at(back, autumn, utc("2026-10-25", 0, 15)), 1u);  // the first 01:15
    EXPECT_EQ(due_at(back, autumn, utc("2026-10-25", 1, 15)), 0u);  // the second 01:15
}

TEST(DiaryReminders, LateChecksDeliverOnceWhileTheAppointmentLasts) {
    const std::vector<Appointment> all = {reminding("2026-05-06", "10:00", "11:00")};
    // A check that could not run from 09:40 to 10:10 (a modal dialog, sleep).
    ReminderTracker tracker;
    EXPECT_EQ(due_at(tracker, all, london("2026-05-06", 9, 40)), 0u);
    EXPECT_EQ(due_at(tracker, all, london("2026-05-06", 10, 10)), 1u);
    EXPECT_EQ(due_at(tracker, all, london("2026-05-06", 10, 11)), 0u);
    // A clock set back repeats nothing.
    EXPECT_EQ(due_at(tracker, all, london("2026-05-06", 9, 50)), 0u);
    // Jumping past the end loses it.
    ReminderTracker jumped;
    EXPECT_EQ(due_at(jumped, all, london("2026-05-06", 11, 0)), 0u);
    // A fresh start (nothing fired yet) delivers what is due and still open, once.
    ReminderTracker fresh;
    EXPECT_EQ(due_at(fresh, all, london("2026-05-06", 9, 51)), 1u);
    EXPECT_EQ(due_at(fresh, all, london("2026-05-06", 9, 52)), 0u);
    // A reminder of 0 minutes comes at any check while the appointment lasts, also
    // an overnight one on its second day (the days checked begin yesterday).
    const std::vector<Appointment> overnight = {reminding("2026-05-06", "23:00", "01:00", 0)};
    std::vector<Appointment> night = overnight;
    night[0].end_date = "2026-05-07";
    ReminderTracker late;
    EXPECT_EQ(due_at(late, night, london("2026-05-07", 0, 30)), 1u);
}
