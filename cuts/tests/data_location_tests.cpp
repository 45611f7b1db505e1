#include "cuts/data_location.h"

#include <gtest/gtest.h>

#include <quilmo/platform/paths.h>

#include "cuts/cuts_files.h"
#include "cuts/tests/cuts_test_support.h"
#include "cuts/variant.h"
#include "shell/data_location.h"

using namespace quilmo;
using namespace quilmo::cuts;
using namespace quilmo::cuts::testing;
namespace fs = std::filesystem;

namespace {

const shell::DataLocationVariant& record() { return quilmo_cuts_variant().data_location; }

// The files of a folder whose names begin with `prefix`, and their contents.
std::vector<std::string> contents_of(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(read_bytes(entry.path()));
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

TEST(DataLocation, DefaultPointerMovesAndTheWayBack) {
    CutsTempDir dir;
    ScopedEnv env({{"QUILMO_DATA_ROOT", (dir / "root").string()}, {"QUILMOCUTS_DATA_DIR", ""}});
    EXPECT_EQ(DataLocation(record()).default_data_dir(), dir / "root" / "QuilmoCuts");
    // The portable layout: a program folder of that name (here the test's own).
    EXPECT_EQ(record().portable_folder_name, "QuilmoCutsPortable");
    shell::DataLocationVariant portable = record();
    const fs::path program_folder = platform::executable_path().parent_path();
    portable.portable_folder_name = program_folder.filename().string();
    EXPECT_EQ(DataLocation(portable).default_data_dir(), program_folder / "Data");
    EXPECT_EQ(resolve_quilmo_data_folder("/b/quilmocuts"), fs::path("/b/quilmocuts"));
    EXPECT_EQ(resolve_quilmo_data_folder("/b/QuilmoData/"), fs::path("/b/QuilmoData/QuilmoCuts"));
    EXPECT_EQ(resolve_quilmo_data_folder("/backup"), fs::path("/backup/QuilmoData/QuilmoCuts"));

    ScopedEnv own({{"QUILMOCUTS_DATA_DIR", (dir / "home").string()}});
    DataLocation location(record());
    EXPECT_EQ(location.folder(), dir / "home");
    write_bytes(dir / "home" / DATA_FILE, "old");
    write_bytes(dir / "home" / "sub" / "x.txt", "x");
    write_bytes(dir / "home" / "sub" / POINTER_FILE, "{}");

    // A move copies everything but pointer files and writes the pointer.
    EXPECT_EQ(location.change_data_location((dir / "backup").string()),
              dir / "backup" / "QuilmoData" / "QuilmoCuts");
    const fs::path moved = dir / "backup" / "QuilmoData" / "QuilmoCuts";
    EXPECT_EQ(read_bytes(moved / DATA_FILE), "old");
    EXPECT_EQ(read_bytes(moved / "sub" / "x.txt"), "x");
    EXPECT_FALSE(fs::exists(moved / POINTER_FILE));
    EXPECT_FALSE(fs::exists(moved / "sub" / POINTER_FILE));
    EXPECT_EQ(DataLocation(record()).folder(), moved);

    // A folder that holds its own data is used as it is.
    write_bytes(dir / "other" / "QuilmoCuts" / DATA_FILE, "theirs");
    location.change_data_location((dir / "other" / "QuilmoCuts").string());
    EXPECT_EQ(read_bytes(dir / "other" / "QuilmoCuts" / DATA_FILE), "theirs");

    // Back to the default: files there are kept under a backup name first, and two
    // ways back within one second keep both backups.
    write_bytes(dir / "other" / "QuilmoCuts" / DATA_FILE, "newest");
    EXPECT_EQ(location.restore_default_data_location(), dir / "home");
    EXPECT_EQ(read_bytes(dir / "home" / DATA_FILE), "newest");
    EXPECT_FALSE(fs::exists(location.pointer_file()));
    EXPECT_EQ(contents_of(dir / "home", std::string(DATA_FILE) + "."),
              std::vector<std::string>{"old"});
    location.change_data_location((dir / "other" / "QuilmoCuts").string());
    write_bytes(dir / "other" / "QuilmoCuts" / DATA_FILE, "last");
    location.restore_default_data_location();
    shell::back_up_existing(record(), dir / "home" / DATA_FILE);
    EXPECT_EQ(contents_of(dir / "home", std::string(DATA_FILE) + "."),
              (std::vector<std::string>{"last", "newest", "old"}));
}

TEST(DataLocation, RefusesAnEmptyOrRelativeLocationAndAMoveIntoItselfAndComparesExactly) {
    CutsTempDir dir;
    ScopedEnv env({{"QUILMOCUTS_DATA_DIR", (dir / "QuilmoData" / "QuilmoCuts").string()}});
    DataLocation location(record());
    write_bytes(location.folder() / DATA_FILE, "mine");
    for (const std::string typed : {"", "   ", "\"\"", "relative/place"}) {
        SCOPED_TRACE(typed);
        EXPECT_THROW(location.change_data_location(typed), shell::DataLocationError);
        EXPECT_FALSE(fs::exists(location.pointer_file()));
    }
    // A folder inside the data folder would take copies of its own copies.
    EXPECT_THROW(location.change_data_location((location.folder() / "inner").string()),
                 shell::DataLocationError);
    EXPECT_FALSE(fs::exists(location.folder() / "inner" / "QuilmoData"));
    // Names that differ only in letter case are other folders here.
    const fs::path lower = dir / "quilmodata" / "quilmocuts";
    EXPECT_EQ(location.change_data_location(lower.string()), lower);
    EXPECT_EQ(read_bytes(lower / DATA_FILE), "mine");
}
