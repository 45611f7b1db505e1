// Search All Notes with all six kinds over 10,000 generated notes, beside python3
// doing the same case-folded search over the same data file.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/bench/bench_support.h"
#include "notes/notes_data.h"
#include "notes/notes_tree.h"

using namespace quilmo::notes;
using SteadyClock = std::chrono::steady_clock;

int main() {
    const fs::path folder = fs::temp_directory_path() / "notes_search_bench";
    // Clears what an earlier run left behind, since the early returns below skip the cleanup at
    // the end.
    fs::remove_all(folder);
    const NotesStore store(folder);
    Json data = default_notes_data();
    for (int c = 0; c < quilmo::bench::sized(100, 10); ++c) {
        Json category = make_category("Category " + std::to_string(c));
        for (int n = 0; n < 100; ++n) {
            // Numbers run on across categories: c = 3 and n = 7 give note 307, so titles and URLs
            // stay unique. The last number in the text repeats every 97 notes; for 307 it is 16.
            const int i = c * 100 + n;
            // The sharp s folds to "ss" under Python's casefold, so the text is not plain ASCII
            // and folding can change its length.
            Json note = make_note("Note " + std::to_string(i),
                                  "Line one of note " + std::to_string(i) +
                                      "\nStra\u00dfe and more words to look through " +
                                      std::to_string(i % 97));
            note["fields"].push_back({{"name", "Subject"}, {"text", "Field " + std::to_string(n)}});
            note["links"].push_back({{"title", "Site " + std::to_string(n)},
                                     {"url", "https://example.org/" + std::to_string(i)}});
            category["children"].push_back(std::move(note));
        }
        data["items"].push_back(std::move(category));
    }
    // The Python side loads this file, so both searches work on the same tree. Loading stays
    // outside both timed loops.
    if (!store.save(data)) return 1;
    const std::string needle = "ZEBRA";  // found nowhere: every kind is tried for every note

    std::vector<long long> ours;
    // Each round overwrites the count with the same result; it is printed at the end to show that
    // nothing matched.
    size_t found = 0;
    for (int round = 0; round < quilmo::bench::sized(7, 2); ++round) {
        const auto start = SteadyClock::now();
        found = search_all_notes(data["items"], needle, {}).size();
        ours.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - start)
                .count());
    }

    // Walks the tree with the category path joined by backslashes. The last part of the label is
    // the note's own title, already tested, so [:-1] leaves just the categories. The "or" chain
    // stops at the first hit, which is why a needle that matches nothing makes it try text, title,
    // path, attachments, links and fields. It sorts seven timings, takes the middle one (index 3)
    // and prints it in milliseconds.
    const std::string script =
        "import json,sys,time\n"
        "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "needle=sys.argv[2].casefold()\n"
        "def notes(nodes,path):\n"
        "    for n in nodes:\n"
        "        label=(path+'\\\\' if path else '')+n.get('title','')\n"
        "        if n.get('type')=='note': yield n,label\n"
        "        if n.get('type')=='category': yield from notes(n.get('children',[]),label)\n"
        "r=[]\n"
        "for k in range(7):\n"
        "    t=time.perf_counter(); found=0\n"
        "    for n,label in notes(d['items'],''):\n"
        "        hit=needle in n.get('text','').casefold() or needle in "
        "n.get('title','').casefold()\n"
        "        hit=hit or any(needle in p.casefold() for p in label.split('\\\\')[:-1])\n"
        "        hit=hit or any(needle in a.get('name','').casefold() for a in "
        "n.get('attachments',[]))\n"
        "        hit=hit or any(needle in l.get('title','').casefold() or needle in "
        "l.get('url','').casefold() for l in n.get('links',[]))\n"
        "        hit=hit or any(needle in f.get('name','').casefold() or needle in "
        "f.get('text','').casefold() for f in n.get('fields',[]))\n"
        "        found+=hit\n"
        "    r.append(time.perf_counter()-t)\n"
        "r.sort()\n"
        "print(r[len(r)//2]*1000)\n";
    const fs::path script_file = folder / "search.py";
    {
        FILE* out = std::fopen(script_file.c_str(), "w");
        if (!out) return 1;
        std::fputs(script.c_str(), out);
        std::fclose(out);
    }
    // Single quotes keep a space in the temporary path from splitting an argument. The needle goes
    // in bare because it is one plain word.
    const std::string command = "/usr/bin/python3 '" + script_file.string() + "' '" +
                                store.data_file().string() + "' " + needle;
    FILE* pipe = popen(quilmo::bench::bounded(command, 300).c_str(), "r");
    double peer_ms = 0;
    // The script prints a single number, so if Python fails before that there is nothing to parse
    // and the run ends with 1.
    if (!pipe || std::fscanf(pipe, "%lf", &peer_ms) != 1) return 1;
    pclose(pipe);
    fs::remove_all(folder);

    // Our rounds are in microseconds and the script's result is in milliseconds: a median of 2500
    // becomes 2.5.
    const double ours_ms = quilmo::bench::median(ours) / 1000.0;
    std::printf("notes_search_bench: %d notes, all six kinds, \"%s\" (%zu results)\n",
                quilmo::bench::sized(100, 10) * 100, needle.c_str(), found);
    std::printf("  Search All Notes: %.3f ms (median)\n", ours_ms);
    std::printf("  python3 case-folded search: %.3f ms (median)\n", peer_ms);
    // Below 1 means ours is faster: 5 ms against 20 ms prints 0.25. A zero peer time prints 0
    // instead of dividing by it.
    std::printf("  ratio: %.2f (goal 0.5 or less)\n", peer_ms > 0 ? ours_ms / peer_ms : 0.0);
    quilmo::bench::result("Search All Notes", ours_ms, "ms", "python3", peer_ms,
                          quilmo::bench::Goal::Ratio, 0.5);
    return 0;
}
