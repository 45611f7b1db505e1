// Loading and saving the seen episodes of 100 feeds of 2,000 addresses each
// (seen_episodes.json, which a refresh rewrites), beside Python's json.load and
// json.dump without indent (raw UTF-8) of the same file.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <quilmo/platform/processes.h>
#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"
#include "base/files.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/user_data.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

const int FEEDS = bench::sized(100, 20);
constexpr int ADDRESSES = 2000;
const int RUNS = bench::sized(5, 2);

}  // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("quilmo-podcasts-file-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    media::update_data_paths(folder);

    // Written once in the program's own form, so both sides read the same bytes.
    nlohmann::ordered_json seen = nlohmann::ordered_json::object();
    for (int f = 0; f < FEEDS; ++f) {
        nlohmann::ordered_json addresses = nlohmann::ordered_json::array();
        // The accented letter at the end of each address makes both sides handle multi-byte UTF-8,
        // and it is why the script below passes ensure_ascii=False: with the default, Python would
        // write an escape there and the two files could not match.
        for (int a = 0; a < ADDRESSES; ++a)
            addresses.push_back("https://cdn.example.org/shows/feed-" + std::to_string(f) +
                                "/episodes/episode-" + std::to_string(a) + "-caf\u00e9.mp3");
        seen["https://example.org/feeds/" + std::to_string(f) + ".xml"] = std::move(addresses);
    }
    if (!media::write_seen_episodes(seen)) {
        bench::unmeasured("podcasts seen episodes load and save", "the file could not be written");
        return 1;
    }
    const fs::path file = media::seen_episodes_file();
    const auto bytes = fs::file_size(file);

    // Starts far above any real time, so the first run replaces it and the minimum needs no
    // special case.
    double ours = 1e30;
    std::size_t feeds = 0;
    for (int run = 0; run < RUNS; ++run) {
        const auto start = Clock::now();
        const media::UserData loaded = media::load_seen_episodes();
        const bool saved = bool(media::write_seen_episodes(loaded));
        ours = std::min(ours, bench::seconds_since(start));
        // A failed save sets this to 0, which the check near the end treats as a failed side. The
        // value is that of the last run, while the time is the best of them all.
        feeds = saved ? loaded.size() : 0;
    }

    const fs::path copy = folder / "python.json";
    const std::string script =
        "import json, sys\n"
        "with open(sys.argv[1], encoding='utf-8') as f: d = json.load(f)\n"
        "with open(sys.argv[2], 'w', encoding='utf-8') as f:\n"
        "    json.dump(d, f, ensure_ascii=False); f.write('\\n')\n";
    // Timed around the whole python3 process, so the interpreter's start and its import of json
    // are part of this figure, while ours covers only the load and the save.
    double python = 1e30;
    int python_exit = 0;
    for (int run = 0; run < RUNS; ++run) {
        const auto start = Clock::now();
        python_exit =
            platform::run_and_capture({"python3", "-c", script, file.string(), copy.string()},
                                      std::chrono::seconds(120))
                .exit_code;
        python = std::min(python, bench::seconds_since(start));
    }
    // Only told in the printed line. Files that differ do not fail the bench; a wrong feed count
    // or a failed Python run does.
    const bool same = base::read_file_bytes(copy) == base::read_file_bytes(file);

    std::printf("seen_episodes.json of %.1f MB: %d feeds x %d seen addresses\n", bytes / 1e6, FEEDS,
                ADDRESSES);
    std::printf("load and save: %zu feeds in %.3f s (best of %d)\n", feeds, ours, RUNS);
    std::printf("python3 json.load, json.dump: exit %d in %.3f s (best of %d); same bytes: %s\n",
                python_exit, python, RUNS, same ? "yes" : "no");
    std::printf("ratio (ours / python): %.2f (goal <= 0.5)\n", ours / python);
    // Removed before the results are judged, so the failing return below and the good one both
    // leave no folder behind.
    fs::remove_all(folder);
    // Both sides must have done the work before a ratio is recorded. A Python that fails at once
    // would otherwise count as a very fast one.
    if (feeds != size_t(FEEDS) || python_exit != 0) {
        bench::unmeasured("podcasts seen episodes load and save", "a side failed");
        return 1;
    }
    bench::result("podcasts seen episodes load and save", ours, "s", "python3 json", python,
                  bench::Goal::Ratio, 0.5);
    return 0;
}
