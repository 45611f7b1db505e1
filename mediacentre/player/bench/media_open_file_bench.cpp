// From process start of `QuilmoMediaCentre --open-file tone.mp3` until its sound
// reaches the sound server, beside `mpv --no-video tone.mp3` playing to the same
// server: both sides are timed at the first samples on the default sink's monitor,
// which is where the user starts to hear. Runs itself inside the virtual desktop
// (its PulseAudio with null sinks) when there is none.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace std::chrono_literals;

namespace {

const int RUNS = bench::sized(5, 2);
constexpr auto GIVE_UP = 30s;

// 16-bit mono samples of the default sink's monitor, as they reach the server.
class SinkMonitor {
  public:
    SinkMonitor()
        : parec_({"parec", "--device=@DEFAULT_MONITOR@", "--raw", "--format=s16le",
                  "--rate=" + std::to_string(RATE), "--channels=1", "--latency-msec=2"},
                 piped()) {}

    /// Reads until `quiet` of silent audio has come in a row (what a player left
    /// in the sink has drained), or false when the monitor ends.
    bool wait_for_silence(std::chrono::milliseconds quiet) {
        const std::size_t wanted = static_cast<std::size_t>(RATE * quiet.count() / 1000);
        std::size_t silent = 0;
        while (silent < wanted) {
            auto chunk = next();
            if (!chunk) return false;
            silent = loud(*chunk) ? 0 : silent + chunk->size() / 2;
        }
        return true;
    }

    /// Milliseconds from `since` until a chunk with sound arrives, -1 when none
    /// does before the bound or `alive` turns false.
    template <typename Alive>
    long long until_sound(std::chrono::steady_clock::time_point since, Alive alive) {
        while (std::chrono::steady_clock::now() - since < GIVE_UP) {
            auto chunk = next();
            if (!chunk) return -1;
            if (loud(*chunk))
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - since)
                    .count();
            if (!alive()) return -1;
        }
        return -1;
    }

  private:
    static constexpr int RATE = 48000;

    static platform::SpawnOptions piped() {
        platform::SpawnOptions options;
        options.stdout_mode = platform::StdioMode::Pipe;
        return options;
    }

    // Whole samples only: a chunk may end inside one.
    std::optional<std::string> next() {
        for (;;) {
            auto chunk = parec_.read_some(platform::ChildStream::Stdout, 50ms);
            if (!chunk) return std::nullopt;
            carry_ += *chunk;
            const std::size_t whole = carry_.size() & ~std::size_t{1};
            if (whole == 0) continue;
            std::string samples = carry_.substr(0, whole);
            carry_.erase(0, whole);
            return samples;
        }
    }

    static bool loud(const std::string& samples) {
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            std::int16_t value;
            std::memcpy(&value, samples.data() + i, 2);
            if (value > 256 || value < -256) return true;
        }
        return false;
    }

    platform::ChildProcess parec_;
    std::string carry_;
};

/// Milliseconds from the spawn of `argv` until its sound reaches the server, or -1.
long long time_to_sound(SinkMonitor& monitor, const std::vector<std::string>& argv,
                        const platform::SpawnOptions& env) {
    if (!monitor.wait_for_silence(300ms)) return -1;
    const auto started = std::chrono::steady_clock::now();
    platform::ChildProcess child(argv, env);
    const long long took = monitor.until_sound(started, [&] { return child.running(); });
    child.terminate();
    return took;
}

}  // namespace

int main(int, char** argv) {
    if (!std::getenv("QUILMO_SCREEN_READER_LOG"))
        return bench::run_inside_desktop(QUILMO_SOURCE_DIR, argv);

    const fs::path bin = platform::executable_path().parent_path().parent_path() / "bin";
    const fs::path root =
        fs::temp_directory_path() / ("quilmo-open-file-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "QuilmoData" / "MediaCentre");
    std::ofstream(root / "QuilmoData" / "MediaCentre" / "settings.json")
        << R"({"maker_server_url": "http://127.0.0.1:9"})";
    const fs::path tone = root / "tone.mp3";
    const auto made = platform::run_and_capture({"ffmpeg", "-hide_banner", "-loglevel", "error",
                                                 "-f", "lavfi", "-i", "sine=d=360", tone.string()},
                                                60s);
    if (made.exit_code != 0) {
        std::fprintf(stderr, "ffmpeg could not make the tone: %s\n", made.stderr_text.c_str());
        return 1;
    }
    platform::SpawnOptions env;
    env.env = {{"HOME", root.string()},
               {"QUILMO_DATA_ROOT", (root / "QuilmoData").string()},
               {"XDG_CONFIG_HOME", (root / ".config").string()},
               {"GDK_BACKEND", "x11"}};

    SinkMonitor monitor;
    std::vector<long long> ours, peer;
    // One start of each first, unmeasured: the files and libraries come from the
    // page cache for every timed start, as for a user's second play.
    for (int i = -1; i < RUNS; ++i) {
        const long long a = time_to_sound(
            monitor, {(bin / "QuilmoMediaCentre").string(), "--open-file", tone.string()}, env);
        const long long b =
            time_to_sound(monitor, {"mpv", "--no-video", "--no-config", tone.string()}, env);
        if (i < 0) continue;
        ours.push_back(a);
        peer.push_back(b);
    }
    fs::remove_all(root);
    if (std::count(ours.begin(), ours.end(), -1) || std::count(peer.begin(), peer.end(), -1)) {
        std::fprintf(stderr, "a start was not heard at the sound server within %llds\n",
                     static_cast<long long>(GIVE_UP.count()));
        bench::unmeasured("--open-file to audio", "a start was not heard");
        return 1;
    }
    const long long a = bench::median(ours), b = bench::median(peer);
    std::printf(
        "QuilmoMediaCentre --open-file until its sound reaches the server: %lld ms"
        " (median of %d)\n",
        a, RUNS);
    std::printf("mpv --no-video until its sound reaches the server: %lld ms\n", b);
    std::printf("difference: %lld ms (goal <= 150)\n", a - b);
    bench::result("--open-file to audio", double(a), "ms", "mpv alone", double(b),
                  bench::Goal::Margin, 150);
    return 0;
}
