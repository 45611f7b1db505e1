/*
 * Checks how Windows paths, environment variables and XDG settings become Linux folders, and how
 * two paths are compared. The fixture supplies a temporary root, a home below it and an env object
 * through which the tests change variables. A test first sets its variables and files, then asks
 * the library, often several times with different settings. The library therefore has to follow
 * the current environment and not an answer kept from an earlier call.
 */
#include <quilmo/platform/paths.h>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

#include "sys_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::platform;

namespace {

class PathsTest : public testing_support::TempHomeTest {};

TEST_F(PathsTest, MapsTheWindowsLiteralsOntoDataRootAndAppsDir) {
    env.set("QUILMO_APPS_DIR", (root / "apps").string());
    fs::path data = root / "data";
    fs::path apps = root / "apps";
    // Prefixes match in any case and with either slash, and doubled or trailing separators vanish.
    // A prefix must end at a whole folder name, so C:\QuilmoDataX stays as it is, like other
    // unknown paths. Program Files\QuilmoData maps to the parent of the apps folder, which puts
    // restart beside apps.
    struct Case {
        std::string windows;
        fs::path expected;
    } cases[] = {
        {R"(C:\QuilmoData)", data},
        {R"(C:\QuilmoData\SpellCheck\settings.json)", data / "SpellCheck" / "settings.json"},
        {R"(c:\quilmodata\JAWSFiles\x.jss)", data / "JAWSFiles" / "x.jss"},
        {R"(C:\QUILMODATA\\Media Centre\)", data / "Media Centre"},
        {"C:/QuilmoData/a/b.txt", data / "a" / "b.txt"},
        {R"(C:\Program Files\QuilmoData\QuilmoApps\QuilmoSpellCheck\QuilmoSpellCheck.exe)",
         apps / "QuilmoSpellCheck" / "QuilmoSpellCheck.exe"},
        {R"(c:\program files\quilmodata\quilmoapps)", apps},
        {R"(C:\Program Files\QuilmoData\restart\restartjaws2024.bat)",
         apps.parent_path() / "restart" / "restartjaws2024.bat"},
        {R"(D:\Music\song.mp3)", fs::path(R"(D:\Music\song.mp3)")},
        {R"(C:\Program Files\VideoLAN\vlc.exe)", fs::path(R"(C:\Program Files\VideoLAN\vlc.exe)")},
        {"/already/linux", "/already/linux"},
        {R"(C:\QuilmoDataX\y)", fs::path(R"(C:\QuilmoDataX\y)")},
    };
    for (const auto& c : cases) EXPECT_EQ(map_windows_path(c.windows), c.expected) << c.windows;
}

TEST_F(PathsTest, DataRootDefaultsUnderHome) {
    env.unset("QUILMO_DATA_ROOT");
    EXPECT_EQ(data_root(), home / "QuilmoData");
}

TEST_F(PathsTest, AppsDirIsTheParentOfTheExecutablesFolder) {
    // The binary lies in a program folder inside the apps folder, so two steps up lead from the
    // file to the apps folder.
    EXPECT_EQ(apps_dir(), executable_path().parent_path().parent_path());
    EXPECT_EQ(known_folder(KnownFolder::ProgramFiles), apps_dir());
    // This test binary's own name counts as a program in the build's bin folder.
    std::string own = executable_path().filename().string();
    EXPECT_EQ(program_install_folder(own), executable_path().parent_path());
}

TEST_F(PathsTest, LocaleNames) {
    // LC_ALL wins over LC_MESSAGES, which wins over LANG. The encoding after a dot and the
    // modifier after an at sign are cut, and the underscore becomes a hyphen: de_DE@euro gives
    // de-DE. C and POSIX name no language and give an empty string.
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"", "", "en_GB.UTF-8", "en-GB"},
        {"", "", "en_US.UTF-8", "en-US"},
        {"", "", "de_DE@euro", "de-DE"},
        {"", "", "fr", "fr"},
        {"", "", "C", ""},
        {"", "", "POSIX", ""},
        {"", "", "", ""},
        {"", "", "C.UTF-8", ""},
        {"", "nl_BE.UTF-8", "en_GB.UTF-8", "nl-BE"},
        {"pt_BR.UTF-8", "nl_BE.UTF-8", "en_GB.UTF-8", "pt-BR"},
    };
    for (const auto& c : cases) {
        // All three are set in every round so that no value of the previous row remains; an empty
        // one counts as not set.
        env.set("LC_ALL", c.lc_all);
        env.set("LC_MESSAGES", c.lc_messages);
        env.set("LANG", c.lang);
        EXPECT_EQ(user_locale_name(), c.expected)
            << c.lc_all << "|" << c.lc_messages << "|" << c.lang;
    }
}

