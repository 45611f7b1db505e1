// 50 expansions of a 500-character snippet by the running QuilmoTexts into
// another program's GTK field, timed from the trigger key to the whole text in
// the field, beside `xdotool type --delay 0` of the same text into the same
// field. Runs itself inside the virtual desktop when there is none.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "base/file_lock.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace std::chrono_literals;

namespace {

const int ROUNDS = bench::sized(50, 5);
constexpr size_t SNIPPET_LENGTH = 500;
constexpr auto GIVE_UP = 20s;
constexpr const char* ABBREVIATION = "bx";

std::string snippet_text() {
    const std::string words = "Kind regards from the Quilmo bench, typed once and pasted often. ";
    std::string text;
    while (text.size() < SNIPPET_LENGTH) text += words;
    text.resize(SNIPPET_LENGTH);
    // The sentence has 65 characters, so eight copies make 520 and the cut to 500 falls after
    // "onc" of "once". The full stop matters for a length whose cut falls on a space.
    if (text.back() == ' ') text.back() = '.';
    return text;
}

// A missing file gives nullopt and an empty one an empty string, so an emptied field is told apart
// from a field that has written nothing yet.
std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The condition is tested before the clock, so it gets at least one try, and a wait that is
// already met costs no sleep. After 20 seconds without success the answer is false.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds poll = 1ms) {
    const auto deadline = std::chrono::steady_clock::now() + GIVE_UP;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// The output is handed over even when the program fails, so the result has to be checked before it
// is used.
bool run(const std::vector<std::string>& argv, std::string* out = nullptr) {
    const auto result = platform::run_and_capture(argv, 30s);
    if (out) *out = result.stdout_text;
    if (result.exit_code != 0)
        std::fprintf(stderr, "%s failed: %s%s\n", argv.front().c_str(), result.error.c_str(),
                     result.stderr_text.c_str());
    return result.exit_code == 0;
}

// Linux keeps 15 characters of a thread name, which is the length of the prefix looked for; comm
// also ends in a line feed, so the test is for a prefix. A process that is already gone gives an
// error code and no tasks to look at, hence false.
bool hook_running(int pid) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const auto comm = read_file(task.path() / "comm");
        if (comm && comm->rfind("QuilmoTextsKeyb", 0) == 0) return true;
    }
    return false;
}

std::string json_string(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Quotes and backslashes are what the snippet could need escaped; a control character
        // would pass through raw and make the JSON invalid.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string clipboard() {
    std::string out;
    // A failed read gives an empty string, which the caller's comparison with "before" treats as
    // not yet given back.
    return run({"xclip", "-selection", "clipboard", "-o"}, &out) ? out : std::string();
}

int fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    bench::unmeasured("expansion, trigger to text", what);
    return 1;
}

}  // namespace

