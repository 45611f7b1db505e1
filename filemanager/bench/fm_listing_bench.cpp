// A folder of 50,000 files, beside `find DIR -maxdepth 1 | sort` (the names as a user
// lists them, sorted) and `ls -v DIR`: loaded into sorted rows, and in the window, from its making
// to the first row the stand-in screen reader reads, and from each Ctrl+1, F5 and return to the
// window (a dialog closed, over the same folder and over one with a file added) to the row read
// again. And the root of a zip archive of 50,000 members, beside `unzip -l`. The files are made
// once in the cache folder; the bench runs itself inside the virtual desktop when there is none.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <quilmo/platform/processes.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"
#include "filemanager/file_manager_frame.h"
#include "filemanager/view.h"
#include "filemanager/zip_archive.h"
#include "shell/wx_scheduler.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const int FILES = bench::sized(50000, 5000);
const int RUNS = bench::sized(5, 1);
constexpr auto GIVE_UP = 60s;

template <class F>
double best_of(F&& f) {
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, bench::seconds_since(start));
    }
    return best;
}

// The stand-in logs with CLOCK_MONOTONIC milliseconds, which steady_clock counts too.
long long now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The stand-in's readings of this process's windows.
class Readings {
  public:
    Readings() : path_(std::getenv("QUILMO_SCREEN_READER_LOG")) {}

    // Where the log ends now: what a later find() reads from.
    std::streamoff mark() const {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        return in ? static_cast<std::streamoff>(in.tellg()) : 0;
    }

    // The time of the first reading after the mark `from` whose text holds `part`.
    std::optional<long long> find(std::streamoff from, const std::string& part,
                                  const std::string& event = {}) const {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(from);
        std::string line;
        while (std::getline(in, line)) {
            const auto value = nlohmann::json::parse(line, nullptr, false);
            if (!value.is_object() || value.value("kind", "") != "read" ||
                value.value("pid", 0LL) != ::getpid())
                continue;
            if (!event.empty() && value.value("event", "") != event) continue;
            if (value.value("text", "").find(part) != std::string::npos)
                return value.value("t", 0LL);
        }
        return std::nullopt;
    }

  private:
    std::string path_;
};

// Runs the window's events until `done` gives a time, at most GIVE_UP.
std::optional<long long> pump_until(const std::function<std::optional<long long>()>& done) {
    const auto end = Clock::now() + GIVE_UP;
    while (Clock::now() < end) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        if (auto t = done()) return t;
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

bool press(const std::string& keys) {
    return platform::run_and_capture({"xdotool", "key", "--clearmodifiers", keys}, 10s).exit_code ==
           0;
}

// The file added to the folder while a dialog is up, and removed after.
const std::string ADDED = "Track " + std::to_string(FILES) + ".mp3";

struct WindowTimes {
    std::vector<long long> open, sort, refresh, back, back_changed;
    std::vector<double> where_am_i;  // microseconds
};

// One window over `folder`: each figure in ms, or false when a reading never came.
bool time_window(const fs::path& folder, WindowTimes& times) {
    const Readings readings;
    const std::string total = " of " + std::to_string(FILES);
    const std::streamoff start = readings.mark();
    const long long made = now_ms();
    auto* frame = new filemanager::QuilmoFileManagerFrame(
        {folder, false}, nullptr, shell::ui_scheduler(),
        [] { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); });
    frame->Show();
    frame->file_list()->SetFocus();
    const auto first = pump_until([&] { return readings.find(start, "1" + total); });
    if (!first) return false;
    times.open.push_back(*first - made);
    if (!pump_until([&]() -> std::optional<long long> {
            if (frame->IsActive()) return 0;
            return std::nullopt;
        }))
        return false;
    {
        // Where am I in the whole folder: its sentence counts every row.
        const auto at = Clock::now();
        constexpr int ASKS = 20;
        std::size_t length = 0;
        for (int i = 0; i < ASKS; ++i) length += frame->where_am_i_text().size();
        if (length == 0) return false;
        times.where_am_i.push_back(bench::seconds_since(at) * 1e6 / ASKS);
    }

    // Each key, and the row it leaves read: Ctrl+1 turns the order round, so the
    // first row goes to the end and back.
    const struct {
        const char* keys;
        std::string heard;
        std::vector<long long>* into;
    } steps[] = {
        {"ctrl+1", std::to_string(FILES) + total, &times.sort},
        {"ctrl+1", "1" + total, &times.sort},
        {"F5", "1" + total, &times.refresh},
    };
    for (const auto& step : steps) {
        const std::streamoff from = readings.mark();
        const long long before = now_ms();
        if (!press(step.keys)) return false;
        const auto heard = pump_until([&] { return readings.find(from, step.heard); });
        if (!heard) return false;
        step.into->push_back(*heard - before);
    }

    // Properties opened and closed with Escape, pressed from beside the dialog's
    // modal loop once the stand-in has read it; the second time a file is added to
    // the folder while the dialog is up, so the return lists it again.
    const fs::path added = folder / ADDED;
    for (const bool change : {false, true}) {
        std::atomic<long long> closed{0};
        std::atomic<std::streamoff> closed_mark{0};
        const std::streamoff opened = readings.mark();
        std::thread closer([&] {
            const auto end = Clock::now() + GIVE_UP;
            while (Clock::now() < end && !readings.find(opened, "Properties", "window"))
                std::this_thread::sleep_for(5ms);
            if (change) std::ofstream(added) << "added";
            closed_mark = readings.mark();
            const long long at = now_ms();
            press("Escape");
            closed = at;
        });
        press("alt+Return");
        const std::string heard = change ? "1 of " + std::to_string(FILES + 1) : "1" + total;
        const auto back = pump_until([&]() -> std::optional<long long> {
            if (!closed) return std::nullopt;
            return readings.find(closed_mark, heard, change ? "" : "focus");
        });
        closer.join();
        if (!back) return false;
        (change ? times.back_changed : times.back).push_back(*back - closed);
    }
    std::error_code ec;
    fs::remove(added, ec);
    frame->Destroy();
    pump_until([]() -> std::optional<long long> { return 0; });
    return true;
}

