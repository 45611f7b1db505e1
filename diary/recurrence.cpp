/*
 * Turns an appointment and its recurrence rule into the dates it falls on, and puts rules, weeks
 * and sort orders into forms the views can use. Instance k is worked out from the series' first
 * date by instance_start, or by a fixed day step for daily and weekly rules. for_each_instance
 * skips close to the wanted span, walks k upwards, and applies the count, until date, exclusions
 * and horizon; expand_occurrences cuts its results into single days. Weekdays run from 0 for
 * Monday to 6 for Sunday throughout, and a monthly position of -1 means the last such weekday.
 */
#include "diary/recurrence.h"

#include <algorithm>
#include <unordered_set>

#include "base/text.h"
#include "diary/dates.h"

namespace quilmo::diary {

Date expansion_horizon(const Date& today) {
    try {
        return add_years(today, MAX_YEARS_AHEAD);
    } catch (const std::out_of_range&) {
        // Near the end of the calendar the fifth year on does not exist, so the last day of 9999
        // serves as the horizon.
        return make_date(9999, 12, 31);
    }
}

// The weekday must be 0 to 6, which the callers check first, because both loops run until a day
// matches it. Position -1 searches back from the month's end; 1 and up count from its start.
std::optional<Date> nth_weekday_of_month(int year, int month, int weekday, int position) {
    if (position == -1) {
        Date day = make_date(year, unsigned(month), unsigned(days_in_month(year, month)));
        while (weekday_index(day) != weekday) day = add_days(day, -1);
        return day;
    }
    if (position <= 0) return std::nullopt;
    Date day = make_date(year, unsigned(month), 1);
    while (weekday_index(day) != weekday) day = add_days(day, 1);
    // In a month that starts on a Friday the first Wednesday is the 6th, so position 3 adds 14
    // days and gives the 20th.
    day = add_days(day, 7LL * (position - 1));
    // A fifth weekday that the month lacks lands in the next month and gives nothing.
    if (month_of(day) != month) return std::nullopt;
    return day;
}

// The last such weekday is reported as -1 even when it is also the fourth or fifth. In a 31-day
// month the 24th gives 23 / 7 + 1 = 4, while the 25th gives -1 because a week later is the next
// month.
int weekday_position_in_month(const Date& day) {
    if (month_of(add_days(day, 7)) != month_of(day)) return -1;
    return (day_of(day) - 1) / 7 + 1;
}

// A weekday of -1 or a position of 0 is filled in from `current`, not from the series' first date.
// Because it steps from `current`, a day clamped in a short month stays clamped: 31 January leads
// to 28 February, then to 28 March.
Date next_monthly_occurrence(const Date& current, const RecurrenceRule& rule) {
    const Date base = add_months(current, std::max(1, rule.interval));
    if (rule.monthly_mode != "nth_weekday") return base;
    const int weekday = rule.monthly_weekday == -1 ? weekday_index(current) : rule.monthly_weekday;
    const int position = rule.monthly_weekday_position == 0 ? weekday_position_in_month(current)
                                                            : rule.monthly_weekday_position;
    if (weekday < 0 || weekday > 6) return base;
    // When the month has no such weekday, the plain same-date result stands in, so the chain does
    // not break.
    return nth_weekday_of_month(year_of(base), month_of(base), weekday, position).value_or(base);
}

std::optional<Date> instance_start(const Appointment& a, long long k) {
    const auto first = parse_iso_date(a.start_date);
    if (!first) return std::nullopt;
    // The first date is an instance in its own right, even when it does not match the rule's
    // weekday or the appointment does not repeat.
    if (k == 0) return *first;
    const auto& r = a.recurrence;
    // An interval of zero or less counts as 1, so every instance moves forward.
    const long long n = std::max(1, r.interval);
    try {
        if (r.pattern == "daily") return shift_days(*first, k * n);
        if (r.pattern == "weekly") return shift_days(*first, k * n * 7);
        if (r.pattern == "yearly") return add_years(*first, k * n);
        if (r.pattern == "monthly") {
            const Date base = add_months(*first, k * n);
            if (r.monthly_mode != "nth_weekday") return base;
            // A rule without its own weekday or position takes the series' first date's.
            const int weekday = r.monthly_weekday == -1 ? weekday_index(*first) : r.monthly_weekday;
            const int position = r.monthly_weekday_position == 0 ? weekday_position_in_month(*first)
                                                                 : r.monthly_weekday_position;
            if (weekday < 0 || weekday > 6) return base;
            // A fifth weekday missing from this month falls back to the same day of the month, so
            // each k still has a date.
            return nth_weekday_of_month(year_of(base), month_of(base), weekday, position)
                .value_or(base);
        }
    } catch (const std::out_of_range&) {
        // A date outside the calendar ends the series for the caller instead of raising an error.
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// A safe lower bound for the first instance that can reach `from`: instances
// before it end before `from` begins.
long long first_reaching_instance(const Appointment& a, const Date& first, long long duration,
                                  const Date& from) {
    // The days from the first instance's end to `from`. With a start 11 days before `from`, a
    // duration of 2 and a step of 3 days, the gap is 9 and the result 3: instance 3 covers days 9
    // to 11, while instance 2 ends on day 8.
    const long long gap = days_between(first, from) - duration;
    if (gap <= 0) return 0;
    const auto& r = a.recurrence;
    const long long n = std::max(1, r.interval);
    if (r.pattern == "daily") return gap / n;
    if (r.pattern == "weekly") return gap / (7 * n);
    const Date target = add_days(from, -duration);
    const long long months =
        (year_of(target) - year_of(first)) * 12LL + (month_of(target) - month_of(first));
    const long long step = r.pattern == "yearly" ? 12 * n : n;
    // One step is taken off as a margin, and the visibility test drops what comes too early. A
    // monthly series from January with a target in June has 5 months between them and starts at k
    // = 4, in May.
    if (r.pattern == "monthly" || r.pattern == "yearly") return std::max(0LL, months / step - 1);
    return 0;
}

}  // namespace

void for_each_instance(const Appointment& a, const Date& start, const Date& end, const Date& today,
                       const std::function<bool(const Date& first, const Date& last)>& visit) {
    const auto first = parse_iso_date(a.start_date);
    if (!first) return;
    const auto last_day = parse_iso_date(a.end_date);
    // An end date that is missing, unreadable or before the start makes the appointment last one
    // day.
    const long long duration = last_day ? std::max(0LL, days_between(*first, *last_day)) : 0;
    const Date last_considered = std::min(end, expansion_horizon(today));
    const auto& r = a.recurrence;
    const bool repeats = r.pattern == "daily" || r.pattern == "weekly" || r.pattern == "monthly" ||
                         r.pattern == "yearly";
    // The limit is on k, so excluded instances use up the count as well: a series of 5 with one
    // exclusion shows 4.
    const long long count_limit =
        r.end_mode == "count" ? std::max(1, r.count) : std::numeric_limits<long long>::max();
    const auto until_date = parse_iso_date(r.until);
    const bool has_until = r.end_mode == "until" && until_date.has_value();
    const Date until = has_until ? *until_date : last_considered;
    // Exclusions are a series' own: a single record ignores what it may have kept.
    std::unordered_set<std::string> excluded;
    if (repeats) excluded.insert(a.excluded_dates.begin(), a.excluded_dates.end());
    // Days and weeks step by a fixed count: no need to work each one out afresh.
    const long long fixed_step = r.pattern == "daily"    ? std::max(1, r.interval)
                                 : r.pattern == "weekly" ? 7LL * std::max(1, r.interval)
                                                         : 0;

    // The jump stops at the series' last instance. A daily series of 3 asked for a span 100 days
    // on starts at k = 2, which is then found not to reach the span.
    long long k =
        repeats ? std::min(first_reaching_instance(a, *first, duration, start), count_limit - 1)
                : 0;
    std::optional<Date> current =
        fixed_step && k > 0 ? shift_days(*first, k * fixed_step) : instance_start(a, k);
    for (;; ++k) {
        if (k >= count_limit || (!repeats && k > 0)) break;
        if (k > 0 && !fixed_step) current = instance_start(a, k);
        // Starts only grow with k, so the first one past the limit ends the walk.
        if (!current || *current > last_considered) break;
        // The first instance is exempt, so a series whose until date lies before its start still
        // shows once.
        if (k > 0 && has_until && *current > until) break;
        const Date instance_end = add_days(*current, duration);
        // Exclusions are matched on the instance's first day, so one excluded date removes every
        // day of a longer instance.
        const bool skipped = !excluded.empty() && excluded.count(iso_date(*current));
        if (!skipped && instance_end >= start && *current <= end)
            if (!visit(*current, instance_end)) return;
        // An instance on the until date itself has been visited by now and is the last.
        if (has_until && *current >= until) break;
        if (fixed_step) current = shift_days(*current, fixed_step);
    }
}

std::vector<AppointmentOccurrence> expand_occurrences(const Appointment& a, const Date& start,
                                                      const Date& end, const Date& today) {
    std::vector<AppointmentOccurrence> out;
    for_each_instance(a, start, end, today, [&](const Date& first, const Date& last) {
        // Only the days inside the span become rows. An instance from the 3rd to the 6th in a span
        // from the 5th to the 10th gives the 5th and 6th, each row with its own copy of the
        // appointment and the uncut first and last days.
        const Date to = std::min(last, end);
        for (Date d = std::max(first, start); d <= to; d = add_days(d, 1))
            out.push_back({a, d, first, last});
        return true;
    });
    return out;
}

std::string ordinal_word(int n) {
    switch (n) {
        case 1:
            return "first";
        case 2:
            return "second";
        case 3:
            return "third";
        case 4:
            return "fourth";
        default:
            return std::to_string(n) + "th";
    }
}

std::string monthly_weekday_text(int weekday, int position) {
    const std::string name = weekday >= 0 && weekday <= 6 ? weekday_name(weekday) : "";
    if (position == -1) return "last " + name;
    return ordinal_word(position) + " " + name;
}

std::string weekday_code(int weekday) {
    static const char* codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    // A number out of range takes the nearest code: -1 gives MO and 9 gives SU.
    return codes[std::clamp(weekday, 0, 6)];
}

// Compares with the capitalised label, not the stored key, so "weekly" would give "item".
std::string recurrence_unit(std::string_view pattern_label, int interval) {
    std::string unit = "item";
    if (pattern_label == "Daily")
        unit = "day";
    else if (pattern_label == "Weekly")
        unit = "week";
    else if (pattern_label == "Monthly")
        unit = "month";
    else if (pattern_label == "Yearly")
        unit = "year";
    return interval == 1 ? unit : unit + "s";
}

std::string recurrence_description(const RecurrenceRule& rule) {
    const int n = std::max(1, rule.interval);
    std::string text;
    auto every = [&](const char* once, const char* unit) {
        return n == 1 ? std::string("Repeats ") + once
                      : "Repeats every " + std::to_string(n) + " " + unit;
    };
    if (rule.pattern == "daily")
        text = every("daily", "days");
    else if (rule.pattern == "weekly")
        text = every("weekly", "weeks");
    else if (rule.pattern == "monthly") {
        text = every("monthly", "months");
        // A weekday or position left to the series' first date goes unmentioned, since the rule
        // alone does not hold that date.
        if (rule.monthly_mode == "nth_weekday" && rule.monthly_weekday >= 0 &&
            rule.monthly_weekday_position != 0)
            text += " on the " +
                    monthly_weekday_text(rule.monthly_weekday, rule.monthly_weekday_position);
    } else if (rule.pattern == "yearly")
        text = every("yearly", "years");
    else
        return "Does not repeat";
    // A weekly rule with interval 2 and count 10 reads "Repeats every 2 weeks, 10 occurrences". An
    // until date that cannot be read is left out of the sentence.
    if (rule.end_mode == "count")
        text += ", " + std::to_string(rule.count) + " occurrences";
    else if (rule.end_mode == "until")
        if (const auto until = parse_iso_date(rule.until))
            text += ", until " + friendly_date(*until);
    return text;
}

std::tuple<std::string, std::string, std::string, std::string> appointment_sort_key(
    const Appointment& a) {
    // Compared from left to right. ISO dates sort as text in calendar order, and lowering the
    // subject keeps its capitals from affecting the order.
    return {a.start_date, a.time_mode, a.start_time, base::to_lower_unicode(a.subject)};
}

std::pair<Date, Date> month_range(int year, int month) {
    return {make_date(year, unsigned(month), 1),
            make_date(year, unsigned(month), unsigned(days_in_month(year, month)))};
}

int week_start_offset(std::string_view week_start) { return week_start == "sunday" ? 6 : 0; }

std::pair<Date, Date> week_range(const Date& day, std::string_view week_start) {
    // The remainder of a negative number is negative in C++, hence the added 7. For a Wednesday
    // with weeks from Sunday, (2 - 6) % 7 is -4, which becomes 3 days back.
    const int back = ((weekday_index(day) - week_start_offset(week_start)) % 7 + 7) % 7;
    const Date first = add_days(day, -back);
    return {first, add_days(first, 6)};
}

std::string week_range_label(const Date& start_day, const Date& end_day) {
    auto part = [](const Date& d) {
        char dd[16];
        std::snprintf(dd, sizeof dd, "%02d", day_of(d));
        return std::string(weekday_name(weekday_index(d))) + " " + dd + " " +
               month_name(month_of(d));
    };
    char year[16];
    std::snprintf(year, sizeof year, "%04d", year_of(end_day));
    // The year is said once, at the end, unless the week crosses into a new year: 29 December 2025
    // to 4 January 2026 names both.
    if (year_of(start_day) == year_of(end_day))
        return part(start_day) + " to " + part(end_day) + " " + year;
    char first_year[16];
    std::snprintf(first_year, sizeof first_year, "%04d", year_of(start_day));
    return part(start_day) + " " + first_year + " to " + part(end_day) + " " + year;
}

}  // namespace quilmo::diary
