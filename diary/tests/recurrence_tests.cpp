// Expansion against python3-dateutil's reading of the RRULE and EXDATE lines
// the exporter writes for the same records, the span jump against a walk from the first instance,
// multi-day instances, the horizon, weekday positions, rule words and view spans.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "diary/dates.h"
#include "diary/ics.h"
#include "diary/recurrence.h"
#include "diary/tests/diary_test_support.h"

using namespace quilmo::diary;
using namespace quilmo::diary::testing;

namespace {

// Reads a JSON array of cases from stdin and writes one list of ISO dates for each, in the same
// order, so results can be matched by index. forceset makes rrulestr return a rule set even
// without an EXDATE, and inc=True keeps both end days.
const char* DATEUTIL_SCRIPT = R"PY(
import json, sys, datetime
from dateutil.rrule import rrulestr
out = []
for case in json.load(sys.stdin):
    rules = rrulestr(case["text"], forceset=True)
    start = datetime.datetime.strptime(case["from"], "%Y-%m-%d")
    end = datetime.datetime.strptime(case["to"], "%Y-%m-%d")
    out.append([d.strftime("%Y-%m-%d") for d in rules.between(start, end, inc=True)])
json.dump(out, sys.stdout)
)PY";

// The expansion gives one entry for each day an instance covers; this folds them to one start per
// instance. Only neighbours are compared, so it relies on the entries of one instance standing
// next to each other.
std::vector<std::string> instance_starts(const Appointment& a, const Date& from, const Date& to,
                                         const Date& today) {
    std::vector<std::string> out;
    for (const auto& o : expand_occurrences(a, from, to, today))
        if (out.empty() || out.back() != iso_date(o.instance_start_date))
            out.push_back(iso_date(o.instance_start_date));
    return out;
}

std::string compact(const Date& d) { return quilmo::base::replace_all(iso_date(d), "-", ""); }

// Leaves the interval, the end and the monthly fields at their defaults, so each caller sets just
// the parts it is about.
Appointment series(const std::string& start, const std::string& pattern) {
    Appointment a = appointment("s", start, "Series");
    a.recurrence.pattern = pattern;
    return a;
}

}  // namespace

TEST(DiaryRecurrence, InstanceStartsOverFiveYearsEqualDateutilsReadingOfTheExport) {
    std::vector<Appointment> cases;
    {
        // The until day, a Wednesday, falls between two Mondays: 4 and 11 May remain, and 18 May
        // is past the end.
        Appointment a = series("2026-05-04", "weekly");
        a.recurrence.end_mode = "until";
        a.recurrence.until = "2026-05-13";
        cases.push_back(a);
    }
    {
        // The excluded day still uses up one of the five, so 4, 6, 7 and 8 May are left and 9 May
        // is not added.
        Appointment a = series("2026-05-04", "daily");
        a.recurrence.end_mode = "count";
        a.recurrence.count = 5;
        a.excluded_dates = {"2026-05-05"};
        cases.push_back(a);
    }
    {
        // 29 May 2026 is a Friday; weekdays count from Monday as 0, so 4 is Friday, and position
        // -1 means the last one in the month.
        Appointment a = series("2026-05-29", "monthly");
        a.recurrence.monthly_mode = "nth_weekday";
        a.recurrence.monthly_weekday = 4;
        a.recurrence.monthly_weekday_position = -1;
        cases.push_back(a);
    }
    // A start on the 31st meets months that have no such day, which the expansion and the exported
    // rule must treat alike.
    cases.push_back(series("2026-01-31", "monthly"));
    {
        // Two-month steps from January reach only odd months, all of which have a 30th, so
        // February is never visited.
        Appointment a = series("2026-01-30", "monthly");
        a.recurrence.interval = 2;
        cases.push_back(a);
    }
    // Inside the five years only 2028 and 2032 have a 29 February.
    cases.push_back(series("2028-02-29", "yearly"));
    nlohmann::json requests = nlohmann::json::array();
    for (const auto& a : cases) {
        const Date first = a.start_day();
        // dateutil takes EXDATE without its VALUE=DATE.
        std::string text = "DTSTART:" + compact(first);
        // The suffix turns an exclusion into midnight, the time dateutil gives a DTSTART without
        // one; an EXDATE has to equal an instance's date and time exactly to remove it.
        for (const auto& line : ics_recurrence_lines(a, "Europe/London", first))
            text += "\n" + quilmo::base::replace_all(line, "EXDATE;VALUE=DATE:", "EXDATE:") +
                    (line.rfind("EXDATE", 0) == 0 ? "T000000" : "");
        // The window includes its last day, so one day is taken off: a start on 4 May 2026 is
        // compared up to 3 May 2031.
        const Date last = add_days(add_years(first, 5), -1);
        requests.push_back({{"text", text}, {"from", iso_date(first)}, {"to", iso_date(last)}});
    }
    const nlohmann::json expected = run_python(DATEUTIL_SCRIPT, requests);
    // Stops here on a mismatch, because the loop below indexes both lists together.
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(requests[i]["text"].get<std::string>());
        const Date first = cases[i].start_day();
        const auto ours =
            instance_starts(cases[i], first, add_days(add_years(first, 5), -1), first);
        EXPECT_EQ(nlohmann::json(ours), expected[i]);
    }
}

