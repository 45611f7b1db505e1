// The iCalendar text: our bytes against python3's own writing of the same
// events (apart from DTSTAMP), read back by python3-icalendar and libical, each
// repeat rule expanded by dateutil to the diary's own instance starts (also over
// seeded random records of the editor's and of older files' kinds in several
// zones), and a CalDAV server's day-by-day searches over the published file.

#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libical/ical.h>
#include <quilmo/platform/processes.h>
#include <nlohmann/json.hpp>

#include "base/tests/unused_port.h"
#include "diary/dates.h"
#include "diary/ics.h"
#include "diary/recurrence.h"
#include "diary/tests/diary_test_support.h"
#include "diary/zones.h"

using namespace quilmo::diary;
using namespace quilmo::diary::testing;

namespace {

// Seven records, each for a different turn of the export. They are not in date order, while the
// golden text is, so the comparison also proves that the export sorts by start.
std::vector<Appointment> fixture() {
    std::vector<Appointment> out;
    Appointment tea = appointment("tea", "2026-05-06", "Tea, cake; chat");
    // All three kinds of break and the separators in the subject need escaping. The link is
    // trimmed and becomes a last line of the description.
    tea.notes = "line one\r\nline two\rline three";
    tea.meeting_link = " https://meet.example.org/x ";
    out.push_back(tea);
    Appointment choir = appointment("choir", "2026-05-12", "Choir", "specific", "19:00", "20:30");
    // The last day falls in British Summer Time, so its end, 23:59:59 in London, is written as
    // 22:59:59 UTC. The winter series below ends in GMT and keeps 23:59:59.
    choir.recurrence = rule("weekly", 1, "until", 1, "2026-07-31");
    choir.excluded_dates = {"2026-05-19"};
    out.push_back(choir);
    Appointment winter =
        appointment("winter", "2026-11-03", "Winter", "specific", "09:00", "10:00");
    winter.recurrence = rule("weekly", 1, "until", 1, "2026-12-29");
    out.push_back(winter);
    Appointment fridays = appointment("fridays", "2026-05-29", "Review", "morning");
    // Every second month on the last Friday: weekdays count from Monday as 0, so 4 is Friday, and
    // position -1 means the last. A part of the day such as "morning" is exported as a whole day.
    fridays.recurrence = rule("monthly", 2, "count", 6, "", "nth_weekday", 4, -1);
    out.push_back(fridays);
    Appointment month_end = appointment("rent", "2026-01-31", "Rent");
    // A month without a 31st uses its last day. The exported rule lists days 28 to 31 and takes
    // the last one that exists; 14 counts from January 2026 pass through two Februaries.
    month_end.recurrence = rule("monthly", 1, "count", 14);
    out.push_back(month_end);
    Appointment leap = appointment("leap", "2028-02-29", "Leap day");
    // In common years the day falls back to 28 February, so the rule offers 28 and 29 and takes
    // the later one that exists.
    leap.recurrence = rule("yearly", 1, "count", 6);
    out.push_back(leap);
    Appointment thirtieth = appointment("thirtieth", "2026-01-30", "Thirtieth", "afternoon");
    // There is no end here, so the diary's horizon alone limits the expansion.
    thirtieth.recurrence = rule("monthly");
    out.push_back(thirtieth);
    return out;
}

// python3 writes the events it expects from the same records, by its own rules.
const char* GOLDEN = R"PY(
import json, sys
lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Merrow Works//QuilmoDiary//EN",
         "CALSCALE:GREGORIAN", "METHOD:PUBLISH",
         "BEGIN:VTIMEZONE", "TZID:Europe/London", "X-LIC-LOCATION:Europe/London",
         "BEGIN:DAYLIGHT", "TZOFFSETFROM:+0000", "TZOFFSETTO:+0100", "TZNAME:BST",
         "DTSTART:19700329T010000", "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "END:DAYLIGHT",
         "BEGIN:STANDARD", "TZOFFSETFROM:+0100", "TZOFFSETTO:+0000", "TZNAME:GMT",
         "DTSTART:19701025T020000", "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", "END:STANDARD",
         "END:VTIMEZONE"]
