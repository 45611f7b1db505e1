/*
 * Turns appointments into the text of an iCalendar file. ics_export_content gathers bare lines in
 * one vector and adds the line ends at the very end, so the helpers return lines or values without
 * them. The zone name is settled once and then handed to the timezone block, the timed values and
 * the end of a series, which therefore agree on it. For a repeating appointment,
 * ics_recurrence_lines chooses between a single rule and a list of dates, then adds the excluded
 * days in either case.
 */
#include "diary/ics.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "base/text.h"
#include "diary/dates.h"
#include "diary/recurrence.h"

namespace quilmo::diary {

namespace {

// Works on the text alone: "2025-03-09" becomes "20250309", and a string that is not a date passes
// through with just its hyphens removed.
std::string compact_date(const std::string& iso) { return base::replace_all(iso, "-", ""); }

// Gives a wall-clock value without a zone: "2025-03-09" and "09:30" become 20250309T093000. The
// caller has to put the TZID in front of it, as nothing in the value tells which clock is meant.
std::string local_value(const std::string& iso_day, const std::string& hhmm_text) {
    return compact_date(iso_day) + "T" + base::replace_all(hhmm_text, ":", "") + "00";
}

std::string utc_text(UtcSeconds instant) {
    const auto t = date::sys_seconds{std::chrono::seconds{instant}};
    // Rounds down to the day, not towards zero, so an instant before 1970 still leaves a time of
    // day that is not negative: -1 is 1969-12-31 at 23:59:59.
    const auto day = date::floor<date::days>(t);
    const date::year_month_day ymd{day};
    const auto time = date::hh_mm_ss<std::chrono::seconds>{t - day};
    // A normal value takes 16 characters. Even the widest numbers these conversions can print need
    // 94 bytes with the terminator, so the text is not cut short.
    char text[96];
    // The casts are needed because snprintf cannot check its arguments: each has to have exactly
    // the type its conversion names, whatever type count() returns on the platform.
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02lld%02lld%02lldZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), (long long)time.hours().count(),
                  (long long)time.minutes().count(), (long long)time.seconds().count());
    return text;
}

// Both changes happen at 01:00 UTC, but each DTSTART is read on the clock in force before the
// change: 01:00 at +0000 in March, 02:00 at +0100 in October. The yearly rules make the block hold
// for any later year, so it takes no year.
const std::vector<std::string>& london_block() {
    static const std::vector<std::string> lines = {"BEGIN:VTIMEZONE",
                                                   "TZID:Europe/London",
                                                   "X-LIC-LOCATION:Europe/London",
                                                   "BEGIN:DAYLIGHT",
                                                   "TZOFFSETFROM:+0000",
                                                   "TZOFFSETTO:+0100",
                                                   "TZNAME:BST",
                                                   "DTSTART:19700329T010000",
                                                   "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
                                                   "END:DAYLIGHT",
                                                   "BEGIN:STANDARD",
                                                   "TZOFFSETFROM:+0100",
                                                   "TZOFFSETTO:+0000",
                                                   "TZNAME:GMT",
                                                   "DTSTART:19701025T020000",
                                                   "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
                                                   "END:STANDARD",
                                                   "END:VTIMEZONE"};
    return lines;
}

// Tried in order: the fixed London block, the lines worked out for the given year, and last a
// block that just names the zone, so that the TZID on the events still refers to a block in the
// file.
std::vector<std::string> timezone_block(const std::string& zone, int year) {
    if (zone == "Europe/London") return london_block();
    if (auto lines = vtimezone_lines(zone, year); !lines.empty()) return lines;
    return {"BEGIN:VTIMEZONE", "TZID:" + zone, "X-LIC-LOCATION:" + zone, "END:VTIMEZONE"};
}

// The UNTIL of a timed series: the end of the until day in the calendar's zone.
std::string utc_until(const std::string& until, const std::string& zone) {
    const auto day = parse_iso_date(until);
    if (!day) return compact_date(until) + "T235959Z";
    // 86399 seconds into the day, so an occurrence late on the until day is still inside the
    // series. For a zone one hour ahead of UTC, 2025-07-10 gives 20250710T225959Z.
    if (auto instant = local_to_utc(zone, *day, 23 * 3600 + 59 * 60 + 59))
        return utc_text(*instant);
    // With no instant for that local time, the day's end is taken in UTC, as it is above for a
    // date that cannot be parsed.
    return compact_date(until) + "T235959Z";
}

}  // namespace

