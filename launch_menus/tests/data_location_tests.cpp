// Moving a launch menu's data folder.
#include <algorithm>

#include <gtest/gtest.h>

#include "launch_menus/menu_shell.h"
#include "launch_menus/tests/menu_test_support.h"
#include "shell/data_location.h"

namespace fs = std::filesystem;
using namespace quilmo::launch_menus;
using namespace quilmo::launch_menus::testing;

namespace {

// The environment variable makes a folder inside the test's own temporary directory the default
// one, so a move and the way back happen entirely within `dir`. Each test gets a new fixture and
// with it fresh files.
class DataLocationMove : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QUILMO_START_MENU_DATA", (dir / "default").c_str(), 1);
        // The three files stand for three rules: the menu's own data moves, the other menu's list
        // in the same folder stays, and files in subfolders move too.
        write_bytes(dir / "default/start_menu.json", "{}");
        write_bytes(dir / "default/main_menu.json", "{\"items\": []}");
        write_bytes(dir / "default/sub/notes.txt", "old");
    }
    void TearDown() override { ::unsetenv("QUILMO_START_MENU_DATA"); }
    TempDir dir;
    const quilmo::shell::ShellVariant& v = start_menu_variant();
};

TEST_F(DataLocationMove, ResolvesTheChosenBaseAndCopiesAllButThePointerAndMainMenu) {
    // Four ways to type a place. Quotes around a path are dropped and a plain base gets both
    // folders added. A base already ending in QuilmoData, in any case, gets just the program's
    // folder, and a path ending in both is taken as typed. The last row ends in the program's
    // folder without QuilmoData above it, so it counts as a plain base and both are added again.
    const struct {
        std::string typed;
        fs::path resolved;
    } cases[] = {
        {"\"" + (dir / "Backup").string() + "\"", dir / "Backup/QuilmoData/QuilmoStart Menu"},
        {(dir / "quilmodata").string(), dir / "quilmodata/QuilmoStart Menu"},
        {(dir / "QuilmoData/quilmostart menu").string(), dir / "QuilmoData/quilmostart menu"},
        {(dir / "Other/QuilmoStart Menu").string(),
         dir / "Other/QuilmoStart Menu/QuilmoData/QuilmoStart Menu"},
    };
    // None of the four places exists yet, so the rule is seen to work from the typed text.
    for (const auto& c : cases) EXPECT_EQ(resolve_quilmo_data_folder(v, c.typed), c.resolved);

    const fs::path moved = change_data_location(v, dir / "default", (dir / "Backup").string());
    EXPECT_EQ(moved, dir / "Backup/QuilmoData/QuilmoStart Menu");
    EXPECT_TRUE(fs::exists(moved / "start_menu.json"));
    EXPECT_EQ(read_bytes(moved / "sub/notes.txt"), "old");
    EXPECT_FALSE(fs::exists(moved / "main_menu.json"));
    // The program finds the new place through the pointer file, which stays in the default folder.
    EXPECT_EQ(current_data_folder(v), moved);

    // Back to the default: the replaced file is kept as a dated backup.
    write_bytes(moved / "sub/notes.txt", "new");
    EXPECT_EQ(restore_default_data_location(v, moved), dir / "default");
    EXPECT_EQ(read_bytes(dir / "default/sub/notes.txt"), "new");
    int backups = 0;
    // Each file adds one if it is a .bak holding the old text. The contents are checked because
    // the date in the name cannot be foreseen.
    for (const auto& e : fs::directory_iterator(dir / "default/sub"))
        backups += e.path().extension() == ".bak" && read_bytes(e.path()) == "old";
    EXPECT_EQ(backups, 1);
    // With the pointer gone the default folder is in force again, which the next line confirms.
    EXPECT_FALSE(fs::exists(quilmo::shell::pointer_file_path(v.data_location)));
    EXPECT_EQ(current_data_folder(v), dir / "default");
}

// The chosen place already holds a start_menu.json, so its data is adopted and nothing is copied
// over it. The missing `sub` folder shows that the copying was skipped as a whole, not just for
// the one file.
TEST_F(DataLocationMove, AFolderThatHoldsADataFileIsUsedAsItIs) {
    write_bytes(dir / "there/QuilmoData/QuilmoStart Menu/start_menu.json", "{\"hidden\": []}");
    const fs::path moved = change_data_location(v, dir / "default", (dir / "there").string());
    EXPECT_EQ(read_bytes(moved / "start_menu.json"), "{\"hidden\": []}");
    EXPECT_FALSE(fs::exists(moved / "sub"));
}