def event(uid, start, end, summary, extra=()):
    return ["BEGIN:VEVENT", "UID:" + uid, "DTSTAMP:X", start, end, "SUMMARY:" + summary,
            *extra, "END:VEVENT"]
day = lambda d, e: ("DTSTART;VALUE=DATE:" + d, "DTEND;VALUE=DATE:" + e)
tz = lambda d, t: "Europe/London:" + d + "T" + t + "00"
lines += event("thirtieth", *day("20260130", "20260131"), "Thirtieth",
               ["RRULE:FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1"])
lines += event("rent", *day("20260131", "20260201"), "Rent",
               ["RRULE:FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1;COUNT=14"])
lines += event("tea", *day("20260506", "20260507"), "Tea\\, cake\\; chat",
               ["DESCRIPTION:line one\\nline two\\nline three\\nMeeting link: https://meet.example.org/x"])
lines += event("choir", "DTSTART;TZID=" + tz("20260512", "1900"), "DTEND;TZID=" + tz("20260512", "2030"),
               "Choir", ["RRULE:FREQ=WEEKLY;UNTIL=20260731T225959Z",
                         "EXDATE;TZID=" + tz("20260519", "1900")])
lines += event("fridays", *day("20260529", "20260530"), "Review",
               ["RRULE:FREQ=MONTHLY;INTERVAL=2;BYDAY=FR;BYSETPOS=-1;COUNT=6"])
lines += event("winter", "DTSTART;TZID=" + tz("20261103", "0900"), "DTEND;TZID=" + tz("20261103", "1000"),
               "Winter", ["RRULE:FREQ=WEEKLY;UNTIL=20261229T235959Z"])
lines += event("leap", *day("20280229", "20280301"), "Leap day",
               ["RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=28,29;BYSETPOS=-1;COUNT=6"])
lines.append("END:VCALENDAR")
sys.stdout.write(json.dumps("".join(l + "\r\n" for l in lines)))
)PY";

// Answers each UID with its start days from 2026 to 2034. Zones are dropped and the two UNTIL
// replacements undo London's summer and winter offsets, so this reader fits exports in the default
// zone; RANDOM_READER keeps the zones for the others.
const char* READERS = R"PY(
import json, sys, datetime
from icalendar import Calendar
from dateutil.rrule import rrulestr
request = json.load(sys.stdin)
cal = Calendar.from_ical(request["text"])
out = {}
for event in cal.walk("VEVENT"):
    start = event.decoded("DTSTART")
    if isinstance(start, datetime.datetime):
        start = start.replace(tzinfo=None)
    else:
        start = datetime.datetime(start.year, start.month, start.day)
    text = "DTSTART:" + start.strftime("%Y%m%dT%H%M%S")
    if "RRULE" in event:
        rule = event["RRULE"].to_ical().decode()
        # dateutil compares a floating start with a UTC until: read it as local time.
        rule = rule.replace("T225959Z", "T235959").replace("T235959Z", "T235959")
        text += "\nRRULE:" + rule
    for ex in event.get("EXDATE", []) if isinstance(event.get("EXDATE"), list) else ([event["EXDATE"]] if "EXDATE" in event else []):
        for d in ex.dts:
            v = d.dt
            v = v.replace(tzinfo=None) if isinstance(v, datetime.datetime) else datetime.datetime(v.year, v.month, v.day)
            text += "\nEXDATE:" + v.strftime("%Y%m%dT%H%M%S")
    if "RRULE" not in event:
        out[str(event["UID"])] = [start.strftime("%Y-%m-%d")]
        continue
    rules = rrulestr(text, forceset=True)
    out[str(event["UID"])] = [d.strftime("%Y-%m-%d") for d in rules.between(
        datetime.datetime(2026, 1, 1), datetime.datetime(2034, 12, 31), inc=True)]
json.dump(out, sys.stdout)
)PY";

// PUTs the text as one whole calendar, then asks for each day's events by a
// time-range REPORT; answers the UIDs found on each day.
const char* CALDAV_CLIENT = R"PY(
import base64, json, sys, time, urllib.request, re
request = json.load(sys.stdin)
base = "http://127.0.0.1:%d/diary/calendar/" % request["port"]
auth = "Basic " + base64.b64encode(b"diary:x").decode()
def call(method, body, headers):
    r = urllib.request.Request(base, data=body.encode(), method=method,
                               headers={"Authorization": auth, **headers})
    with urllib.request.urlopen(r, timeout=10) as answer:
        return answer.status, answer.read().decode()
