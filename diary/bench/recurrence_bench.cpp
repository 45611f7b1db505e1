// Expanding 500 generated series that start in 2005 (every pattern, month days
// 1 to 31, nth and last weekdays, counts, untils and exclusions) over one year,
// beside /usr/bin/python3 with dateutil's rrulestr on the same RRULE and EXDATE
// lines. Prints both figures, the ratio and whether the instance starts agree.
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
#include "base/text.h"
#include "diary/dates.h"
#include "diary/recurrence.h"

namespace fs = std::filesystem;
using namespace quilmo::diary;
using SteadyClock = std::chrono::steady_clock;

namespace {

const int SERIES = quilmo::bench::sized(500, 50);
const int RUNS = quilmo::bench::sized(5, 2);

// Turns 2005-01-31 into 20050131, the date form that iCalendar lines use.
std::string compact(const Date& d) { return quilmo::base::replace_all(iso_date(d), "-", ""); }

// One series in two forms, the record for our expansion and the rule text for dateutil. Each
// branch of generate has to change both alike, or the comparison in main reports a difference.
struct Generated {
    Appointment appointment;
    std::string rrule_text;
};

Generated generate(std::mt19937& random, int n) {
    Appointment a;
    a.appointment_id = std::to_string(n);
    const int month = int(random() % 12) + 1;
    const int wanted_day = int(random() % 31) + 1;
    // Days past the end of the month are pulled back, so a drawn 31 becomes 30 in April and 28 in
    // February 2005. This makes month ends more frequent among the starts.
    const int day = std::min(wanted_day, days_in_month(2005, month));
    a.start_date = a.end_date = iso_date(make_date(2005, unsigned(month), unsigned(day)));
    auto& r = a.recurrence;
    // The six kinds take turns, so each pattern is covered at any size; the two weekday kinds, 3
    // and 4, share one branch.
    const int kind = n % 6;
    r.interval = int(random() % 3) + 1;
    const Date first = a.start_day();
    std::string rule;
    const std::string interval = ";INTERVAL=" + std::to_string(r.interval);
    if (kind == 0) {
        r.pattern = "daily";
        rule = "FREQ=DAILY" + interval;
    } else if (kind == 1) {
        r.pattern = "weekly";
        rule = "FREQ=WEEKLY" + interval;
    } else if (kind == 2) {
        r.pattern = "monthly";
        rule = "FREQ=MONTHLY" + interval;
        // A plain monthly rule starting on the 31st would skip shorter months, while the diary
        // moves to their last day. Listing 28 to 31 and taking the last match with BYSETPOS=-1
        // gives the same: 30 in April, 28 or 29 in February. Up to day 28 every month has the
        // date, so the start alone is enough.
        if (day > 28) {
            rule += ";BYMONTHDAY=28";
            for (int d = 29; d <= day; ++d) rule += "," + std::to_string(d);
            rule += ";BYSETPOS=-1";
        }
    } else if (kind == 3 || kind == 4) {
        r.pattern = "monthly";
        r.monthly_mode = "nth_weekday";
        r.monthly_weekday = weekday_index(first);
        // Positions 1 to 4 exist in every month and a fifth does not, so the last weekday is asked
        // for as -1 instead. In the rule text this reads as 2TU or -1FR.
        r.monthly_weekday_position = kind == 4 ? -1 : int(random() % 4) + 1;
        rule = "FREQ=MONTHLY" + interval + ";BYDAY=" + std::to_string(r.monthly_weekday_position) +
               weekday_code(r.monthly_weekday);
    } else {
        r.pattern = "yearly";
        rule = "FREQ=YEARLY" + interval;
        if (month == 2 && day == 29) rule += ";BYMONTH=2;BYMONTHDAY=28,29;BYSETPOS=-1";
    }
    // 0 leaves the series without an end, 1 ends it by count and 2 by date.
    const int end = int(random() % 3);
    if (end == 1) {
        r.end_mode = "count";
        // Counts run from 10 to 509. A daily series of 509 at interval 3 ends 1,524 days after its
        // start, long before 2026, so some series must correctly yield nothing in the measured
        // year.
        r.count = int(random() % 500) + 10;
        rule += ";COUNT=" + std::to_string(r.count);
    } else if (end == 2) {
        r.end_mode = "until";
        r.until = iso_date(make_date(2006 + int(random() % 25), unsigned(random() % 12 + 1), 1));
        // A bare date is read as midnight, the same time the starts carry, so an instance falling
        // on the until date itself is still included on the dateutil side.
        rule += ";UNTIL=" + quilmo::base::replace_all(r.until, "-", "");
    }
    std::string text = "DTSTART:" + compact(first) + "T000000\nRRULE:" + rule;
    // Adds up to three exclusions, drawn as instance numbers from 0 to 299. A number without an
    // instance adds nothing to either form. Some hit the measured year: a monthly series from
    // January 2005 at interval 1 reaches January 2026 at number 252.
    for (int i = 0, exclusions = int(random() % 4); i < exclusions; ++i)
        if (const auto s = instance_start(a, long(random() % 300))) {
            a.excluded_dates.push_back(iso_date(*s));
            // The time has to match DTSTART's, because EXDATE removes only an instance with
            // exactly the same moment.
            text += "\nEXDATE:" + compact(*s) + "T000000";
        }
    return {a, text};
}

// forceset gives every text the same set type, with or without EXDATE lines, and inc=True keeps
// instances on both boundary days. Reading the rules and formatting the dates are inside the timed
// part.
const char* PYTHON = R"PY(
import json, sys, time, datetime
from dateutil.rrule import rrulestr
texts = json.load(open(sys.argv[1]))
start, end = datetime.datetime(2026, 1, 1), datetime.datetime(2026, 12, 31)
best, starts = None, None
for _ in range(int(sys.argv[2])):
    t = time.perf_counter()
    got = [[d.strftime("%Y-%m-%d") for d in rrulestr(x, forceset=True).between(start, end, inc=True)]
           for x in texts]
    elapsed = time.perf_counter() - t
    best = elapsed if best is None else min(best, elapsed)
    starts = got
json.dump({"seconds": best, "starts": starts}, open(sys.argv[3], "w"))
)PY";

}  // namespace

