// Date and time wording in the user's local time zone: the regional date order
// and month names of the user's locale, relative post times, the default and
// the date choices of a scheduled post, and the timestamp a scheduled post sends.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "social/core/clock.h"

namespace quilmo::social {

using TimePoint = std::chrono::system_clock::time_point;

/// The user's short-date pattern ("M/d/yyyy"): the installed C locale's date
/// format, else ICU's short date; "" for no locale.
std::string windows_short_date_pattern();
/// "M", "d" or "y": the first of those letters in the pattern; "d" otherwise.
std::string date_order_of_pattern(const std::string& pattern);
/// The order of the user's locale, worked out once per locale.
std::string regional_date_order();

/// Day without a leading zero, full month name and four-digit year in the
/// regional order: "March 5 2026", "5 March 2026", "2026 March 5".
std::string format_regional_date(TimePoint value);
/// The regional date and "09:07", or "9:07 AM" on the 12-hour clock.
std::string format_regional_datetime(TimePoint value, bool use_12_hour);

struct RelativeUnit {
    long long count = 0;
    const char* unit = "second";
};
RelativeUnit relative_time_unit(long long seconds);
/// "just now" within 30 s either way, else "<n> <unit(s)> ago" or "in <n> <unit(s)>".
std::string format_relative_datetime(TimePoint value, TimePoint now);
std::string format_relative_datetime(TimePoint value, const Clock& clock);

/// Now plus an hour, minutes rounded up to a multiple of five, seconds cleared.
TimePoint next_schedule_default(const Clock& clock);
/// (label, YYYY-MM-DD) for today and the following days; "Today, " and
/// "Tomorrow, " lead the first two labels.
std::vector<std::pair<std::string, std::string>> schedule_date_choices(const Clock& clock,
                                                                       int days = 90);
/// Local ISO 8601 with seconds and the UTC offset: "2026-03-05T11:05:00+01:00".
std::string mastodon_scheduled_at(TimePoint value);

/// The full name of a month (1 to 12) in the user's locale.
std::string locale_month_name(int month);
/// The user's locale's AM or PM marker.
std::string locale_day_period(bool afternoon);

/// The local time of a moment as strftime writes it with `format`.
std::string local_time_format(TimePoint value, const char* format);
/// "2026-03-05T09:07:03.125" in local time.
std::string local_iso_millis(TimePoint value);
/// The moment of a local date and time (normalised as mktime does).
TimePoint local_time_point(int year, int month, int day, int hour, int minute, int second);

}  // namespace quilmo::social