// Down pressed `MOVES` times in a focused list of `rows` rows: each time, in ms,
// from the key to the stand-in's reading of the row's place.
constexpr int MOVES = 15;
bool time_moves(wxWindow* list, std::size_t rows, std::vector<long long>& into) {
    const Readings readings;
    const std::string total = " of " + std::to_string(rows);
    const auto settled = [&](std::streamoff from, const std::string& place) {
        return pump_until([&] { return readings.find(from, place); });
    };
    const std::streamoff start = readings.mark();
    list->SetFocus();
    if (!settled(start, "1" + total)) return false;
    for (int i = 2; i <= MOVES + 1; ++i) {
        const std::streamoff from = readings.mark();
        const long long before = now_ms();
        if (!press("Down")) return false;
        const auto heard = settled(from, std::to_string(i) + total);
        if (!heard) return false;
        into.push_back(*heard - before);
    }
    return true;
}

// Orca's speech on a desktop with Orca (speech-dispatcher's protocol log), read for
// when it was given a message holding a text: "[<date> : <usec>] speechd: ..." lines,
// a message's further lines without a stamp of their own.
class OrcaSpeech {
  public:
    OrcaSpeech() {
        const char* log = std::getenv("QUILMO_ORCA_SPEECH_LOG");
        if (log) path_ = log;
    }
    bool present() const { return !path_.empty(); }
    std::streamoff mark() const {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        return in ? static_cast<std::streamoff>(in.tellg()) : 0;
    }
    // Wall milliseconds of the first line after `from` holding `part`, stamped at
    // `after` or later (a line written late may carry an earlier stamp).
    std::optional<long long> find(std::streamoff from, const std::string& part,
                                  long long after = 0) const {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(from);
        std::string line;
        long long stamp = 0;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') {
                const auto close = line.find("] speechd:");
                if (close != std::string::npos) stamp = wall_ms(line.substr(1, close - 1));
            }
            if (stamp >= after && stamp && plain(line).find(part) != std::string::npos)
                return stamp;
        }
        return std::nullopt;
    }
    // The log's lines since `from`, for a failure.
    std::string said(std::streamoff from) const {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(from);
        std::ostringstream out;
        out << in.rdbuf();
        std::string text = out.str();
        return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
    }
    // Until Orca has said nothing for `quiet`.
    void settle(std::chrono::milliseconds quiet) const {
        auto last = mark();
        auto since = Clock::now();
        const auto end = Clock::now() + 10s;
        while (Clock::now() < end && Clock::now() - since < quiet) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
            std::this_thread::sleep_for(5ms);
            if (const auto now = mark(); now != last) last = now, since = Clock::now();
        }
    }
    static long long now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

  private:
    // A line of speech markup as words: tags out, blanks as one.
    static std::string plain(const std::string& line) {
        std::string text;
        bool tag = false;
        for (const char c : line) {
            if (c == '<' || c == '>') {
                tag = c == '<';
                continue;
            }
            if (tag) continue;
            if (c == ' ' && !text.empty() && text.back() == ' ') continue;
            text += c;
        }
        return text;
    }
    // "Thu Dec 17 11:24:11 2026 : 579036", local time.
    static long long wall_ms(const std::string& stamp) {
        std::tm tm{};
        std::istringstream in(stamp);
        long long micros = 0;
        char colon = 0;
        in >> std::get_time(&tm, "%a %b %d %H:%M:%S %Y") >> colon >> micros;
        tm.tm_isdst = -1;
        return static_cast<long long>(std::mktime(&tm)) * 1000 + micros / 1000;
    }
    std::string path_;
};

