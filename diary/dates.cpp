/*
 * Turns typed text into dates and times, and turns dates, times and reminders into the words the
 * diary shows, speaks and stores. parse_go_to_input is the widest reader: it tries a plain day
 * offset, then parse_natural_input_date, which tries relative wording, month names and finally
 * numeric dates. The readers in front return nothing when the text is not theirs, so that the next
 * can try; parse_input_date comes last and throws the error the user sees. Stored dates and times
 * are padded with zeros, which lets other code compare them as text.
 */
#include "diary/dates.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <vector>

#include "base/dates.h"
#include "base/text.h"

namespace quilmo::diary {

namespace {

// Indexed by month minus 1. month_from_word makes the short forms by cutting these to three
// letters.
constexpr std::array<const char*, 12> MONTH_NAMES = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// Monday is first, to match weekday_index().
constexpr std::array<const char*, 7> WEEKDAY_NAMES = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                      "Friday", "Saturday", "Sunday"};

// Takes the characters 0 to 9 alone, so a sign or a space fails, and empty text fails as well. Its
// callers rely on it before they work out a number.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Does not check for overflow or for other characters. Its callers pass digits only, at most four
// of them, so the result is no more than 9999.
int digits_value(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

// Pads to at least two digits: 5 gives "05".
std::string two(int v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", v);
    return buffer;
}

// The year is tested first because the narrowing to int comes after it. A day the month lacks,
// such as 31 April, gives nothing.
std::optional<Date> checked_date(long long year, int month, int day) {
    if (year < 1 || year > 9999 || !base::is_valid_date(int(year), month, day)) return std::nullopt;
    return make_date(int(year), unsigned(month), unsigned(day));
}

// "Start date" from "start date": the first letter upper, the rest lower.
std::string capitalised(std::string_view field) {
    std::string out = base::to_lower_ascii(field);
    if (!out.empty()) out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Splits at runs of white space, so no empty words come out.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!current.empty()) out.push_back(std::move(current));
            // A string that was moved from has unspecified content, so it must be cleared before
            // it collects the next word.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

// Month number of a full English month name or its three-letter form, any case.
int month_from_word(std::string_view word, bool abbreviated) {
    const std::string lower = base::to_lower_ascii(word);
    // "May" is the same in both forms and so matches either way.
    for (int i = 0; i < 12; ++i) {
        std::string name = base::to_lower_ascii(MONTH_NAMES[size_t(i)]);
        if (abbreviated) name.resize(3);
        if (lower == name) return i + 1;
    }
    // No month has the number 0, so callers can use the result directly as a condition.
    return 0;
}

// Checks the shape alone: "45" passes here and is refused later, when the day is set against its
// month.
std::optional<int> day_word(std::string_view word) {
    if (word.size() < 1 || word.size() > 2 || !all_digits(word)) return std::nullopt;
    return digits_value(word);
}

// Asks for exactly four digits, so "26" is not read as a year.
std::optional<int> year_word(std::string_view word) {
    if (word.size() != 4 || !all_digits(word)) return std::nullopt;
    return digits_value(word);
}

}  // namespace

// Makes no check. Impossible parts give a Date whose ok() is false, so callers must validate
// first.
Date make_date(int year, unsigned month, unsigned day) {
    return Date{date::year{year}, date::month{month}, date::day{day}};
}

// Strict: "2026-05-24" is read, "2026-5-24" is not. The length is tested first, which is what
// allows the fixed positions to be looked at.
std::optional<Date> parse_iso_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
    if (!all_digits(y) || !all_digits(m) || !all_digits(d)) return std::nullopt;
    return checked_date(digits_value(y), digits_value(m), digits_value(d));
}

// The zeros make text order equal date order for years 1 to 9999, and parse_iso_date reads the
// result back.
std::string iso_date(const Date& day) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()),
                  unsigned(day.day()));
    return buffer;
}

// ok() rules out days that do not exist, such as 30 February; the rest keeps the year to four
// digits.
bool in_calendar_range(const Date& day) {
    return day.ok() && int(day.year()) >= 1 && int(day.year()) <= 9999;
}

