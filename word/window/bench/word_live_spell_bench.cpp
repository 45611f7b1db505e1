// The whole check after a space (finished word, skip rules, dictionary) at 1,000
// places spread over a generated 1 MB Markdown text with links, addresses and code
// fences, beside `hunspell -l -d en_GB` of the same 1,000 words. Best of three each.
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
#include "shell/spell_session.h"
#include "word/window/live_spelling.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace quilmo::word;

namespace {

const int RUNS = quilmo::bench::sized(3, 1);
constexpr int PLACES = 1000;

double best_seconds(const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Paragraphs of prose with a misspelling now and then, links, addresses and a
// short code fence every so often.
std::string markdown_text(std::size_t bytes) {
    const char* sentence[] = {"The", "committee", "met", "on",    "Tuesday",
                              "to",  "reveiw",    "the", "third", "quarter"};
    std::string text = "# Report\n\n";
    for (int i = 0; text.size() < bytes; ++i) {
        text += sentence[i % 10];
        text += ' ';
        if (i % 10 == 9) {
            text += i % 30 == 9    ? "See [the notes](https://example.org/teh/notes) here. "
                    : i % 30 == 19 ? "Mail teh@example.org or www.example.org/teh today. "
                                   : ". ";
            if (i % 100 == 99) text += "\n\n";
            if (i % 1000 == 999) text += "```\nint teh = 1;\n```\n\n";
        }
    }
    return text;
}

}  // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("word_live_spell_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const Text text = to_text(markdown_text(1024 * 1024));
    // Places just after a space that follows a word, spread evenly.
    std::vector<std::size_t> places;
    std::string words;
    for (int i = 0; i < PLACES; ++i) {
        std::size_t at = text.size() * i / PLACES + 1;
        while (at < text.size() && !(text[at - 1] == U' ' && at >= 2 && text[at - 2] != U' ')) ++at;
        places.push_back(at);
        words += to_utf8(completed_word_before_position(text, static_cast<long>(at))) + "\n";
    }
    const fs::path word_file = folder / "words.txt";
    std::ofstream(word_file) << words;
    quilmo::shell::SpellDictionary dictionary("en_GB", folder / "personal_words.txt");
    int alerts = 0;
    const double ours = best_seconds([&] {
        alerts = 0;
        for (std::size_t at : places) alerts += live_spell_alert_due(text, at, true, &dictionary);
    });
    const double hunspell = best_seconds([&] {
        const std::string command = "hunspell -l -d en_GB '" + word_file.string() + "' > /dev/null";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
    });
    std::printf("1 MB Markdown, 1,000 spaces: live check %.1f ms (%d alerts)\n", ours * 1000,
                alerts);
    std::printf("                             hunspell -l -d en_GB %.1f ms\n", hunspell * 1000);
    std::printf("                             ratio %.2f (goal < 1.0)\n", ours / hunspell);
    quilmo::bench::result("live spelling, 1 MB Markdown", ours * 1000, "ms", "hunspell -l",
                          hunspell * 1000, quilmo::bench::Goal::Ratio, 1.0);
    fs::remove_all(folder);
    return 0;
}
