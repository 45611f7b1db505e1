// Start-up time of the media centre: from process start of
// `QuilmoMediaCentre --task podcasts` until the stand-in screen reader logs the
// spoken "Podcasts.", beside a bare frame that shows one named list (until the
// stand-in reads that list's focus). Runs itself inside the virtual desktop when
// there is none.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"

namespace fs = std::filesystem;
using namespace quilmo;

namespace {

const int RUNS = bench::sized(5, 2);
constexpr auto GIVE_UP = std::chrono::seconds(30);

long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

std::uintmax_t log_size(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

// The log time of the first record from `pid` of `kind` whose text starts with `text`.
std::optional<long long> find_record(const fs::path& log, std::uintmax_t offset, int pid,
                                     const std::string& kind, const std::string& text) {
    std::ifstream in(log, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    for (std::string line; std::getline(in, line);) {
        const auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_object() || record.value("pid", 0) != pid ||
            record.value("kind", "") != kind || record.value("text", "").rfind(text, 0) != 0)
            continue;
        return record.value("t", 0LL);
    }
    return std::nullopt;
}

/// Milliseconds from the spawn until the stand-in logged the record, or -1.
long long time_to_record(const std::vector<std::string>& argv, const platform::SpawnOptions& env,
                         const std::string& kind, const std::string& text) {
    const fs::path log = std::getenv("QUILMO_SCREEN_READER_LOG");
    const auto offset = log_size(log);
    const long long started = monotonic_ms();
    platform::ChildProcess child(argv, env);
    const auto deadline = std::chrono::steady_clock::now() + GIVE_UP;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto t = find_record(log, offset, child.pid(), kind, text)) {
            child.terminate();
            return *t - started;
        }
        if (!child.running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    child.terminate();
    return -1;
}

}  // namespace

int main(int, char** argv) {
    if (!std::getenv("QUILMO_SCREEN_READER_LOG"))
        return bench::run_inside_desktop(QUILMO_SOURCE_DIR, argv);

    const fs::path bin = platform::executable_path().parent_path().parent_path() / "bin";
    const fs::path root =
        fs::temp_directory_path() / ("quilmo-startup-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "QuilmoData" / "MediaCentre");
    // No download of the station directory: a closed port refuses at once.
    std::ofstream(root / "QuilmoData" / "MediaCentre" / "settings.json")
        << R"({"maker_server_url": "http://127.0.0.1:9"})";
    platform::SpawnOptions env;
    env.env = {{"HOME", root.string()},
               {"QUILMO_DATA_ROOT", (root / "QuilmoData").string()},
               {"XDG_CONFIG_HOME", (root / ".config").string()},
               {"GDK_BACKEND", "x11"}};

    std::vector<long long> ours, peer;
    for (int i = 0; i < RUNS; ++i) {
        ours.push_back(time_to_record({(bin / "QuilmoMediaCentre").string(), "--task", "podcasts"},
                                      env, "speak", "Podcasts."));
        peer.push_back(
            time_to_record({(bin.parent_path() / "test-bin" / "bare_list_frame").string()}, env,
                           "read", "Podcasts"));
    }
    fs::remove_all(root);
    if (std::count(ours.begin(), ours.end(), -1) || std::count(peer.begin(), peer.end(), -1)) {
        std::fprintf(stderr, "a start was not heard within %llds\n",
                     static_cast<long long>(GIVE_UP.count()));
        bench::unmeasured("start to first speech", "a start was not heard");
        return 1;
    }
    const long long a = bench::median(ours), b = bench::median(peer);
    std::printf("QuilmoMediaCentre --task podcasts until \"Podcasts.\": %lld ms (median of %d)\n",
                a, RUNS);
    std::printf("bare frame with one named list until it is read: %lld ms\n", b);
    std::printf("ratio: %.2f (goal <= 1.3)\n", b > 0 ? double(a) / double(b) : 0.0);
    bench::result("start to first speech", double(a), "ms", "bare wx frame", double(b),
                  bench::Goal::Ratio, 1.3);
    return 0;
}
