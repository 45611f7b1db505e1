// When two appointments clash, which appointments a search word finds and over
// which dates, and the appointments built from others: a duplicate on another
// date, the copy that replaces one occurrence of a series, and the all-day
// advance reminder placed days before a new appointment.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "diary/clock.h"
#include "diary/records.h"

namespace quilmo::diary {

/// Minutes since 1970-01-01 00:00 of a wall-clock moment.
using WallMinutes = long long;
struct TimeBounds {
    WallMinutes start = 0;
    WallMinutes end = 0;
};

WallMinutes wall_minutes(const Date& day, int minutes_of_day);

std::optional<TimeBounds> appointment_time_bounds(const Appointment& appointment, const Date& day);
std::optional<TimeBounds> appointment_conflict_bounds(const Appointment& appointment,
                                                      const Date& day);
bool appointment_conflicts(const AppointmentOccurrence& first, const AppointmentOccurrence& second);
/// Up to five stored occurrences that clash with the candidate's.
std::vector<AppointmentOccurrence> find_conflicts(
    const Appointment& candidate, const std::vector<Appointment>& appointments, const Date& today,
    const std::optional<std::string>& exclude_id = {});

bool appointment_matches_keyword(const Appointment& appointment, std::string_view keyword);
std::tuple<std::string, std::string, std::string, std::string> search_sort_key(
    const AppointmentOccurrence& occurrence);
Date search_window_end(const Appointment& appointment, const Date& horizon);
std::pair<Date, Date> search_date_window(const std::vector<Appointment>& appointments,
                                         const Date& anchor_date, const Date& today);

const std::vector<DuplicateOption>& duplicate_options();
Date apply_duplicate_option(const Date& source_date, const DuplicateOption& option,
                            const std::optional<Date>& custom_date = std::nullopt);
Appointment make_duplicate_template(const Appointment& appointment, const Date& new_date,
                                    const std::string& now_stamp);
std::string days_before_text(int days);
Appointment create_advance_reminder_appointment(const Appointment& source, int days_before,
                                                const std::string& now_stamp);

}  // namespace quilmo::diary
