// Reading a 20 MB Windows-1252 text file with CR LF lines into editable text
// (read_text_file, then normalize_editable_text) beside iconv's conversion of the
// same file to UTF-8, best of three each, in the same run.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "base/bench/bench_support.h"
#include "word/engine/text_utilities.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const int RUNS = quilmo::bench::sized(3, 1);

// Prose with accented letters, curly quotes and dashes of the code page.
std::string generate_cp1252(std::size_t bytes) {
    std::string text;
    // The spare 256 bytes take the last line, which may run past the size asked for, so the string
    // does not have to grow.
    text.reserve(bytes + 256);
    // The literal is split after \x80 because a hex escape takes in every hex digit that follows:
    // joined up, the 5 would become part of the escape. In Windows-1252 that byte is the euro
    // sign.
    for (int n = 1; text.size() < bytes; ++n)
        text += "Line " + std::to_string(n) +
                ": caf\xE9 na\xEFve r\xE9sum\xE9 \x93quoted\x94 \x96 dash, \x80"
                "5 and more "
                "plain words to fill the line.\r\n";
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
        fs::temp_directory_path() / ("word_text_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "input.txt";
    {
        // Binary mode writes the code page bytes and CR LF as they are, and the enclosing block
        // closes the stream, so the whole file is written before the first timed read.
        std::ofstream out(file, std::ios::binary);
        out << generate_cp1252(20u * 1024 * 1024);
    }
    std::size_t characters = 0;
    const double ours = best_seconds([&] {
        // Holds the size of the UTF-8 result in bytes, taken from the last run, and is printed as
        // such.
        characters =
            quilmo::word::normalize_editable_text(quilmo::word::read_text_file(file)).size();
    });
    // Built once, outside the timed work.
    const std::string command = "iconv -f WINDOWS-1252 -t UTF-8 '" + file.string() + "' > '" +
                                (folder / "iconv.txt").string() + "'";
    // The time includes starting a shell and writing the converted file, while the other side
    // keeps its result in memory.
    const double iconv = best_seconds([&] {
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "iconv failed\n");
    });
    std::printf("read_text_file + normalize_editable_text, 20 MB cp1252: %.1f ms (%zu bytes out)\n",
                ours * 1000, characters);
    std::printf("iconv -f WINDOWS-1252 -t UTF-8 of it:                    %.1f ms\n", iconv * 1000);
    std::printf("ratio ours/iconv: %.2f (goal <= 1.0)\n", ours / iconv);
    quilmo::bench::result("20 MB cp1252 text read", ours * 1000, "ms", "iconv", iconv * 1000,
                          quilmo::bench::Goal::Ratio, 1.0);
    fs::remove_all(folder);
    return 0;
}
