#include "cuts/data_location.h"

#include <gtest/gtest.h>

#include "cuts/cuts_files.h"
#include "cuts/tests/cuts_test_support.h"

using namespace quilmo::cuts;
using namespace quilmo::cuts::testing;
namespace fs = std::filesystem;

TEST(DataLocation, DefaultPointerMovesAndTheWayBack) {
    CutsTempDir dir;
    ScopedEnv env({{"QUILMO_DATA_ROOT", (dir / "root").string()}, {"QUILMOCUTS_DATA_DIR", ""}});
    EXPECT_EQ(DataLocation(dir / "bin").default_data_dir(), dir / "root" / "QuilmoCuts");
    EXPECT_EQ(DataLocation(dir / "quilmocutsPORTABLE").default_data_dir(),
              dir / "quilmocutsPORTABLE" / "Data");
    EXPECT_EQ(resolve_quilmo_data_folder("/b/quilmocuts"), fs::path("/b/quilmocuts"));
    EXPECT_EQ(resolve_quilmo_data_folder("/b/QuilmoData/"), fs::path("/b/QuilmoData/QuilmoCuts"));
    EXPECT_EQ(resolve_quilmo_data_folder("/backup"), fs::path("/backup/QuilmoData/QuilmoCuts"));

    ScopedEnv own({{"QUILMOCUTS_DATA_DIR", (dir / "home").string()}});
    DataLocation location(dir / "bin");
    EXPECT_EQ(location.folder(), dir / "home");
    write_bytes(dir / "home" / DATA_FILE, "old");
    write_bytes(dir / "home" / "sub" / "x.txt", "x");

    // A move copies everything but the pointer and writes the pointer.
    EXPECT_EQ(location.change_data_location((dir / "backup").string()),
              dir / "backup" / "QuilmoData" / "QuilmoCuts");
    const fs::path moved = dir / "backup" / "QuilmoData" / "QuilmoCuts";
    EXPECT_EQ(read_bytes(moved / DATA_FILE), "old");
    EXPECT_EQ(read_bytes(moved / "sub" / "x.txt"), "x");
    EXPECT_FALSE(fs::exists(moved / POINTER_FILE));
    EXPECT_EQ(DataLocation(dir / "bin").folder(), moved);

    // A folder that holds its own data is used as it is.
    write_bytes(dir / "other" / "QuilmoCuts" / DATA_FILE, "theirs");
    location.change_data_location((dir / "other" / "QuilmoCuts").string());
    EXPECT_EQ(read_bytes(dir / "other" / "QuilmoCuts" / DATA_FILE), "theirs");

    // Back to the default: files there are kept under a backup name first.
    write_bytes(dir / "other" / "QuilmoCuts" / DATA_FILE, "newest");
    EXPECT_EQ(location.restore_default_data_location(), dir / "home");
    EXPECT_EQ(read_bytes(dir / "home" / DATA_FILE), "newest");
    EXPECT_FALSE(fs::exists(location.pointer_file()));
    bool backup = false;
    for (const auto& entry : fs::directory_iterator(dir / "home"))
        backup |= entry.path().filename().string().rfind(std::string(DATA_FILE) + ".", 0) == 0 &&
                  read_bytes(entry.path()) == "old";
    EXPECT_TRUE(backup);
}