deadline = time.time() + 15
while True:
    try:
        status, _ = call("PUT", request["text"], {"Content-Type": "text/calendar"})
        break
    except OSError:
        if time.time() > deadline:
            raise
        time.sleep(0.1)
assert status in (200, 201, 204), status
query = """<?xml version="1.0" encoding="utf-8"?>
<C:calendar-query xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
 <D:prop><C:calendar-data/></D:prop>
 <C:filter><C:comp-filter name="VCALENDAR"><C:comp-filter name="VEVENT">
  <C:time-range start="%sT000000Z" end="%sT000000Z"/>
 </C:comp-filter></C:comp-filter></C:filter>
</C:calendar-query>"""
found = {}
for day, next_day in request["days"]:
    _, body = call("REPORT", query % (day.replace("-", ""), next_day.replace("-", "")),
                   {"Depth": "1", "Content-Type": "application/xml"})
    found[day] = sorted(set(re.findall(r"UID:([^\r\n<]+)", body)))
json.dump(found, sys.stdout)
)PY";

// Reads each event with python3-icalendar, then expands what it read with
// dateutil: DTSTART, RRULE, RDATE and EXDATE, wall times in the event's zone.
const char* RANDOM_READER = R"PY(
import json, sys, datetime, zoneinfo
from icalendar import Calendar
from dateutil.rrule import rrulestr, rruleset
request = json.load(sys.stdin)
out = []
for text in request["texts"]:
    events = {}
    for event in Calendar.from_ical(text).walk("VEVENT"):
        tzid = event["DTSTART"].params.get("TZID")
        zone = zoneinfo.ZoneInfo(tzid) if tzid else None
        def wall(value):
            if isinstance(value, datetime.datetime):
                return value.replace(tzinfo=None).replace(tzinfo=zone)
            return datetime.datetime(value.year, value.month, value.day)
        start, end = wall(event.decoded("DTSTART")), wall(event.decoded("DTEND"))
        dates = rruleset()
        if "RRULE" in event:
            dates.rrule(rrulestr(event["RRULE"].to_ical().decode(), dtstart=start))
        else:
            dates.rdate(start)
        for name, add in (("RDATE", dates.rdate), ("EXDATE", dates.exdate)):
            values = event.get(name, [])
            for value in values if isinstance(values, list) else [values]:
                for d in value.dts:
                    add(wall(d.dt))
        low = datetime.datetime(2024, 1, 1, tzinfo=zone)
        high = datetime.datetime(2031, 12, 31, 23, 59, 59, tzinfo=zone)
        events[str(event["UID"])] = {
            "summary": str(event["SUMMARY"]), "tzid": tzid or "",
            "start": start.strftime("%Y-%m-%d %H:%M"), "end": end.strftime("%Y-%m-%d %H:%M"),
            "starts": [d.strftime("%Y-%m-%d") for d in dates.between(low, high, inc=True)]}
    out.append(events)
json.dump(out, sys.stdout)
)PY";

