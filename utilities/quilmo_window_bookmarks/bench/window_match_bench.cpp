// One bookmark's title scored against 200 window titles (a third of them longer
// than 200 characters, where difflib passes over frequent characters), beside
// python3's difflib on the same pairs; the scores must agree.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <quilmo/platform/processes.h>
#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"
#include "base/text.h"
#include "utilities/quilmo_window_bookmarks/bookmarks.h"

using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

const int RUNS = bench::sized(50, 5);

std::vector<std::string> make_titles() {
    // With a fixed seed and plain `%` instead of a standard distribution, the titles come out the
    // same with every standard library.
    std::mt19937 random(2026);
    const std::vector<std::string> words{"Inbox",  "Mail",   "Budget", "2026",    "draft",
                                         "notes",  "report", "-",      "Mozilla", "Firefox",
                                         "Editor", "unread", "Calc",   "(3)",     "Terminal"};
    std::vector<std::string> titles;
    for (int i = 0; i < 200; ++i) {
        // Indexes 0, 3, ... 198 give 67 long titles aiming at 220 to 419 characters; the others
        // aim at 10 to 69. Whole words are added until the target is reached, and trimming the
        // last space leaves a long one at 219 or more, still above 200.
        const size_t wanted = i % 3 == 0 ? 220 + random() % 200 : 10 + random() % 60;
        std::string title;
        while (title.size() < wanted) title += words[random() % words.size()] + " ";
        titles.push_back(base::trim(title));
    }
    return titles;
}

}  // namespace

int main() {
    const std::string saved = "Budget 2026 draft - Calc";
    const auto titles = make_titles();

    std::vector<int> ours;
    double best = 1e30;
    for (int run = 0; run < RUNS; ++run) {
        const auto start = Clock::now();
        // Cleared in each run, so `ours` ends with one score per title, in title order, as the
        // comparison below needs.
        ours.clear();
        for (const auto& t : titles) ours.push_back(window_bookmarks::title_score(saved, t));
        best = std::min(best, bench::seconds_since(start));
    }

    nlohmann::json input = {{"saved", saved}, {"titles", titles}, {"runs", RUNS}};
    const char* program = R"(
import difflib, json, math, sys, time
data = json.load(sys.stdin)
def norm(t):
    return " ".join(t.replace("\u2013", "-").replace("\u2014", "-").casefold().split())
def words(t):
    t = norm(t)
    for c in "-_()[]{}:;,.!":
        t = t.replace(c, " ")
    return {w for w in t.split() if len(w) > 1}
def score(a, b):
    na, nb = norm(a), norm(b)
    if na == nb: return 100
    if na in nb: return 85
    if nb in na: return 75
    s = math.floor(70 * difflib.SequenceMatcher(None, na, nb).ratio())
    wa, wb = words(a), words(b)
    if wa and wb:
        s = max(s, math.floor(80 * len(wa & wb) / len(wa)))
    return s
best = 1e30
for _ in range(data["runs"]):
    start = time.perf_counter()
    scores = [score(data["saved"], t) for t in data["titles"]]
    best = min(best, time.perf_counter() - start)
print(best)
print(json.dumps(scores))
)";
    const auto result = platform::run_and_capture({"python3", "-c", program},
                                                  std::chrono::minutes(5), {}, input.dump());
    if (result.exit_code != 0) {
        std::fprintf(stderr, "python3 failed: %s\n", result.stderr_text.c_str());
        return 1;
    }
    // The script prints its best time in seconds first, then the scores as JSON; at() throws if
    // either line is missing.
    const auto lines = base::split_lines(result.stdout_text);
    const double peer = std::stod(lines.at(0));
    const auto expected = nlohmann::json::parse(lines.at(1)).get<std::vector<int>>();
    const bool equal = expected == ours;
    std::printf(
        "200 titles: ours %.3f ms, python3 difflib %.3f ms, ratio %.2f (goal 0.3 or "
        "below); scores %s\n",
        best * 1000, peer * 1000, best / peer, equal ? "equal" : "DIFFER");
    // A time for different scores would mean nothing, so a mismatch reports no measurement and
    // fails the run.
    if (!equal) {
        bench::unmeasured("200 titles scored", "the scores differ from difflib's");
        return 1;
    }
    bench::result("200 titles scored", best * 1000, "ms", "python3 difflib", peer * 1000,
                  bench::Goal::Ratio, 0.3);
    return 0;
}
