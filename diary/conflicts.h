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

/// The occurrences a search found, in search order, each made when it is asked
/// for: kept are the matching appointments and, for each day on which instances
/// begin, how many results come before it, never the occurrences themselves.
class SearchResults {
  public:
    SearchResults() = default;
    /// The occurrences of `matches` within [first, last].
    SearchResults(std::vector<Appointment> matches, const Date& first, const Date& last,
                  const Date& today);
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    AppointmentOccurrence at(size_t index) const;
    /// The first result whose instance begins on or after `day`; size() when none.
    size_t first_starting_from(const Date& day) const;
    /// The last result whose instance begins on or before `day`.
    std::optional<size_t> last_starting_by(const Date& day) const;

  private:
    struct StartDay {
        Date day;
        size_t before = 0;  // results on earlier days
    };
    const std::vector<AppointmentOccurrence>& day_results(size_t day_index) const;

    std::vector<Appointment> matches_;  // by start time, subject and id
    Date first_{}, last_{}, today_{};
    std::vector<StartDay> days_;
    size_t size_ = 0;
    // The day last read: a list shown reads its rows a screenful at a time.
    mutable std::optional<size_t> cached_day_;
    mutable std::vector<AppointmentOccurrence> cached_;
};

struct SearchNavigationState {
    std::string keyword;
    SearchResults results;
    int current_index = -1;
};

/// Every occurrence within `search_date_window` of the appointments that match
/// `keyword`, in search order.
SearchResults search_appointments(const std::vector<Appointment>& appointments,
                                  std::string_view keyword, const Date& anchor_date,
                                  const Date& today);

const std::vector<DuplicateOption>& duplicate_options();
Date apply_duplicate_option(const Date& source_date, const DuplicateOption& option,
                            const std::optional<Date>& custom_date = std::nullopt);
Appointment make_duplicate_template(const Appointment& appointment, const Date& new_date,
                                    const std::string& now_stamp);
std::string days_before_text(int days);
Appointment create_advance_reminder_appointment(const Appointment& source, int days_before,
                                                const std::string& now_stamp);

}  // namespace quilmo::diary
