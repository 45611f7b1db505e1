// The batch tag editor's folder load (list, order, read every file's tags) over
// 2,000 small tagged files, beside ffprobe started once per file on the same files.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "mediacentre/dialogs/batch_tag_loader.h"
#include "mediacentre/engine/audio_tags.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

// Must not exceed 10,000: make_files pads the index to four digits, and 4 - n.size() would wrap
// round for a longer one.
const int FILES = quilmo::bench::sized(2000, 200);
const int RUNS = quilmo::bench::sized(3, 1);
// A process per file costs a fifth of a second on a busy machine: the rate is taken
// over as many files as this allows, so the run stays short.
const auto FFPROBE_BUDGET = std::chrono::seconds(quilmo::bench::sized(60, 5));

// Output is captured, so the tool's text appears only on failure, on stderr and away from the
// report.
bool run_quietly(const std::vector<std::string>& argv) {
    const auto result = platform::run_and_capture(argv, std::chrono::seconds(60));
    if (result.exit_code != 0)
        std::fprintf(stderr, "%s failed: %s%s\n", argv[0].c_str(), result.stderr_text.c_str(),
                     result.error.c_str());
    return result.exit_code == 0;
}

// Encodes 0.2 seconds of silence at 8,000 Hz mono, which is 1,600 samples, so the files stay small
// and tag reading is not buried under audio data.
bool make_source(const fs::path& file, const std::string& codec) {
    return run_quietly({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "anullsrc=r=8000:cl=mono", "-t", "0.2", "-c:a", codec, file.string()});
}

/// 2,000 files: nine in ten MP3, the rest FLAC and M4A, each with its own tags.
bool make_files(const fs::path& folder) {
    // The sources sit beside the music folder and not in it, so the timed load does not count
    // them.
    const fs::path sources = folder / "sources";
    fs::create_directories(sources);
    const fs::path mp3 = sources / "source.mp3", flac = sources / "source.flac",
                   m4a = sources / "source.m4a";
    // The encoder runs three times in all; the many files are copies of these three.
    if (!make_source(mp3, "libmp3lame") || !make_source(flac, "flac") || !make_source(m4a, "aac"))
        return false;
    const fs::path music = folder / "music";
    fs::create_directories(music);
    for (int i = 0; i < FILES; ++i) {
        // In each run of 20 indexes, 0 gives FLAC, 10 gives M4A and the other 18 give MP3. For
        // 2,000 files that makes 100, 100 and 1,800.
        const fs::path& source = i % 20 == 0 ? flac : i % 20 == 10 ? m4a : mp3;
        const std::string n = std::to_string(i);
        const fs::path file =
            music / ("Track " + std::string(4 - n.size(), '0') + n + source.extension().string());
        fs::copy_file(source, file, fs::copy_options::overwrite_existing);
        // Index 40, for example, becomes "Track 0040.flac" with Artist 3, Album 40 and track
        // number 5. The differing moduli vary the combinations from file to file.
        media::write_audio_tags(file, {{"title", "Song " + n},
                                       {"artist", "Artist " + std::to_string(i % 37)},
                                       {"album", "Album " + std::to_string(i % 101)},
                                       {"track_number", std::to_string(i % 12 + 1)},
                                       {"genre", "Jazz"},
                                       {"date", "2024"},
                                       {"comment", "generated for the benchmark"}});
    }
    return true;
}

}  // namespace

int main() {
    // The process id keeps benchmarks running at the same time out of each other's folders.
    const fs::path folder =
        fs::temp_directory_path() / ("quilmo-tag-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    if (!make_files(folder)) return 1;
    const fs::path music = folder / "music";

    // Larger than any real run, so the first measured time replaces it.
    double ours = 1e30;
    std::size_t loaded = 0, unreadable = 0;
    for (int run = 0; run < RUNS; ++run) {
        const auto start = Clock::now();
        const auto entries = media::load_batch_tag_folder(music, false);
        ours = std::min(ours, std::chrono::duration<double>(Clock::now() - start).count());
        // Overwritten by each run: the counts describe the last run, while the time is the best of
        // them all.
        loaded = entries.size();
        unreadable = std::count_if(entries.begin(), entries.end(),
                                   [](const auto& e) { return !e.error.empty(); });
    }

    // Listed before the clock starts, so the ffprobe time holds no folder listing.
    const auto files = media::list_batch_tag_files(music, false);
    const auto start = Clock::now();
    std::size_t probed = 0;
    for (const auto& file : files) {
        // Checked before each launch, so the last process may run past the budget. The count
        // probed can then be smaller than the number of files.
        if (Clock::now() - start > FFPROBE_BUDGET) break;
        // True adds one. A failed process adds nothing to the count, though its time is still
        // measured.
        probed += run_quietly({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of",
                               "json", file.string()});
    }
    const double ffprobe = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("batch tag load: %zu files (%zu unreadable) in %.3f s, %.0f files/s (best of %d)\n",
                loaded, unreadable, ours, loaded / ours, RUNS);
    std::printf("ffprobe, one process per file: %zu of the same files in %.3f s, %.1f files/s\n",
                probed, ffprobe, probed / ffprobe);
    std::printf("ratio (batch load / ffprobe files per second): %.1f\n",
                (loaded / ours) / (probed / ffprobe));
    // Removed before the check below, so both the failing and the normal exit leave no files
    // behind.
    fs::remove_all(folder);
    // Also guards the divisions in the result call, which need loaded and probed to be above zero.
    if (loaded != static_cast<std::size_t>(FILES) || unreadable != 0 || probed == 0) {
        quilmo::bench::unmeasured("batch tag load per file", "files were not read");
        return 1;
    }
    // Each time is divided by its own file count, because the two sides may have covered different
    // numbers of files. A load of 2,000 files in 1 second would give 0.5 ms.
    quilmo::bench::result("batch tag load per file", ours / loaded * 1000, "ms", "ffprobe",
                          ffprobe / probed * 1000, quilmo::bench::Goal::None, 0);
    return 0;
}
