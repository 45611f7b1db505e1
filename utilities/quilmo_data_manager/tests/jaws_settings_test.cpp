// The JAWS settings actions over a settings tree of the stand-in's year 2024.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "utilities/quilmo_data_manager/jaws_settings.h"
#include "utilities/quilmo_data_manager/tests/data_manager_test_support.h"

namespace quilmo::datamanager::testing {
namespace {

// The restart year is looked for anywhere in the settings path, so the live tree
// lies in a folder of its own named without digits: the temporary folder's name
// carries the process id, and a pid such as 20251 read as the year 2025.
class JawsSettingsTest : public DataManagerTest {
  protected:
    // The base class is built first and live_ before this body runs, so dir, standard() and the
    // paths made from live_ are all usable here.
    JawsSettingsTest() : live_(digit_free_folder()) {
        // A run that was killed never reaches the destructor, and process ids come round again, so
        // a tree left under the same name is cleared first.
        fs::remove_all(live_);
        write_bytes(enu() / "default.jcf", "[Options]\nSpeech=1\n");
        write_bytes(enu() / "Sounds/beep.wav", "RIFF");
        // No Notifications folder is written: the tests rely on one of the three backed-up folders
        // being absent from the live tree.
        write_bytes(settings() / "VoiceProfiles/Eloquence.vpf", "voice");
        // As the installer writes it: a byte-order mark and a line end.
        write_bytes(standard() / "JAWSVersion.txt", "\xEF\xBB\xBF" + enu().string() + "\r\n");
        // The script leaves its mark beside itself, as restartjaws2024.bat.ran, so a test can tell
        // whether it was really started. The owner's execute permission set next is needed for
        // that.
        write_bytes(restart(), "#!/bin/sh\necho ran > \"$0.ran\"\n");
        fs::permissions(restart(), fs::perms::owner_all);
        // The host holds the parent folder; the actions add QuilmoData to it, which is how
        // backup() comes to lie one level deeper.
        host.typed = (dir.path() / "H/Dropbox").string();
    }
    ~JawsSettingsTest() override {
        // The error_code overload is used because an exception leaving a destructor would end the
        // whole test program.
        std::error_code ignored;
        fs::remove_all(live_, ignored);
    }
    // Each digit becomes a letter, 0 to a and 9 to j, so pid 20251 gives quilmo-jaws-cacfb.
    // Different pids still give different names, which keeps test processes running side by side
    // apart.
    static fs::path digit_free_folder() {
        std::string name = "quilmo-jaws-";
        for (const char digit : std::to_string(::getpid())) name += char('a' + (digit - '0'));
        return fs::temp_directory_path() / name;
    }
    fs::path settings() const {
        return live_ / "AppData/Roaming/Freedom Scientific/JAWS/2024/Settings";
    }
    fs::path enu() const { return settings() / "enu"; }
    fs::path backup() const { return dir.path() / "H/Dropbox/QuilmoData/JAWSSettings"; }
    fs::path restart() const { return dir.path() / "install/restart/restartjaws2024.bat"; }

