// One edit of the notes data file: load, change one note's text and save (the backup
// decision included), beside python3's json.load and json.dump(indent=2) of the same
// file, at three sizes: 10,000 notes in 100 categories, and 150,000 and 200,000 notes
// in one category (a real life's journal, as the program itself writes it).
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

namespace {

// One measured case: notes_each counts the notes of a single category, so the total is categories
// times notes_each.
struct Size {
    int categories;
    int notes_each;
    int rounds;
};

std::string with_thousands(long long n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: in "10000" at i = 2, where
        // 5 - 2 = 3, giving "10,000". The test i > 0 keeps "100" from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string name_of(const Size& size) {
    // Widened before multiplying, so the product is computed as long long.
    return with_thousands(static_cast<long long>(size.categories) * size.notes_each) +
           " notes in " +
           (size.categories == 1 ? std::string("one category")
                                 : with_thousands(size.categories) + " categories");
}

// The note a round changes: spread over the file.
Json& changed_note(Json& data, const Size& size, int round) {
    // With 100 categories of 100 notes, round 1 changes note 19 of category 1, as 7919 % 100 = 19.
    // The Python script uses the same formula, so both sides edit the same notes. The reference
    // points into data and lives no longer than it.
    return data["items"][round % size.categories]["children"][(round * 7919) % size.notes_each];
}

// Times the same edit in Python and returns the median in milliseconds, or 0 when no figure could
// be read. The script writes to a second file, the path plus ".py", so its rounds all load the
// same unchanged input.
double python_ms(const fs::path& file, const Size& size) {
    const std::string script =
        "import json,sys,time\n"
        "p,c,n,k=sys.argv[1],int(sys.argv[2]),int(sys.argv[3]),int(sys.argv[4])\n"
        "r=[]\n"
        "for i in range(k):\n"
        "    t=time.perf_counter()\n"
        "    d=json.load(open(p,encoding='utf-8'))\n"
        "    d['items'][i%c]['children'][(i*7919)%n]['text']='Changed %d'%i\n"
        "    json.dump(d,open(p+'.py','w',encoding='utf-8'),indent=2)\n"
        "    r.append(time.perf_counter()-t)\n"
        "r.sort()\n"
        "print(r[len(r)//2]*1000)\n";
    std::string escaped;
    // The script is passed inside double quotes, where the shell would act on these characters;
    // newlines and single quotes go through as they are.
    for (char c : script) {
        if (c == '"' || c == '\\' || c == '$') escaped.push_back('\\');
        escaped.push_back(c);
    }
    const std::string command = "/usr/bin/python3 -c \"" + escaped + "\" '" + file.string() + "' " +
                                std::to_string(size.categories) + " " +
                                std::to_string(size.notes_each) + " " + std::to_string(size.rounds);
    FILE* pipe = popen(quilmo::bench::bounded(command, 600).c_str(), "r");
    double peer_ms = 0;
    if (!pipe) return 0;
    // Anything but a number on the output, such as nothing at all from a failed start, counts as
    // no measurement.
    if (std::fscanf(pipe, "%lf", &peer_ms) != 1) peer_ms = 0;
    pclose(pipe);
    return peer_ms;
}

// Builds the file, times the rounds, then has Python work on the file they leave. False means that
// a save failed or Python gave no time.
bool measure(const fs::path& folder, const Size& size) {
    // Clears what an earlier run may have left, so that the first save starts without a file or
    // backup.
    fs::remove_all(folder);
    const NotesStore store(folder);
    Json data = default_notes_data();
    for (int c = 0; c < size.categories; ++c) {
        Json category = make_category("Category \u00e9 " + std::to_string(c));
        for (int n = 0; n < size.notes_each; ++n) {
            Json note = make_note(
                "Note " + std::to_string(c * size.notes_each + n),
                "Line one of the note\nLine two, caf\u00e9 and more text " + std::to_string(n));
            note["fields"].push_back({{"name", "Subject"}, {"text", "Field " + std::to_string(n)}});
            category["children"].push_back(std::move(note));
        }
        data["items"].push_back(std::move(category));
    }
    if (!store.save(data)) return false;  // the first save also makes the first backup
    // Frees the built tree before timing, so that it does not sit in memory beside the loaded one.
    data = Json();

    std::vector<long long> ours;
    for (int round = 0; round < size.rounds; ++round) {
        const auto start = SteadyClock::now();
        Json loaded = store.load();
        changed_note(loaded, size, round)["text"] = "Changed " + std::to_string(round);
        if (!store.save(loaded)) return false;
        // The clock is read before loaded is destroyed, so freeing the tree is not counted.
        ours.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - start)
                .count());
    }
    const double peer_ms = python_ms(store.data_file(), size);
    std::error_code ec;
    const auto bytes = fs::file_size(store.data_file(), ec);
    fs::remove_all(folder);
    // Without a Python time there is no ratio to report, and dividing by 0 is avoided.
    if (peer_ms <= 0) return false;

    // The rounds are kept in microseconds; dividing by 1000 gives milliseconds, the unit of
    // peer_ms. A ratio of 0.5 means half of Python's time.
    const double ours_ms = quilmo::bench::median(ours) / 1000.0;
    std::printf("notes_file_bench: %s (%.1f MB), one note changed per round\n",
                name_of(size).c_str(), ec ? 0.0 : static_cast<double>(bytes) / 1e6);
    std::printf("  load, change and save: %.3f ms (median of %d)\n", ours_ms, size.rounds);
    std::printf("  python3 json.load and json.dump(indent=2): %.3f ms (median)\n", peer_ms);
    std::printf("  ratio: %.2f (goal 0.5 or less)\n", ours_ms / peer_ms);
    quilmo::bench::result("load, change and save, " + name_of(size), ours_ms, "ms", "python3",
                          peer_ms, quilmo::bench::Goal::Ratio, 0.5);
    return true;
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / "notes_file_bench";
    using quilmo::bench::sized;
    const Size sizes[] = {
        {100, sized(100, 10), sized(15, 3)},
        {1, sized(150000, 15000), sized(3, 1)},
        {1, sized(200000, 20000), sized(3, 1)},
    };
    // The first size that fails ends the run with exit code 1, and the sizes after it are not
    // tried.
    for (const Size& size : sizes)
        if (!measure(folder, size)) {
            quilmo::bench::unmeasured("load, change and save, " + name_of(size),
                                      "the notes file could not be written or read back");
            return 1;
        }
    return 0;
}
