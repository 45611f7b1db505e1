/*
 * Exercises portable devices through ordinary folders that an environment variable presents as
 * devices. A device location gives rows, a row opened with child_location gives a deeper location,
 * and a row's shell reference or a location's pidl is what the copy, rename, new folder and delete
 * operations take. The tests then look at the folders on disk to see what really happened. The
 * staging test at the end needs no device: it sets file times by hand and checks which entries a
 * new staging folder purges.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "filemanager/portable.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::filemanager;
namespace fs = std::filesystem;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

namespace {

// Stand-in devices: each folder below QUILMO_FAKE_PORTABLE_DEVICES is one device.
class PortableTest : public ::testing::Test {
  protected:
    // Phone 10 is written first and also comes first in plain text order, so a list that shows
    // Phone 9 first must have been sorted by number. The variable is set before any test body asks
    // for devices.
    void SetUp() override {
        write_bytes(devices / "Phone 10" / "Music" / "song.mp3", "la la");
        write_bytes(devices / "Phone 9" / "DCIM" / "a.jpg", "jpg");
        fs::create_directories(devices / "Phone 9" / "DCIM" / "Empty");
        ::setenv("QUILMO_FAKE_PORTABLE_DEVICES", devices.path().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("QUILMO_FAKE_PORTABLE_DEVICES"); }

    // Looks a device up by name in a fresh listing and copies it into shared ownership, since the
    // listing is gone when the loop ends. Returns null when there is no such device.
    std::shared_ptr<const PortableLocation> device(const std::string& name) {
        for (const auto& d : portable_device_locations())
            if (d.device_name == name) return std::make_shared<PortableLocation>(d);
        return nullptr;
    }
    // Lists the location again on each call, so a row reflects changes made on disk since the last
    // one. A missing name marks the test as failed and gives an empty item.
    FileItem row(const PortableLocation& at, const std::string& name) {
        for (const auto& r : portable_location_items(at))
            if (r.display_name() == name) return r;
        ADD_FAILURE() << "no row " << name;
        return {};
    }

    // GoogleTest builds a new fixture for each test, so what one test copies, renames or deletes
    // is not there for the next.
    TempDir devices, local;
};

TEST_F(PortableTest, DevicesListInNaturalOrderAndFoldersGiveRows) {
    std::vector<std::string> names;
    for (const auto& d : portable_device_locations()) names.push_back(d.device_name);
    EXPECT_EQ(names, (std::vector<std::string>{"Phone 9", "Phone 10"}));

    const auto phone = device("Phone 9");
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->display_path(), "Phone 9");
    const FileItem dcim = row(*phone, "DCIM");
    EXPECT_TRUE(dcim.is_dir);
    EXPECT_TRUE(dcim.is_portable());
    // A device row has no local path; the operations reach it through its shell reference instead.
    EXPECT_FALSE(dcim.path);
    const PortableLocation folder = child_location(phone, dcim);
    EXPECT_EQ(folder.display_path(), "Phone 9\\DCIM");
    EXPECT_EQ(folder.key(), "portable-location:fake:Phone 9:Phone 9\\DCIM");
    // Opened again by another route, the folder has the same key.
    EXPECT_EQ(child_location(device("Phone 9"), row(*phone, "DCIM")).key(), folder.key());

    const FileItem photo = row(folder, "a.jpg");
    EXPECT_EQ(photo.size, 3u);
    EXPECT_EQ(photo.portable_type_text, "JPG File");
    EXPECT_FALSE(photo.modified.empty());
}

TEST_F(PortableTest, CopyOutAndInRenameNewFolderAndDelete) {
    const auto phone = device("Phone 10");
    const PortableLocation music = child_location(phone, row(*phone, "Music"));
    const FileItem song = row(music, "song.mp3");

    // Out to a local folder, and a local file in.
    EXPECT_FALSE(shell_namespace_file_operation({*song.shell_reference()},
                                                {local.path().string(), std::nullopt}, "copy"));
    // The operation returned false and the file is there, so false is the result of a copy that
    // went through and must not be read as a failure.
    EXPECT_EQ(read_bytes(local / "song.mp3"), "la la");
    write_bytes(local / "new.txt", "new");
    EXPECT_FALSE(shell_namespace_file_operation({{(local / "new.txt").string(), std::nullopt}},
                                                {std::nullopt, music.pidl}, "cut"));
    // With "cut" the local source has to be gone once the file is on the device.
    EXPECT_FALSE(fs::exists(local / "new.txt"));
    EXPECT_EQ(read_bytes(devices / "Phone 10" / "Music" / "new.txt"), "new");

    // A same-named file going in replaces the one there.
    write_bytes(local / "new.txt", "newer");
    EXPECT_FALSE(shell_namespace_file_operation({{(local / "new.txt").string(), std::nullopt}},
                                                {std::nullopt, music.pidl}, "copy"));
    EXPECT_EQ(read_bytes(devices / "Phone 10" / "Music" / "new.txt"), "newer");

    EXPECT_FALSE(
        shell_namespace_rename_operation(*row(music, "new.txt").shell_reference(), "renamed.txt"));
    EXPECT_FALSE(shell_namespace_new_folder_operation({std::nullopt, music.pidl}, "Podcasts"));
    EXPECT_TRUE(fs::is_directory(devices / "Phone 10" / "Music" / "Podcasts"));
    EXPECT_FALSE(shell_namespace_delete_operation({*row(music, "renamed.txt").shell_reference()}));
    EXPECT_FALSE(fs::exists(devices / "Phone 10" / "Music" / "renamed.txt"));

    // A folder from one device to the other.
    const auto other = device("Phone 9");
    // Neither end is a local path here: both the source row and the target are named by device
    // ids. The row is read again, so the copy takes Music as it stands now, with the empty
    // Podcasts folder and without the deleted file.
    EXPECT_FALSE(shell_namespace_file_operation({*row(*phone, "Music").shell_reference()},
                                                {std::nullopt, other->pidl}, "copy"));
    EXPECT_EQ(read_bytes(devices / "Phone 9" / "Music" / "song.mp3"), "la la");
    EXPECT_TRUE(fs::is_directory(devices / "Phone 9" / "Music" / "Podcasts"));
}

TEST_F(PortableTest, ReferencesMustNameSomethingAndIdsStayInsideTheirDevice) {
    // A reference names its item either by path or by id list. This one has neither, so the
    // operation must throw before it touches the target.
    EXPECT_THROW(shell_namespace_file_operation({ShellItemReference{}},
                                                {local.path().string(), std::nullopt}, "copy"),
                 std::runtime_error);
    try {
        shell_namespace_rename_operation({}, "x");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The Shell item reference is empty.");
    }
    write_bytes(devices / "outside.txt", "not on a device");
    // Taken literally, these ids lead from Phone 9 up to the folder that holds the devices and
    // down to outside.txt, which really exists. The file must still be there afterwards, so the
    // ids have to be refused rather than followed.
    EXPECT_ANY_THROW(shell_namespace_delete_operation(
        {{std::nullopt, ItemIdList{"fake:Phone 9", "..", "outside.txt"}}}));
    EXPECT_TRUE(fs::exists(devices / "outside.txt"));
    // A new name is held to the same rule: one with a ".." part would move the folder out of its
    // place.
    EXPECT_ANY_THROW(shell_namespace_rename_operation(
        {std::nullopt, ItemIdList{"fake:Phone 9", "DCIM"}}, "../x"));
}

// Purging goes by the time of the entry itself: 8 days is too old and 6 days is kept. The link is
// 9 days old and must go as a link, leaving the folder it points to and that folder's file alone.
TEST(PortableStaging, OldEntriesArePurgedAndNewFoldersAreFresh) {
    TempDir dir;
    const auto now = std::chrono::system_clock::now();
    write_bytes(dir / "old" / "f.txt", "8 days");
    write_bytes(dir / "recent" / "f.txt", "6 days");
    write_bytes(dir / "outside" / "keep.txt", "keep");
    fs::create_directory_symlink(dir / "outside", dir / "Staging-link");
    fs::create_directories(dir / "Staging");
    fs::rename(dir / "old", dir / "Staging" / "old");
    fs::rename(dir / "recent", dir / "Staging" / "recent");
    fs::rename(dir / "Staging-link", dir / "Staging" / "link");
    // AT_SYMLINK_NOFOLLOW sets the time of the link itself; without it the call would age the
    // outside folder and leave the link looking new.
    auto age = [&](const fs::path& p, int days) {
        const auto t = std::chrono::system_clock::to_time_t(now - std::chrono::hours(24 * days));
        const struct timespec times[2] = {{t, 0}, {t, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    // The ages are set after the files are in place, because adding an entry to a folder refreshes
    // that folder's modification time.
    age(dir / "Staging" / "old", 8);
    age(dir / "Staging" / "recent", 6);
    age(dir / "Staging" / "link", 9);

    const fs::path made = new_portable_open_folder(dir / "Staging", now);
    EXPECT_FALSE(fs::exists(dir / "Staging" / "old"));
    EXPECT_TRUE(fs::exists(dir / "Staging" / "recent" / "f.txt"));
    // symlink_status looks at the link, not its target, so this shows that the link itself was
    // removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "Staging" / "link")));
    EXPECT_EQ(read_bytes(dir / "outside" / "keep.txt"), "keep");
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(made.filename().string().size(), std::string("20261216-101500-123456").size());
    // The same time passed again must not hand out the folder already made, so the second call
    // throws rather than let two openings share one folder.
    EXPECT_THROW(new_portable_open_folder(dir / "Staging", now), std::runtime_error);
}

}  // namespace