// A record as the editor makes it or as an older or hand-edited file may hold
// it: intervals and counts of 0, an until before the start or not a date,
// weekdays and positions left out (-1, 0) or past the month's (5, 6, -2).
Appointment random_record(std::mt19937& random, int n) {
    // Both ends are included. The generator's numbers are fixed by the standard while those of the
    // library's distributions are not, so the plain remainder draws the same values everywhere. A
    // pick added in the middle shifts all later records.
    auto pick = [&](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    // The offsets 0 to 1460 run from 1 January 2024 to 31 December 2027, so the leap day of 2024
    // can come up.
    Date start = add_days(day("2024-01-01"), pick(0, 4 * 365));
    // About one record in six moves to the 28th or later of its own month; in a February of 28
    // days that leaves just the 28th.
    if (pick(0, 5) == 0) {  // a month's end, where the clamped days are
        const int dim = days_in_month(year_of(start), month_of(start));
        start = make_date(year_of(start), unsigned(month_of(start)), unsigned(pick(28, dim)));
    }
    // One in five lasts one or two days beyond its start, which tests the end date as well.
    const int length = pick(0, 4) == 0 ? pick(1, 2) : 0;
    // 0 and 1 are timed, 2 is all day and 3 is the morning, so half of the records carry a zone.
    const int mode = pick(0, 3);
    const int hour = pick(0, 23), minute = pick(0, 1) * 30;
    auto hhmm = [](int h, int m) {
        char text[8];
        std::snprintf(text, sizeof text, "%02d:%02d", h, m);
        return std::string(text);
    };
    const bool timed = mode < 2;
    // The end is one hour after the start, except at hour 23, where it would be 24:00: a start at
    // 23:30 ends at 23:59, one at 22:30 ends at 23:30.
    Appointment a = appointment("r" + std::to_string(n), iso_date(start),
                                "Record " + std::to_string(n) + ", kind; " + std::to_string(mode),
                                timed ? "specific" : (mode == 2 ? "all_day" : "morning"),
                                timed ? hhmm(hour, minute) : "",
                                timed ? (hour == 23 ? "23:59" : hhmm(hour + 1, minute)) : "",
                                iso_date(add_days(start, length)));
    RecurrenceRule& r = a.recurrence;
    // Monthly stands twice, so a third of the records get it; its clamped days and weekday
    // positions have the most cases to cover.
    static const char* const patterns[] = {"none",    "daily",   "weekly",
                                           "monthly", "monthly", "yearly"};
    r.pattern = patterns[pick(0, 5)];
    r.interval = pick(0, 7) == 0 ? 0 : pick(1, 3);
    static const char* const ends[] = {"never", "count", "until"};
    r.end_mode = ends[pick(0, 2)];
    r.count = pick(0, 9) == 0 ? 0 : pick(1, 15);
    // "soon" stands for an end that cannot be read. The dates run from 30 days before the start,
    // which ends the series before it begins, to 900 days after.
    r.until = pick(0, 19) == 0 ? "soon" : iso_date(add_days(start, pick(-30, 900)));
    // Where the end mode is never or count, about half keep a leftover until, and the export must
    // treat it just as the diary does.
    if (r.end_mode != "until" && pick(0, 1)) r.until.clear();
    if (r.pattern == "monthly" && pick(0, 1)) {
        r.monthly_mode = "nth_weekday";
        // -1 is the last one. 5 is missing in many months, 0 means not given, and 6 and -2 lie
        // outside what the editor offers.
        static const int positions[] = {1, 2, 3, 4, -1, 5, 0, 6, -2};
        switch (pick(0, 3)) {
            case 0:  // the editor's: the start day's own
                r.monthly_weekday = weekday_index(start);
                r.monthly_weekday_position = weekday_position_in_month(start);
                break;
            case 1:  // left to the first date
                r.monthly_weekday = pick(0, 1) ? -1 : weekday_index(start);
                r.monthly_weekday_position = pick(0, 1) ? 0 : weekday_position_in_month(start);
                break;
            case 2:  // a fifth one
                r.monthly_weekday = pick(0, 1) ? -1 : weekday_index(start);
                r.monthly_weekday_position = 5;
                break;
            default:  // anything a hand may write, the start not on it
                r.monthly_weekday = pick(-1, 6);
                r.monthly_weekday_position = positions[pick(0, 8)];
        }
    } else if (pick(0, 3) == 0) {  // a same-date rule that kept an older weekday
        r.monthly_weekday = pick(0, 6);
        r.monthly_weekday_position = pick(-1, 5);
    }
    // This comes after the rule is complete, because instance_start works out the dates from it.
    // Up to two exclusions are added, and they may be the same day twice.
    for (int e = pick(0, 2); e > 0; --e) {
        const auto instance = instance_start(a, pick(0, 5));
        // When the series reaches that instance, three times in four its date is excluded.
        // Otherwise a day 1 to 40 days after the start is taken, which may or may not be one of
        // the series' days, so exclusions that hit nothing are tried too.
        a.excluded_dates.push_back(instance && pick(0, 3) ? iso_date(*instance)
                                                          : iso_date(add_days(start, pick(1, 40))));
    }
    return a;
}

// Blanks the value of each stamp to the X that the golden text holds, so the rest can be compared
// byte for byte.
std::string without_stamp(std::string text) {
    size_t at = 0;
    while ((at = text.find("DTSTAMP:", at)) != std::string::npos) {
        const size_t end = text.find("\r\n", at);
        // 8 is the length of "DTSTAMP:". A last line without a line break is replaced up to the
        // end of the text.
        text.replace(at + 8, end - at - 8, "X");
        // Steps past the name and the new X, so the search does not find the same stamp again.
        at += 9;
    }
    return text;
}

}  // namespace