    const fs::path live_;
    RecordingHost host;
};

TEST_F(JawsSettingsTest, SettingsPathsAndRestartYears) {
    // The second row shows that slashes and letter case do not matter. The third has a year but no
    // Settings folder and is refused with the path quoted; the last shows that blanks count as no
    // path.
    const struct {
        std::string text;
        std::string error;  // "" when valid
    } paths[] = {
        {R"(C:\Users\user\AppData\Roaming\Freedom Scientific\JAWS\2024\Settings\enu)", ""},
        {"/home/u/Freedom Scientific/jaws/2025/SETTINGS/enu", ""},
        {R"(C:\Users\user\AppData\Roaming\Freedom Scientific\JAWS\2025\enu)",
         R"(The JAWS settings path does not look valid: C:\Users\user\AppData\Roaming\Freedom Scientific\JAWS\2025\enu)"},
        {"   ",
         (standard() / "JAWSVersion.txt").string() + " does not contain a JAWS settings path."},
    };
    for (const auto& c : paths) {
        write_bytes(standard() / "JAWSVersion.txt", c.text);
        // Stays empty when nothing is thrown, which is just what the valid rows expect, so one
        // comparison serves both kinds of row.
        std::string error;
        try {
            read_jaws_settings_path();
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.text;
    }
    fs::remove(standard() / "JAWSVersion.txt");
    EXPECT_THROW(read_jaws_settings_path(), std::runtime_error);

    const fs::path restart_folder = dir.path() / "install/restart";
    // Only the 2024 script exists in the test's install folder, yet 2026 is also expected below:
    // the year alone decides the path, not whether the script is there. 2019 names no script at
    // all.
    EXPECT_EQ(restart_batch_for_jaws_path("/home/u/Freedom Scientific/JAWS/2024/Settings/enu"),
              restart_folder / "restartjaws2024.bat");
    // The years are tried from 2026 down, anywhere in the path.
    EXPECT_EQ(
        restart_batch_for_jaws_path("/home/user2026/Freedom Scientific/JAWS/2024/Settings/enu"),
        restart_folder / "restartjaws2026.bat");
    EXPECT_EQ(restart_batch_for_jaws_path("/home/u/Freedom Scientific/JAWS/2019/Settings/enu"),
              std::nullopt);
}

TEST_F(JawsSettingsTest, TwoBackupsKeepTheFirstUnderDatedNames) {
    // Fixed times make the dated folder names predictable; the second clock gives 20260315-180001.
    FixedClock first(2026, 3, 14, 9, 26, 53);
    backup_jaws_settings(host, first.clock());
    ASSERT_EQ(host.errors, std::vector<std::string>{});
    EXPECT_EQ(host.asked.at(0),
              "Back up the current JAWS settings folders to:\n\n" + backup().string() +
                  "\n\nThis backs up enu, Notifications, and VoiceProfiles only.");
    EXPECT_TRUE(host.yes_defaults.at(0));
    EXPECT_EQ(host.said, std::vector<std::string>{"JAWS settings backup complete."});
    EXPECT_EQ(tree(backup() / "enu"), tree(enu()));
    EXPECT_TRUE(fs::is_directory(backup() / "Notifications"));  // none live: an empty one

    write_bytes(enu() / "default.jcf", "[Options]\nSpeech=2\n");
    FixedClock second(2026, 3, 15, 18, 0, 1);
    backup_jaws_settings(host, second.clock());
    ASSERT_EQ(host.errors, std::vector<std::string>{});
    // The dated name carries the time of the backup that moved the folder aside, not of the one
    // that made it. Notifications is set aside too, though it is empty.
    for (const char* name : JAWS_SETTINGS_FOLDERS)
        EXPECT_TRUE(
            fs::is_directory(backup() / (std::string(name) + SET_ASIDE_INFIX + "20260315-180001")))
            << name;
    EXPECT_EQ(read_bytes(backup() / (std::string("enu") + SET_ASIDE_INFIX + "20260315-180001") /
                         "default.jcf"),
              "[Options]\nSpeech=1\n");
    EXPECT_EQ(tree(backup() / "enu"), tree(enu()));
}

TEST_F(JawsSettingsTest, ARestoreReplacesTheLiveFoldersVerifiesAndRestarts) {
    backup_jaws_settings(host, system_clock());
    // Three differences for the restore to undo: a changed file, a file the backup lacks, and a
    // file in a folder that is empty in the backup.
    write_bytes(enu() / "default.jcf", "changed since");
    write_bytes(enu() / "live-only.jss", "dropped");
    write_bytes(settings() / "Notifications/rule.xml", "live only too");

    RecordingHost restoring;
    restoring.typed = host.typed;
    restore_jaws_settings(restoring, system_clock());
    ASSERT_EQ(restoring.errors, std::vector<std::string>{});
    EXPECT_EQ(restoring.asked.at(0), "Restore JAWS settings from:\n\n" + backup().string() +
                                         "\n\nThe current enu, Notifications, and VoiceProfiles "
                                         "folders will be cleared first.");
    // A restore clears live folders, so No is the default and the question is shown as a warning;
    // the backup's question defaults to Yes.
    EXPECT_FALSE(restoring.yes_defaults.at(0));
    EXPECT_TRUE(restoring.warnings.at(0));
    EXPECT_EQ(restoring.said,
              std::vector<std::string>{"JAWS settings restored. Restarting JAWS with " +
                                       restart().string() + "."});
    for (const char* name : JAWS_SETTINGS_FOLDERS)
        EXPECT_EQ(tree(settings() / name), tree(backup() / name)) << name;
    EXPECT_FALSE(fs::exists(enu() / "live-only.jss"));
    // The script runs as a process of its own and may still be working when the restore returns,
    // hence the wait for its mark.
    EXPECT_TRUE(
        wait_for([&] { return fs::exists(restart().string() + ".ran"); }, std::chrono::seconds(10)))
        << restart() << " was started but left no mark within 10 s";
}

TEST_F(JawsSettingsTest, AFailedRestoreLeavesTheLiveFolderAsItWas) {
    // At 2 MiB this file is over the 1 MiB limit set below. It is backed up before the limit
    // applies and then removed from the live folder, so the restore has to write it and fails.
    write_bytes(enu() / "big.dat", std::string(2 << 20, 'j'));
    backup_jaws_settings(host, system_clock());
    fs::remove(enu() / "big.dat");
    write_bytes(enu() / "newer.jss", "the user's latest");
    const auto live_before = tree(settings());

    // Files above 1 MiB cannot be written while the restore runs.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. Ignored, it lets the oversized write fail with an error
    // that the restore can report.
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. Limit and
    // handler are put back before the first check, since a failing ASSERT returns at once and
    // would leave them on for later tests.
    small.rlim_cur = 1 << 20;
    ::setrlimit(RLIMIT_FSIZE, &small);
    RecordingHost restoring;
    restoring.typed = host.typed;
    restore_jaws_settings(restoring, system_clock());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(restoring.said, std::vector<std::string>{"JAWS settings restore failed"});
    ASSERT_EQ(restoring.errors.size(), 1u);
    // Only the start is compared, as the rest carries the reason for the failure.
    EXPECT_EQ(restoring.errors[0].rfind("JAWS settings could not be restored.\n\n", 0), 0u)
        << restoring.errors[0];
    // The whole settings tree is compared, so a lost newer.jss, a half-written file or a leftover
    // working copy would each show.
    EXPECT_EQ(tree(settings()), live_before);
    EXPECT_FALSE(fs::exists(restart().string() + ".ran"));
}

TEST_F(JawsSettingsTest, ARestoreIsRefusedBeforeItsQuestionWhenABackupFolderIsMissing) {
    // Only enu is in the backup. Both absent folders must be named in one message, and the live
    // files must stay untouched.
    write_bytes(backup() / "enu/default.jcf", "x");
    restore_jaws_settings(host, system_clock());
    EXPECT_TRUE(host.asked.empty());
    EXPECT_EQ(host.said, std::vector<std::string>{"JAWS settings restore failed"});
    EXPECT_EQ(host.errors, std::vector<std::string>{
                               "JAWS settings could not be restored.\n\nBackup folder is missing: "
                               "Notifications, VoiceProfiles"});
    EXPECT_EQ(read_bytes(enu() / "default.jcf"), "[Options]\nSpeech=1\n");
}

}  // namespace
}  // namespace quilmo::datamanager::testing
