// The main window's filter per keystroke: 10,000 generated cuts, each prefix of a
// six-letter word typed into the Filter field, beside grep -iF of the same word
// over the same names in a file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/bench/bench_support.h"
#include "cuts/cuts_list.h"

using namespace quilmo::cuts;
using Clock = std::chrono::steady_clock;

int main() {
    const std::vector<std::string> words = {"Budget",  "Report", "Music",  "Photos",  "Letters",
                                            "Invoice", "Garden", "Travel", "Recipes", "Notes"};
    // The fixed seed gives the same names and folders on each run, so timings from different runs
    // can be compared.
    std::mt19937 random(42);
    std::vector<CutItem> items;
    const int count = quilmo::bench::sized(10000, 2000);
    for (int i = 0; i < count; ++i) {
        CutItem item;
        item.id = std::to_string(i);
        item.name = words[random() % words.size()] + " " + words[random() % words.size()] + " " +
                    std::to_string(i);
        item.target = "/home/user/Documents/" + words[random() % words.size()] + "/file" +
                      std::to_string(i) + ".txt";
        item.kind = i % 3 == 0 ? KIND_FOLDER : KIND_FILE;
        item.category = i % 4 == 0 ? "" : words[random() % words.size()];
        items.push_back(item);
    }
    // Folding happens once, outside the timed section, so the figures cover only the work repeated
    // for each keystroke.
    const std::vector<FoldedCut> folded = fold_cuts(items);
    const std::string word = "garden";

    std::vector<long long> ours;
    size_t rows = 0;
    for (int round = 0; round < quilmo::bench::sized(20, 4); ++round) {
        // Types "g", "ga" and so on up to "garden". Six prefixes over 20 rounds give 120 samples,
        // or 24 with the smaller setting of 4 rounds. Among the name words, "g" occurs in Budget
        // and Garden, while "ga" leaves only Garden.
        for (size_t n = 1; n <= word.size(); ++n) {
            ListFilter filter;
            filter.text = word.substr(0, n);
            const auto start = Clock::now();
            // Overwritten on each pass, so the count printed at the end belongs to the full word.
            rows = filter_items(items, folded, filter).size();
            ours.push_back(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start)
                    .count());
        }
    }

    const auto names = std::filesystem::temp_directory_path() / "cuts_filter_bench_names.txt";
    {
        // The inner block closes the stream, which flushes the names to disk before grep reads
        // them.
        std::ofstream out(names);
        for (const CutItem& item : items) out << item.name << '\n';
    }
    std::vector<long long> peer;
    for (int round = 0; round < quilmo::bench::sized(5, 2); ++round) {
        for (size_t n = 1; n <= word.size(); ++n) {
            const std::string command =
                "grep -iF '" + word.substr(0, n) + "' '" + names.string() + "' > /dev/null";
            const auto start = Clock::now();
            // Only -1, meaning that no child process could be started, ends the run. A grep that
            // finds nothing exits with 1, which arrives here as another value and still counts as
            // a sample.
            if (std::system(quilmo::bench::bounded(command, 30).c_str()) == -1) return 1;
            peer.push_back(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start)
                    .count());
        }
    }
    std::filesystem::remove(names);

    // The samples are whole microseconds; dividing by 1000.0 keeps the fraction, so a median of
    // 1500 becomes 1.5 ms.
    const double ours_ms = quilmo::bench::median(ours) / 1000.0;
    const double peer_ms = quilmo::bench::median(peer) / 1000.0;
    std::printf(
        "cuts_filter_bench: %d cuts, \"%s\" typed a letter at a time (%zu rows at the end)\n",
        count, word.c_str(), rows);
    std::printf("  filter per keystroke: %.3f ms (median; goal under 20 ms)\n", ours_ms);
    std::printf("  grep -iF per keystroke: %.3f ms (median, process start included)\n", peer_ms);
    // Below 1 the filter is faster than grep. The test avoids a division by zero when the peer
    // median is 0.
    std::printf("  ratio: %.2f\n", peer_ms > 0 ? ours_ms / peer_ms : 0.0);
    quilmo::bench::result("filter per keystroke", ours_ms, "ms", "grep -iF", peer_ms,
                          quilmo::bench::Goal::Figure, 20);
    return 0;
}