TEST(DiaryIcs, TheExportEqualsPythonsGoldenApartFromTheStamp) {
    const auto appointments = fixture();
    // The time is passed in, not read from the clock: 1778000000 is 5 May 2026, 16:53:20 UTC.
    const std::string ours = ics_export_content(appointments, IcsOptions{}, 1778000000);
    // The script prints its text as one JSON string, so the CRLF line ends survive the pipe and
    // are compared as well.
    const std::string golden = run_python(GOLDEN, nlohmann::json::object()).get<std::string>();
    EXPECT_EQ(without_stamp(ours), golden);
    // The comparison above blanks the stamp, so its day is checked here.
    EXPECT_NE(ours.find("DTSTAMP:20260505T"), std::string::npos);
}

TEST(DiaryIcs, LibicalAndPythonReadItAndDateutilGivesTheDiarysDays) {
    const auto appointments = fixture();
    const std::string text = ics_export_content(appointments, IcsOptions{}, 1778000000);

    // The parser returns a component even for text it could not fully read, so a non-null result
    // proves little without the counts below.
    icalcomponent* calendar = icalparser_parse_string(text.c_str());
    ASSERT_NE(calendar, nullptr);
    int events = 0;
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
        ++events;
    EXPECT_EQ(events, int(appointments.size()));
    // libical notes what it could not parse inside the component itself, and this counts those
    // notes.
    EXPECT_EQ(icalcomponent_count_errors(calendar), 0);
    icalcomponent_free(calendar);

    const auto expanded = run_python(READERS, {{"text", text}});
    // An endless series is expanded as far as a horizon set by today. An earlier day would cut
    // "thirtieth" short while dateutil went on to the end of the window.
    const Date today = day("2029-12-31");  // the horizon reaches 2034
    for (const auto& a : appointments) {
        SCOPED_TRACE(a.appointment_id);
        std::vector<std::string> ours;
        // Occurrences that share an instance start are counted once, because dateutil lists starts
        // and not the days covered.
        for (const auto& o : expand_occurrences(a, day("2026-01-01"), day("2034-12-31"), today))
            if (ours.empty() || ours.back() != iso_date(o.instance_start_date))
                ours.push_back(iso_date(o.instance_start_date));
        EXPECT_EQ(nlohmann::json(ours), expanded[a.appointment_id]);
    }
}

TEST(DiaryIcs, NthWeekdayRulesOfOlderFilesAreExportedAsTheDiaryShowsThem) {
    // Without their own weekday or position, the series' first date gives them.
    struct Case {
        const char* id;
        const char* start;
        // A weekday of -1 or a position of 0 means that the record does not give it.
        int weekday, position;
    };
    // 12 May is the second Tuesday, 29 May the fifth and last Friday, 17 February the third
    // Tuesday. 26 January is both the fourth and the last Monday, so the export must choose as the
    // diary does: in March 2026 the fourth is the 23rd and the last is the 30th.
    const Case cases[] = {{"no-weekday", "2026-05-12", -1, 2},
                          {"no-position", "2026-05-29", 4, 0},
                          {"neither", "2026-02-17", -1, 0},
                          {"neither-last", "2026-01-26", -1, 0}};
    std::vector<Appointment> appointments;
    for (const Case& c : cases) {
        Appointment a = appointment(c.id, c.start, c.id);
        // Twenty months take in both short and long ones, where a fourth, a fifth and a last
        // weekday come apart.
        a.recurrence = rule("monthly", 1, "count", 20, "", "nth_weekday", c.weekday, c.position);
        appointments.push_back(a);
    }
    const std::string text = ics_export_content(appointments, IcsOptions{}, 1778000000);
    const auto expanded = run_python(READERS, {{"text", text}});
    for (const auto& a : appointments) {
        SCOPED_TRACE(a.appointment_id);
        std::vector<std::string> ours;
        for (const auto& o :
             expand_occurrences(a, day("2026-01-01"), day("2034-12-31"), day("2029-12-31")))
            ours.push_back(iso_date(o.instance_start_date));
        EXPECT_EQ(nlohmann::json(ours), expanded[a.appointment_id]);
    }
}

