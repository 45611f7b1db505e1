// Quick navigation's H pressed from the top to the end of a generated 1 MB Markdown
// text with 5,000 headings and as many links: each press finds the headings afresh
// over the whole text and picks the next one, as the window does. Beside it, one
// grep -nE for heading lines over the same file per press, process start included.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "word/window/quick_navigation.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int HEADINGS = 5000;
constexpr std::size_t TEXT_BYTES = 1024 * 1024;
constexpr int GREP_PRESSES = 200;

std::string generate_markdown() {
    std::string text;
    text.reserve(TEXT_BYTES + 1024);
    const std::size_t body = TEXT_BYTES / HEADINGS;
    for (int n = 0; n < HEADINGS; ++n) {
        text += std::string(static_cast<std::size_t>(n % 6 + 1), '#') + " Section " +
                std::to_string(n + 1) + "\n\n";
        const std::size_t start = text.size();
        text += "See [the notes " + std::to_string(n) + "](https://example.org/notes/" +
                std::to_string(n) + ") for more. ";
        while (text.size() - start < body - 40)
            text += "Plain words of the paragraph, caf\xC3\xA9 and more. ";
        text += "\n\n";
    }
    return text;
}

double median_ms(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main() {
    const std::string markdown = generate_markdown();
    const auto text = quilmo::word::navigation_text::from_utf8(markdown);
    std::vector<double> ours;
    std::size_t caret = 0, presses = 0;
    const auto all_start = Clock::now();
    for (;;) {
        const auto start = Clock::now();
        const auto headings = quilmo::word::heading_positions(text);
        const auto outcome = quilmo::word::quick_navigate_heading(text, headings, caret, 1, {});
        ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!outcome.position) break;
        caret = *outcome.position;
        ++presses;
    }
    const double all_seconds = std::chrono::duration<double>(Clock::now() - all_start).count();

    const fs::path file =
        fs::temp_directory_path() / ("word_navigation_bench-" + std::to_string(getpid()) + ".md");
    {
        std::ofstream out(file, std::ios::binary);
        out << markdown;
    }
    const std::string command =
        "grep -nE '^ {0,3}#{1,6}[[:space:]]' '" + file.string() + "' > /dev/null";
    std::vector<double> peer;
    for (int i = 0; i < GREP_PRESSES; ++i) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) == -1) return 1;
        peer.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    fs::remove(file);

    const double ours_ms = median_ms(ours);
    const double peer_ms = median_ms(peer);
    std::printf("word_navigation_bench: %zu bytes, %d headings and links, H pressed %zu times\n",
                markdown.size(), HEADINGS, presses + 1);
    std::printf("  H per press: %.3f ms (median; %.2f s for all presses)\n", ours_ms, all_seconds);
    std::printf("  grep -nE per press: %.3f ms (median of %d, process start included)\n", peer_ms,
                GREP_PRESSES);
    std::printf("  ratio: %.2fx (goal below 1.0x)\n", peer_ms > 0 ? ours_ms / peer_ms : 0.0);
    return presses + 1 == static_cast<std::size_t>(HEADINGS) ? 0 : 1;
}
