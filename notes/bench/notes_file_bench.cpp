// One edit of a 10,000-note data file: load, change one note's text and save
// (the backup decision included), beside python3's json.load and
// json.dump(indent=2) of the same file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/bench/bench_support.h"
#include "notes/notes_data.h"

using namespace quilmo::notes;
using SteadyClock = std::chrono::steady_clock;

int main() {
    const fs::path folder = fs::temp_directory_path() / "notes_file_bench";
    fs::remove_all(folder);
    const NotesStore store(folder);

    Json data = default_notes_data();
    for (int c = 0; c < 100; ++c) {
        Json category = make_category("Category \u00e9 " + std::to_string(c));
        for (int n = 0; n < quilmo::bench::sized(100, 10); ++n) {
            Json note = make_note(
                "Note " + std::to_string(c * 100 + n),
                "Line one of the note\nLine two, caf\u00e9 and more text " + std::to_string(n));
            note["fields"].push_back({{"name", "Subject"}, {"text", "Field " + std::to_string(n)}});
            category["children"].push_back(std::move(note));
        }
        data["items"].push_back(std::move(category));
    }
    if (!store.save(data)) return 1;  // the first save also makes the first backup

    std::vector<long long> ours;
    for (int round = 0; round < quilmo::bench::sized(15, 3); ++round) {
        const auto start = SteadyClock::now();
        Json loaded = store.load();
        loaded["items"][round % 100]["children"][7]["text"] = "Changed " + std::to_string(round);
        if (!store.save(loaded)) return 1;
        ours.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - start)
                .count());
    }

    const std::string script =
        "import json,sys,time\n"
        "p=sys.argv[1]\n"
        "r=[]\n"
        "for i in range(15):\n"
        "    t=time.perf_counter()\n"
        "    d=json.load(open(p,encoding='utf-8'))\n"
        "    d['items'][i%100]['children'][7]['text']='Changed %d'%i\n"
        "    json.dump(d,open(p+'.py','w',encoding='utf-8'),indent=2)\n"
        "    r.append(time.perf_counter()-t)\n"
        "r.sort()\n"
        "print(r[len(r)//2]*1000)\n";
    const std::string command = "/usr/bin/python3 -c \"" +
                                [&] {
                                    std::string escaped;
                                    for (char c : script) {
                                        if (c == '"' || c == '\\' || c == '$')
                                            escaped.push_back('\\');
                                        escaped.push_back(c);
                                    }
                                    return escaped;
                                }() +
                                "\" '" + store.data_file().string() + "'";
    FILE* pipe = popen(quilmo::bench::bounded(command, 300).c_str(), "r");
    double peer_ms = 0;
    if (!pipe || std::fscanf(pipe, "%lf", &peer_ms) != 1) return 1;
    pclose(pipe);
    fs::remove_all(folder);

    const double ours_ms = quilmo::bench::median(ours) / 1000.0;
    std::printf("notes_file_bench: %d notes in %d categories, one note changed per round\n",
                100 * quilmo::bench::sized(100, 10), 100);
    std::printf("  load, change and save: %.3f ms (median)\n", ours_ms);
    std::printf("  python3 json.load and json.dump(indent=2): %.3f ms (median)\n", peer_ms);
    std::printf("  ratio: %.2f (goal 0.5 or less)\n", peer_ms > 0 ? ours_ms / peer_ms : 0.0);
    quilmo::bench::result("load, change and save", ours_ms, "ms", "python3", peer_ms,
                          quilmo::bench::Goal::Ratio, 0.5);
    return 0;
}