TEST(DiaryIcs, RandomRecordsReadBackByIcalendarAndDateutilAsTheDiaryExpandsThem) {
    // The seed is fixed, so a failing record comes up again on the next run.
    std::mt19937 random(20261217);
    // Sydney's summer time spans the turn of the year, and Kolkata has no clock change and an
    // offset of five and a half hours.
    const char* const zones[] = {"Europe/London", "America/New_York", "Australia/Sydney",
                                 "Asia/Kolkata"};
    const UtcSeconds now = 1798761600;  // 1 January 2027: the horizon ends 2031
    std::vector<std::vector<Appointment>> groups;
    nlohmann::json texts = nlohmann::json::array();
    int n = 0;
    for (const char* zone : zones) {
        std::vector<Appointment> group;
        // n runs on across the zones, so the 300 records have different ids.
        for (int i = 0; i < 75; ++i) group.push_back(random_record(random, n++));
        IcsOptions options;
        options.timezone = zone;
        const std::string text = ics_export_content(group, options, now);
        icalcomponent* calendar = icalparser_parse_string(text.c_str());
        ASSERT_NE(calendar, nullptr) << zone;
        EXPECT_EQ(icalcomponent_count_errors(calendar), 0) << zone;
        icalcomponent_free(calendar);
        texts.push_back(text);
        groups.push_back(std::move(group));
    }
    // One Python run reads all four calendars. Its answers keep the order of the texts, so read[g]
    // belongs to groups[g] and zones[g].
    const auto read = run_python(RANDOM_READER, {{"texts", texts}});
    ASSERT_EQ(read.size(), groups.size());
    int repeating = 0;
    for (size_t g = 0; g < groups.size(); ++g)
        for (const auto& a : groups[g]) {
            const auto& event = read[g][a.appointment_id];
            SCOPED_TRACE(a.appointment_id + " in " + zones[g] + ": " + to_dict(a).dump());
            // A set folds the days of a longer appointment into one start and sorts them, as
            // dateutil's ascending list is.
            std::set<std::string> ours;
            // The window is the one written in RANDOM_READER, and the day given as today is that
            // of now above. Changing one without the other makes the two sides differ for endless
            // series.
            for (const auto& o :
                 expand_occurrences(a, day("2024-01-01"), day("2031-12-31"), day("2027-01-01")))
                ours.insert(iso_date(o.instance_start_date));
            EXPECT_EQ(event["starts"], nlohmann::json(ours));
            EXPECT_EQ(event["summary"], a.subject);
            const bool timed = a.time_mode == "specific";
            // Whole days are written as plain dates, without a zone.
            EXPECT_EQ(event["tzid"], timed ? zones[g] : "");
            EXPECT_EQ(event["start"], a.start_date + " " + (timed ? a.start_time : "00:00"));
            // DTEND names the first moment after the event, so whole days end on the next date:
            // one from 4 to 5 May ends on 6 May at 00:00. A timed event ends at its own end time.
            EXPECT_EQ(event["end"], timed ? a.end_date + " " + a.end_time
                                          : iso_date(add_days(a.end_day(), 1)) + " 00:00");
            repeating += ours.size() > 1;
        }
    // Guards the test itself: if the records drifted towards single dates, the comparisons would
    // pass while proving little about repeat rules.
    EXPECT_GT(repeating, 150);
}

