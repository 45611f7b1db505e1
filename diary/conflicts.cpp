/*
 * Reduces appointments to minute ranges and dates, and uses these to find clashes, answer keyword
 * searches and build new appointments from existing ones. A clash check turns each time mode into
 * bounds on one day; find_conflicts expands the candidate first and then looks at stored series
 * only on the days the candidate covers. A search fixes a date window over the whole diary, keeps
 * the matching appointments and hands both to SearchResults, which counts results per start day
 * and builds occurrences when one is read. Both paths use search_window_end to learn how far a
 * series can reach.
 */
#include "diary/conflicts.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "base/text.h"
#include "base/uuid.h"
#include "diary/dates.h"
#include "diary/recurrence.h"

namespace quilmo::diary {

// The day is part of the number, so ranges that cross midnight compare as plain integers:
// 1970-01-02 with 90 minutes gives 1 * 1440 + 90 = 1530. The 24LL keeps the multiplication in 64
// bits.
WallMinutes wall_minutes(const Date& day, int minutes_of_day) {
    return date::sys_days{day}.time_since_epoch().count() * 24LL * 60 + minutes_of_day;
}

// Bounds exist only for the "specific" mode. With neither time given the range is 00:00 to 23:59;
// with a start but no end it closes at the start time, so on a single day its length is zero.
std::optional<TimeBounds> appointment_time_bounds(const Appointment& a, const Date& day) {
    if (a.time_mode != "specific") return std::nullopt;
    const int start = a.start_time.empty() ? 0 : time_minutes(a.start_time).value_or(0);
    int end = 23 * 60 + 59;
    if (!a.end_time.empty())
        end = time_minutes(a.end_time).value_or(0);
    else if (!a.start_time.empty())
        end = start;
    // The end moves by the appointment's own length in days, so one stored as 3 to 5 March, 22:00
    // to 01:00, and asked for on 10 March runs from the 10th at 22:00 to the 12th at 01:00. An end
    // date before the start counts as zero days.
    long long duration = 0;
    const auto first = parse_iso_date(a.start_date), last = parse_iso_date(a.end_date);
    if (first && last) duration = std::max(0LL, days_between(*first, *last));
    return TimeBounds{wall_minutes(day, start), wall_minutes(add_days(day, duration), end)};
}

// Named parts of the day become fixed ranges on the given day alone, whatever the end date says.
// Any mode not listed, "all_day" among them, has no bounds, so callers must deal with it before
// comparing.
std::optional<TimeBounds> appointment_conflict_bounds(const Appointment& a, const Date& day) {
    if (a.time_mode == "specific") return appointment_time_bounds(a, day);
    if (a.time_mode == "morning")
        return TimeBounds{wall_minutes(day, 6 * 60), wall_minutes(day, 12 * 60)};
    if (a.time_mode == "afternoon")
        return TimeBounds{wall_minutes(day, 12 * 60), wall_minutes(day, 17 * 60)};
    if (a.time_mode == "evening")
        return TimeBounds{wall_minutes(day, 17 * 60), wall_minutes(day, 23 * 60 + 59)};
    return std::nullopt;
}

namespace {

// Whether occurrences of the two on one day clash. Both bounds of each move with
// the day, so the answer is the same on every day they share.
bool clash_on_a_shared_day(const Appointment& a, const Appointment& b, const Date& day) {
    if (a.suppress_conflict_warnings || b.suppress_conflict_warnings) return false;
    // An all-day appointment clashes only with another all-day one. This has to be settled before
    // the bounds are asked for, as all-day has none and would end as "no clash".
    if (a.time_mode == "all_day" || b.time_mode == "all_day")
        return a.time_mode == "all_day" && b.time_mode == "all_day";
    const auto x = appointment_conflict_bounds(a, day);
    const auto y = appointment_conflict_bounds(b, day);
    if (!x || !y) return false;
    // The comparison is strict, so ranges that only touch do not clash: 9:00-10:00 and 10:00-11:00
    // give 600 < 600, which is false. A range of zero length fails it for the same reason.
    return std::max(x->start, y->start) < std::min(x->end, y->end);
}

}  // namespace

bool appointment_conflicts(const AppointmentOccurrence& first,
                           const AppointmentOccurrence& second) {
    if (first.occurrence_date != second.occurrence_date) return false;
    return clash_on_a_shared_day(first.appointment, second.appointment, first.occurrence_date);
}

std::vector<AppointmentOccurrence> find_conflicts(const Appointment& candidate,
                                                  const std::vector<Appointment>& appointments,
                                                  const Date& today,
                                                  const std::optional<std::string>& exclude_id) {
    std::vector<AppointmentOccurrence> result;
    const auto start = parse_iso_date(candidate.start_date);
    if (!start || candidate.suppress_conflict_warnings) return result;
    // The window starts at the candidate's start and ends at the nearer of MAX_YEARS_AHEAD years
    // later and today's horizon. If adding the years leaves the range of dates, the horizon set
    // beforehand stays in force.
    const Date today_horizon = expansion_horizon(today);
    Date window_end = today_horizon;
    try {
        window_end = std::min(add_years(*start, MAX_YEARS_AHEAD), today_horizon);
    } catch (const std::out_of_range&) {
    }
    // Only what overlaps the candidate's own days is looked at; its first instance
    // is always its own.
    const auto own_last = parse_iso_date(candidate.end_date);
    // Shortens the window to where the candidate's series ends, but not below its own first
    // instance, and never beyond the limit found above. A single appointment on 10 to 12 March is
    // therefore expanded over those three days, not over years.
    window_end = std::min(window_end, std::max(search_window_end(candidate, window_end),
                                               own_last ? std::max(*own_last, *start) : *start));
    const auto mine = expand_occurrences(candidate, *start, window_end, today);
    if (mine.empty()) return result;
    // Instances of a series can overlap, so the set leaves each day once and in order. Its two
    // ends bound every later look at a stored appointment, and it is not empty here because of the
    // return above.
    std::set<Date> my_days;
    for (const auto& o : mine) my_days.insert(o.occurrence_date);
    const Date first_day = *my_days.begin(), last_day = *my_days.rbegin();
    for (const auto& stored : appointments) {
        // An appointment being edited is still in the stored list under its old data; passing its
        // id keeps it from clashing with itself.
        if (exclude_id && stored.appointment_id == *exclude_id) continue;
        // One test on one day is enough, since the answer is the same on every shared day. It
        // comes first because it spares a series that can't clash the expansion below.
        if (!clash_on_a_shared_day(candidate, stored, first_day)) continue;
        const auto stored_start = parse_iso_date(stored.start_date);
        if (!stored_start || *stored_start > last_day) continue;
        if (search_window_end(stored, today_horizon) < first_day) continue;
        // The stored appointment's first occurrence on each of the candidate's days.
        std::map<Date, AppointmentOccurrence> first_on;
        for_each_instance(
            stored, first_day, last_day, today, [&](const Date& from, const Date& to) {
                // An instance may begin before or end after the candidate's days, so it is clipped
                // to them. The count check on first_on keeps the earliest instance visited when
                // several cover the same day.
                for (Date d = std::max(from, first_day); d <= std::min(to, last_day);
                     d = add_days(d, 1))
                    if (my_days.count(d) && !first_on.count(d))
                        first_on.emplace(d, AppointmentOccurrence{stored, d, from, to});
                return true;
            });
        // Results follow the order of the stored list and, within one appointment, the order of
        // the candidate's occurrences. The cap of five covers all stored appointments together, so
        // one daily series can fill it alone.
        for (const auto& occurrence : mine) {
            const auto it = first_on.find(occurrence.occurrence_date);
            if (it == first_on.end()) continue;
            result.push_back(it->second);
            if (result.size() == 5) return result;
        }
    }
    return result;
}

// The keyword may stand anywhere in the subject or the notes, ignoring case. A blank one has to be
// refused explicitly, because find on an empty string succeeds at position 0 and would match every
// appointment.
bool appointment_matches_keyword(const Appointment& a, std::string_view keyword) {
    const std::string k = base::to_lower_unicode(base::python_strip(keyword));
    if (k.empty()) return false;
    return base::to_lower_unicode(a.subject).find(k) != std::string::npos ||
           base::to_lower_unicode(a.notes).find(k) != std::string::npos;
}

// Orders by the day the instance begins, not by the occurrence's own day, so the days of one
// instance share a key. ISO dates sort correctly as text. The SearchResults constructor follows
// the same order without calling this, so a change to one needs the other.
std::tuple<std::string, std::string, std::string, std::string> search_sort_key(
    const AppointmentOccurrence& o) {
    return {iso_date(o.instance_start_date), o.appointment.start_time,
            base::to_lower_unicode(o.appointment.subject), o.appointment.appointment_id};
}

// Estimates the last day an appointment can reach. Where the end can't be worked out it answers
// with the horizon, which makes callers look too far rather than miss something. A single
// appointment's end is returned without the horizon cap, so callers that need the cap apply it
// themselves.
Date search_window_end(const Appointment& a, const Date& horizon) {
    const auto first = parse_iso_date(a.start_date);
    const auto last = parse_iso_date(a.end_date);
    if (!first) return horizon;
    const long long duration = last ? std::max(0LL, days_between(*first, *last)) : 0;
    const auto& r = a.recurrence;
    const bool repeats = r.pattern == "daily" || r.pattern == "weekly" || r.pattern == "monthly" ||
                         r.pattern == "yearly";
    // The limits of a series concern the start of its last instance, which may run on for some
    // days, hence the added duration. A date that can't be represented becomes the horizon.
    auto plus_duration = [&](const Date& d) {
        const auto out = shift_days(d, duration);
        return out ? std::min(*out, horizon) : horizon;
    };
    if (!repeats) return last ? *last : *first;
    if (r.end_mode == "until") {
        if (const auto until = parse_iso_date(r.until)) return plus_duration(*until);
        return horizon;
    }
    if (r.end_mode == "count") {
        // Instances are numbered from zero, so the last of count is count - 1, and a count below 1
        // is treated as 1. A two-day appointment every week from 1 March with count 3 last starts
        // on 15 March (number 2) and reaches 16 March.
        const auto last_start = instance_start(a, std::max(1, r.count) - 1);
        if (!last_start || *last_start > horizon) return horizon;
        return plus_duration(*last_start);
    }
    return horizon;
}

// Spans from the earliest start to the furthest end, with the end capped at the horizon.
// Appointments whose start doesn't parse are left out; if none remain, the window is the anchor
// day alone.
std::pair<Date, Date> search_date_window(const std::vector<Appointment>& appointments,
                                         const Date& anchor_date, const Date& today) {
    const Date horizon = expansion_horizon(today);
    std::optional<Date> earliest, latest;
    for (const auto& a : appointments) {
        const auto start = parse_iso_date(a.start_date);
        if (!start) continue;
        earliest = earliest ? std::min(*earliest, *start) : *start;
        const Date end = std::min(search_window_end(a, horizon), horizon);
        latest = latest ? std::max(*latest, end) : end;
    }
    if (!earliest) return {anchor_date, anchor_date};
    return {*earliest, *latest};
}

SearchResults::SearchResults(std::vector<Appointment> matches, const Date& first, const Date& last,
                             const Date& today)
    : matches_(std::move(matches)), first_(first), last_(last), today_(today) {
    // Within a day, search order is by start time, subject and id, the stored order
    // between equals.
    std::vector<std::tuple<std::string, std::string, std::string, size_t>> keys;
    for (size_t i = 0; i < matches_.size(); ++i)
        keys.emplace_back(matches_[i].start_time, base::to_lower_unicode(matches_[i].subject),
                          matches_[i].appointment_id, i);
    std::sort(keys.begin(), keys.end());
    std::vector<Appointment> ordered;
    ordered.reserve(matches_.size());
    for (auto& key : keys) ordered.push_back(std::move(matches_[std::get<3>(key)]));
    matches_ = std::move(ordered);
    // Counts results under the day their instance begins: an instance of 3 to 5 March adds 3 to 3
    // March, the + 1 making both ends count. The clipping must stay the same as in day_results, or
    // positions and occurrences drift apart.
    std::map<Date, size_t> per_day;
    for (const auto& a : matches_)
        for_each_instance(a, first_, last_, today_, [&](const Date& from, const Date& to) {
            per_day[from] += size_t(days_between(std::max(from, first_), std::min(to, last_)) + 1);
            return true;
        });
    // Turns counts into running totals: 3 results on the first day and 2 on the next give before
    // values 0 and 3 and a size of 5. The map yields days in ascending order, which the binary
    // searches below depend on.
    for (const auto& [day, count] : per_day) {
        days_.push_back({day, size_});
        size_ += count;
    }
}

// Rebuilds the results of one start day, in the order the constructor counted them. The returned
// reference points at the one-day cache, so its contents change when another day is read.
const std::vector<AppointmentOccurrence>& SearchResults::day_results(size_t day_index) const {
    if (cached_day_ == day_index) return cached_;
    cached_.clear();
    const Date day = days_[day_index].day;
    for (const auto& a : matches_)
        for_each_instance(a, day, day, today_, [&](const Date& from, const Date& to) {
            // An instance that began earlier can also cover this day, but its results belong to
            // its own start day. Once the instance starting here is found, the false ends the walk
            // for this appointment.
            if (from != day) return true;
            for (Date d = std::max(from, first_); d <= std::min(to, last_); d = add_days(d, 1))
                cached_.push_back({a, d, from, to});
            return false;
        });
    cached_day_ = day_index;
    return cached_;
}

AppointmentOccurrence SearchResults::at(size_t index) const {
    if (index >= size_) throw std::out_of_range("no such search result");
    // Finds the first day with more than index results before it and steps back one. With before
    // values 0 and 3, index 4 lands on the second day at offset 1. The first value is 0, so there
    // is always a day to step back to.
    const auto it = std::upper_bound(days_.begin(), days_.end(), index,
                                     [](size_t i, const StartDay& d) { return i < d.before; });
    const size_t day_index = size_t(it - days_.begin()) - 1;
    return day_results(day_index).at(index - days_[day_index].before);
}

size_t SearchResults::first_starting_from(const Date& day) const {
    const auto it = std::lower_bound(days_.begin(), days_.end(), day,
                                     [](const StartDay& d, const Date& x) { return d.day < x; });
    return it == days_.end() ? size_ : it->before;
}

// Takes the position just before the first result that starts after the day. With starts on 3 and
// 10 March and before values 0 and 3, asking for 5 March gives 3 - 1 = 2. A zero means nothing
// starts that early, and subtracting would wrap around.
std::optional<size_t> SearchResults::last_starting_by(const Date& day) const {
    const size_t after = first_starting_from(add_days(day, 1));
    if (after == 0) return std::nullopt;
    return after - 1;
}

SearchResults search_appointments(const std::vector<Appointment>& appointments,
                                  std::string_view keyword, const Date& anchor_date,
                                  const Date& today) {
    // The window comes from all appointments, not just the matching ones, so it doesn't depend on
    // the keyword.
    const auto [first, last] = search_date_window(appointments, anchor_date, today);
    std::vector<Appointment> matches;
    for (const Appointment& a : appointments)
        if (appointment_matches_keyword(a, keyword)) matches.push_back(a);
    return SearchResults(std::move(matches), first, last, today);
}

const std::vector<DuplicateOption>& duplicate_options() {
    static const std::vector<DuplicateOption> options = {
        {"Same date, open in editor", "same", 0},    {"Tomorrow", "days", 1},
        {"1 week from original date", "weeks", 1},   {"2 weeks from original date", "weeks", 2},
        {"1 month from original date", "months", 1}, {"3 months from original date", "months", 3},
        {"1 year from original date", "years", 1},   {"Choose a different date", "custom", 0}};
    return options;
}

// The "same" mode has no branch of its own: it reaches the last return, as do an unknown mode and
// "custom" without a date.
Date apply_duplicate_option(const Date& source_date, const DuplicateOption& option,
                            const std::optional<Date>& custom_date) {
    if (option.mode == "days") return add_days(source_date, option.amount);
    if (option.mode == "weeks") return add_days(source_date, 7LL * option.amount);
    if (option.mode == "months") return add_months(source_date, option.amount);
    if (option.mode == "years") return add_years(source_date, option.amount);
    if (option.mode == "custom" && custom_date) return *custom_date;
    return source_date;
}

// Keeps the length in days, so 3 to 5 March duplicated to 10 March ends on the 12th. The id, the
// recurrence and the conflict-warning flag are not copied and keep the defaults of a new
// Appointment.
Appointment make_duplicate_template(const Appointment& source, const Date& new_date,
                                    const std::string& now_stamp) {
    Appointment a;
    long long duration = 0;
    const auto first = parse_iso_date(source.start_date), last = parse_iso_date(source.end_date);
    if (first && last) duration = std::max(0LL, days_between(*first, *last));
    a.start_date = iso_date(new_date);
    a.end_date = iso_date(add_days(new_date, duration));
    a.time_mode = source.time_mode;
    a.start_time = source.start_time;
    a.end_time = source.end_time;
    a.subject = source.subject;
    a.notes = source.notes;
    a.reminder = source.reminder;
    a.created_at = now_stamp;
    a.updated_at = now_stamp;
    return a;
}

std::string days_before_text(int days) {
    return days == 1 ? std::string("1 day") : std::to_string(days) + " days";
}

// Builds a one-day, all-day appointment with its own id, days_before days ahead of the source's
// start. For 3 days the subject ends in "in 3 days", for 1 in "tomorrow".
Appointment create_advance_reminder_appointment(const Appointment& source, int days_before,
                                                const std::string& now_stamp) {
    Appointment a;
    a.appointment_id = base::random_uuid();
    const Date day = add_days(source.start_day(), -days_before);
    a.start_date = iso_date(day);
    a.end_date = a.start_date;
    a.time_mode = "all_day";
    const std::string when =
        days_before == 1 ? std::string("tomorrow") : "in " + days_before_text(days_before);
    a.subject = "Reminder: " + source.subject + " " + when;
    a.notes = "Advance reminder for " + source.subject + " on " +
              date_range_description(source.start_day(), source.end_day()) + ".";
    // The reminder repeats like its source, and an until date moves back by the same number of
    // days so that both series end together. Weekly from 10 to 24 March with 3 days' notice gives
    // reminders on 7, 14 and 21 March.
    a.recurrence.pattern = source.recurrence.pattern;
    a.recurrence.interval = source.recurrence.interval;
    a.recurrence.end_mode = source.recurrence.end_mode;
    a.recurrence.count = source.recurrence.count;
    if (const auto until = parse_iso_date(source.recurrence.until))
        a.recurrence.until = iso_date(add_days(*until, -days_before));
    // Without this the reminder would clash with other all-day appointments on its day.
    a.suppress_conflict_warnings = true;
    a.created_at = now_stamp;
    a.updated_at = now_stamp;
    return a;
}

}  // namespace quilmo::diary