// Expects a valid day. A huge offset is refused before the sum, where it could overflow; a smaller
// one is added and the result is then tested against the calendar range.
std::optional<Date> shift_days(const Date& day, long long days) {
    // Years 1..9999 span fewer than 3.7 million days.
    if (days > 4000000 || days < -4000000) return std::nullopt;
    const Date out{date::sys_days{day} + date::days{days}};
    if (!in_calendar_range(out)) return std::nullopt;
    return out;
}

// Unlike shift_days(), this does not check the result, so the caller must know that it stays
// within the years it can handle.
Date add_days(const Date& day, long long days) {
    return Date{date::sys_days{day} + date::days{days}};
}

// Counts the steps from one day to the other: 24 May to 26 May is 2, and the reverse is -2.
long long days_between(const Date& from, const Date& to) {
    return (date::sys_days{to} - date::sys_days{from}).count();
}

// Monday is 0 and Sunday 6: Monday comes as 1 and (1 + 6) % 7 is 0, Sunday comes as 0 and gives 6.
int weekday_index(const Date& day) {
    // c_encoding: Sunday 0 .. Saturday 6.
    return int((date::weekday{date::sys_days{day}}.c_encoding() + 6) % 7);
}

int year_of(const Date& day) { return int(day.year()); }
int month_of(const Date& day) { return int(unsigned(day.month())); }
int day_of(const Date& day) { return int(unsigned(day.day())); }

// The year matters for February: 29 in 2024, 28 in 2026.
int days_in_month(int year, int month) {
    return int(unsigned(date::year_month_day_last{
        date::year{year}, date::month_day_last{date::month(unsigned(month))}}
                            .day()));
}

// Counts months from January of the source year, then splits the count into year and month. One
// month back from January 2026 gives index -1, which becomes year 2025 and month 12.
Date add_months(const Date& source, long long months) {
    const long long index = (month_of(source) - 1) + months;
    // Integer division rounds towards zero, so negative counts need their own rounding down: -1
    // and -12 both give one year back, -13 gives two.
    long long year = year_of(source) + (index >= 0 ? index / 12 : -((-index + 11) / 12));
    const int month = int(((index % 12) + 12) % 12) + 1;
    // Reported by exception, unlike shift_days(); parse_relative_date() catches it.
    if (year < 1 || year > 9999) throw std::out_of_range("date out of range");
    // A day the target month lacks becomes its last day: 31 January 2026 plus one month is 28
    // February. Going back a month from there gives 28 January, so the step cannot be undone.
    const int day = std::min(day_of(source), days_in_month(int(year), month));
    return make_date(int(year), unsigned(month), unsigned(day));
}

Date add_years(const Date& source, long long years) {
    const long long year = year_of(source) + years;
    if (year < 1 || year > 9999) throw std::out_of_range("date out of range");
    int day = day_of(source);
    // 29 February 2024 plus one year becomes 28 February 2025, while plus four years stays on the
    // 29th. No other day of the year can be missing in the target year.
    if (month_of(source) == 2 && day == 29 && days_in_month(int(year), 2) == 28) day = 28;
    return make_date(int(year), unsigned(month_of(source)), unsigned(day));
}

// Months count from 1 and weekdays from 0. A number outside the table makes at() throw
// std::out_of_range.
const char* month_name(int month) { return MONTH_NAMES.at(size_t(month - 1)); }
const char* weekday_name(int index) { return WEEKDAY_NAMES.at(size_t(index)); }

// Gives text such as "Sunday 24 May 2026", the same whatever date format the user has chosen.
std::string friendly_date(const Date& day) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d", year_of(day));
    return std::string(weekday_name(weekday_index(day))) + " " + two(day_of(day)) + " " +
           month_name(month_of(day)) + " " + buffer;
}

std::string date_range_description(const Date& start, const Date& end) {
    if (start == end) return friendly_date(start);
    return friendly_date(start) + " to " + friendly_date(end);
}

// parse_input_date reads this text back when given the same format: 24/05/2026 with the day first,
// 05/24/2026 with the month first.
std::string format_input_date(const Date& day, const DateFormat& format) {
    char year[16];
    std::snprintf(year, sizeof year, "%04d", year_of(day));
    if (format.month_first()) return two(month_of(day)) + "/" + two(day_of(day)) + "/" + year;
    return two(day_of(day)) + "/" + two(month_of(day)) + "/" + year;
}

