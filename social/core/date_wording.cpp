/*
 * Turns moments into date and time texts, and local calendar fields back into moments. words_for
 * gathers a locale's pattern, field order, month names and day-period markers, and user_words
 * keeps each result in a cache for the whole process, which the regional formatters read.
 * Conversions to and from calendar fields go through local_tm and from_local_tm, so they follow
 * the process's time zone. iso_date and mastodon_scheduled_at take nothing from the cache, so the
 * user's locale does not change what they write.
 */
#include "social/core/date_wording.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include <langinfo.h>
#include <locale.h>

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include "base/dates.h"

namespace quilmo::social {

namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

struct LocaleWords {
    std::string pattern;
    std::string order;
    // Holds exactly 12 names once words_for returns; date_text and locale_month_name index it on
    // that ground.
    std::vector<std::string> months;  // January first
    // These two markers stay when ICU supplies none.
    std::string am = "AM";
    std::string pm = "PM";
};

// The C library's date format of the locale in the short-date letters
// ("%Y-%m-%d" gives "yyyy-MM-dd"); "" when the locale is not installed.
std::string c_library_short_date(const std::string& locale_name) {
    // A separate locale object leaves the process-wide locale untouched, so other threads notice
    // nothing.
    const locale_t locale = ::newlocale(LC_TIME_MASK, (locale_name + ".UTF-8").c_str(), nullptr);
    if (!locale) return "";
    // Copied before the locale is freed, because the returned text belongs to it.
    const std::string format = ::nl_langinfo_l(D_FMT, locale);
    ::freelocale(locale);
    std::string pattern;
    for (size_t i = 0; i < format.size(); ++i) {
        // A '%' at the very end has no letter after it and is kept as plain text, so the step to
        // the next character below stays in range.
        if (format[i] != '%' || i + 1 == format.size()) {
            pattern += format[i];
            continue;
        }
        switch (format[++i]) {
            case 'd':
                pattern += "dd";
                break;
            case 'e':
                pattern += "d";
                break;
            case 'm':
                pattern += "MM";
                break;
            case 'b':
            case 'h':
                pattern += "MMM";
                break;
            case 'B':
                pattern += "MMMM";
                break;
            case 'Y':
                pattern += "yyyy";
                break;
            case 'y':
                pattern += "yy";
                break;
            case 'D':
                pattern += "MM/dd/yy";
                break;
            case 'F':
                pattern += "yyyy-MM-dd";
                break;
            // Other conversions add nothing while the characters around them stay: "%a %d" gives "
            // dd".
            default:
                break;
        }
    }
    return pattern;
}

// The short date of the locale's regional settings: the C library's, which
// follow the region as the desktop's settings do (ICU's English data write
// en_CA month first), else ICU's short pattern.
std::string short_date_pattern(const std::string& locale_name, const icu::Locale& locale) {
    // Without a locale name the pattern stays empty, and date_order_of_pattern then gives "d",
    // although words_for takes its month names from en_US.
    if (locale_name.empty()) return "";
    if (std::string pattern = c_library_short_date(locale_name); !pattern.empty()) return pattern;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    icu::UnicodeString pattern;
    // The cast gives null both for a format that could not be created and for one of another kind;
    // either way the pattern stays empty.
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get()))
        simple->toPattern(pattern);
    return utf8(pattern);
}

// Each part has a fallback: an empty pattern gives the order "d", missing markers stay "AM" and
// "PM", and an incomplete month list becomes the English one.
LocaleWords words_for(const std::string& locale_name) {
    LocaleWords words;
    const icu::Locale locale =
        locale_name.empty() ? icu::Locale("en_US") : icu::Locale(locale_name.c_str());
    words.pattern = short_date_pattern(locale_name, locale);
    words.order = date_order_of_pattern(words.pattern);
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        int32_t count = 0;
        // FORMAT asks for the name as it stands inside a date, which in some languages differs
        // from the name standing alone: Polish "marca" against "marzec".
        const icu::UnicodeString* months =
            symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
        // Stops at 12 because some calendars list a thirteenth month.
        for (int32_t i = 0; i < count && i < 12; ++i) words.months.push_back(utf8(months[i]));
        const icu::UnicodeString* markers = symbols.getAmPmStrings(count);
        if (count >= 2) {
            words.am = utf8(markers[0]);
            words.pm = utf8(markers[1]);
        }
    }
    static const char* const english[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    // A short list, or the empty one left by an ICU failure, is replaced as a whole, so one date
    // never mixes names from two languages.
    if (words.months.size() != 12) words.months.assign(std::begin(english), std::end(english));
    return words;
}