TEST(DiaryRecurrence, JumpingToTheSpanGivesWhatAWalkFromTheFirstInstanceGives) {
    const Date today = day("2026-05-06");
    const Date from = day("2026-01-01"), to = day("2026-12-31");
    int checked = 0;
    for (const char* pattern : {"daily", "weekly", "monthly", "yearly"})
        for (int interval : {1, 3})
            for (const char* start : {"2005-01-31", "2005-03-15", "2025-12-30", "2026-03-31"})
                for (const char* end_mode : {"never", "count", "until"})
                    for (bool nth : {false, true}) {
                        // Each instance lasts three days, so one that starts before the window can
                        // still reach into it.
                        Appointment a = series(start, pattern);
                        a.end_date = iso_date(add_days(a.start_day(), 2));
                        a.recurrence.interval = interval;
                        a.recurrence.end_mode = end_mode;
                        // With 400 instances a daily series from January 2005 is over in March
                        // 2006 and must give nothing for 2026, while a monthly one from the same
                        // day is still running.
                        a.recurrence.count = 400;
                        a.recurrence.until = "2026-06-30";
                        if (nth) a.recurrence.monthly_mode = "nth_weekday";
                        // Leaves out the fourth instance, as k counts from 0. The walk below must
                        // skip the same date.
                        a.excluded_dates = {iso_date(*instance_start(a, 3))};
                        // The walk: every instance from the first, as the rule reads.
                        std::vector<std::string> walked;
                        for (long long k = 0;; ++k) {
                            // Tested before the exclusion, so an excluded instance counts towards
                            // the 400. The number must match the count set above.
                            if (a.recurrence.end_mode == std::string("count") && k >= 400) break;
                            const auto s = instance_start(a, k);
                            if (!s || *s > to) break;
                            // The until day itself is kept, and k > 0 means the first instance is
                            // not subject to the end date.
                            if (k > 0 && end_mode == std::string("until") && *s > day("2026-06-30"))
                                break;
                            if (iso_date(*s) == a.excluded_dates[0]) continue;
                            // Adding two days gives the instance's last day: a start on 30
                            // December 2025 ends on 1 January 2026 and counts, a start on 29
                            // December does not.
                            if (add_days(*s, 2) >= from) walked.push_back(iso_date(*s));
                        }
                        SCOPED_TRACE(std::string(pattern) + " " + start + " " + end_mode);
                        EXPECT_EQ(instance_starts(a, from, to, today), walked);
                        ++checked;
                    }
    // Four patterns, two intervals, four starts, three end modes and two monthly modes make 4 * 2
    // * 4 * 3 * 2 = 192, so a combination dropped by mistake shows.
    EXPECT_EQ(checked, 192);
}