// The day is padded when it comes first and not when it follows the month: "05 June 2026" against
// "June 5 2026".
std::string format_written_date(const Date& day, const DateFormat& format, bool include_year) {
    char year[16];
    std::snprintf(year, sizeof year, "%04d", year_of(day));
    std::string out;
    if (format.month_first())
        out = std::string(month_name(month_of(day))) + " " + std::to_string(day_of(day));
    else
        out = two(day_of(day)) + " " + month_name(month_of(day));
    if (include_year) out += std::string(" ") + year;
    return out;
}

// The pattern without its slashes, matching the eight-digit form that parse_input_date also
// accepts.
std::string compact_date_pattern(const DateFormat& format) {
    return base::replace_all(format.pattern, "/", "");
}

// Reads the stored form alone: "14:30" gives 870, while "9:00" and "24:00" give nothing.
std::optional<int> time_minutes(std::string_view value) {
    if (value.size() != 5 || value[2] != ':') return std::nullopt;
    const auto h = value.substr(0, 2), m = value.substr(3, 2);
    if (!all_digits(h) || !all_digits(m)) return std::nullopt;
    const int hours = digits_value(h), minutes = digits_value(m);
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 60 + minutes;
}

// The reverse of time_minutes() for 0 to 1439: 870 gives "14:30". Larger values are not wrapped
// round to the next day.
std::string hhmm(int minutes) { return two(minutes / 60) + ":" + two(minutes % 60); }

// Any setting other than "12" shows the time as stored. Text that is not a stored time is also
// passed through unchanged, so the user still sees what is there.
std::string format_time_for_display(std::string_view value, std::string_view time_display) {
    if (value.empty()) return {};
    if (time_display != "12") return std::string(value);
    const auto minutes = time_minutes(value);
    if (!minutes) return std::string(value);
    const int hour = *minutes / 60;
    // Hours 0 and 12 are both shown as 12: "00:15" becomes "12:15 AM", "12:00" becomes "12:00 PM"
    // and "17:45" becomes "5:45 PM".
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    return std::to_string(shown) + ":" + two(*minutes % 60) + (hour < 12 ? " AM" : " PM");
}

std::string time_description(std::string_view time_mode, std::string_view start_time,
                             std::string_view end_time, std::string_view time_display) {
    if (time_mode == "specific")
        return format_time_for_display(start_time, time_display) + " to " +
               format_time_for_display(end_time, time_display);
    // Modes other than "specific" are shown by their label; one without a label falls back to "All
    // day".
    return label_of(time_mode_labels(), time_mode).value_or("All day");
}

std::string occurrence_label(const AppointmentOccurrence& occurrence,
                             std::string_view time_display) {
    const auto& a = occurrence.appointment;
    // Uses the dates of this occurrence, not those of the appointment it comes from, so each
    // repeat is named by its own day.
    return date_range_description(occurrence.instance_start_date, occurrence.instance_end_date) +
           ", " + time_description(a.time_mode, a.start_time, a.end_time, time_display) + ", " +
           a.subject;
}

