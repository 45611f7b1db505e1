// Quick navigation's H pressed from the top to the end of a generated 1 MB Markdown
// text with 5,000 headings and as many links: each press finds the headings afresh
// over the whole text and picks the next one, as the window does. Beside it, one
// grep -nE for heading lines over the same file per press, process start included.
//
// Then the main window with a generated 10 MB text file (wrapped paragraphs between
// hard-wrapped ones): Ctrl+End, Ctrl+Shift+I, Up and a typed letter pressed through
// the desktop (xdotool's start included), each timed until it is answered: the
// stand-in screen reader reads the new line, the report is spoken, the letter is in
// the text with the status line saying so. Runs itself inside the virtual desktop.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/statusbr.h>

#include <quilmo/platform/processes.h>
#include <quilmo/platform/text_view.h>
#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"
#include "shell/program_context.h"
#include "shell/speech.h"
#include "word/engine/data_folder.h"
#include "word/engine/variant.h"
#include "word/window/quick_navigation.h"
#include "word/window/quilmo_word_frame.h"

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

// Runs the toolkit's events until `done` holds, at most `limit`.
bool run_until(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

// The stand-in's records of this process after `offset`: (kind, event, text).
struct Record {
    std::string kind, event, text;
};
std::vector<Record> records_since(const fs::path& log, std::uintmax_t offset) {
    std::vector<Record> out;
    std::ifstream in(log, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    for (std::string line; std::getline(in, line);) {
        const auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_object() || record.value("pid", 0) != ::getpid()) continue;
        out.push_back(
            {record.value("kind", ""), record.value("event", ""), record.value("text", "")});
    }
    return out;
}

std::uintmax_t log_size(const fs::path& log) {
    std::error_code ec;
    const auto size = fs::file_size(log, ec);
    return ec ? 0 : size;
}

// Milliseconds from pressing `key` until `answered` holds; -1 when it did not in 30 s.
double time_key(const std::string& key, const std::function<bool()>& answered) {
    const auto start = Clock::now();
    quilmo::platform::ChildProcess press({"xdotool", "key", "--clearmodifiers", key});
    const bool done = run_until(answered, std::chrono::seconds(30));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    while (press.running()) run_until([] { return true; });
    return done ? ms : -1;
}

// The window's keys on a long text; false when a key was not answered.
bool window_keys_on_a_long_text(int argc, char** argv) {
    using namespace quilmo;
    using namespace quilmo::word;
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return false;
    wxTheApp->CallOnInit();
    const fs::path folder =
        fs::temp_directory_path() / ("word_navigation_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "long.txt";
    const std::string text = generate_long_text();
    std::ofstream(file, std::ios::binary) << text;
    ::setenv(DATA_DIR_ENV, (folder / "data").c_str(), 1);
    set_active_data_dir(folder / "data");
    shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
    const std::unique_ptr<shell::Speaker> speaker = make_word_speaker();
    auto* frame = new QuilmoWordFrame({speaker.get(), nullptr, 0, [] { return ""; }});
    frame->Show();
    frame->Raise();
    const auto opened = Clock::now();
    frame->start_load_document(file.string());
    bool ok = run_until([&] {
        return frame->loads_running() == 0 && !frame->active_document()->loading &&
               frame->current_path() == file && frame->IsActive() &&
               wxWindow::FindFocus() == frame->editor();
    });
    const double open_seconds = std::chrono::duration<double>(Clock::now() - opened).count();
    DocumentEditor* editor = frame->editor();
    // The lines are counted on idle after the text came; from then on each key is timed.
    ok = ok && run_until([&] { return editor->VisualLineCounted(editor->GetLastPosition()); });
    const double counted_seconds = std::chrono::duration<double>(Clock::now() - opened).count();
    const fs::path log = std::getenv("QUILMO_SCREEN_READER_LOG");
    std::vector<double> end_ms, where_ms, up_ms, letter_ms;
    const auto heard = [&](std::uintmax_t offset, const std::string& kind,
                           const std::string& start) {
        return [&log, offset, kind, start] {
            for (const Record& r : records_since(log, offset))
                if (r.kind == kind && r.text.rfind(start, 0) == 0) return true;
            return false;
        };
    };
    for (int run = 0; ok && run < KEY_RUNS; ++run) {
        editor->SetInsertionPoint(0);
        run_until([] { return false; }, std::chrono::milliseconds(300));
        auto offset = log_size(log);
        end_ms.push_back(time_key("ctrl+End", heard(offset, "read", "")));
        offset = log_size(log);
        where_ms.push_back(time_key("ctrl+shift+i", heard(offset, "speak", "Line ")));
        offset = log_size(log);
        up_ms.push_back(time_key("Up", heard(offset, "read", "")));
        const long length = editor->GetLastPosition();
        letter_ms.push_back(time_key("x", [&] {
            return editor->GetLastPosition() == length + 1 &&
                   frame->GetStatusBar()->GetStatusText().EndsWith("modified");
        }));
        for (double ms : {end_ms.back(), where_ms.back(), up_ms.back(), letter_ms.back()})
            ok = ok && ms >= 0;
    }
    frame->Destroy();
    run_until([] { return false; }, std::chrono::milliseconds(100));
    fs::remove_all(folder);
    if (!ok) {
        std::fprintf(stderr, "word_navigation_bench: a key of the long text was not answered\n");
        return false;
    }
    std::printf(
        "word_navigation_bench: %zu bytes of text in the main window, opened in %.1f s, "
        "its lines counted by %.1f s\n",
        text.size(), open_seconds, counted_seconds);
    for (const auto& [name, values] :
         std::vector<std::pair<const char*, std::vector<double>*>>{{"Ctrl+End", &end_ms},
                                                                   {"Ctrl+Shift+I", &where_ms},
                                                                   {"Up", &up_ms},
                                                                   {"a typed letter", &letter_ms}})
        std::printf(
            "  %s answered in %.0f ms (median of %d; slowest %.0f ms; goal below %.0f ms)\n", name,
            median_ms(*values), KEY_RUNS, *std::max_element(values->begin(), values->end()),
            GOAL_MS);
    for (const auto& [name, values] :
         std::vector<std::pair<const char*, std::vector<double>*>>{{"Ctrl+End", &end_ms},
                                                                   {"Ctrl+Shift+I", &where_ms},
                                                                   {"Up", &up_ms},
                                                                   {"a typed letter", &letter_ms}})
        quilmo::bench::result(std::string(name) + " on a long text", median_ms(*values), "ms", "",
                              0, quilmo::bench::Goal::Figure, GOAL_MS);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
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
    return window_keys_on_a_long_text(argc, argv) ? 0 : 1;
}
