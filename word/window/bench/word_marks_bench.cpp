// Relocating 200 bookmarks and 200 document notes whose lines moved (lines typed above
// and between them) in a generated 1 MB document, with the line index built once per
// text as the window does, beside `grep -nxF -f` of the same lines over the same file;
// best of three each, in the same run.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/bench/bench_support.h"
#include "word/window/document_marks.h"
#include "word/window/tests/wrapped_layout.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace quilmo::word;

namespace {

const int RUNS = quilmo::bench::sized(3, 1);
constexpr int MARKS = 200;
constexpr int PARAGRAPHS = 10800;

std::string line_text(int n) {
    return "Paragraph " + std::to_string(n) +
           " tells of the river, the mill and the long road home, with a few more words to "
           "wrap.";
}

// About 1 MB of paragraphs; the edited version has the same paragraphs and more lines.
std::string generate(int paragraphs, int shift_every) {
    std::string text;
    for (int n = 1; n <= paragraphs; ++n) {
        if (shift_every > 0 && n % shift_every == 0) text += "A line typed in later.\n";
        text += line_text(n) + "\n";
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
    const fs::path folder =
        fs::temp_directory_path() / ("word_marks_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);

    // Marks set in the first version, on lines spread through the document.
    const Text original = to_text(generate(PARAGRAPHS, 0));
    const testing::WrappedLayout original_editor(original, 60);
    const std::size_t line_count = std::count(original.begin(), original.end(), U'\n');
    std::vector<MarkJson> bookmarks, notes;
    std::ofstream patterns(folder / "patterns.txt", std::ios::binary);
    for (int i = 0; i < 2 * MARKS; ++i) {
        const long line = 1 + static_cast<long>((i * 2 + 1) * line_count / (4 * MARKS));
        const std::size_t position = position_for_line_number(original, line);
        if (i % 2 == 0)
            bookmarks.push_back(
                make_bookmark_record("Mark " + std::to_string(i), original, position));
        else
            notes.push_back(make_document_note_record("", "Note " + std::to_string(i),
                                                      original_editor, original, position,
                                                      "2026-03-01T14:05:09"));
        patterns << to_utf8(full_line_text_at_position(original, static_cast<long>(position)))
                 << "\n";
    }
    patterns.close();

    // The edited version: a line typed above every 37th paragraph moves every mark.
    const std::string edited_utf8 = generate(PARAGRAPHS, 37);
    std::ofstream(folder / "document.txt", std::ios::binary) << edited_utf8;
    const Text edited = to_text(edited_utf8);
    const testing::WrappedLayout editor(edited, 60);

    std::size_t found_by_text = 0;
    const double ours = best_seconds([&] {
        found_by_text = 0;
        const MarkLocator locator(edited, &editor);
        for (const MarkJson& bookmark : bookmarks)
            found_by_text += !locator.bookmark(bookmark).approximate();
        for (const MarkJson& note : notes)
            found_by_text += !locator.document_note(note).approximate();
    });
    const std::string command = "grep -nxF -f '" + (folder / "patterns.txt").string() + "' '" +
                                (folder / "document.txt").string() + "' > '" +
                                (folder / "grep.txt").string() + "'";
    const double grep = best_seconds([&] {
        if (std::system(command.c_str()) > 1 * 256) std::fprintf(stderr, "grep failed\n");
    });
    std::printf("relocate %d bookmarks + %d document notes in 1 MB: %.2f ms (%zu found by text)\n",
                MARKS, MARKS, ours * 1000, found_by_text);
    std::printf("grep -nxF -f of the same %d lines over the same file: %.2f ms\n", 2 * MARKS,
                grep * 1000);
    std::printf("ratio ours/grep: %.2f (goal below 1.0)\n", ours / grep);
    quilmo::bench::result("bookmarks and notes relocated", ours * 1000, "ms", "grep -nxF",
                          grep * 1000, quilmo::bench::Goal::Ratio, 1.0);
    fs::remove_all(folder);
    return 0;
}
