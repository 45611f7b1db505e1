// Moving a launch menu's data folder.
#include <gtest/gtest.h>

#include "launch_menus/menu_shell.h"
#include "launch_menus/tests/menu_test_support.h"
#include "shell/data_location.h"

namespace fs = std::filesystem;
using namespace quilmo::launch_menus;
using namespace quilmo::launch_menus::testing;

namespace {

class DataLocationMove : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QUILMO_START_MENU_DATA", (dir / "default").c_str(), 1);
        write_bytes(dir / "default/start_menu.json", "{}");
        write_bytes(dir / "default/main_menu.json", "{\"items\": []}");
        write_bytes(dir / "default/sub/notes.txt", "old");
    }
    void TearDown() override { ::unsetenv("QUILMO_START_MENU_DATA"); }
    TempDir dir;
    const quilmo::shell::ShellVariant& v = start_menu_variant();
};

TEST_F(DataLocationMove, ResolvesTheChosenBaseAndCopiesAllButThePointerAndMainMenu) {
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
    for (const auto& c : cases) EXPECT_EQ(resolve_quilmo_data_folder(v, c.typed), c.resolved);

    const fs::path moved = change_data_location(v, dir / "default", (dir / "Backup").string());
    EXPECT_EQ(moved, dir / "Backup/QuilmoData/QuilmoStart Menu");
    EXPECT_TRUE(fs::exists(moved / "start_menu.json"));
    EXPECT_EQ(read_bytes(moved / "sub/notes.txt"), "old");
    EXPECT_FALSE(fs::exists(moved / "main_menu.json"));
    EXPECT_EQ(current_data_folder(v), moved);

    // Back to the default: the replaced file is kept as a dated backup.
    write_bytes(moved / "sub/notes.txt", "new");
    EXPECT_EQ(restore_default_data_location(v, moved), dir / "default");
    EXPECT_EQ(read_bytes(dir / "default/sub/notes.txt"), "new");
    int backups = 0;
    for (const auto& e : fs::directory_iterator(dir / "default/sub"))
        backups += e.path().extension() == ".bak" && read_bytes(e.path()) == "old";
    EXPECT_EQ(backups, 1);
    EXPECT_FALSE(fs::exists(quilmo::shell::pointer_file_path(v.data_location)));
    EXPECT_EQ(current_data_folder(v), dir / "default");
}

TEST_F(DataLocationMove, AFolderThatHoldsADataFileIsUsedAsItIs) {
    write_bytes(dir / "there/QuilmoData/QuilmoStart Menu/start_menu.json", "{\"hidden\": []}");
    const fs::path moved = change_data_location(v, dir / "default", (dir / "there").string());
    EXPECT_EQ(read_bytes(moved / "start_menu.json"), "{\"hidden\": []}");
    EXPECT_FALSE(fs::exists(moved / "sub"));
}

TEST_F(DataLocationMove, PointerWithByteOrderMarkOrBlankValue) {
    const fs::path pointer = quilmo::shell::pointer_file_path(v.data_location);
    EXPECT_EQ(pointer, dir / "default/data_location.json");
    write_bytes(pointer, "\xEF\xBB\xBF{\"data_folder\": \" /elsewhere \"}");
    EXPECT_EQ(current_data_folder(v), "/elsewhere");
    write_bytes(pointer, "{\"data_folder\": \"  \"}");
    EXPECT_EQ(current_data_folder(v), dir / "default");
    write_bytes(pointer, "[\"/x\"]");
    EXPECT_EQ(current_data_folder(v), dir / "default");
}

}  // namespace
