// The App Remover's listing of this machine (the Uninstall keys and every installed
// package named by its desktop entries), beside dpkg-query listing the packages'
// name, version, maintainer and size.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "utilities/quilmo_app_remover/installed_apps.h"

using namespace quilmo;
using Clock = std::chrono::steady_clock;

int main() {
    const int RUNS = bench::sized(7, 2);
    // Both start far above any real time, so the first run replaces them. Keeping the smallest
    // time leaves out runs slowed by a cold cache or other load.
    double ours = 1e30, peer = 1e30;
    size_t listed = 0, lines = 0;
    // The two listings take turns within each run, so a busy spell on the machine weighs on both.
    for (int run = 0; run < RUNS; ++run) {
        auto start = Clock::now();
        listed = app_remover::enumerate_installed_apps().size();
        ours = std::min(ours, bench::seconds_since(start));
        start = Clock::now();
        // The peer's time includes starting the process and collecting its output.
        const auto result = platform::run_and_capture(
            {"dpkg-query", "-W", "-f",
             "${Package}\t${Version}\t${Maintainer}\t${Installed-Size}\n"},
            std::chrono::minutes(2));
        peer = std::min(peer, bench::seconds_since(start));
        if (result.exit_code != 0) {
            std::fprintf(stderr, "dpkg-query failed: %s\n", result.stderr_text.c_str());
            return 1;
        }
        // The format ends each package with a line break, so counting the breaks counts the
        // packages.
        lines = size_t(std::count(result.stdout_text.begin(), result.stdout_text.end(), '\n'));
    }
    std::printf(
        "listing: ours %.1f ms (%zu applications), dpkg-query %.1f ms (%zu packages), "
        "ratio %.2f (goal 1.5 or below)\n",
        ours * 1000, listed, peer * 1000, lines, ours / peer);
    // Times are kept in seconds and reported in milliseconds; 30 ms against 20 ms would just meet
    // the goal of 1.5.
    bench::result("installed applications listed", ours * 1000, "ms", "dpkg-query", peer * 1000,
                  bench::Goal::Ratio, 1.5);
    return 0;
}
