// The diary's date and time toolkit: calendar arithmetic, the fixed English
// text forms dates, times and reminders are shown and spoken in, and the
// parsers behind every date and time field. Stateless; "today" is always
// handed in by the caller.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "diary/clock.h"
#include "diary/records.h"

namespace quilmo::diary {

/// A field the user must correct; the text is shown as it stands.
struct ValidationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Date make_date(int year, unsigned month, unsigned day);
/// Strict YYYY-MM-DD within years 1..9999.
std::optional<Date> parse_iso_date(std::string_view text);
std::string iso_date(const Date& day);
/// Whether the day lies within years 1 to 9999.
bool in_calendar_range(const Date& day);
/// `day` moved by `days`; nothing when the result leaves years 1 to 9999.
std::optional<Date> shift_days(const Date& day, long long days);
Date add_days(const Date& day, long long days);
/// `to` minus `from` in days.
long long days_between(const Date& from, const Date& to);
/// Monday 0 to Sunday 6.
int weekday_index(const Date& day);
int year_of(const Date& day);
int month_of(const Date& day);
int day_of(const Date& day);
int days_in_month(int year, int month);

/// Same day number clamped to the target month's end; throws std::out_of_range
/// beyond years 1..9999.
Date add_months(const Date& source, long long months);
/// 29 February becomes 28 February in a year without it; throws beyond 1..9999.
Date add_years(const Date& source, long long years);

const char* month_name(int month);    // 1..12
const char* weekday_name(int index);  // 0 Monday .. 6 Sunday

std::string friendly_date(const Date& day);
std::string date_range_description(const Date& start, const Date& end);
std::string format_input_date(const Date& day, const DateFormat& format);
std::string format_written_date(const Date& day, const DateFormat& format,
                                bool include_year = true);
std::string compact_date_pattern(const DateFormat& format);
std::string format_time_for_display(std::string_view value, std::string_view time_display = "24");
std::string time_description(std::string_view time_mode, std::string_view start_time,
                             std::string_view end_time, std::string_view time_display = "24");
std::string occurrence_label(const AppointmentOccurrence& occurrence,
                             std::string_view time_display = "24");
std::string reminder_description(const ReminderSettings& reminder);
std::string task_reminder_description(const TaskReminderSettings& reminder,
                                      const DateFormat& format,
                                      std::string_view time_display = "24");

/// Numeric forms only: the format's slash form or its eight-digit compact form.
Date parse_input_date(std::string_view text, const DateFormat& format,
                      std::string_view field_name = "date");
/// Relative words, month names, then the numeric forms.
Date parse_natural_input_date(std::string_view text, const DateFormat& format,
                              std::string_view field_name, const Date& anchor);
/// A day offset of up to four digits, then as parse_natural_input_date with "date".
Date parse_go_to_input(std::string_view text, const DateFormat& format, const Date& anchor);

std::optional<Date> parse_month_name_date(std::string_view text, const Date& anchor);
std::optional<Date> parse_relative_date(std::string_view text, const Date& anchor);
std::optional<long long> parse_relative_number(std::string_view text);

/// "HH:MM" from the 24-hour and 12-hour forms.
std::string normalize_time(std::string_view text);
/// Both times normalised; the end must be later unless overnight is allowed.
std::pair<std::string, std::string> validate_time_range(std::string_view start_time,
                                                        std::string_view end_time,
                                                        bool allow_overnight = false);
/// Minutes since midnight of a stored "HH:MM"; nothing for any other text.
std::optional<int> time_minutes(std::string_view value);
/// "HH:MM" of minutes since midnight.
std::string hhmm(int minutes);

}  // namespace quilmo::diary
