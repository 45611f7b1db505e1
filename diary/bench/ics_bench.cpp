// The iCalendar text of 5,000 generated appointments (a fifth repeating, all
// day and timed, with notes, links and exclusions) beside /usr/bin/python3's
// icalendar serialising the same events, read from our text beforehand so only
// the writing is timed. Prints both figures, the ratio and the event counts.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"
#include "diary/dates.h"
#include "diary/ics.h"

namespace fs = std::filesystem;
using namespace quilmo::diary;
using SteadyClock = std::chrono::steady_clock;

namespace {

const int APPOINTMENTS = quilmo::bench::sized(5000, 500);
const int RUNS = quilmo::bench::sized(5, 2);

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Which features an appointment gets follows from n, while dates, times and sizes come from the
// shared generator. Some draws are conditional, so adding or removing one changes every later
// appointment too.
Appointment generate(std::mt19937& random, int n) {
    Appointment a;
    a.appointment_id = "appointment-" + std::to_string(n);
    // 730 days cover 2025 and 2026 exactly, from 1 January 2025 to 31 December 2026.
    const Date start = add_days(make_date(2025, 1, 1), long(random() % 730));
    a.start_date = iso_date(start);
    // Every seventeenth appointment covers three days, the start and the two after it.
    a.end_date = iso_date(n % 17 == 0 ? add_days(start, 2) : start);
    a.subject = "Meeting " + std::to_string(n) + ", room " + std::to_string(random() % 40);
    // Multiples of 3 skip this block and keep the default time mode, which leaves them as all-day
    // entries.
    if (n % 3 != 0) {
        a.time_mode = "specific";
        const int hour = 7 + int(random() % 12);
        a.start_time = two(hour) + ":" + two(int(random() % 4) * 15);
        // The end lies in the hour after the start, so it is always later: from 15 minutes (07:45
        // to 08:00) to 105 minutes (07:00 to 08:45). The latest end is 19:45, so no time passes
        // midnight.
        a.end_time = two(hour + 1) + ":" + two(int(random() % 4) * 15);
    }
    // The semicolon and line break here, like the comma in the subject, are characters that
    // iCalendar text has to escape, so the writer's escaping is part of what is timed.
    if (n % 2 == 0) a.notes = "Bring the papers; ask about item " + std::to_string(n) + "\nThanks";
    if (n % 4 == 0) a.meeting_link = "https://meet.example.org/" + std::to_string(n);
    if (n % 5 == 0) {
        auto& r = a.recurrence;
        const char* patterns[] = {"daily", "weekly", "monthly", "yearly"};
        // The pattern cycles by 4 and the end mode by 3, so all twelve pairs come up within 60
        // appointments. For n = 25, n / 5 is 5, which gives weekly (5 % 4 = 1) with an until date
        // (5 % 3 = 2).
        r.pattern = patterns[(n / 5) % 4];
        r.interval = int(random() % 3) + 1;
        if ((n / 5) % 3 == 1) {
            r.end_mode = "count";
            r.count = int(random() % 50) + 2;
        } else if ((n / 5) % 3 == 2) {
            r.end_mode = "until";
            r.until = iso_date(add_days(start, 400));
        }
        if (r.pattern == "monthly" && n % 2 == 0) {
            r.monthly_mode = "nth_weekday";
            r.monthly_weekday = weekday_index(start);
            // -1 asks for the last such weekday of the month; the weekday itself is taken from the
            // start date.
            r.monthly_weekday_position = -1;
        }
        // Excludes the second instance, for example 14 days after the start at interval 2. It
        // always exists, since counts are at least 2 and until dates lie 400 days out.
        if (r.pattern == "weekly") a.excluded_dates = {iso_date(add_days(start, 7 * r.interval))};
    }
    return a;
}

// Takes the calendar path, the number of runs and the output path. Parsing happens once before the
// loop and the events are counted after it, so the clock covers to_ical alone.
const char* PYTHON = R"PY(
import json, sys, time
from icalendar import Calendar
calendar = Calendar.from_ical(open(sys.argv[1], "rb").read())
best = None
for _ in range(int(sys.argv[2])):
    t = time.perf_counter()
    text = calendar.to_ical()
    elapsed = time.perf_counter() - t
    best = elapsed if best is None else min(best, elapsed)
json.dump({"seconds": best, "events": text.count(b"BEGIN:VEVENT")}, open(sys.argv[3], "w"))
)PY";

size_t count_events(const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("BEGIN:VEVENT"); at != std::string::npos;
         at = text.find("BEGIN:VEVENT", at + 1))
        ++n;
    return n;
}

}  // namespace

int main() {
    // The fixed seed gives the same appointments on each run, because the standard defines the
    // output of mt19937 exactly.
    std::mt19937 random(20260506);
    std::vector<Appointment> appointments;
    for (int n = 0; n < APPOINTMENTS; ++n) appointments.push_back(generate(random, n));

    double ours = 1e9;
    std::string text;
    for (int run = 0; run < RUNS; ++run) {
        const auto t0 = SteadyClock::now();
        text = ics_export_content(appointments, IcsOptions{}, 1778000000);
        ours = std::min(ours, std::chrono::duration<double>(SteadyClock::now() - t0).count());
    }

    // The process id in the name keeps two benchmarks running at once out of each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("diary-ics-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Binary mode writes the line endings exactly as produced. Each temporary stream closes at the
    // end of its statement, so both files are complete before python3 starts.
    std::ofstream(dir / "diary.ics", std::ios::binary) << text;
    std::ofstream(dir / "bench.py") << PYTHON;
    const std::string command = "/usr/bin/python3 " + (dir / "bench.py").string() + " " +
                                (dir / "diary.ics").string() + " " + std::to_string(RUNS) + " " +
                                (dir / "out.json").string();
    if (std::system(quilmo::bench::bounded(command).c_str()) != 0) {
        fs::remove_all(dir);
        std::fprintf(stderr, "python3 with icalendar failed\n");
        return 1;
    }
    std::ifstream in(dir / "out.json");
    const nlohmann::json python = nlohmann::json::parse(in);
    in.close();
    fs::remove_all(dir);
    const double theirs = python["seconds"].get<double>();
    const size_t events = count_events(text);
    std::printf("diary iCalendar text, %d appointments, a fifth repeating (best of %d)\n",
                APPOINTMENTS, RUNS);
    std::printf("  QuilmoDiary ics_export_content: %.3f ms\n", ours * 1000);
    std::printf("  python3 icalendar to_ical:      %.3f ms\n", theirs * 1000);
    // Both times are in seconds here, so the ratio needs no conversion: 10 ms against 100 ms would
    // print 0.1000x and meet the goal.
    std::printf("  ratio: %.4fx (goal <= 0.2x)\n", ours / theirs);
    std::printf("  events: ours %zu, python3 %zu\n", events, python["events"].get<size_t>());
    // A repeating appointment is one event carrying a rule, so the text must hold exactly one
    // event per appointment. If either side lost or added some, the two times would not describe
    // the same work.
    if (events != size_t(APPOINTMENTS) || python["events"].get<size_t>() != events) {
        quilmo::bench::unmeasured("iCalendar text", "the events differ from python3's");
        return 1;
    }
    quilmo::bench::result("iCalendar text", ours * 1000, "ms", "python3 icalendar", theirs * 1000,
                          quilmo::bench::Goal::Ratio, 0.2);
    return 0;
}
