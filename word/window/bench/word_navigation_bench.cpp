// Quick navigation's H pressed from the top to the end of a generated 1 MB Markdown
// text with 5,000 headings and as many links: each press finds the headings afresh
// over the whole text and picks the next one, as the window does. Beside it, one
// grep -nE for heading lines over the same file per press, process start included.
//
// Then the built QuilmoWord started on a generated 10 MB text file (wrapped
// paragraphs between hard-wrapped ones): from its process start to its first line
// heard, and Ctrl+End, Ctrl+Shift+I, Up and a typed letter pressed through the
// desktop as soon as it is, each timed until it is answered: the stand-in screen reader
// reads the new line, the report is spoken, the letter is taken in (the where-am-I
// after it answers). Runs itself inside the virtual desktop.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"
#include "base/file_lock.h"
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

constexpr std::size_t LONG_TEXT_BYTES = 10 * 1024 * 1024;
const int KEY_RUNS = quilmo::bench::sized(5, 2);
constexpr double GOAL_MS = 200;

std::string generate_long_text() {
    static const char* const words[] = {"the",       "quick",   "brown",   "fox",     "jumps",
                                        "over",      "lazy",    "dog",     "reading", "writing",
                                        "keyboard",  "screen",  "braille", "speech",  "document",
                                        "paragraph", "chapter", "line",    "word",    "letter"};
    std::string text;
    text.reserve(LONG_TEXT_BYTES + 1024);
    unsigned seed = 3;
    const auto word = [&] {
        seed = seed * 1103515245u + 12345u;
        return words[(seed >> 16) % 20];
    };
    for (int n = 0; text.size() < LONG_TEXT_BYTES; ++n) {
        if (n % 2 == 0) {  // a paragraph the window wraps
            for (int i = 0; i < 100; ++i) (text += word()) += ' ';
            text.back() = '.';
        } else {  // lines broken by hand, as a plain text book has them
            for (int line = 0; line < 6; ++line) {
                for (int i = 0; i < 11; ++i) (text += word()) += ' ';
                text.back() = '\n';
            }
            text.pop_back();
        }
        text += "\n\n";
    }
    return text;
}

// The stand-in's records of process `pid` after `offset`.
struct Record {
    std::string kind, text;
    long long t = 0;  // the stand-in's monotonic milliseconds
};
std::vector<Record> records_since(const fs::path& log, std::uintmax_t offset, int pid) {
    std::vector<Record> out;
    std::ifstream in(log, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    for (std::string line; std::getline(in, line);) {
        const auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_object() || record.value("pid", 0) != pid) continue;
        out.push_back({record.value("kind", ""), record.value("text", ""), record.value("t", 0LL)});
    }
    return out;
}

std::uintmax_t log_size(const fs::path& log) {
    std::error_code ec;
    const auto size = fs::file_size(log, ec);
    return ec ? 0 : size;
}

