// Calendar dates read from typed text with strptime patterns, strictly as
// Python's time.strptime reads them, and the order (day, month, year) that the
// user's locale writes them in.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace quilmo::base {

struct CivilDate {
    int year = 1;
    int month = 1;
    int day = 1;
    friend auto operator<=>(const CivilDate&, const CivilDate&) = default;
    // YYYY-MM-DD, four-digit year.
    std::string iso() const;
};

bool is_valid_date(int year, int month, int day);  // year 1..9999

// The whole text read by one pattern of these codes: %d (day, 1 or 2 digits,
// or a blank and one digit), %m (month, 1 or 2 digits), %Y (4 digits), %y (2
// digits: 69..99 are 19xx, 00..68 are 20xx), %B and %b (English month names,
// full or of three letters, any case); white space in the pattern matches one
// or more white-space characters, anything else itself. A date the calendar
// does not have gives nothing.
std::optional<CivilDate> parse_date_with_pattern(std::string_view text, std::string_view pattern);

// The user's locale name from LC_ALL, else LC_TIME, else LANG, with codeset
// and modifier removed ("en_US.UTF-8" gives "en_US"); "C", "POSIX" and unset give "".
std::string user_locale_name();

// "MDY", "YMD" or "DMY" for a locale name such as "en_US", "en-GB" or
// "zh-Hans-CN": decided by its country, the part after the last '-' or '_'.
std::string date_order_for_locale(std::string_view locale_name);

}  // namespace quilmo::base