// Down pressed `MOVES` times where the focus is, from row `first_place`: each time,
// in ms, from the key to Orca's giving speech-dispatcher the row's place.
bool time_orca_moves(std::size_t rows, std::vector<long long>& into) {
    const OrcaSpeech orca;
    orca.settle(800ms);
    for (int i = 2; i <= MOVES + 1; ++i) {
        const std::string place = std::to_string(i) + " of " + std::to_string(rows);
        const std::streamoff from = orca.mark();
        const long long before = OrcaSpeech::now();
        if (!press("Down")) return false;
        const auto heard = pump_until([&] { return orca.find(from, place, before); });
        if (!heard) {
            std::fprintf(stderr, "Orca did not say \"%s\"; it said:\n%s\n", place.c_str(),
                         orca.said(from).c_str());
            return false;
        }
        into.push_back(*heard - before);
        orca.settle(300ms);
    }
    return true;
}

// Orca's reading of the same moves in the program started as a user starts it, and in
// a plain GTK list of five columns in a program of its own (fm_plain_gtk_list.py): each
// started, once Orca has said `opened`, moved through.
bool time_orca_program_moves(const std::vector<std::string>& argv, const std::string& opened,
                             std::size_t rows, std::vector<long long>& into) {
    const OrcaSpeech orca;
    const std::streamoff start = orca.mark();
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (child < 0) return false;
    const bool ok = pump_until([&] { return orca.find(start, opened); }).has_value() &&
                    time_orca_moves(rows, into);
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return ok;
}

// The same moves in the program's list of five columns and in a plain one.
bool time_list_moves(const fs::path& folder, std::size_t rows, std::vector<long long>& ours,
                     std::vector<long long>& plain) {
    auto* frame = new filemanager::QuilmoFileManagerFrame(
        {folder, false}, nullptr, shell::ui_scheduler(),
        [] { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); });
    frame->Show();
    const bool ok = time_moves(frame->file_list(), rows, ours);
    frame->Destroy();
    if (!ok) return false;
    auto* window = new wxFrame(nullptr, wxID_ANY, "Plain list");
    wxArrayString names;
    for (std::size_t i = 0; i < rows; ++i) names.Add("Track " + std::to_string(i) + ".mp3");
    auto* box = new wxListBox(window, wxID_ANY, wxDefaultPosition, wxDefaultSize, names);
    box->SetSelection(0);
    window->Show();
    const bool plain_ok = time_moves(box, rows, plain);
    window->Destroy();
    pump_until([]() -> std::optional<long long> { return 0; });
    return plain_ok;
}

