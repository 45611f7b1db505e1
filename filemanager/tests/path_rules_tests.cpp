/*
 * Checks the rules for paths and names: turning typed drive forms into absolute paths, ordering
 * names, choosing the name of a copy, cleaning names for shortcuts and zip members, and measuring
 * sizes. The path forms, name order and zip names are checked on strings alone. Copy names and
 * sizes need real files, which the tests build in a temporary folder, because the results depend
 * on what exists there.
 */
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "filemanager/path_rules.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::filemanager;
namespace fs = std::filesystem;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

namespace {

TEST(PathRules, DriveFormsAndHome) {
    ::setenv("HOME", "/home/reader", 1);
    EXPECT_EQ(absolute_drive_path("C:"), "/");
    EXPECT_EQ(absolute_drive_path("c:Music"), "/Music");
    EXPECT_EQ(absolute_drive_path(R"(D:\Music\a)"), "/Music/a");
    EXPECT_EQ(absolute_drive_path("~/Documents"), "/home/reader/Documents");
    // Only a tilde that stands alone before the slash means HOME; a tilde with a name after it
    // comes back unchanged, as a relative path does.
    EXPECT_EQ(absolute_drive_path("~other"), "~other");
    EXPECT_EQ(absolute_drive_path("relative/x"), "relative/x");
}

// Runs of digits compare by value and letter case is ignored: "track 9" comes before "Track 09b"
// and "Track 10". The 24-digit number does not fit in 64 bits, so a key that parsed digits into an
// integer would fail here.
TEST(PathRules, NaturalOrder) {
    std::vector<std::string> names = {"Track 10",  "track 9", "Track 1",
                                      "Track 09b", "alpha",   "Track 100000000000000000000001",
                                      "Track 2"};
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return natural_sort_key(a) < natural_sort_key(b);
    });
    EXPECT_EQ(names,
              (std::vector<std::string>{"alpha", "Track 1", "Track 2", "track 9", "Track 09b",
                                        "Track 10", "Track 100000000000000000000001"}));
}

TEST(PathRules, SameFolderCopyNamesSkipWhatExistsOrIsReservedAndFit) {
    TempDir dir;
    write_bytes(dir / "report.txt", "r");
    fs::create_directory(dir / "Music");
    write_bytes(dir / "archive.tar.gz", "a");
    EXPECT_EQ(same_folder_copy_target(dir / "report.txt", {}), dir / "report - Copy.txt");
    write_bytes(dir / "report - Copy.txt", "c");
    EXPECT_EQ(same_folder_copy_target(dir / "report.txt", {}), dir / "report - Copy (2).txt");
    // The second argument holds names already promised to other items but not yet on disk. "Copy
    // (2)" is free in the folder yet taken in that set, so the number goes on to 3.
    EXPECT_EQ(same_folder_copy_target(dir / "report.txt", {dir / "report - Copy (2).txt"}),
              dir / "report - Copy (3).txt");
    EXPECT_EQ(same_folder_copy_target(dir / "Music", {}), dir / "Music - Copy");
    // Only the last extension is kept apart, so the suffix goes between "archive.tar" and ".gz".
    EXPECT_EQ(same_folder_copy_target(dir / "archive.tar.gz", {}), dir / "archive.tar - Copy.gz");

    // A name already at the limit keeps its extension and loses the end of its stem,
    // cut between characters.
    const std::string long_stem = std::string(240, 'a') + "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
    write_bytes(dir / (long_stem + ".txt"), "x");
    const fs::path copy = same_folder_copy_target(dir / (long_stem + ".txt"), {});
    EXPECT_LE(copy.filename().string().size(), NAME_MAX_BYTES);
    EXPECT_EQ(copy.extension(), ".txt");
    write_bytes(copy, "made");
    EXPECT_TRUE(fs::exists(copy));
}

TEST(PathRules, SafeNamesAndZipParts) {
    EXPECT_EQ(safe_shortcut_name(" a<b>c:d\"e/f\\g|h?i*j "), "a_b_c_d_e_f_g_h_i_j");
    EXPECT_EQ(safe_shortcut_name("  "), "Folder");
    using V = std::vector<std::string>;
    EXPECT_EQ(safe_zip_parts("/x"), V{"x"});
    EXPECT_EQ(safe_zip_parts("C:/x"), V{"x"});
    EXPECT_EQ(safe_zip_parts(R"(C:\x\y)"), (V{"x", "y"}));
    EXPECT_EQ(safe_zip_parts("//srv/s/x"), V{"x"});
    // A ".." part is dropped, not resolved: resolving would lose "a", and climbing would leave the
    // target folder.
    EXPECT_EQ(safe_zip_parts("a/../../b"), (V{"a", "b"}));
    // A drive-like part is dropped wherever it stands, not just at the start.
    EXPECT_EQ(safe_zip_parts("a/./b:/c"), (V{"a", "c"}));
    EXPECT_EQ(safe_zip_parts("../.."), V{});
    EXPECT_EQ(display_zip_folder("/m/a.zip", ""), "/m/a.zip");
    EXPECT_EQ(display_zip_folder("/m/a.zip", "docs/old/"), "/m/a.zip\\docs/old");
}

TEST(PathRules, SizesNeverFollowLinks) {
    TempDir dir;
    write_bytes(dir / "tree" / "a.bin", std::string(1000, 'a'));
    write_bytes(dir / "tree" / "sub" / "b.bin", std::string(24, 'b'));
    write_bytes(dir / "big.bin", std::string(5000, 'c'));
    fs::create_symlink(dir.path(), dir / "tree" / "loop");  // would count everything again
    fs::create_symlink(dir / "big.bin", dir / "tree" / "sub" / "big-link");
    const SizeResult tree = folder_or_file_size(dir / "tree");
    // 1000 bytes of a.bin and 24 of b.bin make 1024. The two links add nothing to the total and
    // are counted as skipped instead.
    EXPECT_EQ(tree.total, 1024u);
    EXPECT_EQ(tree.skipped, 2u);
    EXPECT_EQ(folder_or_file_size(dir / "big.bin").total, 5000u);
    // A missing path, like a link given directly in the next case, is reported through the skipped
    // count and does not throw.
    EXPECT_EQ(folder_or_file_size(dir / "missing").skipped, 1u);
    EXPECT_EQ(folder_or_file_size(dir / "tree" / "loop").skipped, 1u);

    // The same zeroed stat goes into all three calls, so the path alone decides: the name counts
    // in any letter case, but only directly below the root.
    struct stat st {};
    EXPECT_TRUE(is_protected_system_item("/pagefile.sys", st));
    EXPECT_TRUE(is_protected_system_item("/HiberFil.SYS", st));
    EXPECT_FALSE(is_protected_system_item("/tmp/pagefile.sys", st));
}

}  // namespace
