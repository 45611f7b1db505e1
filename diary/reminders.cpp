/*
 * Works out when reminders fall due and hands each one out a single time per tracker. take_due()
 * asks candidates() for occurrences whose due instant has come and whose closing instant has not,
 * then passes them through fired_, the set of keys already delivered. That set lives in memory
 * only, so a new tracker starts with nothing delivered.
 */
#include "diary/reminders.h"

#include "diary/conflicts.h"
#include "diary/dates.h"
#include "diary/recurrence.h"

namespace quilmo::diary {

namespace {

// Wall-clock minutes since 1970 as an instant in the zone (UTC for an unknown zone).
UtcSeconds instant_of(WallMinutes wall, const std::string& zone) {
    // Rounds down for times before 1970 too, so the minutes stay within 0 to 1439: a wall value of
    // -1 gives day -1 and minute 1439, which is 23:59.
    const long long days = wall >= 0 ? wall / 1440 : -((-wall + 1439) / 1440);
    const int minutes = int(wall - days * 1440);
    const Date day{date::sys_days{date::days{days}}};
    if (auto utc = local_to_utc(zone, day, minutes * 60)) return *utc;
    return wall * 60;
}

}  // namespace

std::string reminder_key(const AppointmentOccurrence& o) {
    // Minutes and method are part of the key, so a reminder changed from 10 to 5 minutes counts as
    // a new one.
    return o.appointment.appointment_id + "|" + iso_date(o.occurrence_date) + "|" +
           std::to_string(o.appointment.reminder.minutes_before) + "|" +
           o.appointment.reminder.method;
}

std::optional<UtcSeconds> reminder_due_at(const AppointmentOccurrence& o, const std::string& zone) {
    const Appointment& a = o.appointment;
    if (!a.reminder.enabled || a.time_mode != "specific") return std::nullopt;
    if (o.occurrence_date != o.instance_start_date) return std::nullopt;
    const auto bounds = appointment_time_bounds(a, o.instance_start_date);
    if (!bounds) return std::nullopt;
    const long long minutes = std::max(0, a.reminder.minutes_before);
    return instant_of(bounds->start, zone) - minutes * 60;
}

std::vector<std::pair<AppointmentOccurrence, UtcSeconds>> ReminderTracker::candidates(
    const std::vector<Appointment>& appointments, UtcSeconds now, const Date& today,
    const std::string& zone) const {
    std::vector<std::pair<AppointmentOccurrence, UtcSeconds>> out;
    // Yesterday is included for appointments that run past midnight, later days for long lead
    // times: 1440 minutes before a 09:00 start is 09:00 the day before.
    const Date from = add_days(today, -1), to = add_days(today, 2);
    for (const auto& a : appointments) {
        if (!a.reminder.enabled || a.time_mode != "specific") continue;
        for (auto& o : expand_occurrences(a, from, to, today)) {
            const auto due = reminder_due_at(o, zone);
            if (!due || *due > now) continue;
            const auto bounds = appointment_time_bounds(a, o.occurrence_date);
            if (!bounds) continue;
            // Late (asleep, a modal dialog, the clock moved on) but not over: still worth it.
            UtcSeconds close = instant_of(bounds->end, zone);
            // Keeps the limit from falling before the start: set 10 minutes ahead of 10:00, a
            // reminder stays deliverable from 9:50 until at least 10:00.
            if (a.reminder.minutes_before > 0)
                close = std::max(close, instant_of(bounds->start, zone));
            if (now >= close) continue;
            out.emplace_back(std::move(o), *due);
        }
    }
    return out;
}

std::vector<AppointmentOccurrence> ReminderTracker::take_due(
    const std::vector<Appointment>& appointments, UtcSeconds now, const Date& today,
    const std::string& zone) {
    std::vector<AppointmentOccurrence> out;
    for (auto& [o, due] : candidates(appointments, now, today, zone)) {
        // A key already in the set is not inserted again, which also drops a duplicate within the
        // same pass.
        if (!fired_.insert(reminder_key(o)).second) continue;
        out.push_back(std::move(o));
    }
    return out;
}

}  // namespace quilmo::diary
