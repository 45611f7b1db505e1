// From process start of `QuilmoMediaCentre --open-file tone.mp3` until its mpv
// reports time-pos > 0, beside `mpv --no-video --ao=null` on the same file until
// its first time-pos. Runs itself inside the virtual desktop when there is none.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <quilmo/platform/local_socket.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <nlohmann/json.hpp>

#include "base/bench/bench_support.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace std::chrono_literals;

namespace {

const int RUNS = bench::sized(5, 2);
constexpr auto GIVE_UP = 30s;

// time-pos of the mpv listening at `socket`, or none.
std::optional<double> time_pos(const fs::path& socket) {
    platform::LocalSocket connection;
    std::string error;
    if (!connection.connect(socket, error)) return std::nullopt;
    if (!connection.write_all(R"({"command":["get_property","time-pos"]})"
                              "\n"))
        return std::nullopt;
    std::string reply;
    while (reply.find('\n') == std::string::npos) {
        auto chunk = connection.read_some(500ms);
        if (!chunk || chunk->empty()) return std::nullopt;
        reply += *chunk;
    }
    const auto message = nlohmann::json::parse(reply.substr(0, reply.find('\n')), nullptr, false);
    if (!message.is_object() || !message.contains("data") || !message["data"].is_number())
        return std::nullopt;
    return message["data"].get<double>();
}

// The socket whose name starts with `prefix` in the runtime folder, once there.
std::optional<fs::path> socket_named(const std::string& prefix) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(platform::runtime_folder(), ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) return entry.path();
    return std::nullopt;
}

/// Milliseconds from the spawn until the mpv behind `prefix` (made from the
/// child's pid when `by_pid`) plays, or -1.
long long time_to_play(const std::vector<std::string>& argv, const platform::SpawnOptions& env,
                       const std::string& prefix, bool by_pid) {
    const auto started = std::chrono::steady_clock::now();
    platform::ChildProcess child(argv, env);
    const std::string wanted = by_pid ? prefix + std::to_string(child.pid()) + "-" : prefix;
    while (std::chrono::steady_clock::now() - started < GIVE_UP) {
        if (auto socket = socket_named(wanted)) {
            if (auto t = time_pos(*socket); t && *t > 0) {
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - started)
                                      .count();
                child.terminate();
                return took;
            }
        }
        if (!child.running()) break;
        std::this_thread::sleep_for(2ms);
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

    std::vector<long long> ours, peer;
    for (int i = 0; i < RUNS; ++i) {
        ours.push_back(
            time_to_play({(bin / "QuilmoMediaCentre").string(), "--open-file", tone.string()}, env,
                         "quilmo-media-centre-mpv-app-", true));
        const fs::path socket =
            platform::runtime_folder() / ("quilmo-open-file-bench-mpv-" + std::to_string(i));
        peer.push_back(time_to_play({"mpv", "--no-video", "--ao=null", "--no-config",
                                     "--input-ipc-server=" + socket.string(), tone.string()},
                                    env, socket.filename().string(), false));
        std::error_code ec;
        fs::remove(socket, ec);
    }
    fs::remove_all(root);
    if (std::count(ours.begin(), ours.end(), -1) || std::count(peer.begin(), peer.end(), -1)) {
        std::fprintf(stderr, "a start did not play within %llds\n",
                     static_cast<long long>(GIVE_UP.count()));
        bench::unmeasured("--open-file to audio", "a start did not play");
        return 1;
    }
    const long long a = bench::median(ours), b = bench::median(peer);
    std::printf("QuilmoMediaCentre --open-file until time-pos > 0: %lld ms (median of %d)\n", a,
                RUNS);
    std::printf("mpv --no-video --ao=null until its first time-pos: %lld ms\n", b);
    std::printf("difference: %lld ms (goal <= 150)\n", a - b);
    bench::result("--open-file to audio", double(a), "ms", "mpv alone", double(b),
                  bench::Goal::Margin, 150);
    return 0;
}