// Works in one pass over the input, so a backslash added here is not escaped a second time, as it
// could be with one replacement after another.
std::string escape_ics_text(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == ';')
            out += "\\;";
        else if (c == ',')
            out += "\\,";
        else if (c == '\r') {
            out += "\\n";
            // Steps over the LF of a CR LF pair, which would otherwise give a second break. The
            // length is tested first because a CR may be the last character.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// A blank setting, or one of white space alone, means London. The name is not checked against any
// list of zones here.
std::string calendar_timezone_name(const std::string& setting) {
    const std::string name = base::trim(setting);
    return name.empty() ? std::string("Europe/London") : name;
}

namespace {

// Where the diary's series is no one rule of RFC 5545 (a fifth weekday that
// falls back to the date in months without one, a start off its own rule), its
// days are given one by one, up to the diary's own horizon.
std::vector<std::string> explicit_dates(const Appointment& a, const Date& first,
                                        const std::string& zone, const Date& today) {
    std::vector<std::string> lines;
    Appointment all = a;
    // The excluded days stay in the list on purpose: ics_recurrence_lines writes EXDATE lines for
    // them afterwards, and those take the days out again, just as they do for a rule.
    all.excluded_dates.clear();
    std::string last;
    for (const auto& o : expand_occurrences(all, first, expansion_horizon(today), today)) {
        const std::string start = iso_date(o.instance_start_date);
        // The first date is already given by DTSTART. Entries that follow one another with the
        // same start date give one line.
        if (o.instance_start_date == first || start == last) continue;
        last = start;
        // The value has to be of the same kind as DTSTART: a local time with its zone for a timed
        // appointment, a plain date for the others.
        lines.push_back(a.time_mode == "specific"
                            ? "RDATE;TZID=" + zone + ":" + local_value(start, a.start_time)
                            : "RDATE;VALUE=DATE:" + compact_date(start));
    }
    return lines;
}

}  // namespace

std::vector<std::string> ics_recurrence_lines(const Appointment& a, const std::string& zone,
                                              const Date& today) {
    const auto& r = a.recurrence;
    if (r.pattern == "none") return {};
    static const std::vector<std::pair<std::string, std::string>> freqs = {
        {"daily", "DAILY"}, {"weekly", "WEEKLY"}, {"monthly", "MONTHLY"}, {"yearly", "YEARLY"}};
    std::string freq;
    for (const auto& [pattern, f] : freqs)
        if (pattern == r.pattern) freq = f;
    // ics_export_content does not catch this, so one appointment with an unknown pattern stops the
    // whole export rather than going out as a single event.
    if (freq.empty()) throw std::runtime_error("Unknown repeat pattern: " + r.pattern);
    std::vector<std::string> parts = {"FREQ=" + freq};
    // An interval of 1 is what the format assumes when none is given. Zero and negative values are
    // left out too and so count as 1.
    if (r.interval > 1) parts.push_back("INTERVAL=" + std::to_string(r.interval));
    const auto first = parse_iso_date(a.start_date);
    // As the diary expands it: a rule without its own weekday or position takes
    // the first date's, which older and hand-edited files leave out.
    int weekday = r.monthly_weekday, position = r.monthly_weekday_position;
    // -1 stands for no weekday and 0 for no position. A position of -1 is a real one, the last
    // such weekday of the month.
    if (first && weekday == -1) weekday = weekday_index(*first);
    if (first && position == 0) position = weekday_position_in_month(*first);
    // Includes the test that the start date could be parsed; the uses of *first under nth and
    // one_by_one below depend on it.
    const bool nth = first && r.pattern == "monthly" && r.monthly_mode == "nth_weekday" &&
                     weekday >= 0 && weekday <= 6;
    // A position no month has (6, -2) always falls back to the same date.
    const bool one_rule = position == -1 || (position >= 1 && position <= 4);
    bool by_position = false, one_by_one = false;
    if (nth && one_rule) {
        // A rule is used only if the start date obeys it. A start on 2025-03-12 fits "second
        // Wednesday" and gets a rule; with "second Tuesday", which is the 11th, the series is
        // given date by date.
        by_position =
            nth_weekday_of_month(year_of(*first), month_of(*first), weekday, position) == *first;
        one_by_one = !by_position;
    } else if (nth && position == 5) {
        one_by_one = true;
    }
    std::vector<std::string> lines;
    if (one_by_one) {
        // No COUNT or UNTIL is written on this path: the list simply stops where the expansion or
        // the horizon stops it.
        lines = explicit_dates(a, *first, zone, today);
    } else {
        if (by_position) {
            // BYDAY yields each such weekday of the month and BYSETPOS keeps one of them: 2 the
            // second, -1 the last.
            parts.push_back("BYDAY=" + weekday_code(weekday));
            parts.push_back("BYSETPOS=" + std::to_string(position));
        } else if (first && r.pattern == "monthly" && day_of(*first) > 28) {
            // The series keeps to each month's last day where the month is shorter.
            std::string days = "28";
            // A start on the 31st gives 28,29,30,31. BYSETPOS=-1 keeps the last of these that the
            // month has: the 30th in April, the 28th in February of a common year. BYMONTHDAY=31
            // alone would skip the shorter months.
            for (int d = 29; d <= day_of(*first); ++d) days += "," + std::to_string(d);
            parts.push_back("BYMONTHDAY=" + days);
            parts.push_back("BYSETPOS=-1");
        } else if (first && r.pattern == "yearly" && month_of(*first) == 2 &&
                   day_of(*first) == 29) {
            parts.push_back("BYMONTH=2");
            // The later of the two days that exists is kept: the 29th in leap years, the 28th in
            // the others.
            parts.push_back("BYMONTHDAY=28,29");
            parts.push_back("BYSETPOS=-1");
        }
        // The diary makes one instance of a count below 1 or an until before the
        // start, and never ends a series whose until is not a date.
        const auto until = parse_iso_date(r.until);
        // A rule gets COUNT or UNTIL, not both. A count of 0 gives COUNT=1, and so does an until
        // of 2025-05-01 on a series starting on 2025-05-02.
        if (r.end_mode == "count" || (r.end_mode == "until" && until && first && *until < *first))
            parts.push_back("COUNT=" +
                            std::to_string(r.end_mode == "count" ? std::max(1, r.count) : 1));
        else if (r.end_mode == "until" && until)
            parts.push_back("UNTIL=" + (a.time_mode == "specific" ? utc_until(r.until, zone)
                                                                  : compact_date(r.until)));
        lines.push_back("RRULE:" + base::join(parts, ";"));
    }
    // Runs for rules and date lists alike. For a timed series the start time is part of the value,
    // since an exclusion has to match the start of the occurrence it removes.
    for (const auto& excluded : a.excluded_dates)
        lines.push_back(a.time_mode == "specific"
                            ? "EXDATE;TZID=" + zone + ":" + local_value(excluded, a.start_time)
                            : "EXDATE;VALUE=DATE:" + compact_date(excluded));
    return lines;
}

std::string ics_export_content(const std::vector<Appointment>& appointments,
                               const IcsOptions& options, UtcSeconds now_utc) {
    const std::string zone = calendar_timezone_name(options.timezone);
    const std::string stamp = utc_text(now_utc);
    std::vector<std::string> lines = {"BEGIN:VCALENDAR", "VERSION:2.0",
                                      "PRODID:-//Merrow Works//QuilmoDiary//EN",
                                      "CALSCALE:GREGORIAN", "METHOD:PUBLISH"};
    const bool timed = std::any_of(appointments.begin(), appointments.end(),
                                   [](const Appointment& a) { return a.time_mode == "specific"; });
    // This is the day in UTC, not in the calendar's zone. It picks the year of the timezone block
    // and the horizon of series given date by date.
    const Date today{date::floor<date::days>(date::sys_seconds{std::chrono::seconds{now_utc}})};
    if (timed) {
        const auto block = timezone_block(zone, year_of(today));
        lines.insert(lines.end(), block.begin(), block.end());
    }
    // Sorts pointers, so the appointments are neither copied nor moved. The stable sort leaves
    // those with equal keys in the order they came in.
    std::vector<const Appointment*> ordered;
    for (const auto& a : appointments) ordered.push_back(&a);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Appointment* x, const Appointment* y) {
                         return appointment_sort_key(*x) < appointment_sort_key(*y);
                     });
    for (const Appointment* a : ordered) {
        lines.push_back("BEGIN:VEVENT");
        lines.push_back("UID:" + a->appointment_id);
        lines.push_back("DTSTAMP:" + stamp);
        // Every mode other than "specific", so mornings and evenings as well, goes out as whole
        // days.
        if (a->time_mode == "specific") {
            lines.push_back("DTSTART;TZID=" + zone + ":" +
                            local_value(a->start_date, a->start_time));
            lines.push_back("DTEND;TZID=" + zone + ":" + local_value(a->end_date, a->end_time));
        } else {
            lines.push_back("DTSTART;VALUE=DATE:" + compact_date(a->start_date));
            const auto end = parse_iso_date(a->end_date);
            // DTEND is the first day after the event: an all-day appointment on 2025-03-09 ends on
            // 20250310. An end date that cannot be parsed is written without the added day.
            lines.push_back("DTEND;VALUE=DATE:" + (end ? compact_date(iso_date(add_days(*end, 1)))
                                                       : compact_date(a->end_date)));
        }
        lines.push_back("SUMMARY:" + escape_ics_text(a->subject));
        // The parts are joined with real line breaks first and escaped afterwards, which turns
        // those breaks into \n inside one DESCRIPTION line. With no parts the property is left
        // out.
        std::vector<std::string> description;
        if (options.include_notes)
            if (const std::string n = base::trim(a->notes); !n.empty()) description.push_back(n);
        if (options.include_meeting_links)
            if (const std::string l = base::trim(a->meeting_link); !l.empty())
                description.push_back("Meeting link: " + l);
        if (options.include_attachment_paths)
            if (const std::string p = base::trim(a->attachment_path); !p.empty())
                description.push_back("Attachment: " + p);
        if (!description.empty())
            lines.push_back("DESCRIPTION:" + escape_ics_text(base::join(description, "\n")));
        for (auto& line : ics_recurrence_lines(*a, zone, today)) lines.push_back(std::move(line));
        lines.push_back("END:VEVENT");
    }
    lines.push_back("END:VCALENDAR");
    std::string text;
    // Line ends are added here alone. Breaks inside the subject and description were escaped
    // earlier, so they do not split a line.
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace quilmo::diary
