// 50 plays of a 0.2 s pack WAV at volume 70 through the sound manager to the
// virtual desktop's null sink, beside 50 paplay runs of the same scaled copy.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/bench/bench_support.h"
#include "social/core/sound_manager.h"

namespace fs = std::filesystem;

namespace {

// The number of plays comes from the bench helper, so totals below are divided by PLAYS and never
// by a literal 50.
const int PLAYS = quilmo::bench::sized(50, 5);
constexpr int VOLUME = 70;

}  // namespace

int main(int, char** argv) {
    // Without this variable the run is handed to run_inside_desktop with the same arguments, and
    // its result becomes the exit code; nothing below is reached in that process.
    if (!std::getenv("QUILMO_SCREEN_READER_LOG"))
        return quilmo::bench::run_inside_desktop(QUILMO_SOURCE_DIR, argv);
    ::setenv("PULSE_SINK", "Speakers", 1);
    const fs::path data = fs::temp_directory_path() / "quilmo-social-sound-bench";
    // Clears what an earlier run left behind, for instance one that returned early when paplay
    // failed.
    fs::remove_all(data);
    // The folder and file names must match the "Bench" and "home" passed to play() below.
    const fs::path pack = data / "Sounds" / "Bench";
    fs::create_directories(pack);
    const fs::path wav = pack / "home.wav";
    if (std::system(
            ("sox -n -r 44100 -b 16 -c 2 '" + wav.string() + "' synth 0.2 sine 440 2>/dev/null")
                .c_str()) != 0) {
        std::fprintf(stderr, "sox failed\n");
        return 1;
    }

    double ours = 0;
    fs::path copy;
    {
        quilmo::social::SoundManager sounds(data);
        // Called before the clock starts, so this call is not timed, and the path is kept because
        // paplay plays the same file later.
        copy = sounds.volume_adjusted_wav(wav, VOLUME);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < PLAYS; ++i) {
            sounds.play("home", "Bench", VOLUME);
            // Waiting here keeps the plays one after another, like the blocking paplay runs;
            // without it the loop could time little more than the requests.
            sounds.wait_until_idle(std::chrono::seconds(10));
        }
        ours = quilmo::bench::seconds_since(start);
    }

    const std::string command = "paplay '" + copy.string() + "'";
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < PLAYS; ++i)
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "paplay failed\n");
            return 1;
        }
    // This time also covers starting a shell and a paplay process for each run.
    const double peer = quilmo::bench::seconds_since(start);
    fs::remove_all(data);

    std::printf("SoundManager, %d plays of 0.2 s at volume %d: %.2f s (%.0f ms a play)\n", PLAYS,
                VOLUME, ours, ours * 1000 / PLAYS);
    std::printf("paplay, %d runs of the scaled copy:          %.2f s (%.0f ms a play)\n", PLAYS,
                peer, peer * 1000 / PLAYS);
    std::printf("ratio: %.2fx (goal <= 1.0x)\n", ours / peer);
    quilmo::bench::result("sound plays", ours * 1000 / PLAYS, "ms", "paplay", peer * 1000 / PLAYS,
                          quilmo::bench::Goal::Ratio, 1.0);
    return 0;
}
