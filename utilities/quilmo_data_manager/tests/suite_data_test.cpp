// The four suite data actions over real folders: what they ask, copy, set aside,
// point and refuse.
#include <sched.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/tests/test_support.h"
#include "shell/tests/heard_log.h"
#include "utilities/quilmo_data_manager/suite_data.h"
#include "utilities/quilmo_data_manager/tests/data_manager_test_support.h"

using quilmo::shell::testing::last_said;

namespace quilmo::datamanager::testing {
namespace {

// Each test lays out a live tree under standard(), a backup tree under backup_root(), or both,
// runs an action through a RecordingHost, then compares questions, messages and files. The clock
// is fixed, so the names of files set aside can be written out in advance.
class SuiteDataTest : public DataManagerTest {
  protected:
    // Where the actions end up both when H/Dropbox is typed and when this folder itself is typed:
    // QuilmoData is not added a second time.
    fs::path backup_root() const { return dir.path() / "H/Dropbox/QuilmoData"; }
    // Three program folders and one shared one, JAWSFiles. Word and the other programs are left
    // out on purpose, so that tests can see how absent folders are treated; .hidden checks that
    // dot files are copied too.
    void fill_standard() {
        write_bytes(standard() / "Database/databases.json", "{\"databases\": [1]}");
        write_bytes(standard() / "Database/Settings/settings.json", "{}");
        write_bytes(standard() / "Calendar/quilmo_diary_data.json", "{\"items\": []}");
        write_bytes(standard() / "MediaCentre/settings.json", "{\"volume\": 50}");
        write_bytes(standard() / "MediaCentre/.hidden", "h");
        write_bytes(standard() / "JAWSFiles/QuilmoSettings.ini", "[a]\n");
    }
    // With the default stamp, databases.json becomes databases.json, then SET_ASIDE_INFIX, then
    // 20260314-092653. The default holds only for actions given the fixed clock.
    static std::string set_aside(const std::string& name, const char* stamp = FixedClock::STAMP) {
        return name + SET_ASIDE_INFIX + stamp;
    }
    // It does not advance between two actions in a test, so both would use the same stamp.
    FixedClock fixed;
};

TEST_F(SuiteDataTest, ASecondBackupAsksPerNonEmptyFolderAndCopiesOnlyWhatDiffers) {
    fill_standard();
    RecordingHost host;
    host.typed = (dir.path() / "H/Dropbox").string();
    backup_quilmo_settings(host, fixed.clock());
    ASSERT_EQ(host.errors, std::vector<std::string>{});
    EXPECT_EQ(host.said,
              std::vector<std::string>{"Backup complete. Quilmo settings were copied only."});
    ASSERT_EQ(host.asked.size(), 1u);  // nothing was there to ask about
    EXPECT_EQ(host.asked[0], "Make a backup copy of Quilmo settings from " + standard().string() +
                                 " to " + backup_root().string() +
                                 "?\n\nThis does not make modern Quilmo applications use that "
                                 "location.");
    // The opening question defaults to No, while the questions about existing data further down
    // default to Yes.
    EXPECT_FALSE(host.yes_defaults[0]);
    for (const char* folder : {"Database", "Calendar", "MediaCentre", "JAWSFiles"})
        EXPECT_EQ(tree(backup_root() / folder), tree(standard() / folder)) << folder;
    // Every program gets a folder, even an empty one; a missing shared folder none.
    EXPECT_TRUE(fs::is_directory(backup_root() / "Word"));
    EXPECT_TRUE(fs::is_empty(backup_root() / "Word"));
    EXPECT_FALSE(fs::exists(backup_root() / "Text"));

    // Then the live data changes: one file grows, one keeps its size, one stays.
    write_bytes(standard() / "Database/databases.json", "{\"databases\": [1, 2]}");
    write_bytes(standard() / "Calendar/quilmo_diary_data.json", "{\"items\": [9]}");
    // Old and new text are both 14 bytes long, so a comparison by size alone would wrongly leave
    // volume 50 in the backup.
    write_bytes(standard() / "MediaCentre/settings.json", "{\"volume\": 70}");
    struct stat before {};
    ::stat((backup_root() / "Database/Settings/settings.json").c_str(), &before);

    RecordingHost again;
    again.typed = host.typed;
    // Yes to the opening question and to Quilmo Diary, No to everything else, so one run covers
    // both answers.
    again.answer = [](const std::string& q) {
        return q.find("for Quilmo Diary") != std::string::npos || q.rfind("Make a backup", 0) == 0;
    };
    backup_quilmo_settings(again, fixed.clock());
    ASSERT_EQ(again.errors, std::vector<std::string>{});
    std::vector<std::string> programs;
    // Starts at 1 because the first question is the opening one. Cutting at " at:" leaves just the
    // program's name.
    for (size_t i = 1; i < again.asked.size(); ++i) {
        const std::string& q = again.asked[i];
        programs.push_back(q.substr(0, q.find(" at:")));
        EXPECT_TRUE(again.yes_defaults[i]);
    }
    // Word has a folder from the first backup but it is empty, so there is no question about it.
    // JAWSFiles holds a file but belongs to no program, so it is not asked about either.
    EXPECT_EQ(programs,
              (std::vector<std::string>{"Existing data was found for Quilmo Database",
                                        "Existing data was found for Quilmo Diary",
                                        "Existing data was found for Quilmo Media Centre"}));
    EXPECT_EQ(again.asked[1],
              "Existing data was found for Quilmo Database at:\n\n" +
                  (backup_root() / "Database").string() +
                  "\n\nUse this existing data as the active data for this app?\n\nChoose Yes if "
                  "this location already contains the data you want this app to use. Choose No to "
                  "back up the existing files there and copy the local " +
                  standard().string() + " version over them.");

    // No: each differing file replaced, the older kept beside it; equal files untouched.
    EXPECT_EQ(read_bytes(backup_root() / "Database/databases.json"), "{\"databases\": [1, 2]}");
    EXPECT_EQ(read_bytes(backup_root() / "Database" / set_aside("databases.json")),
              "{\"databases\": [1]}");
    EXPECT_EQ(read_bytes(backup_root() / "MediaCentre/settings.json"), "{\"volume\": 70}");
    EXPECT_EQ(read_bytes(backup_root() / "MediaCentre" / set_aside("settings.json")),
              "{\"volume\": 50}");
    struct stat after {};
    ::stat((backup_root() / "Database/Settings/settings.json").c_str(), &after);
    // A copy put in place by a rename would have a new inode number; the same number shows that
    // the equal file was not replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);  // not rewritten
    // The three are databases.json, its older version set aside, and Settings/settings.json. A
    // needless set-aside copy of the equal file would make it four.
    EXPECT_EQ(tree(backup_root() / "Database").size(), 3u);
    // Yes: that program's backup stays as it was.
    EXPECT_EQ(read_bytes(backup_root() / "Calendar/quilmo_diary_data.json"), "{\"items\": []}");
}

TEST_F(SuiteDataTest, ARestoreOverNewerLiveFilesKeepsEachUnderItsDatedName) {
    write_bytes(backup_root() / "Database/databases.json", "backup");
    write_bytes(backup_root() / "Notes/notes.json", "backup notes");
    write_bytes(backup_root() / "training/lesson.txt", "lesson");
    write_bytes(standard() / "Database/databases.json", "newer live data");
    // This file has no counterpart in the backup. A suite restore merges into the live folders and
    // so must keep it, unlike the JAWS restore, which clears its folders first.
    write_bytes(standard() / "Database/only-live.json", "mine");
    write_bytes(standard() / "Notes/notes.json", "live notes");
    // The dated name is taken already (a restore earlier in the same second).
    write_bytes(standard() / "Database" / set_aside("databases.json"), "earlier");

    RecordingHost host;
    // The QuilmoData folder itself is typed here, not its parent.
    host.typed = backup_root().string();
    restore_quilmo_settings(host, fixed.clock());
    ASSERT_EQ(host.errors, std::vector<std::string>{});
    // Live data exists in two program folders, yet only the opening question is asked: the older
    // files are kept under dated names without asking.
    ASSERT_EQ(host.asked.size(), 1u);  // never about existing data
    EXPECT_EQ(host.asked[0], "Restore a backup copy of Quilmo settings from " +
                                 backup_root().string() + " to " + standard().string() +
                                 "?\n\nThis copies the backed-up settings to the standard data "
                                 "folder and does not change modern application locations.");
    EXPECT_EQ(host.said,
              std::vector<std::string>{
                  "Restore complete. Quilmo settings were copied to the standard data folder."});
    EXPECT_EQ(read_bytes(standard() / "Database/databases.json"), "backup");
    // The plain dated name is taken, so the live file gets the next free one, ending in -2.
    // Reusing the name would have destroyed the file from the earlier restore.
    EXPECT_EQ(read_bytes(standard() / "Database" / (set_aside("databases.json") + "-2")),
              "newer live data");
    EXPECT_EQ(read_bytes(standard() / "Database" / set_aside("databases.json")), "earlier");
    EXPECT_EQ(read_bytes(standard() / "Database/only-live.json"), "mine");
    // Nothing in Notes holds the dated name yet, so no number is added here: names are settled
    // folder by folder.
    EXPECT_EQ(read_bytes(standard() / "Notes" / set_aside("notes.json")), "live notes");
    EXPECT_EQ(read_bytes(standard() / "training/lesson.txt"), "lesson");
}

TEST_F(SuiteDataTest, ARestoreKilledMidCopyLeavesNoStagedCopyAfterTheNextStart) {
    fill_standard();
    for (int i = 0; i < 40; ++i)
        write_bytes(backup_root() / "Notes" / ("f" + std::to_string(i) + ".txt"), "small");
    // At 20000 bytes this is the one file of the backup above the 4096-byte limit; the forty
    // others hold 5 bytes each. The kill therefore falls while this file is being copied.
    write_bytes(backup_root() / "Notes/recording.wav", std::string(20000, 'w'));
    // The kernel ends the restore once it writes past 4 KiB into one file, as kill -9 would.
    ASSERT_TRUE(base::testing::killed_writing_past(4096, [&] {
        RecordingHost host;
        host.typed = backup_root().string();
        restore_quilmo_settings(host);
    })) << "the restore was not cut off";
    // Lists files with .copy- in their relative path, the mark of a copy still being written. The
    // same check serves the live folder and the later backup.
    auto staged = [](const fs::path& root) {
        std::vector<std::string> found;
        for (const auto& [name, bytes] : tree(root))
            if (name.find(".copy-") != std::string::npos) found.push_back(name);
        return found;
    };
    // Guards the test itself: without a leftover here, the sweep below would pass with nothing to
    // do.
    ASSERT_FALSE(staged(standard()).empty()) << "the kill left nothing to sweep";

    // The sweep takes no folder and finds the data by itself. It must remove the staged copies
    // only, so a finished live file is read back afterwards.
    sweep_killed_copies();
    EXPECT_EQ(staged(standard()), std::vector<std::string>{});
    EXPECT_EQ(read_bytes(standard() / "Database/databases.json"), "{\"databases\": [1]}");
    // The next backup carries none along.
    RecordingHost backup;
    // A fresh location, so any staged copy found there could only have come along from the live
    // folder.
    backup.typed = (dir.path() / "Elsewhere").string();
    backup_quilmo_settings(backup);
    EXPECT_EQ(staged(dir.path() / "Elsewhere/QuilmoData"), std::vector<std::string>{});
}

TEST_F(SuiteDataTest, ABackupWithoutARecordStillRestoresButNeverAKilledCopysLeftovers) {
    // As backups made before they recorded what they hold: every file is restored,
    // except a staged copy a killed run left there.
    write_bytes(backup_root() / "Notes/notes.json", "backed up notes");
    write_bytes(backup_root() / "Text/list.txt", "list");
    // A staged copy is named with a dot, the file's name, .copy- and a random ending. Without a
    // record to list what belongs to the backup, the name is the only sign that this file does
    // not.
    write_bytes(backup_root() / "Notes/.notes.json.copy-Ab12Cd", "half a copy");
    RecordingHost host;
    host.typed = backup_root().string();
    restore_quilmo_settings(host, fixed.clock());
    EXPECT_EQ(host.errors, std::vector<std::string>{});
    EXPECT_EQ(last_said(host.said),
              "Restore complete. Quilmo settings were copied to the standard data folder.");
    // Comparing the whole folder, not just notes.json, is what shows that the half copy stayed
    // behind.
    EXPECT_EQ(tree(standard() / "Notes"),
              (std::map<std::string, std::string>{{"notes.json", "backed up notes"}}));
    EXPECT_EQ(read_bytes(standard() / "Text/list.txt"), "list");
}

TEST_F(SuiteDataTest, ABackupWhoseRecordDoesNotSayItFinishedRestoresNothing) {
    write_bytes(backup_root() / "Notes/notes.json", "half backed up");
    // In turn: a backup marked unfinished, a record cut off in mid-write, finished as text instead
    // of true, and files as text instead of a list. None may be taken for a backup without a
    // record, which would be restored in full.
    for (const char* record :
         {R"({"finished": false})", "{\"finished\": tr", R"({"finished": "yes", "files": []})",
          R"({"finished": true, "files": "Notes/notes.json"})"}) {
        SCOPED_TRACE(record);
        write_bytes(backup_root() / BACKUP_RECORD_FILE, record);
        RecordingHost host;
        host.typed = backup_root().string();
        restore_quilmo_settings(host, fixed.clock());
        EXPECT_EQ(host.errors,
                  std::vector<std::string>{"Restore could not be completed.\n\nThe backup in " +
                                           backup_root().string() +
                                           " did not finish, so it is incomplete and nothing was "
                                           "restored from it. Make the backup again, then "
                                           "restore it."});
        // The record is checked before the opening question, so the user is not asked to confirm a
        // restore that cannot happen.
        EXPECT_TRUE(host.asked.empty());
        EXPECT_FALSE(fs::exists(standard() / "Notes/notes.json"));
    }
}

TEST_F(SuiteDataTest, TheStandardRootAndFoldersInsideItAreRefusedBeforeAnythingHappens) {
    fill_standard();
    const auto before = tree(standard());
    // The standard root is recognised whatever the letter case, the kind of slash or a slash at
    // the end.
    for (const char* typed : {R"(C:\QuilmoData)", R"(c:/quilmodata/)"}) {
        RecordingHost host;
        host.typed = typed;
        backup_quilmo_settings(host);
        use_location_for_modern_apps(host);
        restore_quilmo_settings(host);
        restore_modern_apps(host);
        // The messages follow the order of the four calls above: backup and change of location say
        // one thing, the two restores another.
        EXPECT_EQ(host.informed,
                  (std::vector<std::string>{
                      "That is already the standard QuilmoData location.",
                      "That is already the standard QuilmoData location.",
                      "The selected location is already the standard QuilmoData location.",
                      "The selected location is already the standard QuilmoData location."}))
            << typed;
        EXPECT_TRUE(host.asked.empty() && host.said.empty() && host.errors.empty()) << typed;
    }
    // C:\QuilmoData\Word gives ...\Word\QuilmoData, inside the standard root.
    RecordingHost host;
    host.typed = R"(C:\QuilmoData\Word)";
    use_location_for_modern_apps(host);
    // The nested folder is refused before the question. Copying a folder into itself would have
    // the copy meet its own output.
    EXPECT_TRUE(host.asked.empty());
    EXPECT_EQ(host.said, std::vector<std::string>{"Modern application location change failed"});
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0],
              "Modern application locations could not be changed.\n\nThe new data folder is "
              "inside the current data folder: " +
                  (standard() / "Word/QuilmoData").string());
    EXPECT_EQ(tree(standard()), before);
    EXPECT_FALSE(fs::exists(standard() / "Word"));
    // A pointer written before the refusal would send a program to a folder that was never filled.
    for (const AppPointer& row : app_pointers())
        for (const fs::path& file : row.pointer_files()) EXPECT_FALSE(fs::exists(file)) << file;
}

