// Zipping a generated tree (10,000 files, about 60 MB, half text and half noise, in
// 200 folders) with the worker Create zip archive runs, beside `zip -r -q` of the
// same tree at the same compression level. The tree is made once in the cache.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "filemanager/zip_writer.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

// Both pairs of sizes give 50 files per folder. Keep the folder count even if the split between
// text and noise folders described below is to hold.
const int FOLDERS = bench::sized(200, 20);
const int FILES = bench::sized(10000, 1000);
const int RUNS = bench::sized(3, 1);

// Returns the tree, building it only when the marker beside it is absent. The marker sits in the
// root, not in the tree, so it never ends up in the archives.
fs::path make_tree(const fs::path& root) {
    const fs::path tree = root / "Photos";
    if (fs::exists(root / "complete")) return tree;
    fs::remove_all(tree);
    // The fixed seed makes a rebuilt tree repeat the same sizes and bytes with the same standard
    // library.
    std::mt19937_64 random(42);
    static const char* const WORDS[] = {"archive ", "folder ",  "music ", "quiet ", "window ",
                                        "letter ",  "morning ", "table ", "river ", "seven "};
    std::uniform_int_distribution<int> size(1000, 11000);  // 6 KB on average
    for (int f = 0; f < FILES; ++f) {
        const fs::path folder = tree / ("folder " + std::to_string(f % FOLDERS));
        fs::create_directories(folder);
        std::string data;
        const int n = size(random);
        data.reserve(static_cast<std::size_t>(n));
        // Odd files are words, which compress well, and even files are random bytes, which hardly
        // compress. As the folder is the file number modulo an even count, each folder holds one
        // kind: file 201 goes to folder 1 and is text.
        if (f % 2)
            while (static_cast<int>(data.size()) < n) data += WORDS[random() % 10];
        else
            while (static_cast<int>(data.size()) < n) data += static_cast<char>(random());
        // The last word can overshoot the chosen size by up to 7 bytes, so the text is cut back to
        // it.
        data.resize(static_cast<std::size_t>(n));
        std::ofstream(folder / ("file " + std::to_string(f) + ".dat"), std::ios::binary) << data;
    }
    std::ofstream(root / "complete") << "ok";
    return tree;
}

}  // namespace

int main() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const fs::path root =
        (cache && *cache ? fs::path(cache) : fs::path(std::getenv("HOME")) / ".cache") / "quilmo" /
        (bench::quick() ? "fm_zip_create_bench_quick" : "fm_zip_create_bench");
    fs::create_directories(root);
    std::printf("making the tree in %s (once)...\n", root.c_str());
    const fs::path tree = make_tree(root);
    const fs::path ours_zip = root / "ours.zip", zip_zip = root / "zip.zip";

    double ours = 1e30, zip = 1e30;
    std::size_t written = 0;
    for (int run = 0; run < RUNS; ++run) {
        // Old archives are removed before the clock starts, so deletion is not timed.
        fs::remove(ours_zip);
        auto start = Clock::now();
        written = filemanager::create_zip({tree}, ours_zip).written;
        ours = std::min(ours, bench::seconds_since(start));

        // zip updates an archive that already exists, so without this later runs would measure an
        // update instead of a fresh build.
        fs::remove(zip_zip);
        start = Clock::now();
        platform::SpawnOptions options;
        // Running from the root with just the folder's name makes zip store entries under
        // "Photos/" and not under the whole cache path.
        options.working_folder = root;
        platform::run_and_capture(
            {"zip", "-r", "-q", "-6", zip_zip.string(), tree.filename().string()},
            std::chrono::minutes(30), options);
        zip = std::min(zip, bench::seconds_since(start));
    }
    // The sizes must be read before the archives are deleted below; file_size throws if one is
    // missing. Megabytes here are millions of bytes.
    std::printf(
        "zip archive: %zu files, ours %.2f s (%.1f MB), zip -r -q %.2f s (%.1f MB), ratio %.2f "
        "(goal below 1.0)\n",
        written, ours, fs::file_size(ours_zip) / 1e6, zip, fs::file_size(zip_zip) / 1e6,
        ours / zip);
    fs::remove(ours_zip);
    fs::remove(zip_zip);
    bench::result("zip archive made", ours, "s", "zip -r -q -6", zip, bench::Goal::Ratio, 1.0);
    return 0;
}
