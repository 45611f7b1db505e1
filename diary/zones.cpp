/*
 * Puts the date library's time zone database behind functions that take a zone name as text and
 * give an empty result for an unknown one. The conversions and the VTIMEZONE writer all begin with
 * find_zone, which turns the library's exceptions into null. The writer walks one year's offset
 * changes and restates each as a yearly month-and-weekday rule. The clock functions at the end
 * combine the system zone with the conversions and fall back to UTC when the zone cannot be used.
 */
#include "diary/zones.h"

#include <chrono>
#include <cstdio>

#include <date/tz.h>

#include "base/text.h"

namespace quilmo::diary {

namespace {

using namespace std::chrono;

// locate_zone throws for a name it does not have, and a database that fails to load ends up as
// null here too. The pointer belongs to the library and must not be deleted.
const date::time_zone* find_zone(const std::string& name) {
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The sign is taken off before dividing so that hours and minutes both come out positive: -12600
// seconds becomes 12600 and then "-0330". Seconds beyond the whole minute are dropped.
std::string offset_text(seconds offset) {
    const long long total = offset.count();
    const long long a = total < 0 ? -total : total;
    char text[64];
    std::snprintf(text, sizeof text, "%c%02lld%02lld", total < 0 ? '-' : '+', a / 3600,
                  (a % 3600) / 60);
    return text;
}

// BYDAY of a transition's local day: its weekday with its place in the month,
// the last one as -1.
// The weekday of the month a change falls on: its position (1 to 4, or -1 for
// the last) and the weekday.
std::pair<int, date::weekday> weekday_rule(const date::local_days& day) {
    const date::year_month_day ymd{day};
    const unsigned d = unsigned(ymd.day());
    const bool last =
        unsigned((date::year_month_day_last{ymd.year(), date::month_day_last{ymd.month()}}).day()) -
            d <
        7;
    // The last seven days of a month count as -1, so a fifth position never arises. In a month of
    // 31 days the 24th gives 23 / 7 + 1 = 4 and the 25th gives -1.
    return {last ? -1 : int((d - 1) / 7 + 1), date::weekday{day}};
}

// c_encoding counts from Sunday as 0, so the table has to begin with SU. The last Sunday becomes
// "-1SU", the second "2SU".
std::string by_day(const std::pair<int, date::weekday>& rule) {
    static const char* codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    return std::to_string(rule.first) + codes[rule.second.c_encoding()];
}

// The day of 1970 the rule gives in the month, which a rule's first instance must be.
date::year_month_day rule_day_in_1970(date::month month,
                                      const std::pair<int, date::weekday>& rule) {
    // Positions 1 to 4 exist in every month, so the result is always a real day. The second Sunday
    // of March gives 8 March 1970, the last Sunday of October 25 October.
    const date::year y{1970};
    if (rule.first < 0)
        return date::year_month_day{date::sys_days{y / month / rule.second[date::last]}};
    return date::year_month_day{date::sys_days{y / month / rule.second[unsigned(rule.first)]}};
}

}  // namespace

// TZ counts only when it names a zone in the database, with or without a leading colon; other
// values fall through to the system's own setting, and a failure there gives "UTC".
std::string system_zone_name() {
    const std::string tz = base::env("TZ");
    if (!tz.empty() && find_zone(tz.front() == ':' ? tz.substr(1) : tz))
        return tz.front() == ':' ? tz.substr(1) : tz;
    try {
        return std::string(date::current_zone()->name());
    } catch (const std::exception&) {
        return "UTC";
    }
}

bool zone_known(const std::string& zone) { return find_zone(zone) != nullptr; }

std::optional<UtcSeconds> local_to_utc(const std::string& zone, const Date& day,
                                       int seconds_of_day) {
    const date::time_zone* z = find_zone(zone);
    if (!z) return std::nullopt;
    const date::local_seconds local = date::local_days{day} + seconds{seconds_of_day};
    // In an ordinary hour `first` is the only offset. In London 01:30 on 29 March 2026 is skipped:
    // the earlier offset of 0 makes it 01:30 UTC, which the clock shows as 02:30. On 25 October
    // 01:30 comes twice, and the earlier offset of one hour gives 00:30 UTC, the first passing.
    const date::local_info info = z->get_info(local);
    // Read on the clock before any change: a skipped time so lands the gap later,
    // a doubled one at its first passing.
    const date::sys_seconds instant =
        date::sys_seconds{local.time_since_epoch()} - info.first.offset;
    return instant.time_since_epoch().count();
}

std::optional<LocalDateTime> utc_to_local(const std::string& zone, UtcSeconds instant) {
    const date::time_zone* z = find_zone(zone);
    if (!z) return std::nullopt;
    const auto local = z->to_local(date::sys_seconds{seconds{instant}});
    // Floor rounds towards the past, so instants before 1970 land on the right day: -1 in UTC is
    // 23:59:59 on 31 December 1969, not a negative time on 1 January.
    const auto day = date::floor<date::days>(local);
    const auto time = date::hh_mm_ss<seconds>{local - day};
    LocalDateTime out;
    out.date = Date{day};
    out.hour = int(time.hours().count());
    out.minute = int(time.minutes().count());
    out.second = int(time.seconds().count());
    return out;
}

std::vector<std::string> vtimezone_lines(const std::string& zone, int year) {
    const date::time_zone* z = find_zone(zone);
    if (!z) return {};
    std::vector<std::string> lines = {"BEGIN:VTIMEZONE", "TZID:" + zone, "X-LIC-LOCATION:" + zone};
    const auto begin = date::sys_days{date::year{year} / 1 / 1};
    const auto end = date::sys_days{date::year{year + 1} / 1 / 1};
    auto info = z->get_info(begin);
    std::vector<date::sys_info> changes;
    // Each period ends at the instant the next one begins, so following `end` visits every change
    // in the year. A zone without one leaves the loop at once and gets the single STANDARD part
    // below.
    for (auto at = info.end; at < end; at = z->get_info(at).end) changes.push_back(z->get_info(at));
    if (changes.empty()) {
        lines.insert(lines.end(),
                     {"BEGIN:STANDARD", "TZOFFSETFROM:" + offset_text(info.offset),
                      "TZOFFSETTO:" + offset_text(info.offset), "TZNAME:" + info.abbrev,
                      "DTSTART:19700101T000000", "END:STANDARD"});
    } else {
        // Holds the offset in force until the change at hand, needed both for TZOFFSETFROM and for
        // the local start time. It must move on only after the part is written. London's October
        // 2026 change at 01:00 UTC is thus written as 02:00, on the summer clock.
        seconds before = info.offset;
        for (const auto& change : changes) {
            const bool daylight = change.save != minutes{0};
            // The wall-clock moment of the change, on the clock that was running before it.
            const auto local = date::local_seconds{change.begin.time_since_epoch()} + before;
            const auto day = date::floor<date::days>(local);
            const auto time = date::hh_mm_ss<seconds>{local - day};
            const date::year_month_day ymd{day};
            const auto rule = weekday_rule(date::local_days{day});
            // This year's date in 1970 is most years not the rule's day there.
            const date::year_month_day first = rule_day_in_1970(ymd.month(), rule);
            char start[96];
            std::snprintf(start, sizeof start, "1970%02u%02uT%02lld%02lld%02lld",
                          unsigned(first.month()), unsigned(first.day()),
                          (long long)time.hours().count(), (long long)time.minutes().count(),
                          (long long)time.seconds().count());
            const std::string kind = daylight ? "DAYLIGHT" : "STANDARD";
            // `start` goes in bare; the loop after the changes recognises it by its leading 1970,
            // which no other line begins with, and puts the key before it.
            lines.insert(
                lines.end(),
                {"BEGIN:" + kind, "TZOFFSETFROM:" + offset_text(before),
                 "TZOFFSETTO:" + offset_text(change.offset), "TZNAME:" + change.abbrev, start,
                 "RRULE:FREQ=YEARLY;BYMONTH=" + std::to_string(unsigned(ymd.month())) +
                     ";BYDAY=" + by_day(rule),
                 "END:" + kind});
            before = change.offset;
        }
        // DTSTART needs its key; the date is the rule's own day in 1970.
        for (auto& line : lines)
            if (line.rfind("1970", 0) == 0) line = "DTSTART:" + line;
    }
    lines.push_back("END:VTIMEZONE");
    return lines;
}

// Reads the instant as UTC when the system zone is not in the database, so there is always a time
// to return.
LocalDateTime InstantClock::now() const {
    if (auto local = utc_to_local(system_zone_name(), at_)) return *local;
    const auto day = date::floor<date::days>(date::sys_seconds{seconds{at_}});
    const auto time = date::hh_mm_ss<seconds>{date::sys_seconds{seconds{at_}} - day};
    return LocalDateTime{Date{day}, int(time.hours().count()), int(time.minutes().count()),
                         int(time.seconds().count())};
}

// A clock's own instant comes first because local time alone cannot tell the two passings of a
// doubled hour apart. Without one, the local time is converted in the system zone or, if that
// fails, taken as UTC.
UtcSeconds clock_now_utc(const Clock& clock) {
    if (const auto instant = clock.instant()) return *instant;
    const LocalDateTime now = clock.now();
    const int seconds_of_day = now.hour * 3600 + now.minute * 60 + now.second;
    if (auto utc = local_to_utc(system_zone_name(), now.date, seconds_of_day)) return *utc;
    return date::sys_days{now.date}.time_since_epoch().count() * 86400LL + seconds_of_day;
}

}  // namespace quilmo::diary