TEST_F(SuiteDataTest, UseThisLocationThenBackToDriveC) {
    fill_standard();
    // QuilmoWord was sent elsewhere by hand: the question says its data stays there.
    const fs::path third = dir.path() / "third/QuilmoData/Word";
    // Row 6 is QuilmoWord, counting from 0 in the order in which the question further down lists
    // the programs. Reordering the table would break this line.
    write_pointer(app_pointers()[6], third);
    RecordingHost host;
    host.typed = (dir.path() / "H/Dropbox").string();
    use_location_for_modern_apps(host, fixed.clock());
    ASSERT_EQ(host.errors, std::vector<std::string>{});
    ASSERT_EQ(host.asked.size(), 1u);
    // Only QuilmoWord is listed, because the other programs have no pointer yet and still use the
    // standard folder, which is the one being copied.
    EXPECT_EQ(host.asked[0], "Use " + backup_root().string() +
                                 " for modern Quilmo applications?\n\nModern application data will "
                                 "be copied there if needed, and those applications will use that "
                                 "location.\n\nThese applications use another folder now, whose "
                                 "data is not copied:\n\nQuilmoWord: " +
                                 third.string());
    EXPECT_EQ(host.said, std::vector<std::string>{
                             "Modern Quilmo applications now use the selected location."});
    EXPECT_EQ(read_bytes(backup_root() / "Database/databases.json"), "{\"databases\": [1]}");
    EXPECT_EQ(read_bytes(backup_root() / "MediaCentre/.hidden"), "h");
    EXPECT_FALSE(fs::exists(backup_root() / "JAWSFiles"));  // program folders only
    // QuilmoWord's pointer is overwritten like the rest, so it now leads to the new location and
    // not to the third folder. A program may have several pointer files, and each must hold the
    // same folder.
    for (const AppPointer& row : app_pointers())
        for (const fs::path& file : row.pointer_files())
            EXPECT_EQ(read_bytes(file), pointer_bytes(row, backup_root() / row.data_folder))
                << file;

    // Back to the standard folder from a location that does not exist: No changes nothing...
    RecordingHost missing;
    missing.typed = (dir.path() / "gone").string();
    // With No as the answer, the pointers must survive; one of them is checked after the cancelled
    // message.
    missing.answer = [](const std::string&) { return false; };
    restore_modern_apps(missing, fixed.clock());
    // All ten programs are listed because their pointers lead to H/Dropbox, which is neither the
    // typed location nor the standard folder. Their data would stay there, and the question has to
    // say so.
    EXPECT_EQ(missing.asked.at(0),
              "The selected QuilmoData location does not exist:\n" +
                  (dir.path() / "gone/QuilmoData").string() +
                  "\n\nThere is no data to copy back to " + standard().string() +
                  ".\n\nDo you still want to make modern Quilmo applications use it again?\n\n"
                  "These applications use another folder now, whose data is not copied:\n\nQuilmo "
                  "Database: " +
                  (backup_root() / "Database").string() +
                  "\nQuilmo Diary: " + (backup_root() / "Calendar").string() +
                  "\nQuilmo Media Centre: " + (backup_root() / "MediaCentre").string() +
                  "\nQuilmoConnect: " + (backup_root() / "QuilmoConnect").string() +
                  "\nQuilmoCuts: " + (backup_root() / "QuilmoCuts").string() +
                  "\nQuilmoNotes: " + (backup_root() / "Notes").string() +
                  "\nQuilmoWord: " + (backup_root() / "Word").string() +
                  "\nQuilmoSocial: " + (backup_root() / "QuilmoSocial").string() +
                  "\nQuilmoSpellCheck: " + (backup_root() / "QuilmoSpellCheck").string() +
                  "\nQuilmoTexts: " + (backup_root() / "Texts").string());
    EXPECT_EQ(missing.said, std::vector<std::string>{"Modern application restore cancelled."});
    EXPECT_TRUE(fs::exists(app_pointers()[0].pointer_files()[0]));
    // ...Yes makes every default folder and deletes every pointer.
    missing.answer = [](const std::string&) { return true; };
    // The same host is used again, so its list still holds the cancelled message; only the last
    // one counts now.
    restore_modern_apps(missing, fixed.clock());
    EXPECT_EQ(last_said(missing.said),
              "Modern Quilmo applications now use the standard data folder.");
    for (const AppPointer& row : app_pointers()) {
        EXPECT_TRUE(fs::is_directory(row.default_data_dir())) << row.name;
        for (const fs::path& file : row.pointer_files()) EXPECT_FALSE(fs::exists(file)) << file;
    }
    // Switching back must not create the missing location on the way.
    EXPECT_FALSE(fs::exists(dir.path() / "gone"));
}

