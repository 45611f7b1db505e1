// What the user waits for at a program's start, for every window program of the
// suite beside a plain wx frame that links nothing of ours: the time from the
// process start until the stand-in screen reader first reads the window (starts
// interleaved with the plain frame's, median), the resident memory 5 s after the
// start, and what the program costs while it idles: processor time and the main
// thread's wakeups over a window with every program and the frame up together.
// Runs itself inside the virtual desktop when there is none.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

const int RUNS = bench::sized(5, 1);
// The resident memory is read this long after the start.
const auto RESIDENT_AFTER = std::chrono::seconds(5);
// Every program idles together this long before and while it is measured.
const auto IDLE_SETTLE = std::chrono::seconds(bench::sized(5, 1));
const auto IDLE_WINDOW = std::chrono::seconds(bench::sized(60, 2));
constexpr auto GIVE_UP = std::chrono::seconds(30);
constexpr int HAND_OVER_RETRIES = 3;

// In the program list but no window of their own: the command-line tools.
const char* const CONSOLE_PROGRAMS[] = {"QuilmoWindowBookmarks"};
const std::string PLAIN = "plain wx frame";

// The goals: every program first heard within 1.3 times the plain frame, at most
// 10 MiB more resident, and asleep when idle.
constexpr double START_RATIO_GOAL = 1.3;
constexpr double RESIDENT_MARGIN_MIB = 10.0;
constexpr double WAKEUPS_PER_SECOND_GOAL = 1.0;
constexpr double IDLE_CPU_SECONDS_PER_MINUTE_GOAL = 0.02;

long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The stand-in's log read on as it grows: the time of the first reading per pid.
class ReadingLog {
  public:
    explicit ReadingLog(fs::path file) : file_(std::move(file)) {
        std::error_code ec;
        offset_ = fs::file_size(file_, ec);
        if (ec) offset_ = 0;
    }

    std::optional<long long> first_reading(int pid) {
        catch_up();
        auto found = first_.find(pid);
        if (found == first_.end()) return std::nullopt;
        return found->second;
    }

  private:
    void catch_up() {
        std::ifstream in(file_, std::ios::binary);
        if (!in) return;
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof()) break;  // a line still being written: read it whole next time
            offset_ += line.size() + 1;
            const auto record = nlohmann::json::parse(line, nullptr, false);
            if (!record.is_object() || record.value("kind", "") != "read") continue;
            first_.emplace(record.value("pid", 0), record.value("t", 0LL));
        }
    }

    fs::path file_;
    std::uintmax_t offset_ = 0;
    std::map<int, long long> first_;
};

struct Subject {
    std::string name;
    std::vector<std::string> argv;
    platform::SpawnOptions options;
};

// A started subject, once the stand-in has read its window.
struct Started {
    std::unique_ptr<platform::ChildProcess> child;
    long long spawned_ms = 0;
    long long heard_ms = -1;  // from the spawn; -1 when never heard
};