int main() {
    std::mt19937 random(20260506);
    std::vector<Generated> series;
    for (int n = 0; n < SERIES; ++n) series.push_back(generate(random, n));
    // These bounds repeat the dates written in the Python script; changing one place alone makes
    // the starts differ.
    const Date from = make_date(2026, 1, 1), to = make_date(2026, 12, 31),
               today = make_date(2026, 5, 6);

    double ours = 1e9;
    std::vector<std::vector<std::string>> our_starts;
    for (int run = 0; run < RUNS; ++run) {
        const auto t0 = SteadyClock::now();
        std::vector<std::vector<std::string>> starts;
        for (const auto& g : series) {
            std::vector<std::string> s;
            // Formatting the starts is timed here because the Python loop formats its dates within
            // the clock as well.
            for (const auto& o : expand_occurrences(g.appointment, from, to, today))
                s.push_back(iso_date(o.instance_start_date));
            starts.push_back(std::move(s));
        }
        ours = std::min(ours, std::chrono::duration<double>(SteadyClock::now() - t0).count());
        // Moved out after the clock is read, so releasing the previous run's lists is not timed.
        our_starts = std::move(starts);
    }

    const fs::path dir = fs::temp_directory_path() / ("diary-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    nlohmann::json texts = nlohmann::json::array();
    // The texts keep the order of the series, since the results are matched by position later.
    for (const auto& g : series) texts.push_back(g.rrule_text);
    std::ofstream(dir / "texts.json") << texts.dump();
    std::ofstream(dir / "bench.py") << PYTHON;
    const std::string command = "/usr/bin/python3 " + (dir / "bench.py").string() + " " +
                                (dir / "texts.json").string() + " " + std::to_string(RUNS) + " " +
                                (dir / "out.json").string();
    if (std::system(quilmo::bench::bounded(command).c_str()) != 0) {
        std::fprintf(stderr, "python3 with dateutil failed\n");
        return 1;
    }
    std::ifstream in(dir / "out.json");
    const nlohmann::json python = nlohmann::json::parse(in);
    fs::remove_all(dir);
    const double theirs = python["seconds"].get<double>();
    int differing = 0;
    // Two lists agree only with the same dates in the same order, and a series without instances
    // in 2026 must be an empty list on both sides.
    for (size_t i = 0; i < series.size(); ++i)
        if (nlohmann::json(our_starts[i]) != python["starts"][i]) ++differing;
    std::printf("diary recurrence, %d series from 2005 over 2026 (best of %d)\n", SERIES, RUNS);
    std::printf("  QuilmoDiary expand_occurrences: %.3f ms\n", ours * 1000);
    std::printf("  python3 dateutil rrulestr:      %.3f ms\n", theirs * 1000);
    std::printf("  ratio: %.4fx (goal <= 0.1x)\n", ours / theirs);
    std::printf("  instance starts agree: %s", differing == 0 ? "yes\n" : "no, ");
    // Any difference withholds the figure, because a speed ratio means nothing if the two sides
    // expand different dates.
    if (differing) {
        std::printf("%d series differ\n", differing);
        quilmo::bench::unmeasured("recurrence expansion",
                                  "the instance starts differ from dateutil's");
        return 1;
    }
    // 0.1 is the goal printed above, at most a tenth of dateutil's time, so the two have to be
    // changed together.
    quilmo::bench::result("recurrence expansion", ours * 1000, "ms", "python3 dateutil",
                          theirs * 1000, quilmo::bench::Goal::Ratio, 0.1);
    return 0;
}