TEST(DiaryIcs, OtherZonesGetTheirOwnRulesAndUnknownOnesStayValid) {
    std::vector<Appointment> timed = {
        appointment("t", "2026-03-01", "Call", "specific", "10:00", "11:00")};
    // The span crosses 8 March 2026, when New York's clocks go forward, so the end must be
    // converted with the summer offset and not with that of the first day.
    timed[0].recurrence = rule("daily", 1, "until", 1, "2026-03-20");
    IcsOptions options;
    options.timezone = "America/New_York";
    const std::string york = ics_export_content(timed, options, 1778000000);
    // 8 March 1970 was the second Sunday of its month, so the start is itself a day the rule
    // gives.
    EXPECT_NE(york.find("BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\n"
                        "DTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"),
              std::string::npos)
        << york;
    EXPECT_NE(york.find("RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU"), std::string::npos);
    // 23:59:59 on 20 March in New York is 03:59:59 UTC the next day.
    EXPECT_NE(york.find("UNTIL=20260321T035959Z"), std::string::npos);
    icalcomponent* calendar = icalparser_parse_string(york.c_str());
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(icalcomponent_count_errors(calendar), 0);
    icalcomponent_free(calendar);

    options.timezone = "Atlantis/Capital";
    const std::string atlantis = ics_export_content(timed, options, 1778000000);
    // A zone that is not known still gets its block, with the name and no rules, so that the TZID
    // of the events has something to refer to. The end is then written as though the offset were
    // zero.
    EXPECT_NE(atlantis.find("BEGIN:VTIMEZONE\r\nTZID:Atlantis/Capital\r\nX-LIC-LOCATION:Atlantis/"
                            "Capital\r\nEND:VTIMEZONE\r\n"),
              std::string::npos);
    EXPECT_NE(atlantis.find("UNTIL=20260320T235959Z"), std::string::npos);
    // The backslash, semicolon and comma are escaped, and CRLF, LF and a lone CR each become a
    // single \n; CRLF must not turn into two.
    EXPECT_EQ(escape_ics_text("a\\b;c,d\r\ne\nf\rg"), "a\\\\b\\;c\\,d\\ne\\nf\\ng");

    // Days only: no zone block at all.
    const std::string days_only =
        ics_export_content({appointment("d", "2026-05-06", "Holiday"),
                            appointment("m", "2026-05-07", "Walk", "morning")},
                           IcsOptions{}, 1778000000);
    EXPECT_EQ(days_only.find("VTIMEZONE"), std::string::npos);
    EXPECT_NE(days_only.find("DTSTART;VALUE=DATE:20260507\r\nDTEND;VALUE=DATE:20260508\r\n"),
              std::string::npos);
}

TEST(DiaryIcs, EachZoneRuleStartsOnOneOfItsOwnDaysWhateverTheYear) {
    // A rule's DTSTART must be one of its instances, or readers place the change wrongly.
    const char* script = R"PY(
import json, sys, datetime
from dateutil.rrule import rrulestr
out = []
for case in json.load(sys.stdin):
    start = datetime.datetime.strptime(case["start"], "%Y%m%dT%H%M%S")
    rule = rrulestr(case["rule"], dtstart=start)
    out.append(rule[0].strftime("%Y%m%dT%H%M%S"))
json.dump(out, sys.stdout)
)PY";
    nlohmann::json cases = nlohmann::json::array();
    for (const char* zone : {"America/New_York", "Australia/Sydney", "Europe/Berlin",
                             "America/Santiago", "Pacific/Auckland"})
        for (int year = 2026; year <= 2030; ++year) {
            // The lines are built per year because the rule of a zone is derived for the year
            // asked.
            const auto lines = vtimezone_lines(zone, year);
            // The bound of i + 1 allows for the look at the following line and holds for an empty
            // list too. The offsets 8 and 6 below skip "DTSTART:" and "RRULE:".
            for (size_t i = 0; i + 1 < lines.size(); ++i)
                if (lines[i].rfind("DTSTART:", 0) == 0 && lines[i + 1].rfind("RRULE:", 0) == 0)
                    cases.push_back({{"zone", zone},
                                     {"year", year},
                                     {"start", lines[i].substr(8)},
                                     {"rule", lines[i + 1].substr(6)}});
        }
    // Five zones over five years with two changes each would give 50. Without this floor, a new
    // order of the lines could leave no pairs at all and the test would pass on nothing.
    ASSERT_GE(cases.size(), 40u);
    const nlohmann::json first = run_python(script, cases);
    ASSERT_EQ(first.size(), cases.size());
    // dateutil's first instance is the earliest one at or after DTSTART, so it equals DTSTART just
    // when that is a day of the rule; otherwise it falls later.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(first[i], cases[i]["start"]) << cases[i].dump();
}

