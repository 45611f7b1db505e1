// A backup of a generated tree (10,000 files, 500 MB in 100 folders) with the data
// manager's safe tree copy, beside `cp -a` of the same tree; then the same backup
// again over the unchanged copy, beside `rsync -a --checksum`, which also reads
// both sides. The tree is made once and kept in the cache folder.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "base/bench/bench_support.h"
#include "utilities/quilmo_data_manager/suite_data.h"

namespace fs = std::filesystem;
using namespace quilmo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int FOLDERS = 100;
const int FILES = bench::sized(10000, 1000);
const std::uint64_t TOTAL = bench::sized(500ull << 20, 20ull << 20);
const int RUNS = bench::sized(3, 1);

void write_file(const fs::path& p, std::uint64_t size, std::mt19937_64& random) {
    std::ofstream out(p, std::ios::binary);
    std::string block(1 << 16, '\0');
    for (std::uint64_t left = size; left > 0;) {
        for (auto& c : block) c = static_cast<char>(random());
        const auto n = std::min<std::uint64_t>(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

fs::path make_tree(const fs::path& root) {
    const fs::path tree = root / "QuilmoData";
    if (fs::exists(root / "complete")) return tree;
    fs::remove_all(tree);
    std::mt19937_64 random(7);
    // Sizes spread evenly around the mean, so the tree holds 500 MB in all.
    std::uniform_int_distribution<std::uint64_t> size(TOTAL / FILES / 4, TOTAL / FILES * 7 / 4);
    for (int f = 0; f < FILES; ++f) {
        const fs::path folder = tree / ("Program " + std::to_string(f % FOLDERS)) / "Settings";
        fs::create_directories(folder);
        write_file(folder / ("file " + std::to_string(f) + ".json"), size(random), random);
    }
    std::ofstream(root / "complete") << "ok";
    return tree;
}

double timed(const std::function<void()>& work) {
    ::sync();  // each run starts with nothing of the last one waiting for the disk
    const auto start = Clock::now();
    work();
    return bench::seconds_since(start);
}

bool tool_failed = false;

void run_tool(const std::vector<std::string>& argv) {
    const auto result = platform::run_and_capture(argv, std::chrono::minutes(30));
    if (result.exit_code != 0) {
        std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(), result.stderr_text.c_str());
        tool_failed = true;
    }
}

}  // namespace

int main() {
    const fs::path root =
        platform::user_cache_folder() /
        (bench::quick() ? "data_manager_copy_bench_quick" : "data_manager_copy_bench");
    fs::create_directories(root);
    std::printf("making the tree in %s (once)...\n", root.c_str());
    const fs::path tree = make_tree(root);
    const fs::path ours_out = root / "ours", peer_out = root / "peer";

    double first = 1e30, cp = 1e30, again = 1e30, rsync = 1e30;
    for (int run = 0; run < RUNS; ++run) {
        fs::remove_all(ours_out);
        fs::remove_all(peer_out);
        first = std::min(first, timed([&] { datamanager::copy_tree_safely(tree, ours_out); }));
        cp = std::min(cp, timed([&] { run_tool({"cp", "-a", tree.string(), peer_out.string()}); }));
        again = std::min(again, timed([&] { datamanager::copy_tree_safely(tree, ours_out); }));
        rsync = std::min(rsync, timed([&] {
                             run_tool({"rsync", "-a", "--checksum", tree.string() + "/",
                                       peer_out.string() + "/"});
                         }));
    }
    fs::remove_all(ours_out);
    fs::remove_all(peer_out);
    std::printf("first backup: ours %.2f s, cp -a %.2f s, ratio %.2f (goal 1.3 or below)\n", first,
                cp, first / cp);
    std::printf(
        "unchanged backup: ours %.2f s, rsync -a --checksum %.2f s, ratio %.2f (goal 1.0 "
        "or below)\n",
        again, rsync, again / rsync);
    if (tool_failed) {
        bench::unmeasured("backup", "cp or rsync failed");
        return 1;
    }
    bench::result("first backup", first, "s", "cp -a", cp, bench::Goal::Ratio, 1.3);
    bench::result("unchanged backup", again, "s", "rsync -a --checksum", rsync, bench::Goal::Ratio,
                  1.0);
    return 0;
}
