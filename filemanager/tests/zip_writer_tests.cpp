// The archives Create zip archive writes, read back by Python's zipfile (an
// independent reader): contents, names, folders, the 64-bit records and what is
// left out.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>

#include "filemanager/zip_writer.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo;
using namespace quilmo::filemanager;
namespace fs = std::filesystem;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

namespace {

// Lists "name size method" per entry after testzip() found every entry sound.
std::string read_back(const fs::path& zip) {
    // testzip() reads every entry, checks its CRC and returns the first bad name, or None. The
    // assert turns a bad entry into a nonzero exit code.
    const auto r =
        platform::run_and_capture({"/usr/bin/python3", "-c",
                                   "import sys, zipfile\n"
                                   "z = zipfile.ZipFile(sys.argv[1])\n"
                                   "bad = z.testzip()\n"
                                   "assert bad is None, bad\n"
                                   "for i in z.infolist():\n"
                                   "    print(i.filename, i.file_size, i.compress_type)\n",
                                   zip.string()},
                                  std::chrono::minutes(2));
    // EXPECT and not ASSERT: a fatal assertion needs a function that returns void. After a failure
    // the caller still gets whatever was printed.
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    return r.stdout_text;
}

// A fixed seed gives the same bytes on each run, so a failure can be repeated. Random bytes have
// no pattern for deflate to shorten.
std::string noise(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(random());
    return s;
}

TEST(ZipWriter, FilesLargeAndSmallFoldersAndUnicodeNamesReadBackWhole) {
    TempDir dir;
    const fs::path top = dir / "Top";
    write_bytes(top / "small.txt", std::string(3000, 'a'));  // deflated
    write_bytes(top / "noise.bin", noise(2000, 1));          // stored: deflate would grow it
    write_bytes(top / "Ünïcode ✓.txt", "u");
    // 6 MiB of noise and 1 MiB of one letter make 6291456 + 1048576 = 7340032 bytes, the size
    // expected in the listing. The run of one letter is what deflate can shrink.
    write_bytes(top / "deep" / "big.bin",
                noise(6u << 20, 2) + std::string(1u << 20, 'z'));  // streamed
    fs::create_directories(top / "empty");
    fs::create_symlink("small.txt", top / "link");
    write_bytes(dir / "alone.txt", "");

    const fs::path zip = dir / "out" / "Top.zip";
    std::vector<int> seen;
    const auto outcome =
        create_zip({top, dir / "alone.txt"}, zip, [&](int p) { seen.push_back(p); });
    ASSERT_EQ(outcome.error, "");
    // Only files count: three directly in Top, one in deep, and alone.txt. The folders are entries
    // in the archive but are not counted, and the link does not count as skipped either.
    EXPECT_EQ(outcome.written, 5u);
    EXPECT_EQ(outcome.skipped, 0u);
    // Progress moves by chosen item, not by file: two choices give 1 of 2 and 2 of 2, so 50 and
    // 100.
    EXPECT_EQ(seen, (std::vector<int>{50, 100}));
    const std::string listed = read_back(zip);
    // 8: deflated, 0: stored.
    for (const char* expected :
         {"Top/ 0 0\n", "Top/small.txt 3000 8\n", "Top/noise.bin 2000 0\n", "Top/Ünïcode ✓.txt 1 ",
          "Top/deep/ 0 0\n", "Top/deep/big.bin 7340032 8\n", "Top/empty/ 0 0\n", "alone.txt 0 "})
        EXPECT_NE(listed.find(expected), std::string::npos) << expected << " in\n" << listed;
    EXPECT_EQ(listed.find("link"), std::string::npos) << listed;
    // The test never makes the "out" folder, so create_zip has to. A temporary file left beside
    // the archive would show up here.
    for (const auto& e : fs::directory_iterator(zip.parent_path()))
        EXPECT_EQ(e.path(), zip) << "nothing but the archive is left";
}

TEST(ZipWriter, AnEmptyChoiceIsAnEmptyArchiveAndAnArchiveInsideItsFolderIsLeftOut) {
    TempDir dir;
    fs::create_directories(dir / "Nothing");
    ASSERT_EQ(create_zip({}, dir / "none.zip").error, "");
    // An archive with no entries still has to open in zipfile; the loop then prints nothing.
    EXPECT_EQ(read_back(dir / "none.zip"), "");

    write_bytes(dir / "Self" / "a.txt", "a");
    // The target lies in the folder being packed, so the writer could meet its own output. One
    // written file, a.txt, shows that it did not count it.
    const auto outcome = create_zip({dir / "Self"}, dir / "Self" / "Self.zip");
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.written, 1u);
    EXPECT_EQ(read_back(dir / "Self" / "Self.zip").find("Self.zip"), std::string::npos);
}

TEST(ZipWriter, MoreThan65535EntriesUseTheSixtyFourBitEnd) {
    TempDir dir;
    // 300 folders of 220 empty files make 66000 files. With the 300 folders and Many itself there
    // are 66301 entries, above the 65535 that the 16-bit count in the ordinary end record can
    // hold.
    for (int f = 0; f < 300; ++f) {
        const fs::path folder = dir / "Many" / std::to_string(f);
        fs::create_directories(folder);
        for (int i = 0; i < 220; ++i)
            ::close(::open((folder / std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644));
    }
    const auto outcome = create_zip({dir / "Many"}, dir / "many.zip");
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.written, 66000u);
    // Only the number of entries is asked for here; read_back would also read each one and print a
    // line for it.
    const auto r = platform::run_and_capture(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile\nprint(len(zipfile.ZipFile(sys.argv[1]).infolist()))",
         (dir / "many.zip").string()},
        std::chrono::minutes(2));
    EXPECT_EQ(r.stdout_text, "66301\n") << r.stderr_text;
}

}  // namespace