TEST(DiaryRecurrence, SpansHorizonAndInstancesReachingIn) {
    Appointment two_days = appointment("t", "2026-04-30", "Trip", "all_day", "", "", "2026-05-01");
    const auto may =
        expand_occurrences(two_days, day("2026-05-01"), day("2026-05-31"), day("2026-05-06"));
    // Only the days inside the window become entries, but each entry keeps the full extent of its
    // instance, here from 30 April.
    ASSERT_EQ(may.size(), 1u);
    EXPECT_EQ(may[0].occurrence_date, day("2026-05-01"));
    EXPECT_EQ(may[0].instance_start_date, day("2026-04-30"));
    EXPECT_EQ(may[0].instance_end_date, day("2026-05-01"));

    Appointment daily = series("2028-01-01", "daily");
    // The horizon lies five years after today, and 29 February falls back to the 28th where the
    // target year has no leap day.
    EXPECT_EQ(expansion_horizon(day("2028-02-29")), day("2033-02-28"));
    // The request runs to 2040, but the last entry stops at the horizon reckoned from the today
    // passed in, not from the series start.
    const auto all =
        expand_occurrences(daily, day("2028-01-01"), day("2040-01-01"), day("2028-02-29"));
    EXPECT_EQ(all.back().occurrence_date, day("2033-02-28"));

    // A daily three-day instance: each day holds the instances that cover it.
    Appointment overlapping = series("2026-05-01", "daily");
    // 5 May is covered by the instances that start on 3, 4 and 5 May, hence three entries for a
    // single day.
    overlapping.end_date = "2026-05-03";
    EXPECT_EQ(
        expand_occurrences(overlapping, day("2026-05-05"), day("2026-05-05"), day("2026-05-01"))
            .size(),
        3u);
    // Exclusions belong to a series: a record that does not repeat shows on its
    // days whatever an older file kept in them.
    Appointment single = appointment("o", "2026-05-04", "Once", "all_day", "", "", "2026-05-05");
    single.excluded_dates = {"2026-05-04"};
    EXPECT_EQ(
        expand_occurrences(single, day("2026-05-01"), day("2026-05-31"), day("2026-05-01")).size(),
        2u);
    // An until rule without a date never ends.
    Appointment open = series("2026-05-01", "weekly");
    open.recurrence.end_mode = "until";
    // 1 May 2026 is a Friday, and January 2030 has Fridays on 4, 11, 18 and 25.
    EXPECT_EQ(instance_starts(open, day("2030-01-01"), day("2030-01-31"), day("2026-05-01")).size(),
              4u);
}

TEST(DiaryRecurrence, WeekdayPositionsRuleWordsAndViewSpans) {
    // 27 February is the fourth Friday and also the last; being last wins, so the answer is -1 and
    // not 4.
    EXPECT_EQ(weekday_position_in_month(day("2026-02-27")), -1);
    EXPECT_EQ(weekday_position_in_month(day("2026-02-20")), 3);
    EXPECT_EQ(nth_weekday_of_month(2026, 6, 4, -1), day("2026-06-26"));
    // June 2026 has Wednesdays on 3, 10, 17 and 24 only, so a fifth gives no value and does not
    // spill into July.
    EXPECT_EQ(nth_weekday_of_month(2026, 6, 2, 5), std::nullopt);
    // 29 May is both the fifth and the last Friday. June has no fifth Friday, and the result is
    // its last one.
    EXPECT_EQ(next_monthly_occurrence(day("2026-05-29"),
                                      rule("monthly", 1, "never", 1, "", "nth_weekday")),
              day("2026-06-26"));

    const RecurrenceRule r = rule("monthly", 2, "until", 1, "2026-07-31", "nth_weekday", 4, -1);
    EXPECT_EQ(recurrence_description(r),
              "Repeats every 2 months on the last Friday, until Friday 31 July 2026");
    EXPECT_EQ(recurrence_description(rule("daily", 1, "count", 1)), "Repeats daily, 1 occurrences");
    EXPECT_EQ(recurrence_description({}), "Does not repeat");
    EXPECT_EQ(monthly_weekday_text(1, 2), "second Tuesday");
    EXPECT_EQ(ordinal_word(5), "5th");
    // The pattern word is matched whatever its case, and an unknown word falls back to "item".
    EXPECT_EQ(recurrence_unit("Weekly", 2), "weeks");
    EXPECT_EQ(recurrence_unit("Other", 1), "item");

    // 6 May 2026 is a Wednesday; the second argument moves the start of the week from Monday 4 May
    // back to Sunday 3 May.
    EXPECT_EQ(week_range(day("2026-05-06")), std::pair(day("2026-05-04"), day("2026-05-10")));
    EXPECT_EQ(week_range(day("2026-05-06"), "sunday"),
              std::pair(day("2026-05-03"), day("2026-05-09")));
    // The year is written once when both ends share it, and at both ends when the week crosses New
    // Year.
    EXPECT_EQ(week_range_label(day("2026-04-27"), day("2026-05-03")),
              "Monday 27 April to Sunday 03 May 2026");
    EXPECT_EQ(week_range_label(day("2025-12-29"), day("2026-01-04")),
              "Monday 29 December 2025 to Sunday 04 January 2026");
    EXPECT_EQ(month_range(2026, 12), std::pair(day("2026-12-01"), day("2026-12-31")));
}
