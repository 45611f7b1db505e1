// Markdown to HTML throughput beside libcmark on the same generated input, both in this
// process, warm, best of three, each reading the file and building the page in memory;
// the 4 MB / 1 MB time ratio, which stays near 4 while the engine is linear; and inputs
// that a scan restarting at every opener would make quadratic.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <cmark.h>

#include "base/bench/bench_support.h"
#include "word/format_shifter/conversion.h"
#include "word/format_shifter/html_writer.h"
#include "word/format_shifter/markdown_blocks.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

const int RUNS = quilmo::bench::sized(3, 1);

/// Headings, paragraphs with emphasis, code and links, lists, tables and quotes.
std::string generate_document(std::size_t bytes) {
    std::string text;
    // The loop checks the size only between sections, so the text can end past `bytes` by up to
    // one section; the spare 4096 bytes hold that without the string growing again.
    text.reserve(bytes + 4096);
    for (int n = 1; text.size() < bytes; ++n) {
        const std::string s = std::to_string(n);
        text += "## Section " + s + ": results & notes\n\n";
        text += "This paragraph of section " + s + " has *emphasis*, **strong words**, `code " + s +
                "` and a [link to page " + s + "](https://example.com/pages/" + s +
                "?q=1&r=2).\nIt goes on over a second line with ***both*** marks and plain "
                "text, enough to look like prose written by a person.\n\n";
        // Odd sections get a numbered list and even ones a bulleted list, so both kinds are
        // parsed.
        for (int i = 1; i <= 4; ++i)
            text += (n % 2 ? std::to_string(i) + ". " : "- ") + "Item " + std::to_string(i) +
                    " of list " + s + " with *some* text\n";
        text += "\n| Name | Value | Note |\n|:-----|------:|------|\n";
        for (int r = 1; r <= 3; ++r)
            text += "| row " + std::to_string(r) + " | " + std::to_string(n * r) +
                    " | `x` and [more](http://example.org/" + s + ") |\n";
        text += "\n> A quoted line of section " + s + "\n> and another one.\n\n";
    }
    return text;
}

// The smallest time is kept, since other work on the machine can only add to a run. RUNS must be
// at least 1: with none, the start value of 1e30 seconds would come back as the result.
double best_seconds(const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

struct Figures {
    double ours = 0, cmark = 0;
};

// Both closures read the file again on each run, so reading counts in both times. `size` must be
// the file's length and serves only for the MB/s figures: 4 MB in 0.02 s prints as 200.0 MB/s and
// 20.0 ms.
Figures measure(const fs::path& file, std::size_t size) {
    Figures f;
    f.ours = best_seconds([&] {
        const auto blocks =
            format_shifter::parse_markdown(format_shifter::read_markdown_file(file));
        // Testing the page also makes use of the result; an empty one is only reported, and the
        // timing goes on.
        if (format_shifter::blocks_to_html(blocks, "bench").empty())
            std::fprintf(stderr, "no page\n");
    });
    f.cmark = best_seconds([&] {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        char* html = cmark_markdown_to_html(text.data(), text.size(), CMARK_OPT_DEFAULT);
        if (!html || !*html) std::fprintf(stderr, "cmark gave nothing\n");
        // cmark hands over a malloc'd string, so it is released with free, inside the timed work.
        std::free(html);
    });
    const double mb = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf(
        "%5.1f MB  ours %7.1f MB/s (%6.1f ms)  cmark %7.1f MB/s (%6.1f ms)  ours/cmark time %.2f\n",
        mb, mb / f.ours, f.ours * 1000, mb / f.cmark, f.cmark * 1000, f.ours / f.cmark);
    return f;
}

std::string repeated(std::string_view piece, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += piece;
    return text;
}

}  // namespace

int main() {
    std::printf(
        "Both sides: in process, warm, best of %d, reading the file and building the page in\n"
        "memory, writing nothing. Features differ: pipe tables become tables here and stay\n"
        "paragraph text in cmark (CommonMark has none); cmark also knows code blocks, rules,\n"
        "setext headings, nested lists and HTML, which this dialect passes through as text.\n",
        RUNS);
    // The process id keeps two benchmarks running at once out of each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("format_shifter_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Figures figures[3];
    const std::size_t sizes[] = {1u << 20, 4u << 20, 5u << 20};
    try {
        for (int i = 0; i < 3; ++i) {
            const fs::path file = dir / ("input_" + std::to_string(i) + ".md");
            const std::string text = generate_document(sizes[i]);
            // The unnamed stream is closed at the end of this statement, so the file is complete
            // before measure opens it.
            std::ofstream(file, std::ios::binary) << text;
            figures[i] = measure(file, text.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        fs::remove_all(dir);
        return 1;
    }
    // With 5 ms for 1 MB and 20 ms for 4 MB this prints 4.00; quadratic work would come near 16.
    std::printf("4 MB / 1 MB time ratio: ours %.2f, cmark %.2f (4.00 is linear)\n",
                figures[1].ours / figures[0].ours, figures[1].cmark / figures[0].cmark);
    quilmo::bench::result("5 MB of Markdown to a page", figures[2].ours * 1000, "ms", "cmark",
                          figures[2].cmark * 1000, quilmo::bench::Goal::None, 0);
    quilmo::bench::result("4 MB / 1 MB time (4 is linear)", figures[1].ours / figures[0].ours, "",
                          "", 0, quilmo::bench::Goal::Figure, 5);
    // None of the link openers is ever closed, so a parser that looks ahead for the closing
    // parenthesis from each one would read the rest of the input every time.
    struct Pathological {
        const char* name;
        std::string text;
    } inputs[] = {
        {"1 MB of [a](http://x", repeated("[a](http://x", 1u << 20)},
        {"1 MB of [a](", repeated("[a](", 1u << 20)},
        {"40,000 equal headings", repeated("# Notes\n", 40000 * 8)},
    };
    for (int i = 0; i < 3; ++i) {
        const fs::path file = dir / ("pathological_" + std::to_string(i) + ".md");
        std::ofstream(file, std::ios::binary) << inputs[i].text;
        // No line break here: measure completes the line with its figures.
        std::printf("%-24s", inputs[i].name);
        measure(file, inputs[i].text.size());
    }
    fs::remove_all(dir);
    return 0;
}