template <typename Between>
Started start(const Subject& subject, ReadingLog& log, Between between) {
    Started started;
    started.spawned_ms = monotonic_ms();
    started.child = std::make_unique<platform::ChildProcess>(subject.argv, subject.options);
    const auto deadline = Clock::now() + GIVE_UP;
    while (Clock::now() < deadline && started.child->running()) {
        if (auto t = log.first_reading(started.child->pid())) {
            started.heard_ms = *t - started.spawned_ms;
            break;
        }
        between();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return started;
}

long long median(std::vector<long long> values) {
    return values.empty() ? -1 : bench::median(std::move(values));
}

std::string proc_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A "Name:   value" field of a /proc status file, or -1.
long long status_field(const std::string& status, const std::string& field) {
    const auto at = status.find("\n" + field + ":");
    if (at == std::string::npos) return -1;
    return std::atoll(status.c_str() + at + field.size() + 2);
}

double resident_mib(int pid) {
    const long long kib =
        status_field(proc_text("/proc/" + std::to_string(pid) + "/status"), "VmRSS");
    return kib < 0 ? -1 : double(kib) / 1024.0;
}

// Processor time of every thread of the process, in seconds.
double cpu_seconds(int pid) {
    const std::string stat = proc_text("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// Times the main thread went to sleep and was woken.
long long main_thread_wakeups(int pid) {
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    return status_field(proc_text(task + "/status"), "voluntary_ctxt_switches");
}

struct Idle {
    double cpu = 0;
    long long wakeups = 0;
};

Idle idle_counters(int pid) { return {cpu_seconds(pid), main_thread_wakeups(pid)}; }

std::vector<std::string> window_programs(const fs::path& bin) {
    std::vector<std::string> names;
    std::ifstream list(bin / "programs.txt");
    for (std::string name; std::getline(list, name);) {
        if (name.empty() || std::find(std::begin(CONSOLE_PROGRAMS), std::end(CONSOLE_PROGRAMS),
                                      name) != std::end(CONSOLE_PROGRAMS))
            continue;
        names.push_back(name);
    }
    return names;
}

// A home and data root of its own for each subject, kept over its starts as a
// user's is; the media centre is told a closed port for its station directory.
platform::SpawnOptions isolated(const fs::path& root) {
    fs::create_directories(root / "QuilmoData" / "MediaCentre");
    std::ofstream(root / "QuilmoData" / "MediaCentre" / "settings.json")
        << R"({"maker_server_url": "http://127.0.0.1:9"})";
    platform::SpawnOptions options;
    options.env = {{"HOME", root.string()},
                   {"QUILMO_DATA_ROOT", (root / "QuilmoData").string()},
                   {"XDG_CONFIG_HOME", (root / ".config").string()},
                   {"XDG_DATA_HOME", (root / ".local" / "share").string()},
                   {"GDK_BACKEND", "x11"}};
    options.new_process_group = true;
    return options;
}

}  // namespace

int main(int, char** argv) {
    if (!std::getenv("QUILMO_SCREEN_READER_LOG"))
        return bench::run_inside_desktop(QUILMO_SOURCE_DIR, argv);

    const fs::path tree = platform::executable_path().parent_path().parent_path();
    const fs::path root =
        fs::temp_directory_path() / ("quilmo-startup-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);

    std::vector<Subject> subjects;
    subjects.push_back(
        {PLAIN, {(tree / "test-bin" / "plain_frame").string()}, isolated(root / "plain")});
    for (const auto& name : window_programs(tree / "bin"))
        subjects.push_back({name, {(tree / "bin" / name).string()}, isolated(root / name)});
    const Subject& plain = subjects.front();
    if (subjects.size() < 2) {
        bench::unmeasured("start to first reading", "no program list in the tree");
        return 1;
    }

    ReadingLog log(std::getenv("QUILMO_SCREEN_READER_LOG"));
    auto nothing = [] {};
    // A start that ends unheard at once handed itself to an instance another user
    // of this machine runs (a test, say): that start is made again, a few times.
    auto heard_once = [&](const Subject& subject) {
        for (int attempt = 0; attempt < HAND_OVER_RETRIES; ++attempt) {
            Started started = start(subject, log, nothing);
            const bool handed_over = started.heard_ms < 0 && !started.child->running();
            started.child->terminate();
            if (!handed_over) return started.heard_ms;
            std::printf("%s ended unheard at its start (another instance runs); again\n",
                        subject.name.c_str());
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        return -1LL;
    };

    // Each program's starts beside the plain frame's, one process at a time; a
    // first start of each, not counted, makes its data folder and warms the caches.
    std::map<std::string, std::vector<long long>> heard, plain_beside;
    if (!bench::quick())
        for (const auto& subject : subjects) heard_once(subject);
    for (int run = 0; run < RUNS; ++run)
        for (std::size_t i = 1; i < subjects.size(); ++i) {
            plain_beside[subjects[i].name].push_back(heard_once(plain));
            heard[subjects[i].name].push_back(heard_once(subjects[i]));
        }

    // Then all of them up together: each one's memory 5 s after its own start,
    // and their idle cost over one window.
    std::vector<Started> running;
    std::vector<double> resident(subjects.size(), -1);
    auto read_due = [&] {
        const long long now = monotonic_ms();
        for (std::size_t i = 0; i < running.size(); ++i)
            if (resident[i] < 0 &&
                now - running[i].spawned_ms >=
                    std::chrono::duration_cast<std::chrono::milliseconds>(RESIDENT_AFTER).count())
                resident[i] = resident_mib(running[i].child->pid());
    };
    for (const auto& subject : subjects) running.push_back(start(subject, log, read_due));
    while (std::count(resident.begin(), resident.end(), -1.0) > 0 &&
           std::all_of(running.begin(), running.end(),
                       [](Started& s) { return s.child->running(); })) {
        read_due();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(IDLE_SETTLE);
    std::vector<Idle> before, after;
    for (auto& s : running) before.push_back(idle_counters(s.child->pid()));
    std::this_thread::sleep_for(IDLE_WINDOW);
    for (auto& s : running) after.push_back(idle_counters(s.child->pid()));
    std::vector<bool> stayed;
    for (auto& s : running) stayed.push_back(s.child->running());
    for (auto& s : running) s.child->terminate();
    fs::remove_all(root);

    const double window_s = std::chrono::duration<double>(IDLE_WINDOW).count();
    auto cpu_per_minute = [&](std::size_t i) {
        return (after[i].cpu - before[i].cpu) * 60.0 / window_s;
    };
    auto wakeups_per_second = [&](std::size_t i) {
        return double(after[i].wakeups - before[i].wakeups) / window_s;
    };
    const double plain_resident = resident[0];
    std::printf("%-24s %9s %9s %7s %9s %9s %9s\n", "", "start ms", "plain ms", "ratio", "RSS MiB",
                "CPU s/min", "wakeups/s");
    std::printf("%-24s %9s %9lld %7s %9.1f %9.3f %9.2f\n", PLAIN.c_str(), "",
                median(plain_beside.begin()->second), "", plain_resident, cpu_per_minute(0),
                wakeups_per_second(0));
    std::vector<double> ratios;
    bool failed = false;
    for (std::size_t i = 1; i < subjects.size(); ++i) {
        const std::string& name = subjects[i].name;
        const auto& ours = heard[name];
        const auto& peer = plain_beside[name];
        const bool heard_all = std::count(ours.begin(), ours.end(), -1) == 0 &&
                               std::count(peer.begin(), peer.end(), -1) == 0;
        const long long a = median(ours), b = median(peer);
        if (heard_all && b > 0) ratios.push_back(double(a) / double(b));
        std::printf("%-24s %9lld %9lld %7.2f %9.1f %9.3f %9.2f%s\n", name.c_str(), a, b,
                    b > 0 ? double(a) / double(b) : 0.0, resident[i], cpu_per_minute(i),
                    wakeups_per_second(i), stayed[i] ? "" : "  (ended by itself)");
        if (!heard_all) {
            bench::unmeasured(name + " start to first reading", "a start was not heard");
            failed = true;
        } else {
            bench::result(name + " start to first reading", double(a), "ms", PLAIN, double(b),
                          bench::Goal::Ratio, START_RATIO_GOAL);
        }
        if (resident[i] < 0 || plain_resident < 0 || !stayed[i] || !stayed[0]) {
            bench::unmeasured(name + " idle", "the program or the plain frame did not stay up");
            failed = true;
            continue;
        }
        bench::result(name + " resident 5 s after start", resident[i], "MiB", PLAIN, plain_resident,
                      bench::Goal::Margin, RESIDENT_MARGIN_MIB);
        bench::result(name + " idle wakeups (main thread)", wakeups_per_second(i), "/s", PLAIN,
                      wakeups_per_second(0), bench::Goal::Figure, WAKEUPS_PER_SECOND_GOAL);
        bench::result(name + " idle processor time", cpu_per_minute(i), "s/min", PLAIN,
                      cpu_per_minute(0), bench::Goal::Figure, IDLE_CPU_SECONDS_PER_MINUTE_GOAL);
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        std::printf(
            "start ratios: median %.2f, highest %.2f (goal <= %.1f; medians of %d starts,"
            " each program's beside the plain frame's interleaved with it)\n",
            ratios[ratios.size() / 2], ratios.back(), START_RATIO_GOAL, RUNS);
    }
    return failed ? 1 : 0;
}