TEST_F(PathsTest, KnownFoldersFollowXdg) {
    // With no user-dirs.dirs written yet, the default folders under home apply.
    EXPECT_EQ(known_folder(KnownFolder::Music), home / "Music");
    EXPECT_EQ(known_folder(KnownFolder::AppData), home / ".config");
    EXPECT_EQ(known_folder(KnownFolder::Startup), home / ".config" / "autostart");
    EXPECT_EQ(known_folder(KnownFolder::StartMenu), home / ".local/share/applications");
    EXPECT_EQ(known_folder(KnownFolder::Home), home);

    fs::path config = root / "config";
    fs::create_directories(config);
    env.set("XDG_CONFIG_HOME", config.string());
    env.set("XDG_DATA_HOME", (root / "share").string());
    // The three entries cover the forms a value can take: $HOME is expanded, an absolute path is
    // taken as it is, and a relative one is ignored, so Desktop falls back to its default.
    std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                             << "XDG_MUSIC_DIR=\"$HOME/My Music\"\n"
                                             << "XDG_DOWNLOAD_DIR=\"/srv/downloads\"\n"
                                             << "XDG_DESKTOP_DIR=\"relative\"\n";
    EXPECT_EQ(known_folder(KnownFolder::Music), home / "My Music");
    EXPECT_EQ(known_folder(KnownFolder::Downloads), fs::path("/srv/downloads"));
    EXPECT_EQ(known_folder(KnownFolder::Desktop), home / "Desktop");
    EXPECT_EQ(known_folder(KnownFolder::AppData), config);
    EXPECT_EQ(known_folder(KnownFolder::LocalAppData), root / "share");
    EXPECT_EQ(known_folder(KnownFolder::Startup), config / "autostart");
}

TEST_F(PathsTest, RuntimeFolderIsMadePrivateWithoutXdgRuntimeDir) {
    EXPECT_EQ(runtime_folder(), root / "run");
    env.unset("XDG_RUNTIME_DIR");
    fs::path folder = runtime_folder();
    // The user id keeps users apart in the shared /tmp; user 1000 gets /tmp/quilmo-1000.
    EXPECT_EQ(folder, fs::path("/tmp/quilmo-" + std::to_string(::getuid())));
    struct stat info {};
    // lstat does not follow links, so a symbolic link under this name would fail the folder check
    // below.
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
}

TEST_F(PathsTest, PathIdentityIsExactAfterNormalising) {
    fs::path dir = root / "files";
    fs::create_directories(dir);
    // Two files whose names differ in case alone are different files here, unlike on Windows.
    std::ofstream(dir / "A.mp3") << "a";
    std::ofstream(dir / "a.mp3") << "b";
    fs::create_directory_symlink(dir, root / "link");
    EXPECT_FALSE(same_path(dir / "A.mp3", dir / "a.mp3"));
    // The folder sub does not exist, so the dots must be resolved without needing each part on
    // disk.
    EXPECT_TRUE(same_path(dir / "A.mp3", dir / "." / "sub" / ".." / "A.mp3"));
    EXPECT_TRUE(same_path(dir / "A.mp3", root / "link" / "A.mp3"));
    EXPECT_TRUE(same_path(dir, fs::path(dir.string() + "/")));
    // Nothing below missing exists: the link in the existing part is still followed, and the
    // remainder is normalised as text.
    EXPECT_TRUE(same_path(dir / "missing" / "x", root / "link" / "missing" / "y" / ".." / "x"));
}

TEST_F(PathsTest, DriveListHoldsTheRootFileSystemOnly) {
    std::vector<fs::path> drives = drive_list();
    // These are mount points too, but hold kernel data and no user's files.
    for (const auto& drive : drives) {
        EXPECT_NE(drive, fs::path("/proc"));
        EXPECT_NE(drive, fs::path("/sys"));
    }
}

}  // namespace