TEST_F(DataLocationMove, PointerWithByteOrderMarkOrBlankValue) {
    const fs::path pointer = quilmo::shell::pointer_file_path(v.data_location);
    EXPECT_EQ(pointer, dir / "default/data_location.json");
    // The three leading bytes are the UTF-8 byte order mark, which has to be skipped before
    // parsing. The spaces around the value are trimmed, and the folder it names need not exist.
    write_bytes(pointer, "\xEF\xBB\xBF{\"data_folder\": \" /elsewhere \"}");
    EXPECT_EQ(current_data_folder(v), "/elsewhere");
    write_bytes(pointer, "{\"data_folder\": \"  \"}");
    EXPECT_EQ(current_data_folder(v), dir / "default");
    // Valid JSON, but a list and not an object, so it names no folder and the default applies.
    write_bytes(pointer, "[\"/x\"]");
    EXPECT_EQ(current_data_folder(v), dir / "default");
}

TEST_F(DataLocationMove, ALetterCaseMakesAnotherFolderAndEmptyOrNestedPlacesAreRefused) {
    namespace shell = quilmo::shell;
    const fs::path moved = change_data_location(v, dir / "default", (dir / "QuilmoData").string());
    // The typed path already ends in QuilmoData, so only the program's folder is added.
    EXPECT_EQ(moved, dir / "QuilmoData/QuilmoStart Menu");
    // Another folder where letter case tells names apart: the data is copied there.
    const fs::path lower = change_data_location(v, moved, (dir / "quilmodata").string());
    EXPECT_EQ(lower, dir / "quilmodata/QuilmoStart Menu");
    EXPECT_EQ(read_bytes(lower / "sub/notes.txt"), "old");
    for (const std::string typed : {"", "  ", "relative/place"}) {
        SCOPED_TRACE(typed);
        EXPECT_THROW(change_data_location(v, lower, typed), shell::DataLocationError);
        // A refused place must leave the pointer as it was, or the next start would look for the
        // data where none was put.
        EXPECT_EQ(current_data_folder(v), lower);
    }
    // The new folder would lie inside the one being copied, so the copy would run into itself. The
    // refusal comes before anything is created, as the check after it shows.
    EXPECT_THROW(change_data_location(v, lower, (lower / "inner").string()),
                 shell::DataLocationError);
    EXPECT_FALSE(fs::exists(lower / "inner"));
}

TEST_F(DataLocationMove, TheWayBackKeepsEveryBackupAndTouchesNoLinkedFile) {
    // The Main Menu's list goes with its folder; pointers never do, at any depth.
    ::setenv("QUILMO_MAIN_MENU_DATA", (dir / "main").c_str(), 1);
    const quilmo::shell::ShellVariant& main = main_menu_variant();
    write_bytes(dir / "main/main_menu.json", "{\"items\": []}");
    // A pointer file below the top level, to show that files of this name are left out in
    // subfolders as well.
    write_bytes(dir / "main/sub/data_location.json", "{}");
    const fs::path moved = change_data_location(main, dir / "main", (dir / "away").string());
    EXPECT_EQ(read_bytes(moved / "main_menu.json"), "{\"items\": []}");
    EXPECT_FALSE(fs::exists(moved / "sub/data_location.json"));

    // Two ways back within one second: both replaced versions are kept.
    const fs::path precious = dir / "precious.txt";
    write_bytes(precious, "keep me");
    fs::create_symlink(precious, dir / "main/linked.txt");
    write_bytes(moved / "linked.txt", "from away");
    // First pass: the way back replaces the original list with "first" and keeps the original.
    // Second pass: "second" replaces "first", which is kept too. Both backups can fall in the same
    // second, so their names must differ by more than the time.
    for (const char* version : {"first", "second"}) {
        write_bytes(moved / "main_menu.json", version);
        EXPECT_EQ(restore_default_data_location(main, moved), dir / "main");
        // The folder away from home still holds its list, so this move adopts it and copies
        // nothing. It only makes that folder current again for the next pass.
        change_data_location(main, dir / "main", (dir / "away").string());
    }
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(dir / "main"))
        if (e.path().filename().string().rfind("main_menu.json.", 0) == 0 &&
            e.path().extension() == ".bak")
            kept.push_back(read_bytes(e.path()));
    // Directory order is not defined, so the texts are sorted; "first" comes before the text
    // starting with a brace.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first", "{\"items\": []}"}));
    EXPECT_EQ(read_bytes(dir / "main/main_menu.json"), "second");
    // The link in the default folder was moved aside, never written through.
    EXPECT_EQ(read_bytes(precious), "keep me");
    EXPECT_EQ(read_bytes(dir / "main/linked.txt"), "from away");
    ::unsetenv("QUILMO_MAIN_MENU_DATA");
}

}  // namespace