long long now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// When `pid` was first heard after `offset` with a record of `kind` starting with
// `start`, waiting up to `limit`; nothing when it was not.
std::optional<long long> heard(const fs::path& log, std::uintmax_t offset, int pid,
                               const std::string& kind, const std::string& start,
                               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = Clock::now() + limit;
    for (;;) {
        for (const Record& r : records_since(log, offset, pid))
            if (r.kind == kind && r.text.rfind(start, 0) == 0) return r.t;
        if (Clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool run(const std::vector<std::string>& command) {
    quilmo::platform::ChildProcess child(command);
    return child.wait() == 0;
}

// One start of the built program on the long text, its keys pressed as soon as
// it is open: the times from the process start to its first line heard, and from each
// key's press to its answer (the line read, the report spoken, a typed letter
// reported modified by the where-am-I after it). Empty when one was not answered.
std::vector<double> one_start(const fs::path& program, const fs::path& file,
                              const std::string& text, const fs::path& data) {
    using namespace quilmo;
    const fs::path log = std::getenv("QUILMO_SCREEN_READER_LOG");
    fs::remove_all(data);  // no cursor kept from the run before
    ::setenv("QUILMO_DATA_ROOT", data.c_str(), 1);
    platform::SpawnOptions options;
    options.new_process_group = true;
    options.end_with_parent = true;
    const std::uintmax_t from = log_size(log);
    const long long spawned = now_ms();
    platform::ChildProcess word({program.string(), file.string()}, options);
    std::vector<double> times;
    // A text file opens without a word: it is open when the stand-in reads its
    // first line as the document takes the focus.
    const auto opened =
        heard(log, from, word.pid(), "read", "Document text, text, " + text.substr(0, 30),
              std::chrono::minutes(2));
    if (!opened) std::fprintf(stderr, "word_navigation_bench: the text was never read\n");
    if (opened) {
        times.push_back(static_cast<double>(*opened - spawned));
        // The keys go to its window, which the window manager has brought up by now.
        run({"xdotool", "search", "--sync", "--pid", std::to_string(word.pid()), "--name",
             file.filename().string() + " - Quilmo Word", "windowactivate", "--sync"});
    }
    const auto press = [&](const std::vector<std::string>& keys, const std::string& kind,
                           const std::string& start) {
        if (!opened || times.empty()) return;
        const std::uintmax_t offset = log_size(log);
        const long long pressed = now_ms();
        for (const std::string& key : keys) run({"xdotool", "key", "--clearmodifiers", key});
        const auto answered = heard(log, offset, word.pid(), kind, start);
        if (!answered) {
            std::fprintf(stderr, "word_navigation_bench: %s was not answered by a %s of \"%s\"\n",
                         keys.front().c_str(), kind.c_str(), start.c_str());
            times.clear();
            return;
        }
        times.push_back(static_cast<double>(*answered - pressed));
    };
    // The text ends with a blank line, which the stand-in reads as "blank".
    press({"ctrl+End"}, "read", "blank");
    press({"ctrl+shift+i"}, "speak", "Line ");
    press({"Up"}, "read", "");
    // The letter is not read back: where-am-I after it says the text was taken in.
    press({"x", "ctrl+shift+i"}, "speak", "Line ");
    word.terminate();
    if (times.size() != 5) times.clear();
    return times;
}

// The window's keys on a long text, from the process start; false when a key was
// not answered.
bool window_keys_on_a_long_text() {
    using namespace quilmo;
    const fs::path folder =
        fs::temp_directory_path() / ("word_navigation_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "long.txt";
    const std::string text = generate_long_text();
    std::ofstream(file, std::ios::binary) << text;
    const fs::path program =
        platform::executable_path().parent_path().parent_path() / "bin" / "QuilmoWord";
    // The program takes the one hand-off port: tests that listen there take turns.
    base::FileLock port("/tmp/quilmo-48117.lock");
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    std::vector<double> open_ms, end_ms, where_ms, up_ms, letter_ms;
    bool ok = true;
    for (int r = 0; ok && r < KEY_RUNS; ++r) {
        const std::vector<double> times = one_start(program, file, text, folder / "data");
        ok = !times.empty();
        if (!ok) break;
        open_ms.push_back(times[0]);
        end_ms.push_back(times[1]);
        where_ms.push_back(times[2]);
        up_ms.push_back(times[3]);
        letter_ms.push_back(times[4]);
    }
    fs::remove_all(folder);
    if (!ok) {
        std::fprintf(stderr, "word_navigation_bench: a key of the long text was not answered\n");
        return false;
    }
    std::printf(
        "word_navigation_bench: %zu bytes of text in QuilmoWord, its first line heard %.1f s "
        "after the process start (median of %d); each key pressed as soon as it was heard:\n",
        text.size(), median_ms(open_ms) / 1000.0, KEY_RUNS);
    const std::vector<std::pair<const char*, std::vector<double>*>> keys = {
        {"Ctrl+End", &end_ms},
        {"Ctrl+Shift+I", &where_ms},
        {"Up", &up_ms},
        {"a typed letter", &letter_ms}};
    for (const auto& [name, values] : keys)
        std::printf(
            "  %s answered in %.0f ms (median of %d; slowest %.0f ms; goal below %.0f ms)\n", name,
            median_ms(*values), KEY_RUNS, *std::max_element(values->begin(), values->end()),
            GOAL_MS);
    for (const auto& [name, values] : keys)
        quilmo::bench::result(std::string(name) + " on a long text", median_ms(*values), "ms", "",
                              0, quilmo::bench::Goal::Figure, GOAL_MS);
    return true;
}

}  // namespace

int main(int, char** argv) {
    if (!std::getenv("QUILMO_SCREEN_READER_LOG"))
        return quilmo::bench::run_inside_desktop(QUILMO_SOURCE_DIR, argv);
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
    quilmo::bench::result("quick navigation H", ours_ms, "ms", "grep -nE", peer_ms,
                          quilmo::bench::Goal::Ratio, 1.0);
    if (presses + 1 != static_cast<std::size_t>(HEADINGS)) return 1;
    return window_keys_on_a_long_text() ? 0 : 1;
}
