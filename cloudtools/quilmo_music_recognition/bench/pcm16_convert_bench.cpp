// 30 s of 48 kHz stereo 32-bit float turned into 16-bit samples by the recorders'
// conversion, beside sox doing the same from and to raw files; the best of five.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "shell/pcm16.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

// The sox time covers starting the process and reading and writing files, while ours runs on bytes
// already in memory.
int main() {
    const std::size_t seconds = bench::sized(30u, 5u);
    // For 30 s this is 30 * 48000 * 2 = 2,880,000 samples, or 11,520,000 bytes of float.
    const std::size_t samples = seconds * 48000u * 2u;
    std::vector<float> data(samples);
    // The peak of 0.8 stays inside the float range of -1 to 1, so no sample has to be clipped.
    for (std::size_t i = 0; i < samples; ++i)
        data[i] = 0.8f * std::sin(static_cast<float>(i) * 0.0123f);
    const std::string raw(reinterpret_cast<const char*>(data.data()), samples * 4);
    // The process id keeps two benches running at once out of each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("quilmo-pcm16-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // sox reads it.
    std::ofstream(dir / "in.raw", std::ios::binary) << raw;
    // The format must describe raw exactly: a frame is 2 channels of 4 bytes, hence a block_align
    // of 8.
    shell::MixFormat format;
    format.format_tag = 3;
    format.bits_per_sample = 32;
    format.sample_rate = 48000;
    format.channels = 2;
    format.block_align = 8;
    // Far above any real time, so the first run replaces both through std::min.
    double ours = 1e30, sox = 1e30;
    std::size_t out_bytes = 0;
    const int runs = bench::sized(5, 2);
    bool sox_ran = true;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        out_bytes = shell::convert_to_pcm16(raw, format)->size();
        ours = std::min(ours, bench::seconds_since(start));
        start = Clock::now();
        // The call stands before the && so that sox is run and timed in each round, and one failed
        // round keeps sox_ran false.
        sox_ran = platform::run_and_capture(
                      {"sox", "-t", "f32", "-r", "48000", "-c", "2", (dir / "in.raw").string(),
                       "-b", "16", "-e", "signed-integer", (dir / "out.raw").string()},
                      std::chrono::minutes(2))
                          .exit_code == 0 &&
                  sox_ran;
        sox = std::min(sox, bench::seconds_since(start));
    }
    std::printf(
        "%zu s of float32 to 16-bit: ours %.4f s (%zu bytes), sox %.4f s, ratio %.2f (goal 0.5 or "
        "below)\n",
        seconds, ours, out_bytes, sox, ours / sox);
    // Removed before the check on sox, so both ways out leave no files behind.
    fs::remove_all(dir);
    if (!sox_ran) {
        bench::unmeasured("float32 to 16-bit", "sox failed");
        return 1;
    }
    bench::result("float32 to 16-bit", ours * 1000, "ms", "sox", sox * 1000, bench::Goal::Ratio,
                  0.5);
    return 0;
}
