// The data location: the rule for a chosen folder, the pointer and the environment,
// and moves that never copy over a data file already at the target.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "notes/notes_location.h"
#include "notes/tests/notes_test_support.h"
#include "notes/variant.h"
#include "shell/data_location.h"

using namespace quilmo;
using namespace quilmo::notes;
using notes::testing::read_bytes;
using notes::testing::write_bytes;

namespace {

// The default folder is fixed per process: the suite root's Notes under this root.

}  // namespace

// Runs the data folder's rule, its pointer file and its moves on real folders, with the process
// environment turned to a temporary root. The root is made once for the suite. After a test the
// default tree, and with it the pointer, is removed and the environment's folder unset, so the
// next one starts from the default. `elsewhere` is new for a test and stands for the folder a user
// picks. Within a test the steps build on files written by earlier ones, so their order matters.
class NotesLocation : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Static, because the variables set below and `suite_root` go on naming this folder after
        // the function returns; a plain local would be deleted by then.
        static notes::testing::TempFolder root;
        ::setenv("QUILMO_DATA_ROOT", (root.path() / "QuilmoData").c_str(), 1);
        ::setenv("HOME", root.path().c_str(), 1);
        ::unsetenv(DATA_DIR_ENV);
        suite_root = root.path();
    }
    void TearDown() override {
        // With an error code a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(suite_root / "QuilmoData", ec);
        ::unsetenv(DATA_DIR_ENV);
    }
    fs::path pointer() { return default_data_dir() / DATA_LOCATION_SETTINGS; }
    static inline fs::path suite_root;
    notes::testing::TempFolder elsewhere;
};

TEST_F(NotesLocation, TheRuleAddsOnlyWhatIsMissing) {
    // Names are matched without regard to case and keep their spelling. A last part of Notes
    // counts only beneath QuilmoData, so /d/Backup/Notes still gets both parts added.
    struct Case {
        std::string chosen, expected;
    } cases[] = {
        {"/d/Backup", "/d/Backup/QuilmoData/Notes"},
        {"/d/Backup/QuilmoData", "/d/Backup/QuilmoData/Notes"},
        {"/d/Backup/quilmodata/notes", "/d/Backup/quilmodata/notes"},
        {"/d/Backup/Notes", "/d/Backup/Notes/QuilmoData/Notes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notes_data_dir_for_base_location(c.chosen), fs::path(c.expected)) << c.chosen;
    EXPECT_EQ(default_data_dir(), suite_root / "QuilmoData" / "Notes");
    // Blanks, double quotes and single quotes come off in turn, leaving ~/x; the tilde then
    // becomes HOME, which the suite set to its root.
    EXPECT_EQ(clean_location_path("  \"'~/x'\" "), suite_root / "x");
    EXPECT_FALSE(clean_location_path(" \"\" "));
}

TEST_F(NotesLocation, ThePointerAndTheEnvironmentChooseTheFolder) {
    EXPECT_EQ(initialise_data_location(), default_data_dir());
    // The JSON string itself holds quote marks around the path, as a pasted path would, and they
    // must not become part of the folder's name.
    write_bytes(pointer(), "{\"data_dir\": \"\\\"" + elsewhere.path().string() + "\\\"\"}");
    EXPECT_EQ(initialise_data_location(), elsewhere.path());
    write_bytes(pointer(), "{\"data_dir\": \"  \"}");
    EXPECT_EQ(initialise_data_location(), default_data_dir());
    // Valid JSON of the wrong shape falls back to the default, as a blank path does, and does not
    // throw.
    write_bytes(pointer(), "[\"x\"]");
    EXPECT_EQ(initialise_data_location(), default_data_dir());

    // The environment's folder, without its quotes, and the pointer is not read.
    write_bytes(pointer(), "{\"data_dir\": \"" + elsewhere.path().string() + "\"}");
    // A different folder from the pointer's, so the result shows which of the two was used.
    const fs::path env_folder = elsewhere.path() / "from env";
    ::setenv(DATA_DIR_ENV, ("\"" + env_folder.string() + "\"").c_str(), 1);
    EXPECT_EQ(initialise_data_location(), env_folder);
}

TEST_F(NotesLocation, AMoveUsesTheTargetsNotesAndMergesAttachmentsAndBackups) {
    fs::path active = default_data_dir();
    // The two data files differ in content, so reading the target later tells which one survived
    // the move.
    write_bytes(active / DATA_FILE_NAME, "{\"items\": [\"current\"]}");
    write_bytes(active / "Attachments" / "n1" / "a.txt", "A");
    const fs::path target = elsewhere.path() / "QuilmoData" / "Notes";
    write_bytes(target / DATA_FILE_NAME, "{\"items\": [\"there\"]}");
    write_bytes(target / "Attachments" / "n2" / "b.txt", "B");

    // Only the base folder is passed. The move applies the rule to it and writes the result back
    // into `active`.
    ASSERT_TRUE(change_data_location(active, elsewhere.path().string()));
    EXPECT_EQ(active, target);
    EXPECT_EQ(read_bytes(target / DATA_FILE_NAME), "{\"items\": [\"there\"]}");
    EXPECT_EQ(read_bytes(target / "Attachments" / "n1" / "a.txt"), "A");
    EXPECT_EQ(read_bytes(target / "Attachments" / "n2" / "b.txt"), "B");
    EXPECT_FALSE(NotesStore(target).backup_files().empty());  // the forced backup came along
    EXPECT_EQ(initialise_data_location(), target);
    // Typing the same folder again, or its rule's result, changes nothing.
    EXPECT_FALSE(change_data_location(active, target.string()));
    // The rule adds Notes to this path, which gives the folder already in use.
    EXPECT_FALSE(change_data_location(active, (elsewhere.path() / "QuilmoData").string()));
    EXPECT_THROW(change_data_location(active, "  \"\" "), std::runtime_error);

    // Back to the default: its notes are backed up there, then replaced.
    write_bytes(target / DATA_FILE_NAME, "{\"items\": [\"moved\"]}");
    // Counted first because the earlier move may have left a backup of the same old notes here;
    // only a higher count afterwards proves that this move made one.
    const size_t backups_before = NotesStore(default_data_dir()).backup_files().size();
    ASSERT_TRUE(restore_default_data_location(active));
    EXPECT_EQ(active, default_data_dir());
    EXPECT_EQ(read_bytes(active / DATA_FILE_NAME), "{\"items\": [\"moved\"]}");
    // The default is marked by having no pointer at all, not by a pointer that names it.
    EXPECT_FALSE(fs::exists(pointer()));
    bool old_notes_kept = false;
    for (const fs::path& b : NotesStore(active).backup_files())
        old_notes_kept = old_notes_kept || read_bytes(b) == "{\"items\": [\"current\"]}";
    EXPECT_TRUE(old_notes_kept);
    EXPECT_GT(NotesStore(active).backup_files().size(), backups_before);
    EXPECT_FALSE(restore_default_data_location(active));
}