namespace {

std::string sound_name(const std::string& path) {
    if (path.empty()) return "selected sound";
    // Stored paths may carry either separator.
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A method that is neither "sound" nor "speech_sound" is described as speech. A blank message is
// replaced by the default.
std::string method_words(std::string_view method, const std::string& message,
                         const std::string& sound_path, const char* default_message) {
    const std::string spoken = base::or_default(base::trim(message), default_message);
    if (method == "sound") return "play " + sound_name(sound_path);
    if (method == "speech_sound") return "speak " + spoken + " and play " + sound_name(sound_path);
    return "speak " + spoken;
}

}  // namespace

std::string reminder_description(const ReminderSettings& reminder) {
    if (!reminder.enabled) return "No reminder";
    // Singular for exactly 1; 0 reads as "0 minutes".
    const std::string lead = reminder.minutes_before == 1
                                 ? std::string("1 minute")
                                 : std::to_string(reminder.minutes_before) + " minutes";
    return "Reminder " + lead + " before, " +
           method_words(reminder.method, reminder.message, reminder.sound_path,
                        "Appointment reminder");
}

std::string task_reminder_description(const TaskReminderSettings& reminder,
                                      const DateFormat& format, std::string_view time_display) {
    if (!reminder.enabled) return "No reminder";
    std::string when = "No date";
    // A date that cannot be parsed is shown as it is stored, and "No date" is kept for an empty
    // one.
    if (const auto day = parse_iso_date(reminder.reminder_date))
        when = format_written_date(*day, format, true);
    else if (!reminder.reminder_date.empty())
        when = reminder.reminder_date;
    const std::string at = reminder.reminder_time.empty()
                               ? std::string("No time")
                               : format_time_for_display(reminder.reminder_time, time_display);
    return "Reminder on " + when + " at " + at + ", " +
           method_words(reminder.method, reminder.message, reminder.sound_path, "Task reminder");
}

// Accepts two numeric forms, eight digits in a row or parts between slashes. A date that has the
// right shape but does not exist falls through to the same error as any other text.
Date parse_input_date(std::string_view text, const DateFormat& format,
                      std::string_view field_name) {
    const std::string trimmed = base::trim(text);
    if (trimmed.empty())
        throw ValidationError("Enter " + std::string(field_name) + " in the form " +
                              format.example + ".");
    const bool month_first = format.month_first();
    // The format alone decides which number is the month; the other order is not tried. With the
    // day first, 05/24/2026 asks for month 24 and is refused.
    auto pick = [&](int first, int second, int year) {
        return month_first ? checked_date(year, first, second) : checked_date(year, second, first);
    };
    // With the day first, "24052026" splits into 24, 05 and 2026.
    if (trimmed.size() == 8 && all_digits(trimmed)) {
        if (auto d = pick(digits_value(trimmed.substr(0, 2)), digits_value(trimmed.substr(2, 2)),
                          digits_value(trimmed.substr(4, 4))))
            return *d;
    }
    const auto parts = base::split(trimmed, '/');
    // Day and month may have one digit or two, but the year needs four, so 24/5/26 is refused.
    if (parts.size() == 3 && parts[0].size() >= 1 && parts[0].size() <= 2 && parts[1].size() >= 1 &&
        parts[1].size() <= 2 && parts[2].size() == 4 && all_digits(parts[0]) &&
        all_digits(parts[1]) && all_digits(parts[2])) {
        if (auto d = pick(digits_value(parts[0]), digits_value(parts[1]), digits_value(parts[2])))
            return *d;
    }
    throw ValidationError(capitalised(field_name) + " must be in the form " + format.example + ".");
}

// Reads a day and a month name in either order, with or without a year. The text is first freed of
// ordinal endings and separators, then split into words. The anchor matters when the year is left
// out.
std::optional<Date> parse_month_name_date(std::string_view text, const Date& anchor) {
    std::string s = base::trim(text);
    // Ordinal suffixes after a digit, at a word's end ("1st" is 1).
    std::string cleaned;
    for (size_t i = 0; i < s.size(); ++i) {
        // At the "t" of "24th" the character before is a digit and the word ends after two more,
        // so both letters are dropped and "24" remains. The test for the word's end keeps longer
        // words from being cut.
        if (i > 0 && i + 2 <= s.size() && std::isdigit(static_cast<unsigned char>(s[i - 1]))) {
            const std::string suffix = base::to_lower_ascii(s.substr(i, 2));
            const bool word_end =
                i + 2 == s.size() || !std::isalnum(static_cast<unsigned char>(s[i + 2]));
            if (word_end &&
                (suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th")) {
                // Together with the loop's own step, this passes over both letters.
                ++i;
                continue;
            }
        }
        cleaned += s[i];
    }
    std::string spaced;
    for (char c : cleaned) {
        // Separators become single spaces, so "24-May-2026" and "May 24, 2026" both end as three
        // plain words.
        const bool separator = c == ',' || c == '.' || c == '/' || c == '-';
        if (separator) {
            if (spaced.empty() || spaced.back() != ' ') spaced += ' ';
        } else {
            spaced += c;
        }
    }
    const auto w = words(spaced);
    if (w.empty()) return std::nullopt;
    // Full names are tried in both word orders before the short forms.
    for (bool abbreviated : {false, true}) {
        if (w.size() == 3) {
            if (auto d = day_word(w[0]); d)
                if (int m = month_from_word(w[1], abbreviated))
                    if (auto y = year_word(w[2]))
                        if (auto r = checked_date(*y, m, *d)) return r;
            if (int m = month_from_word(w[0], abbreviated))
                if (auto d = day_word(w[1]))
                    if (auto y = year_word(w[2]))
                        if (auto r = checked_date(*y, m, *d)) return r;
        }
    }
    // Also reached by three words that made no date, such as "31 April 2026"; they must not be
    // read on as a date without a year.
    if (w.size() != 2) return std::nullopt;
    std::optional<std::pair<int, int>> month_day;
    for (bool abbreviated : {false, true}) {
        if (month_day) break;
        if (auto d = day_word(w[0]))
            if (int m = month_from_word(w[1], abbreviated)) month_day = {{m, *d}};
        if (month_day) break;
        if (int m = month_from_word(w[0], abbreviated))
            if (auto d = day_word(w[1])) month_day = {{m, *d}};
    }
    if (!month_day) return std::nullopt;
    // The year is not known yet, so February is allowed 29 days here; the other months have the
    // same length in any year, and 2001 serves for those.
    const auto [m, d] = *month_day;
    // A day and month with no year is the next such day from the anchor on; the
    // year so picked must have it (29 February).
    if (d < 1 || d > (m == 2 ? 29 : days_in_month(2001, m))) return std::nullopt;
    // The anchor day itself counts. From 24 May 2026, "24 May" is in 2026 and "23 May" is in 2027.
    const bool this_year = std::pair(m, d) >= std::pair(month_of(anchor), day_of(anchor));
    return checked_date(year_of(anchor) + (this_year ? 0 : 1), m, d);
}

// Takes digits or the words zero to twelve, which must already be in lower case. A minus sign is
// not a digit, so no negative number comes from here.
std::optional<long long> parse_relative_number(std::string_view text) {
    static const std::array<const char*, 13> NUMBER_WORDS = {
        "zero",  "one",   "two",  "three", "four",   "five",  "six",
        "seven", "eight", "nine", "ten",   "eleven", "twelve"};
    if (all_digits(text)) {
        // Twelve digits fit easily in a long long, so the sum below cannot overflow.
        if (text.size() > 12) return std::nullopt;
        long long v = 0;
        for (char c : text) v = v * 10 + (c - '0');
        return v;
    }
    for (size_t i = 0; i < NUMBER_WORDS.size(); ++i)
        if (text == NUMBER_WORDS[i]) return (long long)i;
    return std::nullopt;
}

// Understands today, now, tomorrow and yesterday, and an amount with a unit, such as "in 3 weeks"
// or "two days from now". Amounts lead forwards from the anchor. Anything else gives nothing, so
// another reader can try.
std::optional<Date> parse_relative_date(std::string_view text, const Date& anchor) {
    const std::string s = base::collapse_white_space(base::to_lower_ascii(text));
    if (s.empty()) return std::nullopt;
    if (s == "now" || s == "today") return anchor;
    if (s == "tomorrow") return shift_days(anchor, 1);
    if (s == "yesterday") return shift_days(anchor, -1);
    auto w = words(s);
    size_t i = 0;
    if (i < w.size() && w[i] == "in") ++i;
    // An amount and a unit must both still follow; this also keeps the two look-ups below inside
    // the list.
    if (i + 2 > w.size()) return std::nullopt;
    const auto amount = parse_relative_number(w[i]);
    if (!amount) return std::nullopt;
    std::string unit = w[i + 1];
    i += 2;
    if (i < w.size()) {
        // What follows the unit must be exactly "from today" or "from now", so "3 days later" is
        // refused instead of being half understood.
        if (!(i + 2 == w.size() && w[i] == "from" && (w[i + 1] == "today" || w[i + 1] == "now")))
            return std::nullopt;
    }
    // Makes "days" into "day". The length test keeps a lone "s" from becoming empty.
    if (unit.size() > 1 && unit.back() == 's') unit.pop_back();
    // add_months() and add_years() throw when they leave years 1 to 9999; here that becomes an
    // empty result, like that of shift_days().
    try {
        if (unit == "day") return shift_days(anchor, *amount);
        if (unit == "week") {
            // A million weeks is 7 million days, already past what shift_days() accepts, so
            // refusing more before the multiplication loses no usable date.
            if (*amount > 1000000) return std::nullopt;
            return shift_days(anchor, *amount * 7);
        }
        if (unit == "month") return add_months(anchor, *amount);
        if (unit == "year") return add_years(anchor, *amount);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
    return std::nullopt;
}

// The first two readers give nothing on failure and the last one throws, so even a failed "31
// April 2026" is answered with the numeric form the field expects.
Date parse_natural_input_date(std::string_view text, const DateFormat& format,
                              std::string_view field_name, const Date& anchor) {
    const std::string trimmed = base::trim(text);
    if (auto d = parse_relative_date(trimmed, anchor)) return *d;
    if (auto d = parse_month_name_date(trimmed, anchor)) return *d;
    return parse_input_date(trimmed, format, field_name);
}

Date parse_go_to_input(std::string_view text, const DateFormat& format, const Date& anchor) {
    const std::string trimmed = base::trim(text);
    std::string_view digits = trimmed;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    // One to four digits are a number of days from the anchor: "7" is a week on, "-7" a week back
    // and "0" the anchor itself. They cannot be mistaken for a date, since a numeric date needs
    // eight digits or slashes.
    if (!digits.empty() && digits.size() <= 4 && all_digits(digits)) {
        const long long offset = digits_value(digits) * (negative ? -1 : 1);
        if (auto d = shift_days(anchor, offset)) return *d;
    }
    return parse_natural_input_date(trimmed, format, "date", anchor);
}

// Accepts 24-hour and 12-hour times and gives both as padded HH:MM, the form time_minutes() reads.
std::string normalize_time(std::string_view text) {
    const std::string trimmed = base::trim(text);
    if (trimmed.empty()) throw ValidationError("Enter a time such as 14:30 or 5:00PM.");
    std::string s;
    // In upper case "pm" and "PM" compare alike, and collapsing the white space leaves at most one
    // space before the suffix.
    for (char c : base::collapse_white_space(trimmed))
        s += char(std::toupper(static_cast<unsigned char>(c)));
    // Reads hours with optional minutes, the hours within the limits the caller gives. "5" is 5:00
    // and "9:5" is 9:05, but a colon with nothing after it is refused.
    auto hour_minute = [](std::string_view part, int lo,
                          int hi) -> std::optional<std::pair<int, int>> {
        const auto colon = part.find(':');
        std::string_view h = part, m;
        if (colon != std::string_view::npos) {
            h = part.substr(0, colon);
            m = part.substr(colon + 1);
            if (m.empty() || m.size() > 2 || !all_digits(m)) return std::nullopt;
        }
        if (h.empty() || h.size() > 2 || !all_digits(h)) return std::nullopt;
        const int hours = digits_value(h), minutes = m.empty() ? 0 : digits_value(m);
        if (hours < lo || hours > hi || minutes > 59) return std::nullopt;
        return std::pair(hours, minutes);
    };
    // A 24-hour time must have its colon, so "14" alone is not accepted.
    if (s.find(':') != std::string::npos && s.find(' ') == std::string::npos &&
        s.find('M') == std::string::npos) {
        if (auto t = hour_minute(s, 0, 23)) return hhmm(t->first * 60 + t->second);
    }
    for (const char* suffix : {"AM", "PM"}) {
        if (s.size() < 3 || s.compare(s.size() - 2, 2, suffix) != 0) continue;
        // A view into `s`, which must stay unchanged while it is in use.
        std::string_view rest(s.data(), s.size() - 2);
        if (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
        if (rest.empty() || rest.back() == ' ') continue;
        if (auto t = hour_minute(rest, 1, 12)) {
            // The remainder makes 12 into 0 before the afternoon's 12 hours are added: 12AM is
            // 00:00, 12PM is 12:00 and 5:00PM is 17:00.
            const int hour = (t->first % 12) + (suffix[0] == 'P' ? 12 : 0);
            return hhmm(hour * 60 + t->second);
        }
    }
    throw ValidationError(
        "Time must be in 24-hour format such as 09:00 or 17:45, or 12-hour format such as "
        "5:00PM.");
}

// Gives both times back in normalised form, so callers can store the result instead of the typed
// text.
std::pair<std::string, std::string> validate_time_range(std::string_view start_time,
                                                        std::string_view end_time,
                                                        bool allow_overnight) {
    std::string start = normalize_time(start_time);
    std::string end = normalize_time(end_time);
    // Both are padded HH:MM, so comparing the text compares the times. Equal times are refused
    // too. With allow_overnight the test is left out, and 22:00 to 06:00 passes.
    if (!allow_overnight && end <= start)
        throw ValidationError("End time must be later than the start time.");
    return {start, end};
}

}  // namespace quilmo::diary
