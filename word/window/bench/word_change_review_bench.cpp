// The change review's segments of a 120,000-character text against a rewrite that
// changes every tenth word, beside /usr/bin/python3's difflib.SequenceMatcher (no
// autojunk) over the same tokens in the same run: ours best of three, difflib once
// and stopped after PYTHON_LIMIT seconds (its table walks every repeat of a token for
// each token, and a space repeats tens of thousands of times here), in which case the
// ratio is an upper bound.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/bench/bench_support.h"
#include "word/window/change_review.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const int RUNS = quilmo::bench::sized(3, 1);
const int PYTHON_LIMIT = quilmo::bench::sized(60, 10);

double best_seconds(const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void write_tokens(const fs::path& path, const std::vector<std::string>& tokens) {
    // One JSON string per line; the tokens hold no quotes, backslashes or controls
    // but the white space escaped here.
    std::ofstream out(path, std::ios::binary);
    for (const std::string& t : tokens) {
        out << '"';
        for (char c : t) out << (c == '\n' ? std::string("\\n") : std::string(1, c));
        out << "\"\n";
    }
}

}  // namespace

int main() {
    const char* words[] = {"the",  "quick", "brown",   "fox", "jumps", "over",   "lazy",
                           "dog",  "while", "reading", "a",   "long",  "letter", "about",
                           "rain", "in",    "spring",  "and", "old",   "roads"};
    std::string original, rewrite;
    for (int i = 0; original.size() < 120000; ++i) {
        const std::string word = words[(i * 7 + i / 20) % 20];
        const std::string gap = i % 15 == 14 ? ".\n" : " ";
        original += word + gap;
        rewrite += (i % 10 == 9 ? "changed" + std::to_string(i % 50) : word) + gap;
    }
    std::size_t segments = 0, changes = 0;
    const double ours = best_seconds([&] {
        const auto review = quilmo::word::chatgpt_change_review_segments(original, rewrite);
        segments = review.segments.size();
        changes = review.change_indexes.size();
    });

    std::printf("change review of %zu characters: %zu segments, %zu changes offered\n",
                original.size(), segments, changes);
    std::printf("  segments:           %.3f s\n", ours);
    std::fflush(stdout);  // the figure stands even if the peer is stopped from outside

    const fs::path folder =
        fs::temp_directory_path() / ("word_change_review_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    write_tokens(folder / "a.txt", quilmo::word::change_review_tokens(original));
    write_tokens(folder / "b.txt", quilmo::word::change_review_tokens(rewrite));
    const std::string command =
        "timeout -s KILL " + std::to_string(PYTHON_LIMIT) +
        " /usr/bin/python3 -c 'import difflib,json,sys,time\n"
        "a=[json.loads(l) for l in open(sys.argv[1])]\n"
        "b=[json.loads(l) for l in open(sys.argv[2])]\n"
        "t=time.perf_counter();difflib.SequenceMatcher(None,a,b,autojunk=False).get_opcodes()\n"
        "print(time.perf_counter()-t)' '" +
        (folder / "a.txt").string() + "' '" + (folder / "b.txt").string() + "'";
    double python = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &python) != 1) python = -1;
        ::pclose(pipe);
    }
    fs::remove_all(folder);
    if (python <= 0) {
        std::printf("  python3 difflib:    stopped after %d s (opcodes only)\n", PYTHON_LIMIT);
        std::printf("  ratio:              below %.5fx (goal <= 0.5x)\n", ours / PYTHON_LIMIT);
        // The peer's limit stands for its time: the true ratio is lower still.
        quilmo::bench::result("change review", ours, "s", "python3 difflib (stopped)", PYTHON_LIMIT,
                              quilmo::bench::Goal::Ratio, 0.5);
        return 0;
    }
    std::printf("  python3 difflib:    %.3f s (opcodes only)\n", python);
    std::printf("  ratio:              %.5fx (goal <= 0.5x)\n", ours / python);
    quilmo::bench::result("change review", ours, "s", "python3 difflib", python,
                          quilmo::bench::Goal::Ratio, 0.5);
    return 0;
}
