// The pointer table's files and the rules that turn a typed location into a root.
#include <gtest/gtest.h>

#include "utilities/quilmo_data_manager/app_pointers.h"
#include "utilities/quilmo_data_manager/command_line.h"
#include "utilities/quilmo_data_manager/tests/data_manager_test_support.h"

namespace quilmo::datamanager::testing {
namespace {

// Turns typed text into data roots, writes and clears the programs' pointer files, and reads the
// update switches, each checked against tables or a reference result. Typed text goes through
// clean_path_text first and only then to resolve_quilmo_data_root, which adds the QuilmoData
// folder where needed. The pointer test gathers the written paths in table order and uses that
// list again for the rewriting and clearing steps, so its parts depend on their order. The switch
// test uses no data folder and stands apart from the fixture.
class PointerTableTest : public DataManagerTest {};

// The folder name is added unless the last part already is that name in any case:
// "Backup/quilmodata" stays as typed, while "QuilmoData/Word" has the name only in its middle and
// becomes "QuilmoData/Word/QuilmoData".
TEST_F(PointerTableTest, TypedLocationsBecomeDataRoots) {
    const fs::path drive = dir.path() / "H";
    const struct {
        std::string typed;
        fs::path root;
    } cases[] = {
        {(drive / "Dropbox").string(), drive / "Dropbox/QuilmoData"},
        {"\"" + (drive / "Dropbox").string() + "\"", drive / "Dropbox/QuilmoData"},
        {"  '" + (drive / "Dropbox").string() + "'  ", drive / "Dropbox/QuilmoData"},
        {(drive / "Backup/quilmodata").string(), drive / "Backup/quilmodata"},
        {(drive / "QuilmoData/Word").string(), drive / "QuilmoData/Word/QuilmoData"},
        {(drive / "Dropbox").string() + "/", drive / "Dropbox/QuilmoData"},
        {(drive / "Dropbox/old/..").string(), drive / "Dropbox/QuilmoData"},
        {"$HOME/Backup", dir.path() / "home/Backup/QuilmoData"},
        {"~/Backup", dir.path() / "home/Backup/QuilmoData"},
        {R"(C:\QuilmoData)", standard()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_quilmo_data_root(clean_path_text(c.typed)), c.root) << c.typed;

    // The standard root in any of its spellings is the standard root.
    for (const char* typed : {R"(C:\QUILMODATA\)", "c:/quilmodata", R"(C:\QuilmoData)"})
        EXPECT_TRUE(same_path(resolve_quilmo_data_root(clean_path_text(typed)), standard()))
            << typed;
    // A quote at one end only stays where it is, and the path is used as it stands.
    const std::string one_quote = "\"" + (drive / "Dropbox").string();
    // With its leading quote the text is no absolute path, so it is taken as relative to the
    // current folder.
    EXPECT_EQ(resolve_quilmo_data_root(clean_path_text(one_quote)).string(),
              (fs::current_path() / (one_quote + "/QuilmoData")).lexically_normal().string());
}

TEST_F(PointerTableTest, PointerBytesAreWhatPythonWrites) {
    const fs::path root = dir.path() / "Müsic Bäckup" / "QuilmoData";
    std::vector<fs::path> written;
    for (const AppPointer& row : app_pointers()) {
        write_pointer(row, row.target_data_dir(root));
        for (const fs::path& file : row.pointer_files()) {
            written.push_back(file);
            const std::string python = run_python(
                "import json, sys\n"
                "sys.stdout.write(json.dumps({sys.argv[1]: sys.argv[2]}, indent=2) + '\\n')\n",
                {row.key, row.target_data_dir(root).string()});
            EXPECT_EQ(read_bytes(file), python) << file;
        }
    }
    // Ten rows, QuilmoConnect's two files among them, the first in the local data.
    ASSERT_EQ(written.size(), 11u);
    // Indexes count files, not rows. Rows 0 to 2 have one file each, row 3 has files 3 and 4, and
    // from there a file's index is its row's plus one: file 9 belongs to row 8.
    EXPECT_EQ(written[3], dir.path() / "LocalAppData/QuilmoConnect/data_location.json");
    EXPECT_EQ(read_bytes(written[3]), read_bytes(written[4]));
    EXPECT_EQ(written[0], standard() / "Database/Settings/data_location.json");
    EXPECT_EQ(written[9], standard() / "AppSettings/QuilmoSpellCheck_location.json");

    // Other members do not survive a rewrite; clearing twice is no failure.
    write_bytes(written[2], "{\"data_location\": \"x\", \"other\": 1}\n");
    write_pointer(app_pointers()[2], root / "MediaCentre");
    EXPECT_EQ(read_bytes(written[2]), pointer_bytes(app_pointers()[2], root / "MediaCentre"));
    // The second pass meets files that are already gone.
    for (int pass = 0; pass < 2; ++pass)
        for (const AppPointer& row : app_pointers()) EXPECT_NO_THROW(clear_pointer(row));
    for (const fs::path& file : written) EXPECT_FALSE(fs::exists(file)) << file;
}

TEST_F(PointerTableTest, TheWriteTestLeavesNothingAndFailsWhereNothingCanBeWritten) {
    const fs::path folder = dir.path() / "new/deep/QuilmoData";
    write_test(folder);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    // A "drive" that is a file cannot hold a folder.
    write_bytes(dir.path() / "not-a-drive", "x");
    // A regular file as the parent makes the folder's creation fail for every user, which a
    // missing permission would not do for root.
    EXPECT_THROW(write_test(dir.path() / "not-a-drive/QuilmoData"), std::exception);
}

TEST(UpdateSwitches, AnyCaseStartsTheHiddenCheckAndBetaWins) {
    const struct {
        std::vector<const char*> args;
        bool check, beta;
    } cases[] = {
        {{"/checkupdates"}, true, false},
        {{"/CHECKUPDATES"}, true, false},
        {{"--CHECK-UPDATES"}, true, false},
        {{"/Check-Updates"}, true, false},
        {{"/checkbetaupdates"}, true, true},
        {{"--check-updates", "--check-beta-updates"}, true, true},
        {{"/check-beta-updates", "--check-updates"}, true, true},
        {{"--check-updates=1"}, false, false},
        {{"checkupdates", "C:\\file.txt"}, false, false},
        {{}, false, false},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"QuilmoDataManager"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const UpdateSwitches s = read_update_switches(int(argv.size()), argv.data());
        // The empty case has no first argument to name, so args[0] is read only after the test for
        // empty.
        EXPECT_EQ(s.check_updates, c.check) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(s.beta, c.beta) << (c.args.empty() ? "" : c.args[0]);
    }
}

}  // namespace
}  // namespace quilmo::datamanager::testing
