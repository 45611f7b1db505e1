// A diary of a real life's size, 20,000 appointments (2,000 daily series without
// an end begun over ten years, 17,999 timed meetings and a day off today): Find
// "Daily item 17" (the results counted, the first, the last and the first from
// today made), a new all-day appointment's conflicts, and the occurrences of the
// day, week and month views. Prints each figure in milliseconds and the memory the
// search keeps, which grows with the appointments it matched, not their occurrences.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/bench/bench_support.h"
#include "diary/conflicts.h"
#include "diary/dates.h"
#include "diary/recurrence.h"
#include "diary/views.h"

using namespace quilmo::diary;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Both sizes keep the same proportions: 2,000 + 17,999 + 1 day off make 20,000, and the second
// arguments give 200 + 1,799 + 1 = 2,000.
const int SERIES = quilmo::bench::sized(2000, 200);
const int MEETINGS = quilmo::bench::sized(17999, 1799);
const int RUNS = quilmo::bench::sized(5, 2);

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::vector<Appointment> life_size_diary(const Date& today) {
    std::vector<Appointment> out;
    const Date first = add_days(today, -3650);
    for (int i = 0; i < SERIES; ++i) {
        Appointment a;
        a.appointment_id = "series-" + std::to_string(i);
        // Multiplying before dividing spreads the starts evenly over the ten years. At full size
        // series 1 begins 1 day in (3650 / 2000 rounded down) and series 1999 begins 3,648 days
        // in, two days before today, so every series is already running today.
        a.start_date = a.end_date = iso_date(add_days(first, i * 3650LL / SERIES));
        a.time_mode = "specific";
        a.start_time = "07:00";
        a.end_time = "07:30";
        a.subject = "Daily item " + std::to_string(i);
        a.recurrence.pattern = "daily";
        out.push_back(std::move(a));
    }
    for (int i = 0; i < MEETINGS; ++i) {
        Appointment a;
        a.appointment_id = "meeting-" + std::to_string(i);
        // The offsets run from -1825 to 1824 days, so about half of the meetings lie before today.
        // At full size entries 9000 to 9004 land on today itself, which then holds 2,000 daily
        // items, 5 meetings and the day off.
        a.start_date = a.end_date = iso_date(add_days(today, i * 3650LL / MEETINGS - 1825));
        a.time_mode = "specific";
        // Hours cycle from 08 to 16, and at most five consecutive entries share a date, so the
        // meetings never overlap one another.
        a.start_time = two(8 + i % 9) + ":00";
        a.end_time = two(8 + i % 9) + ":45";
        a.subject = "Meeting " + std::to_string(i);
        out.push_back(std::move(a));
    }
    // No time fields are set here, unlike in the entries above. This is the one row the all-day
    // lunch in main is expected to clash with.
    Appointment off;
    off.appointment_id = "day-off";
    off.start_date = off.end_date = iso_date(today);
    off.subject = "Day off";
    out.push_back(std::move(off));
    return out;
}

// The best of the runs, in milliseconds.
template <typename F>
double best_ms(F&& work) {
    // Starts above any real time so that the first run always replaces it. Taking the minimum
    // drops runs slowed by other work on the machine.
    double best = 1e18;
    for (int run = 0; run < RUNS; ++run) {
        const auto t0 = SteadyClock::now();
        work();
        best = std::min(best,
                        std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count());
    }
    return best;
}

// mallinfo2 reports size_t fields, so the byte count does not wrap at 2 GiB as the int fields of
// mallinfo would.
size_t heap_in_use() { return size_t(mallinfo2().uordblks); }

}  // namespace

int main() {
    // A fixed date keeps the generated diary, and so the expected rows, the same on whatever day
    // the benchmark runs. The month passed to month_range below has to stay the month of this
    // date.
    const Date today = make_date(2026, 5, 6);
    const std::vector<Appointment> appointments = life_size_diary(today);

    size_t results = 0, kept = 0;
    std::string first_row, last_row;
    const double find = best_ms([&] {
        const size_t before = heap_in_use();
        const SearchResults found =
            search_appointments(appointments, "Daily item 17", today, today);
        // Read while the results are still alive and before any row is made, so the labels below
        // do not count as memory the search keeps.
        kept = heap_in_use() - before;
        // The values leave the lambda by reference and each run overwrites them, so the last run
        // supplies what is printed and checked.
        results = found.size();
        first_row = occurrence_label(found.at(0), "24");
        last_row = occurrence_label(found.at(found.size() - 1), "24");
        (void)found.at(found.first_starting_from(today));
    });

    Appointment lunch;
    lunch.start_date = lunch.end_date = iso_date(today);
    lunch.subject = "Lunch";
    size_t clashes = 0;
    const double conflicts =
        best_ms([&] { clashes = find_conflicts(lunch, appointments, today).size(); });

    const auto [week_first, week_last] = week_range(today);
    const auto [month_first, month_last] = month_range(2026, 5);
    size_t day_rows = 0, week_rows = 0, month_rows = 0;
    const double day =
        best_ms([&] { day_rows = span_occurrences(appointments, today, today, today).size(); });
    const double week = best_ms(
        [&] { week_rows = span_occurrences(appointments, week_first, week_last, today).size(); });
    const double month = best_ms([&] {
        month_rows = span_occurrences(appointments, month_first, month_last, today).size();
    });

    std::printf("diary at size, %zu appointments (%d daily series), best of %d\n",
                appointments.size(), SERIES, RUNS);
    std::printf("  Find \"Daily item 17\": %.1f ms, %zu results, %.1f KiB kept\n", find, results,
                double(kept) / 1024);
    std::printf("    first: %s\n    last:  %s\n", first_row.c_str(), last_row.c_str());
    std::printf("  a new all-day appointment's conflicts: %.1f ms, %zu found\n", conflicts,
                clashes);
    std::printf("  day %.1f ms (%zu rows), week %.1f ms (%zu), month %.1f ms (%zu)\n", day,
                day_rows, week, week_rows, month, month_rows);
    // Exactly one clash is right although timed items also fall on today: they must not count
    // against an all-day appointment. The check comes before any result is recorded, so a fast but
    // wrong search reports no figure.
    if (results == 0 || clashes != 1) {
        quilmo::bench::unmeasured("diary find", "the search or the conflicts found the wrong rows");
        return 1;
    }
    quilmo::bench::result("diary find at 20,000 appointments", find, "ms", "", 0,
                          quilmo::bench::Goal::Figure, 1000);
    quilmo::bench::result("diary find memory kept", double(kept) / 1024, "KiB", "", 0,
                          quilmo::bench::Goal::None, 0);
    quilmo::bench::result("diary conflicts at 20,000 appointments", conflicts, "ms", "", 0,
                          quilmo::bench::Goal::Figure, 200);
    quilmo::bench::result("diary month view occurrences at 20,000 appointments", month, "ms", "", 0,
                          quilmo::bench::Goal::Figure, 500);
    return 0;
}
