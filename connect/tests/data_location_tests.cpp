// The data location: typed paths to final folders, the pointer beside the
// program (deleted for the default folder), and moving the data with and
// without the restore rules.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connect/contact_store.h"
#include "connect/data_location_config.h"
#include "shell/data_location.h"
#include "shell/tests/shell_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::connect;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

namespace {

// The variable exists only so that the call runs while globals are set up, before main starts the
// tests. GoogleTest takes ownership of the environment and deletes it, so nothing here may do so.
const auto* const data_location_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

}  // namespace

TEST(ConnectDataLocation, TypedPathsResolveToTheProgramFolder) {
    ::setenv("CONNECT_TEST_BASE", "/srv/base", 1);
    struct Case {
        std::string typed, requested, final_dir;
    };
    // Spaces and double quotes around a path go, but the space inside it stays. Only the missing
    // folders are added: both for a plain path, one when it already ends in QuilmoData, and none
    // when both are there in any case, with the typed spelling kept. A variable is expanded in the
    // requested path too.
    const std::vector<Case> cases = {
        {"  \"/d/My Data\" ", "/d/My Data", "/d/My Data/QuilmoData/QuilmoConnect"},
        {"/d/Backup/QuilmoData", "/d/Backup/QuilmoData", "/d/Backup/QuilmoData/QuilmoConnect"},
        {"/d/x/quilmodata/quilmoconnect", "/d/x/quilmodata/quilmoconnect",
         "/d/x/quilmodata/quilmoconnect"},
        {"$CONNECT_TEST_BASE/Documents", "/srv/base/Documents",
         "/srv/base/Documents/QuilmoData/QuilmoConnect"},
    };
    for (const Case& c : cases) {
        const DataLocationConfig config = resolve_final_data_dir_from_path(c.typed);
        EXPECT_EQ(config.requested_path, c.requested) << c.typed;
        EXPECT_EQ(config.final_dir, fs::path(c.final_dir)) << c.typed;
    }
    // Nothing, or no full path: single quotes stay (only double quotes are
    // stripped), so these are relative and never stored as a pointer.
    for (const char* refused : {" \"\" ", "'/d/q'", "relative", "\""})
        EXPECT_THROW(resolve_final_data_dir_from_path(refused), DataLocationInputError) << refused;
    // Not an absolute path by POSIX rules, yet accepted, because this text stands for the default
    // folder.
    EXPECT_EQ(resolve_final_data_dir_from_path(R"(C:\QuilmoData\QuilmoConnect)").final_dir,
              get_default_data_dir());
}

TEST(ConnectDataLocation, ThePointerIsWrittenForAnotherFolderAndDeletedForTheDefault) {
    TempDir dir;
    const fs::path pointer = get_pointer_file_path();
    EXPECT_EQ(pointer.filename(), "data_location.json");
    const DataLocationConfig chosen = resolve_final_data_dir_from_path((dir / "Ünï").string());
    save_data_location_pointer(chosen);
    // The file holds the path as requested, without the added program folders, and its letters
    // outside ASCII stay plain UTF-8. Reading it back works out the final folder again.
    EXPECT_EQ(read_bytes(pointer),
              "{\r\n  \"requested_path\": \"" + (dir / "Ünï").string() + "\"\r\n}\r\n");
    EXPECT_EQ(read_data_location_config().final_dir, chosen.final_dir);
    EXPECT_EQ(resolve_data_path(), chosen.final_dir / "contacts.json");

    save_data_location_pointer(default_data_location_config());
    EXPECT_FALSE(fs::exists(pointer));
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Each of these falls back to the default folder without an error. The first names a usable
    // path, but the byte order mark in front of it is enough to have it ignored.
    for (const std::string& damaged :
         {std::string("\xEF\xBB\xBF{\"requested_path\": \"/x\"}"), std::string("[]"),
          std::string("{\"requested_path\": \"  \"}"), std::string("{\"requested_path\": 3}"), deep,
          "{\"requested_path\": " + deep + "}"}) {
        write_bytes(pointer, damaged);
        EXPECT_EQ(read_data_location_config().final_dir, get_default_data_dir())
            << damaged.substr(0, 20);
    }
    // The path does not belong to this test's own folder, so a leftover pointer could affect
    // whatever reads the location next.
    fs::remove(pointer);
}

TEST(ConnectDataLocation, AMoveCopiesOnlyIntoAFolderWithoutContactsUnlessRestoring) {
    TempDir dir;
    const fs::path current = dir / "current";
    write_bytes(current / "contacts.json", "current");
    write_bytes(current / "contacts_backup_20260101_000000.json", "old backup");
    write_bytes(current / "sub" / "x.txt", "x");

    const DataLocationConfig empty{"", dir / "empty"};
    // The last argument says whether this is a restore. Without it, an empty target receives the
    // whole tree, earlier backups and subfolders included.
    migrate_data_to_location(current, empty, false);
    EXPECT_EQ(read_bytes(dir / "empty" / "contacts.json"), "current");
    EXPECT_EQ(read_bytes(dir / "empty" / "contacts_backup_20260101_000000.json"), "old backup");
    EXPECT_EQ(read_bytes(dir / "empty" / "sub" / "x.txt"), "x");

    const DataLocationConfig holding{"", dir / "holding"};
    write_bytes(holding.final_dir / "contacts.json", "theirs");
    migrate_data_to_location(current, holding, false);
    EXPECT_EQ(read_bytes(holding.final_dir / "contacts.json"), "theirs");
    // One contacts file in the target stops the whole copy, not just the copy of that file.
    EXPECT_FALSE(fs::exists(holding.final_dir / "sub"));

    // tm counts years from 1900 and months from 0, so month 11 is December. An isdst of -1 lets
    // mktime work out whether summer time applies. The backup name is in local time: 9:05 on 15
    // December 2026 gives 20261215_090500.
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 11;
    noon.tm_mday = 15;
    noon.tm_hour = 9;
    noon.tm_min = 5;
    noon.tm_isdst = -1;
    const auto backup =
        backup_existing_file(holding.final_dir / "contacts.json",
                             std::chrono::system_clock::from_time_t(std::mktime(&noon)));
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->filename(), "contacts_backup_20261215_090500.json");
    // With no file there is nothing to back up, and the result is empty, not an error.
    EXPECT_FALSE(backup_existing_file(dir / "none.json"));

    // A restore does replace the contacts in the target, but their old content must survive in a
    // backup there.
    migrate_data_to_location(current, holding, true);
    EXPECT_EQ(read_bytes(holding.final_dir / "contacts.json"), "current");
    size_t backups_of_theirs = 0;
    // The content is compared as well as the name, because the backup copied over from the current
    // folder has the same prefix but holds "old backup".
    for (const auto& entry : fs::directory_iterator(holding.final_dir))
        if (entry.path().filename().string().rfind("contacts_backup_", 0) == 0 &&
            read_bytes(entry.path()) == "theirs")
            ++backups_of_theirs;
    EXPECT_GE(backups_of_theirs, 1u);
    EXPECT_TRUE(fs::exists(current / "contacts.json"));  // the old folder stays

    // A target inside the current folder is refused before anything is copied.
    const DataLocationConfig inner{"", current / "in" / "QuilmoData" / "QuilmoConnect"};
    // The target has no contacts yet, so the rule above would let the copy start, and it would be
    // copying a folder into itself.
    EXPECT_THROW(migrate_data_to_location(current, inner, false), quilmo::shell::DataLocationError);
    EXPECT_FALSE(fs::exists(inner.final_dir));
}
