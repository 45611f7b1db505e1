// A folder tree of 50,000 generated file names scanned for playable files and put
// in natural order as a queue, beside `find DIR -type f | sort -V` on the same tree.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "mediacentre/engine/media_folders.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

// The first figure gives 500 folders of 100 files, the 50,000 names of the full run; the second
// gives 50 folders, so 5,000.
const int FOLDERS = quilmo::bench::sized(500, 50);
constexpr int FILES_PER_FOLDER = 100;
const int RUNS = quilmo::bench::sized(3, 1);

// The name builder picks from these with `% 8`, so a change in the number of entries must be made
// there too. Upper and lower case and names that are not media make the scan do real filtering.
const char* const EXTENSIONS[] = {".mp3", ".MP3", ".m4b", ".flac", ".ogg", ".txt", ".jpg", ".opus"};

// Names with digit runs of several lengths and mixed case, so the natural order
// differs from the plain one.
void make_tree(const fs::path& root) {
    for (int f = 0; f < FOLDERS; ++f) {
        const fs::path folder =
            root / ("Disc " + std::to_string(f % 50)) / ("Part " + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < FILES_PER_FOLDER; ++i) {
            // 37 and 100 share no factor, so n takes each value from 0 to 99 once per folder, in
            // mixed order: folder 0 starts 0, 37, 74, 11. No name repeats within a folder, which
            // keeps the number of files on disk equal to FOLDERS * FILES_PER_FOLDER.
            const int n = (i * 37 + f) % FILES_PER_FOLDER;
            const std::string name = std::string(n % 3 == 0 ? "track " : "Track ") +
                                     std::to_string(n) + "-" + std::to_string(i * 7 % 13) +
                                     EXTENSIONS[(i + f) % 8];
            std::ofstream(folder / name).put('\0');
        }
    }
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    const fs::path root =
        fs::temp_directory_path() / ("quilmo-scan-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    make_tree(root);

    double ours = 1e30;
    std::size_t queued = 0;
    for (int run = 0; run < RUNS; ++run) {
        const auto start = Clock::now();
        // The scan and the sort are timed together, since the pipeline on the other side does both
        // as well.
        std::vector<std::string> queue =
            media::collect_playable_media_paths_from_folder(root, true, "Scan bench");
        media::natural_sort_paths(queue);
        ours = std::min(ours, seconds_since(start));
        queued = queue.size();
    }

    double tools = 1e30;
    std::size_t listed = 0;
    for (int run = 0; run < RUNS; ++run) {
        const auto start = Clock::now();
        // The second "sh" becomes $0 and the folder $1, so the path reaches find as one quoted
        // argument. The time measured includes starting these processes and capturing their
        // output.
        const auto result = platform::run_and_capture(
            {"sh", "-c", "find \"$1\" -type f | sort -V", "sh", root.string()},
            std::chrono::seconds(120));
        tools = std::min(tools, seconds_since(start));
        listed = std::count(result.stdout_text.begin(), result.stdout_text.end(), '\n');
    }

    std::printf("scan and natural sort: %zu of %d files queued in %.3f s (best of %d)\n", queued,
                FOLDERS * FILES_PER_FOLDER, ours, RUNS);
    std::printf("find -type f | sort -V: %zu files in %.3f s (best of %d)\n", listed, tools, RUNS);
    std::printf("ratio (ours / find and sort): %.2f (goal <= 1.0)\n", ours / tools);
    fs::remove_all(root);
    // find has to list every generated file, but the queue only has to hold something, because
    // part of the names are not playable. The tree is already removed here, so both exits leave no
    // files behind.
    if (queued == 0 || listed != static_cast<std::size_t>(FOLDERS * FILES_PER_FOLDER)) {
        quilmo::bench::unmeasured("folder scan and natural sort", "a side listed the wrong files");
        return 1;
    }
    quilmo::bench::result("folder scan and natural sort", ours, "s", "find | sort -V", tools,
                          quilmo::bench::Goal::Ratio, 1.0);
    return 0;
}
