// Which occurrences clash, the capped clash search, keyword search with its
// window and its results made when asked, the rows of a view's span, duplicate
// dates and templates, and the advance reminder.
#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "diary/conflicts.h"
#include "diary/dates.h"
#include "diary/recurrence.h"
#include "diary/tests/diary_test_support.h"
#include "diary/views.h"

using namespace quilmo::diary;
using namespace quilmo::diary::testing;

namespace {

// These tests pin down the diary's clash, search, view, duplicate and reminder functions against
// fixed dates, so no result hangs on the clock. The first three compare with literal answers. The
// last two build a mixed diary, expand it appointment by appointment, sort the rows with a plain
// stable sort, and expect the search results and the view span to give the same rows in the same
// order. Here an appointment is wrapped as a single occurrence on its own start day, without going
// through recurrence expansion.
AppointmentOccurrence on_day(const Appointment& a) {
    return {a, a.start_day(), a.start_day(), a.end_day()};
}

}  // namespace

TEST(DiaryConflicts, WhichOccurrencesClash) {
    const std::string d = "2026-05-06";
    auto at = [&](const char* mode, const char* from = "", const char* to = "") {
        return appointment("x", d, "x", mode, from, to);
    };
    // The flag is tried on either side of an all-day pair that would otherwise clash, because one
    // quiet appointment is enough to silence the pair.
    Appointment quiet = at("all_day");
    quiet.suppress_conflict_warnings = true;
    struct Case {
        Appointment first, second;
        bool clash;
    };
    // Ends are exclusive: 10:00-11:00 and 11:00-12:00 only touch, while a start at 10:59 shares
    // one minute and clashes. An all-day entry clashes with another all-day entry but not with a
    // morning one. A slot of no length at 23:59 does not clash with the evening.
    const std::vector<Case> cases = {
        {at("all_day"), at("all_day"), true},
        {at("all_day"), at("morning"), false},
        {at("specific", "10:00", "11:00"), at("specific", "11:00", "12:00"), false},
        {at("specific", "10:00", "11:00"), at("specific", "10:59", "11:30"), true},
        {at("evening"), at("specific", "23:00", "23:30"), true},
        {at("evening"), at("specific", "23:59", "23:59"), false},
        {at("morning"), at("specific", "11:30", "12:30"), true},
        {at("morning"), at("afternoon"), false},
        {quiet, at("all_day"), false},
        {at("all_day"), quiet, false},
        {at("specific", "10:00", "11:00"),
         appointment("y", "2026-05-07", "y", "specific", "10:00", "11:00"), false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(appointment_conflicts(on_day(cases[i].first), on_day(cases[i].second)),
                  cases[i].clash);
    }
    // The second day of a two-day meeting runs on into the day after.
    const auto bounds = appointment_time_bounds(
        appointment("m", "2026-05-06", "m", "specific", "09:00", "17:00", "2026-05-07"),
        day("2026-05-07"));
    // Stops the test here if there are no bounds, since the next line reads through the optional.
    ASSERT_TRUE(bounds);
    // From 09:00 to 17:00 the next day is 32 hours, or 1920 minutes. Only the length is checked,
    // not where the bounds start.
    EXPECT_EQ(bounds->end - bounds->start, 24 * 60 + 8 * 60);
}

TEST(DiaryConflicts, DailyCandidateAgainstADailySeriesGivesFiveClashes) {
    Appointment stored =
        appointment("stored", "2026-01-01", "Standup", "specific", "09:00", "09:30");
    // Only the pattern is set, so the series keeps the default end. It began on 1 January and must
    // still be running on 6 May for the clashes below.
    stored.recurrence.pattern = "daily";
    Appointment other = appointment("other", "2026-01-01", "Other", "specific", "15:00", "16:00");
    Appointment candidate = appointment("", "2026-05-06", "Clash", "specific", "09:15", "09:45");
    // Each of the 365 days overlaps the stored series from 09:15 to 09:30, far more than five
    // clashes, so the size below shows the cap and not the end of the data.
    candidate.recurrence = rule("daily", 1, "count", 365);
    const std::vector<Appointment> all = {other, stored};
    const auto clashes = find_conflicts(candidate, all, day("2026-05-06"));
    ASSERT_EQ(clashes.size(), 5u);
    EXPECT_EQ(clashes[0].occurrence_date, day("2026-05-06"));
    EXPECT_EQ(clashes[4].occurrence_date, day("2026-05-10"));
    // With the stored series left out by its id, only the 15:00 appointment remains, and it does
    // not overlap 09:15-09:45.
    EXPECT_TRUE(find_conflicts(candidate, all, day("2026-05-06"), std::string("stored")).empty());
}

TEST(DiaryConflicts, KeywordSearchAndItsWindow) {
    Appointment subject = appointment("1", "2026-05-06", "dentist appointment");
    Appointment notes = appointment("2", "2026-05-07", "Check-up");
    notes.notes = "see the dentist";
    // The keyword is trimmed and compared without regard to case, and it is looked for in the
    // notes as well as the subject. A keyword of spaces alone matches nothing instead of
    // everything.
    EXPECT_TRUE(appointment_matches_keyword(subject, "  Dentist "));
    EXPECT_TRUE(appointment_matches_keyword(notes, "  Dentist "));
    EXPECT_FALSE(appointment_matches_keyword(subject, "   "));

    const Date today = day("2026-05-06");
    // With no appointments the window shrinks to the single day passed as second argument, not to
    // today.
    EXPECT_EQ(search_date_window({}, day("2026-08-01"), today),
              std::pair(day("2026-08-01"), day("2026-08-01")));
    Appointment fridays = appointment("3", "2026-05-29", "Last Friday");
    // The three last Fridays are 29 May, 26 June and 31 July, so the window has to end on the
    // third one to hold the whole count.
    fridays.recurrence = rule("monthly", 1, "count", 3, "", "nth_weekday", 4, -1);
    const auto window = search_date_window({fridays}, today, today);
    EXPECT_EQ(window, std::pair(day("2026-05-29"), day("2026-07-31")));
    EXPECT_EQ(expand_occurrences(fridays, window.first, window.second, today).size(), 3u);
    // A series on the 31st counted to its third instance ends on the last day of March.
    Appointment month_ends = appointment("4", "2026-01-31", "Month end");
    // February has to count as an instance without pulling later ones down to the 28th. Skipping
    // short months would put the third on 31 May, and carrying the shortened day on would put it
    // on 28 March.
    month_ends.recurrence = rule("monthly", 1, "count", 3);
    EXPECT_EQ(search_window_end(month_ends, expansion_horizon(today)), day("2026-03-31"));
    Appointment endless = appointment("5", "2026-01-01", "Endless");
    endless.recurrence.pattern = "weekly";
    // A series without an end is cut off five years after today, and it sets the window's end even
    // beside a single appointment.
    EXPECT_EQ(search_date_window({endless, subject}, today, today).second, day("2031-05-06"));
}

TEST(DiaryConflicts, DuplicatesAndAdvanceReminders) {
    const auto& options = duplicate_options();
    // The list is indexed up to 7 below, so a shorter one must stop the test first.
    ASSERT_EQ(options.size(), 8u);
    // A month or year step that lands on a missing day falls back to the last day of that month:
    // 31 January gives 28 February, or 29 in a leap year.
    EXPECT_EQ(apply_duplicate_option(day("2026-01-31"), options[4]), day("2026-02-28"));
    EXPECT_EQ(apply_duplicate_option(day("2028-01-31"), options[4]), day("2028-02-29"));
    EXPECT_EQ(apply_duplicate_option(day("2028-02-29"), options[6]), day("2029-02-28"));
    // This option takes its result from the date passed as third argument and not from a step off
    // the source date.
    EXPECT_EQ(apply_duplicate_option(day("2026-05-06"), options[7], day("2026-06-19")),
              day("2026-06-19"));
    EXPECT_EQ(apply_duplicate_option(day("2026-05-06"), options[3]), day("2026-05-20"));

    Appointment source =
        appointment("id", "2026-05-06", "Meeting", "specific", "10:00", "11:00", "2026-05-07");
    source.meeting_link = "https://example.org/m";
    source.recurrence.pattern = "weekly";
    source.excluded_dates = {"2026-05-13"};
    source.reminder = {true, 10, "sound", "m", "a.wav"};
    const Appointment copy =
        make_duplicate_template(source, day("2026-06-01"), "2026-05-06T10:00:00");
    // The copy is a fresh one-off: id, link, recurrence and exclusions are cleared, while the
    // reminder stays. The end date moves with the start, so a meeting ending one day after it
    // began still does, 1 to 2 June.
    EXPECT_EQ(copy.appointment_id, "");
    EXPECT_EQ(copy.end_date, "2026-06-02");
    EXPECT_EQ(copy.meeting_link, "");
    EXPECT_EQ(copy.recurrence, RecurrenceRule{});
    EXPECT_TRUE(copy.excluded_dates.empty());
    EXPECT_EQ(copy.reminder, source.reminder);

    Appointment choir = appointment("c", "2026-05-12", "Choir practice", "evening");
    // The until date moves back by the same lead as the start: the last practice, Tuesday 30 June,
    // is announced on Monday 29 June.
    choir.recurrence = rule("weekly", 1, "until", 1, "2026-06-30");
    const Appointment early = create_advance_reminder_appointment(choir, 1, "2026-05-06T10:00:00");
    EXPECT_EQ(early.start_date, "2026-05-11");
    EXPECT_EQ(early.recurrence.pattern, "weekly");
    EXPECT_EQ(early.recurrence.until, "2026-06-29");
    EXPECT_EQ(early.subject, "Reminder: Choir practice tomorrow");
    EXPECT_EQ(early.notes, "Advance reminder for Choir practice on Tuesday 12 May 2026.");
    EXPECT_TRUE(early.suppress_conflict_warnings);
    // The length shows that the reminder gets an id of its own and not the source's "c".
    EXPECT_EQ(early.appointment_id.size(), 36u);
    EXPECT_EQ(create_advance_reminder_appointment(choir, 3, "").subject,
              "Reminder: Choir practice in 3 days");
}

namespace {

// Every shape the order has to hold across: a multi-day weekly series, twins
// that sort equal, exclusions, counts, untils, nth weekdays and singles.
std::vector<Appointment> mixed_diary() {
    std::vector<Appointment> all;
    Appointment camp = appointment("camp", "2026-01-05", "Camp", "all_day", "", "", "2026-01-07");
    camp.recurrence = rule("weekly", 2);
    // 2 February is 28 days after the start, so it is a real instance of this two-week series and
    // the exclusion does remove one.
    camp.excluded_dates = {"2026-02-02"};
    all.push_back(camp);
    // The ids are deliberately out of order. Where the sort key ties, the rows must stay b, a, b
    // as added, which a sort by id would break.
    for (const char* id : {"twin-b", "twin-a", "twin-b"}) {
        Appointment twin = appointment(id, "2026-01-06", "Choir", "evening");
        twin.recurrence = rule("daily", 3, "count", 40);
        all.push_back(twin);
    }
    Appointment rota =
        appointment("rota", "2026-01-02", "choir rota", "specific", "18:00", "19:00");
    // The start, 2 January, is a Friday but not the month's last one, which is the 30th, so start
    // date and rule disagree.
    rota.recurrence = rule("monthly", 1, "until", 0, "2026-11-30", "nth_weekday", 4, -1);
    all.push_back(rota);
    all.push_back(appointment("once", "2026-03-11", "Choir trip", "all_day", "", "", "2026-03-13"));
    all.push_back(appointment("dinner", "2026-03-11", "dinner", "specific", "19:00", "20:00"));
    all.push_back(appointment("late", "2026-03-11", "CHOIR", "specific", "09:00", "10:00"));
    // Shares its 19:00 start with dinner and is added after it, so the subject has to decide the
    // order.
    all.push_back(appointment("alpha", "2026-03-11", "Alpha", "specific", "19:00", "19:30"));
    return all;
}

std::vector<AppointmentOccurrence> expanded(const std::vector<Appointment>& all, const Date& first,
                                            const Date& last, const Date& today) {
    std::vector<AppointmentOccurrence> out;
    // The vector returned by the expansion lives until the loop ends, so its elements can be moved
    // out. Rows keep the order of the diary, which the stable sorts later rely on for ties.
    for (const auto& a : all)
        for (auto& o : expand_occurrences(a, first, last, today)) out.push_back(std::move(o));
    return out;
}

std::string row_of(const AppointmentOccurrence& o) {
    return iso_date(o.occurrence_date) + " " + occurrence_label(o, "24") + " " +
           o.appointment.appointment_id;
}

}  // namespace

TEST(DiarySearch, ResultsMadeWhenAskedAreTheWholeExpansionInSearchOrder) {
    const Date today = day("2026-05-06");
    const auto all = mixed_diary();
    // Both sides use this same window; a different one would change the number of rows.
    const auto [first, last] = search_date_window(all, today, today);
    std::vector<Appointment> matching;
    for (const auto& a : all)
        if (appointment_matches_keyword(a, "choir")) matching.push_back(a);
    auto every = expanded(matching, first, last, today);
    std::stable_sort(every.begin(), every.end(), [](const auto& x, const auto& y) {
        return search_sort_key(x) < search_sort_key(y);
    });
    const SearchResults found = search_appointments(all, " Choir ", today, today);
    ASSERT_EQ(found.size(), every.size());
    // Read backwards too: a list scrolled up asks for days out of order.
    for (size_t i = every.size(); i-- > 0;) EXPECT_EQ(row_of(found.at(i)), row_of(every[i])) << i;
    // The days fall before the first row, on a start, inside the trip that began on 11 March, on
    // that start itself, and after the last row. They are out of order so that an answer cannot
    // lean on the previous one.
    for (const char* on : {"2025-12-01", "2026-01-06", "2026-03-12", "2026-03-11", "2027-01-01"}) {
        size_t from = 0;
        while (from < every.size() && every[from].instance_start_date < day(on)) ++from;
        EXPECT_EQ(found.first_starting_from(day(on)), from) << on;
        // Stays empty when nothing has started by that day, as on 1 December 2025, while the index
        // above ends at the row count when nothing starts later.
        std::optional<size_t> by;
        for (size_t i = 0; i < every.size(); ++i)
            if (every[i].instance_start_date <= day(on)) by = i;
        EXPECT_EQ(found.last_starting_by(day(on)), by) << on;
    }
    EXPECT_TRUE(search_appointments(all, "dentist", today, today).empty());
}

TEST(DiaryViews, TheSpanIsEveryOccurrenceByDayAllDayFirstThenTimeAndSubject) {
    const Date today = day("2026-05-06");
    const auto all = mixed_diary();
    // A week, a month and a single day. 7 January is the last day of a camp that began on the 5th,
    // so that span opens in the middle of an instance.
    for (const auto& [from, to] : {std::pair(day("2026-01-05"), day("2026-01-11")),
                                   std::pair(day("2026-03-01"), day("2026-03-31")),
                                   std::pair(day("2026-01-07"), day("2026-01-07"))}) {
        auto every = expanded(all, from, to, today);
        std::stable_sort(every.begin(), every.end(), [](const auto& x, const auto& y) {
            auto key = [](const AppointmentOccurrence& o) {
                // False sorts before true, which puts all-day rows first. Times compare correctly
                // as text because they are zero-padded. On 11 March this gives Choir trip, CHOIR
                // at 09:00, then Alpha and dinner at 19:00.
                return std::make_tuple(o.occurrence_date, o.appointment.time_mode != "all_day",
                                       o.appointment.start_time,
                                       quilmo::base::to_lower_unicode(o.appointment.subject));
            };
            return key(x) < key(y);
        });
        const auto shown = span_occurrences(all, from, to, today);
        // A shorter result must stop the test before the loop indexes past its end.
        ASSERT_EQ(shown.size(), every.size());
        for (size_t i = 0; i < every.size(); ++i)
            EXPECT_EQ(row_of(shown[i]), row_of(every[i])) << iso_date(from) << " row " << i;
    }
}