int main(int, char** argv) {
    if (!std::getenv("QUILMO_SCREEN_READER_LOG"))
        return bench::run_inside_desktop(QUILMO_SOURCE_DIR, argv);

    const fs::path home = fs::temp_directory_path() / "quilmo-texts-expansion-bench";
    // What an interrupted run left here would otherwise be loaded as data.
    fs::remove_all(home);
    const fs::path data_folder = home / "QuilmoData" / "Texts";
    fs::create_directories(data_folder);
    const std::string text = snippet_text();
    {
        // The stream lives in its own block, so the file is closed and complete before QuilmoTexts
        // is started.
        std::ofstream data(data_folder / "quilmo_texts.json", std::ios::binary);
        // The import flag is already set so that the start does not look for old data, and
        // minimize_to_tray must be true for --startup-hidden to stay in the tray.
        data << R"({"texts": [{"id": "bench", "name": "Bench", "text": )" << json_string(text)
             << R"(, "abbreviation": ")" << ABBREVIATION
             << R"(", "enabled": true, "speak_expansion": false, "add_trailing_space": true}],)"
             << R"( "clipboard_history": [], "settings": )"
             << R"({"legacy_quilmotexts_import_attempted": true, "minimize_to_tray": true}})";
    }

    // QuilmoTexts listens on its one port of the machine: the texts tests, in this tree
    // or another, take the same lock while theirs runs.
    const base::FileLock port_lock("/tmp/quilmo-45578.lock");
    platform::SpawnOptions options;
    options.env = {{"HOME", home.string()},
                   {"XDG_CONFIG_HOME", (home / ".config").string()},
                   {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                   {"QUILMO_DATA_ROOT", (home / "QuilmoData").string()},
                   {"GDK_BACKEND", "x11"}};
    const fs::path program =
        platform::executable_path().parent_path().parent_path() / "bin" / "QuilmoTexts";
    // From the tray, as it runs beside the user's work: a manager window shown at
    // start takes the focus from the field.
    platform::ChildProcess texts({program.string(), "--startup-hidden"}, options);
    // The wait also ends when the program dies, so a failed start is reported at once and not
    // after 20 seconds; the second test tells the two apart.
    if (!wait_until([&] { return hook_running(texts.pid()) || !texts.running(); }, 20ms) ||
        !texts.running())
        return fail("QuilmoTexts did not start its keyboard hook");

    const fs::path out = home / "field";
    const std::string title = "Texts bench field " + std::to_string(::getpid());
    platform::ChildProcess field(
        {"/usr/bin/python3", std::string(QUILMO_SOURCE_DIR) + "/texts/tests/text_target.py",
         "entry", out.string(), title},
        options);
    std::string window;
    if (!run({"xdotool", "search", "--sync", "--name", title}, &window))
        return fail("the field's window did not appear");
    // The search prints one window id a line; the first is taken, without its line feed.
    window = window.substr(0, window.find('\n'));
    if (!run({"xdotool", "windowactivate", "--sync", window})) return fail("no active field");
    auto holds = [&](const std::string& expected) { return read_file(out) == expected; };
    auto clear = [&] {
        return run({"xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"}) &&
               wait_until([&] { return holds(""); });
    };
    auto type = [&](const std::string& keys) {
        return run({"xdotool", "type", "--clearmodifiers", "--delay", "0", "--", keys});
    };

    // A round starts once this word is on the clipboard again, which shows that the expansion
    // before it has put the old content back.
    if (!run({"sh", "-c", "printf before | xclip -selection clipboard -i"}))
        return fail("xclip could not set the clipboard");
    std::vector<long long> expansion_us, typing_us;
    for (int i = 0; i < ROUNDS; ++i) {
        // The old clipboard is back before the next expansion saves it again.
        if (!wait_until([&] { return clipboard() == "before"; }, 50ms))
            return fail("the clipboard was not given back");
        // The abbreviation is in the field before the clock starts, so the time measured runs from
        // the trigger alone.
        if (!clear() || !type(ABBREVIATION) || !wait_until([&] { return holds(ABBREVIATION); }))
            return fail("the abbreviation did not reach the field");
        const auto start = std::chrono::steady_clock::now();
        // The space is the trigger. The field must then hold the 500 characters and one space, 501
        // in all; the start of xdotool counts in this time as it does in the loop below.
        if (!type(" ") || !wait_until([&] { return holds(text + " "); }))
            return fail("the snippet did not reach the field");
        expansion_us.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
    }
    // The text has no word "bx", so QuilmoTexts, still running, has no abbreviation to expand
    // while it is typed.
    for (int i = 0; i < ROUNDS; ++i) {
        if (!clear()) return fail("the field could not be emptied");
        const auto start = std::chrono::steady_clock::now();
        if (!type(text) || !wait_until([&] { return holds(text); }))
            return fail("xdotool's text did not reach the field");
        typing_us.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
    }
    // Both children end before their folder goes, as the field's file and the program's data lie
    // in it.
    field.terminate();
    texts.terminate();
    fs::remove_all(home);

    const double ours = bench::median(expansion_us) / 1000.0;
    const double peer = bench::median(typing_us) / 1000.0;
    std::printf("QuilmoTexts, %d expansions of %zu characters, trigger to text: median %.1f ms\n",
                ROUNDS, SNIPPET_LENGTH, ours);
    std::printf("xdotool type --delay 0, %d runs of the same text:        median %.1f ms\n", ROUNDS,
                peer);
    std::printf("ratio: %.2fx (goal < 1.0x)\n", ours / peer);
    bench::result("expansion, trigger to text", ours, "ms", "xdotool type", peer,
                  bench::Goal::Ratio, 1.0);
    return 0;
}