// Worked out once for each locale the process meets.
const LocaleWords& user_words() {
    // Held during the lookup and also while words_for runs, so two threads never build the same
    // entry; others wait meanwhile.
    static std::mutex mutex;
    // Entries are never erased, and a map does not move its nodes when it grows, so the returned
    // reference stays valid after the lock is gone.
    static std::map<std::string, LocaleWords> cache;
    // Asked again on each call, so a changed locale name gets its own entry instead of the earlier
    // words.
    const std::string name = base::user_locale_name();
    std::lock_guard lock(mutex);
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, words_for(name)).first;
    return it->second;
}

std::tm local_tm(TimePoint value) {
    const std::time_t t = std::chrono::system_clock::to_time_t(value);
    std::tm tm{};
    // The reentrant form fills our own struct rather than the buffer localtime shares between
    // threads.
    localtime_r(&t, &tm);
    return tm;
}

TimePoint from_local_tm(std::tm tm) {
    // Lets mktime find out whether daylight saving applies on that date. The flag copied from
    // another day, as in schedule_date_choices, could shift the result by an hour.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::string date_text(const std::tm& tm) {
    const LocaleWords& words = user_words();
    const std::string day = std::to_string(tm.tm_mday);
    const std::string& month = words.months[size_t(tm.tm_mon)];
    char year[16];
    std::snprintf(year, sizeof year, "%04d", tm.tm_year + 1900);
    if (words.order == "M") return month + " " + day + " " + year;
    if (words.order == "y") return std::string(year) + " " + month + " " + day;
    // Reached for "d", which is also the order of an empty pattern.
    return day + " " + month + " " + year;
}

std::string iso_date(const std::tm& tm) {
    char text[40];
    // tm_year counts from 1900 and tm_mon from 0, so 126, 2 and 5 give "2026-03-05".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    return text;
}

}  // namespace

std::string windows_short_date_pattern() { return user_words().pattern; }

std::string locale_month_name(int month) {
    // Months outside the range are clamped, not refused: 0 gives January and 13 gives December, so
    // the index stays within 0 to 11.
    return user_words().months.at(size_t(std::clamp(month, 1, 12) - 1));
}

std::string locale_day_period(bool afternoon) {
    return afternoon ? user_words().pm : user_words().am;
}

std::string date_order_of_pattern(const std::string& pattern) {
    // Case matters, as a small "m" does not count. "dd/MM/yyyy" gives "d" and "yyyy-MM-dd" gives
    // "y".
    for (char c : pattern)
        if (c == 'M' || c == 'd' || c == 'y') return std::string(1, c);
    return "d";
}

std::string regional_date_order() { return user_words().order; }

std::string format_regional_date(TimePoint value) { return date_text(local_tm(value)); }

std::string format_regional_datetime(TimePoint value, bool use_12_hour) {
    const std::tm tm = local_tm(value);
    char time[32];
    if (use_12_hour) {
        // Hours 0 and 12 both read as 12: 0:05 becomes "12:05" with the AM marker, and 13:05
        // becomes "1:05" with the PM one.
        const int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
        const LocaleWords& words = user_words();
        std::snprintf(time, sizeof time, "%d:%02d %s", hour, tm.tm_min,
                      (tm.tm_hour < 12 ? words.am : words.pm).c_str());
    } else {
        std::snprintf(time, sizeof time, "%02d:%02d", tm.tm_hour, tm.tm_min);
    }
    return date_text(tm) + " " + time;
}

