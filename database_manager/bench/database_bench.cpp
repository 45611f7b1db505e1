// A generated database of 50,000 entries of 12 fields (about 15 MB): loading
// with repair, saving, and the saved date sort of the results, beside
// /usr/bin/python3's json.load, json.dump and sorted(key=strptime) of the same
// file and dates. Each figure is the best of three runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "base/bench/bench_support.h"
#include "base/files.h"
#include "database_manager/bench/generated_database.h"
#include "database_manager/database_store.h"
#include "database_manager/search_filters.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace quilmo::database;

namespace {

const int ENTRIES = quilmo::bench::sized(50000, 5000);
const int RUNS = quilmo::bench::sized(3, 1);

// Takes the fastest run, since other work on the machine can only add time. The starting value is
// larger than any real measurement, so the first run replaces it.
template <typename F>
double best_ms(F run) {
    double best = 1e18;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        run();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// The script's output goes to a file, which is read back as a number of milliseconds. A failed
// command gives -1, which cannot be a real time, and main relies on that to tell the two apart.
double python_ms(const fs::path& script, const fs::path& file, const char* what) {
    const fs::path out = file.parent_path() / "python.txt";
    const std::string command = "/usr/bin/python3 " + script.string() + " " + file.string() + " " +
                                what + " > " + out.string();
    if (std::system(quilmo::bench::bounded(command).c_str()) != 0) return -1;
    return std::stod(quilmo::base::read_file_bytes(out));
}

}  // namespace

int main() {
    // The process id keeps the folders of benchmarks running side by side apart.
    const fs::path dir =
        fs::temp_directory_path() / ("quilmo-database-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    quilmo::base::atomic_write_file(dir / DATA_FILE_NAME,
                                    database_file_text(bench::generated_database(ENTRIES)));
    const fs::path script =
        fs::path(QUILMO_SOURCE_DIR) / "database_manager/bench/database_bench.py";
    std::printf("databases.json: %.1f MB, %d entries x 12 fields\n",
                double(fs::file_size(dir / DATA_FILE_NAME)) / 1e6, ENTRIES);
    // The user's date order for the sort: day first.
    setenv("LC_ALL", "en_GB.UTF-8", 1);

    std::unique_ptr<DatabaseStore> store;
    // The new store is built before the old one is released, so from the second run on the figure
    // includes freeing the previous data.
    const double load = best_ms([&] { store = std::make_unique<DatabaseStore>(dir); });
    const double save = best_ms([&] { static_cast<void>(store->save()); });
    // Taken only after the load runs, because each of them replaces the store and would leave this
    // reference dangling.
    const Json& db = store->databases()[0];
    // The pointers are collected anew in each run, so that no run starts from rows already sorted
    // by the one before. Collecting them is part of the measured time.
    const double sort = best_ms([&] {
        std::vector<Json*> rows;
        for (auto& e : store->databases()[0]["entries"]) rows.push_back(&e);
        apply_saved_sort(db, rows);
    });
    const struct {
        const char* name;
        double ours;
        const char* python;
    } rows[] = {
        {"load and repair", load, "load"}, {"save", save, "dump"}, {"date sort", sort, "sort"}};
    for (const auto& r : rows) {
        const double peer = python_ms(script, dir / DATA_FILE_NAME, r.python);
        // A ratio of 0 stands for no measurement and stays below the goal mark. With real times,
        // 300 ms beside 1000 ms gives 0.30 and meets the goal, while 600 ms gives 0.60 and is
        // marked.
        const double ratio = peer > 0 ? r.ours / peer : 0;
        std::printf("%-16s %9.1f ms   python3 %9.1f ms   ratio %.2f%s\n", r.name, r.ours, peer,
                    ratio, ratio > 0.5 ? "  (goal 0.5)" : "");
        if (peer > 0)
            quilmo::bench::result(r.name, r.ours, "ms", "python3", peer, quilmo::bench::Goal::Ratio,
                                  0.5);
        else
            quilmo::bench::unmeasured(r.name, "python3 failed");
    }
    fs::remove_all(dir);
    return 0;
}
