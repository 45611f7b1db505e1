// Copying a generated tree (10,000 files of 1 KB to 1 MB in 500 folders, and two
// of 200 MB) with the operation a paste runs, beside `cp -a` of the same tree on
// the same file system. The tree is made once and kept in the cache folder.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <quilmo/platform/file_operations.h>
#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

// Must stay above 7, since make_tree puts a big file into "folder 7" and write_file does not
// create folders.
const int FOLDERS = bench::sized(500, 50);
const int FILES = bench::sized(10000, 1000);
const std::uint64_t BIG = bench::sized(200ull << 20, 20ull << 20);
const int RUNS = bench::sized(3, 1);

// Draws one random block of 64 KiB per file and repeats it, so even the biggest file needs only
// 65,536 draws. A size of 150,000 bytes is written as 65,536, 65,536 and 18,928.
void write_file(const fs::path& p, std::uint64_t size, std::mt19937_64& random) {
    std::ofstream out(p, std::ios::binary);
    std::string block(1 << 16, '\0');
    for (auto& c : block) c = static_cast<char>(random());
    for (std::uint64_t left = size; left > 0;) {
        const auto n = std::min<std::uint64_t>(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

fs::path make_tree(const fs::path& root) {
    const fs::path tree = root / "tree";
    // The marker is written last, so a run stopped halfway leaves none and the partial tree is
    // removed and made again. Changed sizes or counts take effect only once the kept tree is
    // deleted.
    if (fs::exists(root / "complete")) return tree;
    fs::remove_all(tree);
    // The fixed seed makes the same sequence of draws on each build. The exponent is spread
    // evenly, so about half the files are under 2^15 bytes, or 32 KB.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> exponent(10.0, 20.0);  // 1 KB to 1 MB, log-uniform
    for (int f = 0; f < FILES; ++f) {
        const fs::path folder = tree / ("folder " + std::to_string(f % FOLDERS));
        fs::create_directories(folder);
        write_file(folder / ("file " + std::to_string(f) + ".bin"),
                   static_cast<std::uint64_t>(std::pow(2.0, exponent(random))), random);
    }
    write_file(tree / "big one.bin", BIG, random);
    write_file(tree / "folder 7" / "big two.bin", BIG, random);
    std::ofstream(root / "complete") << "ok";
    return tree;
}

}  // namespace

int main() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // An empty XDG_CACHE_HOME counts as unset. Quick and full runs keep separate folders, so
    // neither picks up the other's tree.
    const fs::path root =
        (cache && *cache ? fs::path(cache) : fs::path(std::getenv("HOME")) / ".cache") / "quilmo" /
        (bench::quick() ? "fm_copy_tree_bench_quick" : "fm_copy_tree_bench");
    fs::create_directories(root);
    std::printf("making the tree in %s (once)...\n", root.c_str());
    const fs::path tree = make_tree(root);
    const fs::path out = root / "out";

    double ours = 1e30, cp = 1e30;
    for (int run = 0; run < RUNS; ++run) {
        // Both copies start from an empty folder, and the sync before the clock starts keeps
        // earlier writes from being charged to the copy being timed.
        fs::remove_all(out);
        fs::create_directories(out);
        ::sync();
        auto start = Clock::now();
        platform::FileOperationRequest request;
        request.sources = {tree};
        request.destination = out;
        platform::copy_or_move(request);
        ours = std::min(ours, bench::seconds_since(start));

        fs::remove_all(out);
        fs::create_directories(out);
        ::sync();
        start = Clock::now();
        // `out` already exists, so cp makes out/tree inside it. Its time includes starting the
        // process.
        platform::run_and_capture({"cp", "-a", tree.string(), out.string()},
                                  std::chrono::minutes(30));
        // The fastest run of each side is kept, which leaves out runs slowed by other work on the
        // machine.
        cp = std::min(cp, bench::seconds_since(start));
    }
    fs::remove_all(out);
    std::printf("copy tree: ours %.2f s, cp -a %.2f s, ratio %.2f (goal below 1.0)\n", ours, cp,
                ours / cp);
    bench::result("copy tree", ours, "s", "cp -a", cp, bench::Goal::Ratio, 1.0);
    return 0;
}