RelativeUnit relative_time_unit(long long seconds) {
    // Must run from largest to smallest, since the loop takes the first unit that fits. A year
    // counts 365 days and a month 30, and the division drops the rest: 13 days give 1 week, 364
    // days give 12 months.
    static const std::pair<long long, const char*> units[] = {
        {31536000, "year"}, {2592000, "month"}, {604800, "week"},
        {86400, "day"},     {3600, "hour"},     {60, "minute"}};
    for (const auto& [size, name] : units)
        if (seconds >= size) return {seconds / size, name};
    return {seconds, "second"};
}

std::string format_relative_datetime(TimePoint value, TimePoint now) {
    // Positive when the value lies in the past. The cast cuts towards zero, so 29.9 seconds count
    // as 29 and still read "just now".
    const long long difference =
        std::chrono::duration_cast<std::chrono::seconds>(now - value).count();
    if (difference > -30 && difference < 30) return "just now";
    // The sign is taken off because the unit table compares with positive sizes; the last line
    // puts the direction back. 90 gives "1 minute ago", -7200 gives "in 2 hours".
    const RelativeUnit unit = relative_time_unit(difference < 0 ? -difference : difference);
    std::string amount =
        std::to_string(unit.count) + " " + unit.unit + (unit.count == 1 ? "" : "s");
    return difference > 0 ? amount + " ago" : "in " + amount;
}

std::string format_relative_datetime(TimePoint value, const Clock& clock) {
    return format_relative_datetime(value, clock.now());
}

TimePoint next_schedule_default(const Clock& clock) {
    std::tm tm = local_tm(clock.now() + std::chrono::hours(1));
    tm.tm_sec = 0;
    // Adding 4 before the whole division rounds up and leaves multiples alone: 7 gives 10, 55
    // stays 55, 58 gives 60. At 10:07:42 the default is 11:10:00.
    tm.tm_min = (tm.tm_min + 4) / 5 * 5;  // 60 rolls over into the next hour
    return from_local_tm(tm);
}

std::vector<std::pair<std::string, std::string>> schedule_date_choices(const Clock& clock,
                                                                       int days) {
    std::vector<std::pair<std::string, std::string>> choices;
    // The clock is read once, so all choices count from the same day even if midnight passes
    // during the loop.
    const std::tm today = local_tm(clock.now());
    for (int i = 0; i < days; ++i) {
        std::tm day = today;
        // May run past the end of the month; the round trip through mktime below puts it right, so
        // 30 January plus 3 days becomes 2 February.
        day.tm_mday += i;
        day.tm_hour = 12;  // midday: a DST change never moves it to another date
        day.tm_min = day.tm_sec = 0;
        const std::tm normal = local_tm(from_local_tm(day));
        std::string label = date_text(normal);
        if (i == 0) label = "Today, " + label;
        if (i == 1) label = "Tomorrow, " + label;
        choices.emplace_back(std::move(label), iso_date(normal));
    }
    return choices;
}

std::string mastodon_scheduled_at(TimePoint value) {
    const std::tm tm = local_tm(value);
    char text[40];
    // Seconds east of UTC at this very moment, with daylight saving included.
    const long offset = tm.tm_gmtoff;
    // Split off from the sign so that the divisions work on a positive number: -12600 gives "-", 3
    // and 30, written "-03:30".
    const long magnitude = offset < 0 ? -offset : offset;
    std::snprintf(text, sizeof text, "%s%02d:%02d:%02d%c%02ld:%02ld", (iso_date(tm) + "T").c_str(),
                  tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+', magnitude / 3600,
                  (magnitude % 3600) / 60);
    return text;
}

std::string local_time_format(TimePoint value, const char* format) {
    const std::tm tm = local_tm(value);
    char text[128];
    const size_t size = std::strftime(text, sizeof text, format, &tm);
    // strftime returns 0 when the text does not fit, and the buffer is then undefined; building
    // from the size gives an empty string instead.
    return std::string(text, size);
}

std::string local_iso_millis(TimePoint value) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(value.time_since_epoch()).count() %
        1000;
    char tail[8];
    std::snprintf(tail, sizeof tail, ".%03d", int((millis + 1000) % 1000));
    // strftime has no conversion for fractions of a second, so they are appended here.
    return local_time_format(value, "%Y-%m-%dT%H:%M:%S") + tail;
}

TimePoint local_time_point(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return from_local_tm(tm);
}

}  // namespace quilmo::social
