/*
 * Runs copy_or_move on real folders under the temporary directory and checks both what arrives and
 * what must not be left behind. The tests fill Folder objects with write, hand over a request, and
 * compare contents with read and whole listings with entries. The last case, a write that fails
 * part-way, runs in a separate program so that the file size limit touches only that program.
 */
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <quilmo/platform/file_operations.h>

#include "base/tests/test_paths.h"

namespace fs = std::filesystem;
using namespace quilmo::platform;

namespace {

struct Folder {
    Folder() {
        // The process id keeps test programs running side by side apart, and the counter keeps the
        // folders within one apart; a leftover of an earlier process with the same id is cleared
        // first.
        static int n = 0;
        path = fs::temp_directory_path() /
               ("qfm-ops-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path operator/(const std::string& n) const { return path / n; }
    fs::path path;
};

void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry under `root` (relative), so a test can see that nothing extra was left.
std::set<std::string> entries(const fs::path& root) {
    std::set<std::string> out;
    // The iterator by default lists links to folders without entering them; the loop link made
    // below would otherwise lead back into its own parent again and again.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it)
        out.insert(fs::relative(it->path(), root).string());
    return out;
}

FileOperationRequest request(std::vector<fs::path> sources, fs::path destination,
                             FileOperationKind kind = FileOperationKind::Copy) {
    FileOperationRequest r;
    r.sources = std::move(sources);
    r.destination = std::move(destination);
    r.kind = kind;
    return r;
}

TEST(FileOperations, CopiesATreeWithTimesModesAndLinksAsLinks) {
    Folder src, dst;
    write(src / "tree" / "a.txt", "alpha");
    write(src / "tree" / "sub" / "b.bin", std::string(3 << 20, 'b'));
    fs::permissions(src / "tree" / "a.txt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Two days back, so a copy stamped with the present time cannot pass for a kept one.
    const auto old_time = fs::last_write_time(src / "tree" / "a.txt") - std::chrono::hours(48);
    fs::last_write_time(src / "tree" / "a.txt", old_time);
    fs::create_directory_symlink("..", src / "tree" / "sub" / "loop");
    fs::create_symlink("a.txt", src / "tree" / "a-link");

    auto r = request({src / "tree"}, dst.path);
    FileOperationProgress last;
    r.progress = [&](const FileOperationProgress& p) { last = p; };
    EXPECT_FALSE(copy_or_move(r));
    EXPECT_EQ(read(dst / "tree" / "a.txt"), "alpha");
    EXPECT_EQ(read(dst / "tree" / "sub" / "b.bin").size(), 3u << 20);
    EXPECT_EQ(fs::status(dst / "tree" / "a.txt").permissions(),
              fs::status(src / "tree" / "a.txt").permissions());
    EXPECT_EQ(fs::last_write_time(dst / "tree" / "a.txt"), old_time);
    ASSERT_TRUE(fs::is_symlink(dst / "tree" / "sub" / "loop"));
    EXPECT_EQ(fs::read_symlink(dst / "tree" / "sub" / "loop"), "..");
    EXPECT_EQ(fs::read_symlink(dst / "tree" / "a-link"), "a.txt");
    // Two files and two links count, folders do not; the links add no bytes, so the total is 5 +
    // 3,145,728 = 3,145,733.
    EXPECT_EQ(last.files_done, 4u);
    EXPECT_EQ(last.files_total, 4u);
    EXPECT_EQ(last.bytes_done, last.bytes_total);
    EXPECT_EQ(last.bytes_total, 5u + (3u << 20));
    EXPECT_EQ(entries(src.path), entries(dst.path));
}

TEST(FileOperations, RefusalsComeBeforeAnythingIsWritten) {
    Folder f;
    write(f / "music" / "sub" / "x.mp3", "x");
    write(f / "other.txt", "o");
    auto into_itself = request({f / "music"}, f / "music" / "sub");
    EXPECT_THROW(copy_or_move(into_itself), FileOperationError);
    auto into_itself_moved = request({f / "music"}, f / "music", FileOperationKind::Move);
    EXPECT_THROW(copy_or_move(into_itself_moved), FileOperationError);

    auto mismatch = request({f / "other.txt", f / "music"}, f / "music" / "sub");
    mismatch.target_names = {"one"};
    try {
        copy_or_move(mismatch);
        ADD_FAILURE();
    } catch (const FileOperationError& e) {
        EXPECT_STREQ(e.what(), "The number of target names must match the number of source paths.");
    }
    // The second source's name is too long: the first is not copied either.
    auto too_long = request({f / "other.txt", f / "other.txt"}, f / "music" / "sub");
    // The second name is one byte over the 255 that Linux file systems commonly allow.
    too_long.target_names = {"fine.txt", std::string(256, 'n')};
    EXPECT_THROW(copy_or_move(too_long), FileOperationError);
    auto same = request({f / "other.txt"}, f.path);
    EXPECT_THROW(copy_or_move(same), FileOperationError);
    // Checked once after all five refusals, so a stray folder or part file from any of them shows
    // here.
    EXPECT_EQ(entries(f.path),
              (std::set<std::string>{"music", "music/sub", "music/sub/x.mp3", "other.txt"}));
}

TEST(FileOperations, ACancelLeavesWholeFilesOnly) {
    Folder src, dst;
    for (int i = 0; i < 6; ++i)
        write(src / "tree" / ("f" + std::to_string(i)), std::string(2 << 20, char('a' + i)));
    std::atomic<bool> cancel{false};
    auto r = request({src / "tree"}, dst.path);
    r.cancel = &cancel;
    r.progress = [&](const FileOperationProgress& p) {
        if (p.bytes_done >= (5u << 20)) cancel = true;  // part-way through the third file
    };
    EXPECT_TRUE(copy_or_move(r));
    const auto copied = entries(dst / "tree");
    // Files are 2 MiB each, so at the 5 MiB mark two are whole and the third is under way. How
    // soon the cancel is noticed is left open, hence a range of 2 to 5 files.
    EXPECT_GE(copied.size(), 2u);
    EXPECT_LT(copied.size(), 6u);
    for (const auto& name : copied) {
        // A search with rfind from position 0 can match only at the start, so this asks that no
        // name begins with the part-file prefix.
        EXPECT_EQ(name.rfind(".qfm-part", 0), std::string::npos) << name;
        EXPECT_EQ(read(dst / "tree" / name), read(src / "tree" / name)) << name;
    }
}

TEST(FileOperations, MovesRenameOrCopyWholeThenRemoveAndMergeIntoFolders) {
    Folder here, there;
    write(here / "a" / "one.txt", "1");
    write(here / "a" / "deep" / "two.txt", "2");
    write(there / "a" / "keep.txt", "k");
    write(there / "a" / "one.txt", "old");
    // The target folder exists and is not empty, so one rename of the whole folder cannot do it:
    // the contents are merged in, one.txt is replaced and keep.txt stays.
    EXPECT_FALSE(copy_or_move(request({here / "a"}, there.path, FileOperationKind::Move)));
    EXPECT_FALSE(fs::exists(here / "a"));
    EXPECT_EQ(read(there / "a" / "one.txt"), "1");
    EXPECT_EQ(read(there / "a" / "keep.txt"), "k");
    EXPECT_EQ(read(there / "a" / "deep" / "two.txt"), "2");

    // Across file systems (tmpfs), when one is there: copied whole, then removed.
    const fs::path shm = "/dev/shm";
    // The skip leaves the test here, after the checks on the merge have run.
    if (!fs::is_directory(shm)) GTEST_SKIP() << "no second file system";
    const fs::path other = shm / ("qfm-ops-" + std::to_string(::getpid()));
    fs::create_directories(other);
    EXPECT_FALSE(copy_or_move(request({there / "a"}, other, FileOperationKind::Move)));
    EXPECT_FALSE(fs::exists(there / "a"));
    EXPECT_EQ(read(other / "a" / "deep" / "two.txt"), "2");
    fs::remove_all(other);
}

TEST(FileOperations, AWriteFailingPartWayLeavesNoPartAndTheOldTarget) {
    Folder f;
    write(f / "big.bin", std::string(4 << 20, 'n'));
    write(f / "to" / "big.bin", "the old target");
    const std::string probe = (quilmo::testing::test_bin_dir() / "copy_probe").string();
    // The limit stops the 4,194,304-byte copy at 1,000,000 bytes. The kernel then also sends
    // SIGXFSZ, which by default ends the process, so the exit code 1 expected below needs a probe
    // that survives the signal. The 2>&1 is there because popen reads standard output only.
    const std::string command = "prlimit --fsize=1000000 " + probe + " copy '" +
                                (f / "to").string() + "' '" + (f / "big.bin").string() + "' 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_TRUE(p);
    char buf[512] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    const int status = ::pclose(p);
    const std::string output(buf, n);
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("File too large"), std::string::npos) << output;
    EXPECT_EQ(read(f / "to" / "big.bin"), "the old target");
    // The lone name shows that no part file remains beside the old target.
    EXPECT_EQ(entries(f / "to"), std::set<std::string>{"big.bin"});
}

}  // namespace