std::string range_text(std::vector<long long> ms) {
    std::sort(ms.begin(), ms.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.3f s (%.3f to %.3f)", bench::median(ms) / 1000.0,
                  ms.front() / 1000.0, ms.back() / 1000.0);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QUILMO_SCREEN_READER_LOG"))
        return bench::run_inside_desktop(QUILMO_SOURCE_DIR, argv);
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const fs::path root =
        (cache && *cache ? fs::path(cache) : fs::path(std::getenv("HOME")) / ".cache") / "quilmo" /
        (bench::quick() ? "fm_listing_bench_quick" : "fm_listing_bench");
    const fs::path folder = root / "folder";
    const fs::path zip = root / "members.zip";
    if (!fs::exists(root / "complete")) {
        fs::remove_all(root);
        fs::create_directories(folder);
        for (int i = 0; i < FILES; ++i)
            std::ofstream(folder / ("Track " + std::to_string(i) + ".mp3")) << i;
        const std::string script =
            "import zipfile,sys\n"
            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
            "    for i in range(int(sys.argv[2])): z.writestr('member %d.txt' % i, str(i))\n";
        platform::run_and_capture({"python3", "-c", script, zip.string(), std::to_string(FILES)},
                                  std::chrono::minutes(10));
        std::ofstream(root / "complete") << "ok";
    }
    // Left by a run that was stopped while a dialog was up.
    std::error_code stray;
    fs::remove(folder / ADDED, stray);
    std::size_t rows = 0;
    const double ours = best_of([&] {
        auto items = filemanager::folder_entries(folder);
        filemanager::sort_items(items, filemanager::SortField::Name, false);
        rows = items.size();
    });
    const double find = best_of([&] {
        platform::run_and_capture(
            {"sh", "-c", "find \"$1\" -maxdepth 1 | sort", "sh", folder.string()},
            std::chrono::minutes(5));
    });
    const double ls = best_of([&] {
        platform::run_and_capture({"ls", "-v", folder.string()}, std::chrono::minutes(5));
    });
    std::printf(
        "folder of %zu files: rows %.3f s, find %.3f s, ls -v %.3f s, ratio to find %.2f (goal "
        "below 1.0)\n",
        rows, ours, find, ls, ours / find);
    bench::result("folder read and sorted", ours, "s", "find -maxdepth 1 | sort", find,
                  bench::Goal::Ratio, 1.0);

    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::puts("the window: no display");
        return 1;
    }
    wxTheApp->CallOnInit();
    const fs::path data =
        fs::temp_directory_path() / ("fm_listing_bench-" + std::to_string(getpid()));
    ::setenv("QUILMO_DATA_ROOT", data.c_str(), 1);
    // FM_LISTING_BENCH_ONLY=moves times the list moves alone, for a quick check.
    const char* only = std::getenv("FM_LISTING_BENCH_ONLY");
    const bool moves_only = only && std::string(only) == "moves";
    WindowTimes times;
    bool complete = true;
    for (int i = 0; i < RUNS && complete && !moves_only; ++i) complete = time_window(folder, times);
    std::error_code ec;
    fs::remove_all(data, ec);
    if (!complete) {
        std::fprintf(stderr, "the stand-in did not read the row within %llds\n",
                     static_cast<long long>(GIVE_UP.count()));
        bench::unmeasured("folder in the window", "the stand-in did not read the row");
        return 1;
    }
    if (!moves_only) {
        const auto seconds = [](const std::vector<long long>& ms) {
            return bench::median(ms) / 1000.0;
        };
        bench::result("window made to first row read", seconds(times.open), "s", "find", find,
                      bench::Goal::Margin, 0.3);
        bench::result("Ctrl+1 to first row read", seconds(times.sort), "s", "find", find,
                      bench::Goal::Margin, 0.3);
        bench::result("F5 to first row read", seconds(times.refresh), "s", "find", find,
                      bench::Goal::Margin, 0.3);
        bench::result("a closed dialog to the row read", seconds(times.back), "s", "find", find,
                      bench::Goal::Margin, 0.3);
        bench::result("a closed dialog over a changed folder to the row read",
                      seconds(times.back_changed), "s", "find", find, bench::Goal::Margin, 0.3);
        std::printf("window, median of %d (fastest to slowest), until the row is read:\n", RUNS);
        std::printf("  made to first row %s\n", range_text(times.open).c_str());
        std::printf("  Ctrl+1            %s\n", range_text(times.sort).c_str());
        std::printf("  F5                %s\n", range_text(times.refresh).c_str());
        std::printf("  dialog closed     %s\n", range_text(times.back).c_str());
        std::printf("  ... folder changed %s\n", range_text(times.back_changed).c_str());
        std::printf("  goal: each within find + 0.3 s = %.3f s (ls -v %.3f s)\n", find + 0.3, ls);
        std::sort(times.where_am_i.begin(), times.where_am_i.end());
        std::printf("  where am I        %.1f us a question (median of %d windows)\n",
                    times.where_am_i[times.where_am_i.size() / 2], RUNS);
    }

    // A list move, from Down to the row read, in a folder of a screenful and more.
    constexpr std::size_t SMALL = 200;
    const fs::path small = root / "small";
    if (!fs::exists(small / ("Track " + std::to_string(SMALL - 1) + ".mp3"))) {
        fs::create_directories(small);
        for (std::size_t i = 0; i < SMALL; ++i)
            std::ofstream(small / ("Track " + std::to_string(i) + ".mp3")) << i;
    }
    std::vector<long long> five, plain;
    if (!time_list_moves(small, SMALL, five, plain)) {
        std::fprintf(stderr, "the stand-in did not read a moved row within %llds\n",
                     static_cast<long long>(GIVE_UP.count()));
        bench::unmeasured("five-column list move", "the stand-in did not read a moved row");
        return 1;
    }
    bench::result("five-column list move, Down to the row read", bench::median(five) / 1000.0, "s",
                  "plain GTK list", bench::median(plain) / 1000.0, bench::Goal::Figure, 0.25);
    std::printf("list move, Down to the row read, median of %d (fastest to slowest):\n", MOVES);
    std::printf("  five columns %s\n", range_text(five).c_str());
    std::printf("  plain list   %s\n", range_text(plain).c_str());
    std::printf("  goal: five columns under 0.250 s\n");

    // Heard through Orca: from Down to the row's place given to speech, beside a plain
    // GTK list of five columns.
    if (OrcaSpeech().present()) {
        std::vector<long long> orca_five, orca_plain;
        const fs::path bench_dir = fs::absolute(argv[0]).parent_path();
        const std::string program =
            (bench_dir.parent_path() / "bin" / "QuilmoFileManager").string();
        const std::string helper =
            (fs::path(QUILMO_SOURCE_DIR) / "filemanager/bench/fm_plain_gtk_list.py").string();
        const std::string first = "1 of " + std::to_string(SMALL);
        if (!time_orca_program_moves({program, small.string()}, first, SMALL, orca_five) ||
            !time_orca_program_moves({"/usr/bin/python3", helper, std::to_string(SMALL)},
                                     "Plain five-column list", SMALL, orca_plain)) {
            bench::unmeasured("five-column list move heard by Orca",
                              "Orca did not say a moved row's place");
        } else {
            bench::result("five-column list move, Down to Orca's speech",
                          bench::median(orca_five) / 1000.0, "s", "plain GTK five-column list",
                          bench::median(orca_plain) / 1000.0, bench::Goal::Margin, 0.05);
            std::printf("list move, Down to Orca's speech, median of %d (fastest to slowest):\n",
                        MOVES);
            std::printf("  five columns (ours)  %s\n", range_text(orca_five).c_str());
            std::printf("  plain GTK, five      %s\n", range_text(orca_plain).c_str());
        }
    } else {
        std::puts(
            "list move heard by Orca: not measured (no Orca on this desktop: with-desktop "
            "--orca)");
    }

    std::size_t members = 0;
    const double ours_zip = best_of([&] {
        auto items = filemanager::archive_entries(zip, "");
        filemanager::sort_items(items, filemanager::SortField::Name, false);
        members = items.size();
    });
    const double unzip = best_of([&] {
        platform::run_and_capture({"unzip", "-l", zip.string()}, std::chrono::minutes(5));
    });
    std::printf(
        "zip root of %zu members: ours %.3f s, unzip -l %.3f s, ratio %.2f (goal below 1.0)\n",
        members, ours_zip, unzip, ours_zip / unzip);
    bench::result("zip root listed", ours_zip, "s", "unzip -l", unzip, bench::Goal::Ratio, 1.0);
    wxEntryCleanup();
    return 0;
}
