// A generated database of 50,000 entries of 12 fields (about 15 MB): loading
// with repair, saving, and the saved date sort of the results, beside
// /usr/bin/python3's json.load, json.dump and sorted(key=strptime) of the same
// file and dates. Each figure is the best of three runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <unistd.h>

#include "base/files.h"
#include "database_manager/database_store.h"
#include "database_manager/search_filters.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace quilmo::database;

namespace {

constexpr int ENTRIES = 50000;
constexpr int RUNS = 3;

Json generate() {
    std::mt19937 random(20261215);
    const char* types[] = {"edit",     "edit",      "date", "integer", "decimal", "combo",
                           "checkbox", "multiline", "link", "edit",    "radio",   "edit"};
    Json fields = Json::array();
    for (int f = 0; f < 12; ++f)
        fields.push_back(starter_field("field-" + std::to_string(f), "Field " + std::to_string(f),
                                       types[f], {"Fiction", "Poetry", "Caf\xc3\xa9"}, false, "",
                                       f < 3));
    Json entries = Json::array();
    for (int e = 0; e < ENTRIES; ++e) {
        Json values = Json::object();
        for (int f = 0; f < 12; ++f) {
            const std::string t = types[f];
            const std::string id = "field-" + std::to_string(f);
            if (t == "date")
                values[id] = std::to_string(1 + random() % 28) + "/" +
                             std::to_string(1 + random() % 12) + "/" +
                             std::to_string(1950 + random() % 75);
            else if (t == "integer")
                values[id] = std::to_string(random() % 100000);
            else if (t == "decimal")
                values[id] = std::to_string(random() % 1000) + "." + std::to_string(random() % 100);
            else if (t == "checkbox")
                values[id] = random() % 2 == 0;
            else if (t == "combo" || t == "radio")
                values[id] = "Poetry";
            else
                values[id] = "Entry " + std::to_string(e) + " text for field " + std::to_string(f) +
                             " m\xc3\xbcnchen";
        }
        entries.push_back({{"id", new_id()}, {"values", std::move(values)}});
    }
    Json db = {{"id", "bench"},
               {"name", "Bench"},
               {"fields", fields},
               {"entries", std::move(entries)},
               {"sort", {{"field_id", "field-2"}, {"descending", false}}}};
    return {{"version", 1}, {"default_database_id", "bench"}, {"databases", Json::array({db})}};
}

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

double python_ms(const fs::path& script, const fs::path& file, const char* what) {
    const fs::path out = file.parent_path() / "python.txt";
    const std::string command = "/usr/bin/python3 " + script.string() + " " + file.string() + " " +
                                what + " > " + out.string();
    if (std::system(command.c_str()) != 0) return -1;
    return std::stod(quilmo::base::read_file_bytes(out));
}

}  // namespace

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("quilmo-database-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    quilmo::base::atomic_write_file(dir / DATA_FILE_NAME, database_file_text(generate()));
    const fs::path script =
        fs::path(QUILMO_SOURCE_DIR) / "database_manager/bench/database_bench.py";
    std::printf("databases.json: %.1f MB, %d entries x 12 fields\n",
                double(fs::file_size(dir / DATA_FILE_NAME)) / 1e6, ENTRIES);
    // The user's date order for the sort: day first.
    setenv("LC_ALL", "en_GB.UTF-8", 1);

    std::unique_ptr<DatabaseStore> store;
    const double load = best_ms([&] { store = std::make_unique<DatabaseStore>(dir); });
    const double save = best_ms([&] { store->save(); });
    const Json& db = store->databases()[0];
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
        const double ratio = peer > 0 ? r.ours / peer : 0;
        std::printf("%-16s %9.1f ms   python3 %9.1f ms   ratio %.2f%s\n", r.name, r.ours, peer,
                    ratio, ratio > 0.5 ? "  (goal 0.5)" : "");
    }
    fs::remove_all(dir);
    return 0;
}
