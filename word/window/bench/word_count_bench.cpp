// The window's full word count (\b\S+\b) of a 5 MB text of American English words
// with punctuation, beside `wc -w` on the same file, best of three each.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/bench/bench_support.h"
#include "word/window/window_texts.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const int RUNS = quilmo::bench::sized(3, 1);
constexpr const char* WORD_LIST = "/usr/share/dict/american-english";

// A file that cannot be opened gives an empty list, as the first getline fails; main tests for
// that before it generates any text.
std::vector<std::string> word_list() {
    std::ifstream in(WORD_LIST);
    std::vector<std::string> words;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) words.push_back(line);
    return words;
}

// Sentences of dictionary words (apostrophes and accents as the list has them),
// with commas, full stops, hyphenated pairs, a dash standing alone and paragraphs.
std::string generate_text(const std::vector<std::string>& words, std::size_t bytes) {
    // The fixed seed makes the text repeat from run to run with the same word list and standard
    // library, so timings can be compared.
    std::mt19937 random(7);
    // Both bounds are inclusive, hence the - 1. The list must not be empty, or size() - 1 would
    // wrap round to a huge index.
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> roll(0, 99);
    std::string text;
    // The loop stops only after a whole sentence, so the text runs a little past the size asked
    // for; the spare bytes are for that.
    text.reserve(bytes + 256);
    while (text.size() < bytes) {
        // Gives 6 to 17 words: a roll of 25 leaves 1 after % 12, so 7 words.
        const int sentence = 6 + roll(random) % 12;
        for (int i = 0; i < sentence; ++i) {
            text += words[pick(random)];
            // One roll decides what follows the word: 0 to 7 a comma, 8 to 10 a hyphen and second
            // word, 11 or 12 a lone dash, and the rest nothing.
            const int r = roll(random);
            if (r < 8)
                text += ",";
            else if (r < 11)
                text += "-" + words[pick(random)];
            else if (r < 13)
                text += " -";
            text += ' ';
        }
        // Replaces the space left by the last word, so "old roads " ends as "old roads.".
        text.back() = '.';
        text += roll(random) < 15 ? "\n\n" : " ";
    }
    return text;
}

double best_seconds(const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main() {
    const auto words = word_list();
    if (words.empty()) {
        std::fprintf(stderr, "%s is missing (Debian package wamerican)\n", WORD_LIST);
        return 1;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("word_count_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "input.txt";
    const std::string text = generate_text(words, 5u * 1024 * 1024);
    {
        // The inner block closes the stream, so all the text is flushed before wc reads the file.
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    long counted = 0;
    const double ours = best_seconds([&] { counted = quilmo::word::count_words(text); });
    const std::string command =
        "wc -w < '" + file.string() + "' > '" + (folder / "wc.txt").string() + "'";
    // This time includes starting a shell and wc and reading the file, while count_words gets text
    // already in memory.
    const double wc = best_seconds([&] {
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "wc failed\n");
    });
    std::ifstream wc_out(folder / "wc.txt");
    long wc_words = 0;
    wc_out >> wc_words;
    std::printf("count_words (\\b\\S+\\b), 5 MB of words: %.1f ms (%ld words)\n", ours * 1000,
                counted);
    std::printf("wc -w of the file:                     %.1f ms (%ld words)\n", wc * 1000,
                wc_words);
    std::printf("ratio ours/wc: %.2f (goal below 1.0)\n", ours / wc);
    quilmo::bench::result("word count, 5 MB", ours * 1000, "ms", "wc -w", wc * 1000,
                          quilmo::bench::Goal::Ratio, 1.0);
    // A dash between spaces has no word character beside it, so \b cannot match there; a
    // hyphenated pair is one word to both.
    std::printf("(wc also counts each dash standing alone; the pattern counts none)\n");
    fs::remove_all(folder);
    return 0;
}
