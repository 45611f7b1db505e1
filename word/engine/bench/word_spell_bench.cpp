// The Word spelling pass over a generated 100,000-word Markdown text with links
// and addresses beside `hunspell -l -d en_GB` of it, and Braille export of a
// 100 KB text beside `lou_translate --forward` with the same tables. Best of
// three each.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "base/bench/bench_support.h"
#include "base/files.h"
#include "word/engine/braille_export.h"
#include "word/engine/braille_translation.h"
#include "word/engine/word_spelling.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace quilmo::word;

namespace {

// Read by best_seconds for both sides of each comparison, so the two are timed over the same
// number of runs.
const int RUNS = quilmo::bench::sized(3, 1);

double best_seconds(const std::function<void()>& work) {
    // Starts above any real time, so the first run replaces it. The minimum is kept because other
    // load on the machine can only lengthen a run.
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void shell_run(const std::string& command) {
    // A failing command is reported on stderr but does not stop the bench, and its time still
    // enters the ratio.
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// Sentences of ten words, a misspelling now and then, a link or an address in some.
std::string markdown_text(int words) {
    // One word of the ten is misspelt, so 100,000 words hold 10,000 misspellings from this list.
    // The other one, teh, stands only inside the link target and the addresses added below.
    const char* sentence[] = {"The", "committee", "met", "on",    "Tuesday",
                              "to",  "reveiw",    "the", "third", "quarter"};
    std::string text = "# Report\n\n";
    for (int i = 0; i < words; ++i) {
        text += sentence[i % 10];
        text += ' ';
        // Sentence ends take turns by thirds: word index 9 is followed by a link, 19 by the
        // addresses, 29 by a plain stop, and 39 by a link again. The words in these tails come on
        // top of the number asked for.
        if (i % 10 == 9) {
            text += i % 30 == 9    ? "See [the notes](https://example.org/teh/notes) here. "
                    : i % 30 == 19 ? "Mail teh@example.org or www.example.org/teh today. "
                                   : ". ";
            if (i % 100 == 99) text += "\n\n";
        }
    }
    return text;
}

}  // namespace

int main() {
    // The process id in the name keeps two benches running at once out of each other's files.
    const fs::path folder =
        fs::temp_directory_path() / ("word_spell_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string text = markdown_text(100000);
    const fs::path source = folder / "report.md";
    // Only hunspell reads this file; the Word pass works on the string in memory.
    quilmo::base::atomic_write_file(source, text);
    std::size_t found = 0;
    // Opening the session and working out the ranges to skip count as part of the pass, just as
    // hunspell's own start is part of its time.
    const double ours = best_seconds([&] {
        auto session = open_word_spell_session(text, "en_GB", folder / "personal_words.txt", 0, {},
                                               word_spell_skip_ranges(text, true));
        // The work runs once per timing, so without this reset the count would add up over the
        // runs.
        found = 0;
        while (session->find_next()) ++found;
    });
    const double hunspell = best_seconds(
        [&] { shell_run("hunspell -l -d en_GB '" + source.string() + "' > /dev/null"); });
    std::printf("100,000-word Markdown: Word spelling pass %.1f ms (%zu issues)\n", ours * 1000,
                found);
    std::printf("                       hunspell -l -d en_GB %.1f ms\n", hunspell * 1000);
    std::printf("                       ratio %.2f (goal <= 1.0)\n", ours / hunspell);
    quilmo::bench::result("spelling pass, 100,000 words", ours * 1000, "ms", "hunspell -l",
                          hunspell * 1000, quilmo::bench::Goal::Ratio, 1.0);

    std::string plain;
    // Stops at the first line that reaches 102,400 bytes, so the text runs over by less than one
    // line.
    for (int line = 1; plain.size() < 100 * 1024; ++line)
        plain += "Line " + std::to_string(line) +
                 ": the committee met on Tuesday to review the figures for the quarter.\n";
    const fs::path input = folder / "plain.txt";
    quilmo::base::atomic_write_file(input, plain);
    const BrailleExportChoice choice{BRAILLE_EXPORT_CODES[0], BRAILLE_EXPORT_ENCODINGS[0], 40};
    // This covers translation, wrapping, the write and the search for characters without Braille,
    // which skips all of this ASCII text without calling liblouis.
    const double export_time =
        best_seconds([&] { write_braille_export(plain, choice, folder / "plain.brf"); });
    const auto tables = find_liblouis_runtime();
    const std::string list =
        tables ? liblouis_table_list(*tables, choice.code.table, choice.encoding.display_table)
               : std::string("en-us-brf.dis,en-ueb-g2.ctb");
    const double louis = best_seconds([&] {
        shell_run("lou_translate --forward '" + list + "' < '" + input.string() + "' > '" +
                  (folder / "peer.brf").string() + "'");
    });
    std::printf("100 KB text: Export as Braille %.1f ms\n", export_time * 1000);
    std::printf("             lou_translate --forward %.1f ms\n", louis * 1000);
    std::printf("             ratio %.2f (goal <= 1.0)\n", export_time / louis);
    quilmo::bench::result("Export as Braille, 100 KB", export_time * 1000, "ms", "lou_translate",
                          louis * 1000, quilmo::bench::Goal::Ratio, 1.0);
    // Removed last, because both commands read their input from here.
    fs::remove_all(folder);
    return 0;
}
