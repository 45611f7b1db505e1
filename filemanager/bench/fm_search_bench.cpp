// A part-of-name search over a generated tree of 200,000 files in 20,000 folders,
// beside `find ROOT -iname '*word*'` on the same tree; both counts are printed and
// must agree. The tree is made once in the cache folder.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "filemanager/search.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

// Only the marker file decides whether the tree is rebuilt, so after changing these counts delete
// the cached folder by hand, or the old tree is measured again.
const int FOLDERS = bench::sized(20000, 2000);
constexpr int FILES_PER_FOLDER = 10;
const int RUNS = bench::sized(3, 1);

}  // namespace

int main() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const fs::path root =
        (cache && *cache ? fs::path(cache) : fs::path(std::getenv("HOME")) / ".cache") / "quilmo" /
        (bench::quick() ? "fm_search_bench_quick" : "fm_search_bench");
    const fs::path tree = root / "tree";
    // The marker is written after the last file, so a build that was cut short leaves none and the
    // next run clears the folder and starts over.
    if (!fs::exists(root / "complete")) {
        fs::remove_all(root);
        for (int f = 0; f < FOLDERS; ++f) {
            // 20 top folders of 1,000 folders each.
            const fs::path folder =
                tree / ("group " + std::to_string(f % 20)) / ("folder " + std::to_string(f));
            fs::create_directories(folder);
            for (int i = 0; i < FILES_PER_FOLDER; ++i) {
                // Files are numbered through the whole tree and multiples of 37 match: folder 3,
                // file 7 is number 37 and becomes "Report 7.txt". With 20,000 folders that gives
                // 5,406 matches. No folder name contains the word, so folders add nothing to
                // either count.
                const bool match = (f * FILES_PER_FOLDER + i) % 37 == 0;
                std::ofstream(folder /
                              ((match ? "Report " : "note ") + std::to_string(i) + ".txt"));
            }
        }
        std::ofstream(root / "complete") << "ok";
    }
    std::size_t ours_count = 0;
    // Larger than a real timing, so the first run replaces it; the fastest run is kept.
    double ours = 1e30;
    for (int run = 0; run < RUNS; ++run) {
        std::atomic<bool> cancel{false};
        std::atomic<unsigned> generation{1};
        filemanager::SearchRequest request;
        request.root = tree;
        request.query = "report";
        // The request holds the addresses of two locals, which must outlive the search. The flag
        // stays false and both generation numbers stay 1 throughout.
        request.cancel = &cancel;
        request.generation = &generation;
        request.my_generation = 1;
        // Batches are dropped, since the count comes from the returned total.
        request.on_batch = [](std::vector<filemanager::FileItem>) {};
        const auto start = Clock::now();
        ours_count = filemanager::search_walk(request).total;
        ours = std::min(ours, bench::seconds_since(start));
    }
    std::size_t find_count = 0;
    double find = 1e30;
    for (int run = 0; run < RUNS; ++run) {
        const auto start = Clock::now();
        const auto r = platform::run_and_capture({"find", tree.string(), "-iname", "*report*"},
                                                 std::chrono::minutes(5));
        find = std::min(find, bench::seconds_since(start));
        // find prints one path per line and no generated name holds a newline, so newlines equal
        // matches.
        find_count =
            static_cast<std::size_t>(std::count(r.stdout_text.begin(), r.stdout_text.end(), '\n'));
    }
    std::printf(
        "search: ours %zu matches in %.3f s, find %zu matches in %.3f s, ratio %.2f (goal below "
        "1.0)%s\n",
        ours_count, ours, find_count, find, ours / find,
        ours_count == find_count ? "" : " COUNTS DIFFER");
    // A ratio between searches that found different things means nothing, so no result is recorded
    // and the exit code is 1.
    if (ours_count != find_count) {
        bench::unmeasured("search", "the counts differ from find's");
        return 1;
    }
    bench::result("search", ours, "s", "find -iname", find, bench::Goal::Ratio, 1.0);
    return 0;
}
