// Replace All of a word, and of ^p^p by ^p, over a generated 5 MB text, beside
// sed doing the same to the same file; best of three each, in the same run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "base/bench/bench_support.h"
#include "word/window/find_replace.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const int RUNS = quilmo::bench::sized(3, 1);

// Paragraphs of prose with the word in several cases, blank lines between them.
std::string generate_text(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 256);
    for (int n = 1; text.size() < bytes; ++n) {
        text += "Paragraph " + std::to_string(n) +
                " has a Word or two, some word in lower case, a WORD in capitals and "
                "caf\xC3\xA9 words that are not it.\n";
        if (n % 3 == 0) text += "\n";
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

struct Row {
    const char* what;
    const char* find;
    const char* with;
    const char* sed;
};

}  // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("word_replace_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "input.txt";
    const std::string text = generate_text(5u * 1024 * 1024);
    {
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    const Row rows[] = {
        {"word by new", "word", "new", "sed -E 's/word/new/gI'"},
        {"^p^p by ^p", "^p^p", "^p", "sed -z 's/\\n\\n/\\n/g'"},
    };
    int status = 0;
    for (const Row& row : rows) {
        std::size_t count = 0;
        const double ours = best_seconds([&] {
            // Reading the file belongs to neither side; sed's own reading is in its time.
            count = quilmo::word::replace_all_matches(text, row.find, row.with).count;
        });
        const std::string command = std::string(row.sed) + " '" + file.string() + "' > '" +
                                    (folder / "sed.txt").string() + "'";
        const double sed = best_seconds([&] {
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "%s failed\n", row.sed);
                status = 1;
            }
        });
        std::printf("Replace All %s, 5 MB: %.1f ms (%zu replaced)\n", row.what, ours * 1000, count);
        std::printf("%s of it: %.1f ms\n", row.sed, sed * 1000);
        std::printf("ratio ours/sed: %.2f (goal <= 0.5)\n", ours / sed);
        quilmo::bench::result(std::string("Replace All ") + row.what, ours * 1000, "ms", row.sed,
                              sed * 1000, quilmo::bench::Goal::Ratio, 0.5);
    }
    fs::remove_all(folder);
    return status;
}
