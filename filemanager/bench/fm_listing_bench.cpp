// Loading a folder of 50,000 files into sorted rows, beside
// `find DIR -maxdepth 1 -printf '%y %s %T@ %f\n'` and `ls -v DIR`; and the root of a zip archive
// of 50,000 members, beside `unzip -l`. Made once in the cache folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "filemanager/view.h"
#include "filemanager/zip_archive.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int FILES = 50000;
constexpr int RUNS = 5;

template <class F>
double best_of(F&& f) {
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, bench::seconds_since(start));
    }
    return best;
}

}  // namespace

int main() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const fs::path root =
        (cache && *cache ? fs::path(cache) : fs::path(std::getenv("HOME")) / ".cache") / "quilmo" /
        "fm_listing_bench";
    const fs::path folder = root / "folder";
    const fs::path zip = root / "members.zip";
    if (!fs::exists(root / "complete")) {
        fs::remove_all(root);
        fs::create_directories(folder);
        for (int i = 0; i < FILES; ++i)
            std::ofstream(folder / ("Track " + std::to_string(i) + ".mp3")) << i;
        const std::string script =
            "import zipfile,sys\n"
            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
            "    for i in range(50000): z.writestr('member %d.txt' % i, str(i))\n";
        platform::run_and_capture({"python3", "-c", script, zip.string()},
                                  std::chrono::minutes(10));
        std::ofstream(root / "complete") << "ok";
    }
    std::size_t rows = 0;
    const double ours = best_of([&] {
        auto items = filemanager::folder_entries(folder);
        filemanager::sort_items(items, filemanager::SortField::Name, false);
        rows = items.size();
    });
    const double find = best_of([&] {
        platform::run_and_capture(
            {"find", folder.string(), "-maxdepth", "1", "-printf", "%y %s %T@ %f\\n"},
            std::chrono::minutes(5));
    });
    const double ls = best_of([&] {
        platform::run_and_capture({"ls", "-v", folder.string()}, std::chrono::minutes(5));
    });
    std::printf(
        "folder of %zu files: ours %.3f s, find %.3f s, ls -v %.3f s, ratio to find %.2f (goal "
        "below 1.0)\n",
        rows, ours, find, ls, ours / find);
    std::size_t members = 0;
    const double ours_zip = best_of([&] {
        auto items = filemanager::archive_entries(zip, "");
        filemanager::sort_items(items, filemanager::SortField::Name, false);
        members = items.size();
    });
    const double unzip = best_of([&] {
        platform::run_and_capture({"unzip", "-l", zip.string()}, std::chrono::minutes(5));
    });
    std::printf(
        "zip root of %zu members: ours %.3f s, unzip -l %.3f s, ratio %.2f (goal below 1.0)\n",
        members, ours_zip, unzip, ours_zip / unzip);
    return 0;
}
