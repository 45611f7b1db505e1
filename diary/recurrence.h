// Recurrence expansion: the visible days of an appointment or series within a
// span, the weekday positions of monthly rules, a rule in words, the order of
// appointments and the spans of the day, week and month views.
//
// Instance k of a series starts on the first date plus k intervals (clamped to
// a short month's end), never one step from a clamped instance, so a series on
// the 31st keeps to each month's last day as calendars that read its iCalendar
// rule do.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "diary/clock.h"
#include "diary/records.h"

namespace quilmo::diary {

inline constexpr int MAX_YEARS_AHEAD = 5;

/// Today five years on (29 February gives 28 February).
Date expansion_horizon(const Date& today);

/// One occurrence per visible day within [start, end], in instance order, never
/// past the horizon counted from `today`.
std::vector<AppointmentOccurrence> expand_occurrences(const Appointment& appointment,
                                                      const Date& start, const Date& end,
                                                      const Date& today);

/// Each instance that shows on a day within [start, end], in order, as its first
/// and last day, never past the horizon counted from `today`; stops when `visit`
/// returns false. Nothing is made per day, so a long span costs no memory.
void for_each_instance(const Appointment& appointment, const Date& start, const Date& end,
                       const Date& today,
                       const std::function<bool(const Date& first, const Date& last)>& visit);

/// The first day of instance `k` (from 0) of the appointment's series, ignoring
/// its end rule; nothing when it leaves the calendar or the series has no such step.
std::optional<Date> instance_start(const Appointment& appointment, long long k);

/// The monthly instance after `current`, stepped from it.
Date next_monthly_occurrence(const Date& current, const RecurrenceRule& rule);
std::optional<Date> nth_weekday_of_month(int year, int month, int weekday, int position);
int weekday_position_in_month(const Date& day);
std::string monthly_weekday_text(int weekday, int position);
std::string ordinal_word(int n);
std::string weekday_code(int weekday);
std::string recurrence_unit(std::string_view pattern_label, int interval);
std::string recurrence_description(const RecurrenceRule& rule);
std::tuple<std::string, std::string, std::string, std::string> appointment_sort_key(
    const Appointment& appointment);

std::pair<Date, Date> month_range(int year, int month);
int week_start_offset(std::string_view week_start);
std::pair<Date, Date> week_range(const Date& day, std::string_view week_start = "monday");
std::string week_range_label(const Date& start_day, const Date& end_day);

}  // namespace quilmo::diary