TEST_F(SuiteDataTest, RunningProgramsAreNamedOnceInOrderWhateverTheirSpelling) {
    // A duplicate, a name in other letter case with its ending, a foreign program, and a name that
    // merely begins like a known one. QuilmoWordX must not count as QuilmoWord.
    for (const char* name : {"QuilmoWord", "QuilmoWord", "quilmocuts.EXE", "bash", "QuilmoWordX"})
        processes->add(name);
    // QuilmoCuts comes first although it was added later, and both names are given in their usual
    // spelling with .exe.
    EXPECT_EQ(running_quilmo_processes(),
              (std::vector<std::string>{"QuilmoCuts.exe", "QuilmoWord.exe"}));
    // A process list that cannot be read gives an empty result instead of an exception.
    processes->snapshot_fails = true;
    EXPECT_EQ(running_quilmo_processes(), std::vector<std::string>{});
}

// A root on a 1 MiB file system of its own, in a mount namespace of its own: the copy
// runs out of room part way.
TEST_F(SuiteDataTest, AFullDiskLeavesEveryFileWholeAndWritesNoPointer) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    // The file system holds 1024 KiB. These 700 KiB fit, but the 600 KiB of the diary no longer do
    // in the 324 KiB left at most, so the copy fails after it has already written something.
    const std::string big(700 * 1024, 'd');
    write_bytes(standard() / "Database/databases.json", "{\"databases\": [\"new\"]}");
    write_bytes(standard() / "Database/attachments.bin", big);
    write_bytes(standard() / "Calendar/quilmo_diary_data.json", std::string(600 * 1024, 'c'));
    write_bytes(standard() / "MediaCentre/settings.json", "{}");
    const auto standard_before = tree(standard());
    const fs::path mount_point = dir.path() / "small";
    // Lies outside the small file system, which only the child can see; the file is how the
    // child's results reach the parent.
    const fs::path report = dir.path() / "report.json";
    fs::create_directories(mount_point);

    // A process of its own gets the private mount namespace, and the mount vanishes with it, so
    // nothing has to be unmounted in the test program.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        // The new namespace may still share mount events with the old one. Making everything
        // private first keeps the small file system from appearing on the rest of the machine.
        // Exit code 3 tells the parent that the set-up was not possible.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=1m") != 0)
            ::_exit(3);
        // An exception must not reach the test framework inside the child, which would then carry
        // on as a second test program. It becomes exit code 4, which fails the check for 0 in the
        // parent.
        try {
            // An older copy of the database is there already.
            write_bytes(mount_point / "QuilmoData/Database/databases.json", "{\"databases\": []}");
            RecordingHost host;
            host.typed = mount_point.string();
            // No to questions about existing data, so the older database is to be set aside and
            // replaced; Yes to the rest.
            host.answer = [](const std::string& q) { return q.rfind("Existing data", 0) != 0; };
            use_location_for_modern_apps(host);
            nlohmann::json out;
            out["said"] = host.said;
            out["errors"] = host.errors;
            out["tree"] = tree(mount_point / "QuilmoData");
            // The temporary stream is closed at the end of this statement. That matters because
            // _exit flushes no streams, and skips destructors too, so the child does not delete
            // the temporary folder the parent still uses.
            std::ofstream(report) << out.dump();
        } catch (...) {
            code = 4;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no meaningful exit code, so this comes before the codes are
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    // In a chroot "/" is no mount point, so the namespace's propagation cannot be set.
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "a small file system cannot be mounted here (\"/\" is no mount point)";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const auto out = nlohmann::json::parse(read_bytes(report));
    EXPECT_EQ(out["said"], nlohmann::json({"Modern application location change failed"}));
    ASSERT_EQ(out["errors"].size(), 1u);
    const std::string error = out["errors"][0];
    EXPECT_EQ(error.rfind("Modern application locations could not be changed.\n\n", 0), 0u)
        << error;
    // The system's own reason must reach the user, not just the general message.
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    // Whatever is there is whole: a file of the source, or the older one set aside.
    const auto copied = out["tree"].get<std::map<std::string, std::string>>();
    for (const auto& [name, bytes] : copied) {
        EXPECT_EQ(name.find(".copy-"), std::string::npos) << name << " left behind";
        if (name.find(SET_ASIDE_INFIX) != std::string::npos) {
            // The older database is the only file that was there to be set aside, so no other
            // content can be right under such a name.
            EXPECT_EQ(bytes, "{\"databases\": []}") << name;
        } else if (name == "Database/databases.json") {
            // Either version is acceptable, depending on whether the copy got as far as replacing
            // it. What may not appear is a mixture or a shortened file.
            EXPECT_TRUE(bytes == "{\"databases\": []}" || bytes == standard_before.at(name));
        } else {
            ASSERT_TRUE(standard_before.count(name)) << name;
            EXPECT_EQ(bytes, standard_before.at(name)) << name << " is torn";
        }
    }
    // Checked apart from the loop, which looks only at files that are present and would pass over
    // a missing one.
    EXPECT_TRUE(copied.count("Database/databases.json")) << "the older database went missing";
    EXPECT_FALSE(copied.count("Calendar/quilmo_diary_data.json"));
    // Pointers may be written only once all data is in place; otherwise a program would be sent to
    // an incomplete folder.
    for (const AppPointer& row : app_pointers())
        for (const fs::path& file : row.pointer_files()) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_EQ(tree(standard()), standard_before);
}

}  // namespace
}  // namespace quilmo::datamanager::testing
