#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <quilmo/platform/drives.h>

#include "filemanager/drives.h"
#include "filemanager/media_details.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::filemanager;
namespace fs = std::filesystem;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

namespace {

// A mount table with one of each kind, and pseudo file systems that are not drives.
const char* MOUNTS =
    "21 1 0:19 / / rw - overlay overlay rw\n"
    "22 21 8:1 / /boot rw,relatime - ext4 /dev/sda1 rw\n"
    "23 21 8:17 / /media/my\\040stick rw - vfat /dev/sdb1 rw\n"
    "24 21 0:50 / /mnt/nas rw shared:5 - nfs4 nas:/export rw\n"
    "25 21 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
    "26 21 0:5 / /proc rw - proc proc rw\n"
    "27 21 0:6 / /dev/shm rw - tmpfs tmpfs rw\n"
    "28 21 7:0 / /snap/core rw - squashfs /dev/loop0 ro\n";

class DrivesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        write_bytes(dir / "mountinfo", MOUNTS);
        write_bytes(dir / "block" / "sda" / "removable", "0\n");
        fs::create_directories(dir / "block" / "sda" / "sda1");
        write_bytes(dir / "block" / "sdb" / "removable", "1\n");
        fs::create_directories(dir / "block" / "sdb" / "sdb1");
        quilmo::platform::set_drive_sources_for_testing(dir / "mountinfo", dir / "block");
    }
    void TearDown() override { quilmo::platform::set_drive_sources_for_testing({}, {}); }
    TempDir dir;
};

TEST_F(DrivesTest, EntriesAreRealFileSystemsWithTheirKinds) {
    std::vector<std::string> labels;
    for (const auto& e : available_drives()) labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "/ Local disk", "/boot Local disk", "/media/cd CD or DVD drive",
                          "/media/my stick Removable drive", "/mnt/nas Network drive"}));
    EXPECT_EQ(drive_root("/media/my stick/Music/a.mp3"), "/media/my stick");
    EXPECT_TRUE(is_removable_drive("/media/my stick/Music"));
    EXPECT_FALSE(is_removable_drive("/boot/grub"));
    EXPECT_EQ(drive_type("/etc/passwd"), 3);
    EXPECT_TRUE(logical_drive_is_present("/media/my stick"));

    // A local disk cannot be ejected; the stick can, and the stand-in system then
    // takes it away.
    EXPECT_FALSE(request_shell_drive_eject("/boot"));
    EXPECT_TRUE(request_shell_drive_eject("/media/my stick/Music"));
    EXPECT_FALSE(logical_drive_is_present("/media/my stick"));
    EXPECT_TRUE(logical_drive_is_present("/boot"));
    EXPECT_TRUE(logical_drive_is_present("/"));
}

TEST(Downloads, TheNewestBrowserProfileWithAnExistingFolderWins) {
    TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    fs::create_directories(home / "Fetched");
    const fs::path edge = home / "config" / "microsoft-edge";
    write_bytes(edge / "Profile 1" / "Preferences",
                R"({"download": {"default_directory": ")" + (home / "Fetched").string() + "\"}}");
    write_bytes(edge / "Default" / "Preferences",
                R"({"download": {"default_directory": "/gone/away"}})");
    write_bytes(home / "config" / "BraveSoftware" / "Brave-Browser" / "Default" / "Preferences",
                "not json");
    fs::last_write_time(
        edge / "Profile 1" / "Preferences",
        fs::last_write_time(edge / "Default" / "Preferences") - std::chrono::hours(1));
    EXPECT_EQ(downloads_folder_path(), home / "Fetched");

    fs::remove_all(home / "Fetched");
    EXPECT_EQ(downloads_folder_path(), home / "Downloads");
}

TEST(MediaDetails, AnMp3GivesItsTitleLengthAndBitRate) {
    TempDir dir;
    const fs::path mp3 = dir / "tone.mp3";
    const std::string command =
        "ffmpeg -loglevel error -f lavfi -i sine=d=3 -b:a 128k -metadata title=T '" + mp3.string() +
        "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto details = media_properties_for_path(mp3);
    EXPECT_EQ(details, (std::vector<std::pair<std::string, std::string>>{
                           {"Title", "T"}, {"Length", "0:03"}, {"Bit rate", "128 kbps"}}));
    write_bytes(dir / "notes.txt", "text");
    EXPECT_TRUE(media_properties_for_path(dir / "notes.txt").empty());
    write_bytes(dir / "broken.mp3", "not audio");
    EXPECT_TRUE(media_properties_for_path(dir / "broken.mp3").empty());
}

}  // namespace