TEST(DiaryIcs, ACalDavServerFindsEachAppointmentOnTheDiarysDaysOnly) {
    const auto appointments = fixture();
    const std::string text = ics_export_content(appointments, IcsOptions{}, 1778000000);
    // Declared before the server, so it is destroyed after it and the folder outlives the process
    // handle.
    quilmo::shell::testing::TempDir store;
    // Empty until an attempt starts, so that a server which lost its port can be dropped and
    // another put in its place.
    std::optional<quilmo::platform::ChildProcess> server;
    const int port = quilmo::base::testing::start_on_unused_port([&](int port) {
        server.emplace(std::vector<std::string>{
            "/usr/bin/radicale", "--config", "", "--storage-filesystem-folder",
            (store / "collections").string(), "--auth-type", "none", "--rights-type", "owner_only",
            "--hosts", "127.0.0.1:" + std::to_string(port), "--logging-level", "warning"});
        // Ready once it listens there itself; ended, it lost the port.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The loop ends early if the process stops, so a lost port does not cost the full minute.
        while (server->running() && std::chrono::steady_clock::now() < deadline) {
            // The process id is checked along with the port, so another program listening there is
            // not taken for this server.
            if (quilmo::base::testing::listens_on_loopback(server->pid(), port)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        server.reset();
        return false;
    });

    // The month ends, the excluded Tuesday, the last Fridays, the series' last
    // weeks either side of the clock change and the leap day's later years.
    const std::vector<std::pair<std::string, std::string>> spans = {
        {"2026-01-28", "2026-03-03"}, {"2026-04-28", "2026-06-02"}, {"2026-07-25", "2026-08-01"},
        {"2026-09-26", "2026-10-01"}, {"2026-11-28", "2027-01-02"}, {"2028-02-27", "2028-03-01"},
        {"2029-02-26", "2029-03-01"}};
    // Each entry is a day and the day after it, since a time range includes its start and leaves
    // out its end.
    nlohmann::json days = nlohmann::json::array();
    std::map<std::string, std::set<std::string>> expected;
    for (const auto& [from, to] : spans)
        for (Date d = day(from); d <= day(to); d = add_days(d, 1)) {
            days.push_back({iso_date(d), iso_date(add_days(d, 1))});
            // Naming the key creates an empty set, so days on which nothing may be found are
            // compared as well.
            expected[iso_date(d)];
        }
    // Here the day of each occurrence counts and not the start of its instance, because the server
    // answers for the days an event covers. Days outside the spans are ignored.
    for (const auto& a : appointments)
        for (const auto& o :
             expand_occurrences(a, day("2026-01-01"), day("2029-12-31"), day("2028-01-01")))
            if (auto it = expected.find(iso_date(o.occurrence_date)); it != expected.end())
                it->second.insert(a.appointment_id);

    const auto found = run_python(CALDAV_CLIENT, {{"port", port}, {"text", text}, {"days", days}});
    for (const auto& [d, uids] : expected) {
        SCOPED_TRACE(d);
        // The set is in order and the client sorts its UIDs, so the two lists can be compared
        // directly.
        EXPECT_EQ(found[d], nlohmann::json(std::vector<std::string>(uids.begin(), uids.end())));
    }
    // These three check the diary's own side by hand, so the two sides cannot agree on a shared
    // mistake: the excluded choir day, the rent clamped to 28 February, and 31 July as the last
    // Friday two months after 29 May.
    EXPECT_EQ(expected["2026-05-19"].count("choir"), 0u);
    EXPECT_EQ(expected["2026-02-28"].count("rent"), 1u);
    EXPECT_EQ(expected["2026-07-31"].count("fridays"), 1u);
}
