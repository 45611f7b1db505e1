// QuilmoDataManager as its user meets it on the virtual desktop: the window's
// actions heard through the stand-in screen reader, the built programs following a
// relocation, and the hidden update check of the built program.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <quilmo/platform/processes.h>

#include "base/file_lock.h"
#include "base/tests/test_paths.h"
#include "platform/tests/desk_support.h"
#include "shell/help_text.h"
#include "shell/program.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/wx_scheduler.h"
#include "tests/peers/tls/peer_certificate.h"
#include "tests/peers/updates/update_peer.h"
#include "utilities/quilmo_data_manager/app.h"
#include "utilities/quilmo_data_manager/app_pointers.h"
#include "utilities/quilmo_data_manager/main_frame.h"
#include "utilities/quilmo_data_manager/manager_settings.h"
#include "utilities/quilmo_data_manager/tests/data_manager_test_support.h"
#include "utilities/quilmo_data_manager/variant.h"

namespace quilmo::datamanager::testing {
namespace {

using namespace std::chrono_literals;
using platform::testing::wait_until;

// Drives the program through its window, through keys and as a built executable, and checks what
// is spoken, shown and left on disk. The first fixture makes a MainFrame directly and presses its
// buttons by label; the second kills a real backup in a child process before it opens the window;
// the third serves an update from a local peer. RecordingPrompts stands in for message boxes and
// questions, and HeardLog collects the speech. The tests work in the temporary folder of
// DataManagerTest, so data, backups and downloads can be compared as files.
class DataManagerWindowTest : public DataManagerTest {
  protected:
    // Members are built in declaration order: the speaker comes before the frame that takes its
    // raw pointer, and the prompts and the log are ready before the window can use them. The mark
    // is set after the pause, once the window has had time to open.
    DataManagerWindowTest()
        : DataManagerTest(true),
          speaker(shell::make_speaker(data_manager_variant().speech)),
          frame(new MainFrame(speaker.get(), shell::ui_scheduler())) {
        frame->Show();
        platform::testing::pump(100ms);
        heard.mark();
    }
    // Destroy only schedules the deletion of a top-level window. Pumping events here lets it
    // happen while the speaker, a member, still exists. The weak reference is empty if the window
    // has already gone.
    ~DataManagerWindowTest() override {
        if (frame) frame->Destroy();
        platform::testing::pump(50ms);
    }
    wxButton* button(const std::string& label) const {
        return dynamic_cast<wxButton*>(shell::testing::control_named(frame, label));
    }
    void type_location(const std::string& text) {
        frame->path_ctrl->SetValue(wxString::FromUTF8(text));
    }

    std::unique_ptr<shell::Speaker> speaker;
    shell::testing::RecordingPrompts prompts;
    shell::testing::HeardLog heard;
    wxWeakRef<MainFrame> frame;
};

TEST_F(DataManagerWindowTest, AnEmptyFieldFailsEachActionInItsOwnWords) {
    const struct {
        const char* label;
        const char* word;
        const char* text;
    } actions[] = {
        {BACKUP_LABEL, "Backup failed", "Backup could not be completed."},
        {RESTORE_LABEL, "Restore failed", "Restore could not be completed."},
        {USE_LOCATION_LABEL, "Modern application location change failed",
         "Modern application locations could not be changed."},
        {BACK_TO_C_LABEL, "Modern application restore failed",
         "Modern applications could not be restored to the standard data folder."},
        {JAWS_BACKUP_LABEL, "JAWS settings backup failed", "JAWS settings could not be backed up."},
        {JAWS_RESTORE_LABEL, "JAWS settings restore failed",
         "JAWS settings could not be restored."},
    };
    // Spaces alone must count as no location at all.
    type_location("   ");
    for (const auto& action : actions) {
        // Counting the boxes before each press shows that every action adds exactly one, though
        // the list grows through the whole loop.
        const size_t boxes = prompts.shown.size();
        shell::testing::press(button(action.label));
        EXPECT_TRUE(heard.wait_heard(action.word, 5s))
            << action.label << "; heard" << heard.joined(heard.texts());
        ASSERT_EQ(prompts.shown.size(), boxes + 1) << action.label;
        EXPECT_EQ(prompts.shown.back().first,
                  std::string(action.text) + "\n\nChoose or type a backup location first.");
        EXPECT_EQ(prompts.shown.back().second, "Quilmo Data Manager");
        EXPECT_EQ(prompts.shown_kinds.back(), shell::MessageKind::Error);
    }
    // The refusal comes before any question and before the location is remembered, so not even the
    // settings file is made.
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(fs::exists(manager_settings_path()));
}

TEST_F(DataManagerWindowTest, RunningCopiesAreNamedOnceAndNoCancelsWritingNothing) {
    // Two copies of sleep named as the built QuilmoWord is.
    const fs::path word = dir.path() / "bin/QuilmoWord";
    // The process test goes by executable name, so a copy of a real program under the name
    // QuilmoWord is enough; the question then lists it with ".exe" added.
    fs::create_directories(word.parent_path());
    fs::copy_file("/bin/sleep", word);
    platform::ChildProcess first({word.string(), "60"}), second({word.string(), "60"});
    // A started child needs a moment before it appears in the process list, and without this wait
    // the backup might ask nothing.
    ASSERT_TRUE(wait_until([] { return !running_quilmo_processes().empty(); }, 10s));
    // Gives the backup something to copy, so that a missing H folder afterwards shows that the
    // cancel came before any writing.
    write_bytes(standard() / "Word/settings.json", "{}");

    const std::string typed = "\"" + (dir.path() / "H/Dropbox").string() + "\"";
    type_location(typed);
    shell::testing::press(button(BACKUP_LABEL));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].first,
              "The following Quilmo apps appear to be running:\n\nQuilmoWord.exe\n\nClose them "
              "before continuing if possible. Continue anyway?");
    EXPECT_EQ(prompts.questions[0].default_answer, shell::Answer::No);
    EXPECT_TRUE(prompts.questions[0].warning);
    EXPECT_TRUE(heard.wait_heard("Backup cancelled.", 5s)) << heard.joined(heard.texts());
    EXPECT_FALSE(fs::exists(dir.path() / "H"));
    // The location is remembered as typed, quotes and all, though nothing was done.
    EXPECT_EQ(load_saved_backup_location().location, typed);
}

TEST_F(DataManagerWindowTest, HelpNamesWhatHasTheFocus) {
    const auto& help = data_manager_variant().context_help;
    // One text is compared whole, footer included, so a change in how the parts are joined shows
    // up here; the checks below look only for pieces.
    const std::string jaws =
        shell::with_help_footer(frame->context_help_text(button(JAWS_RESTORE_LABEL)), help);
    EXPECT_EQ(jaws,
              "Restore a copy of your JAWS settings from this location to this computer.\n\nThis "
              "button "
              "restores the backed-up JAWS enu, Notifications, and VoiceProfiles folders from the "
              "selected QuilmoData location. The current folders are cleared first, the restored "
              "files are verified, and JAWS is restarted when a matching restart file is "
              "available.\n\nTab to this button and press Enter or Space. You may be asked to "
              "confirm because this replaces live JAWS settings.\n\nPress Escape to close this "
              "window.");
    // Each control's help names what this system has: the data folder by its path,
    // its own folder chooser; never a drive or a dialog of another system.
    const std::string root = standard_root().string();
    for (const char* label : {"Browse", USE_LOCATION_LABEL, BACK_TO_C_LABEL, BACKUP_LABEL,
                              RESTORE_LABEL, JAWS_BACKUP_LABEL, JAWS_RESTORE_LABEL, "Close"}) {
        // The label is added to the help text so that the words on the button itself are checked
        // too.
        const std::string text = frame->context_help_text(button(label)) + " " + label;
        for (const char* other : {"Drive C", "drive C", "C:\\", "Windows"})
            EXPECT_EQ(text.find(other), std::string::npos) << label << ": " << text;
    }
    for (const char* label : {BACK_TO_C_LABEL, BACKUP_LABEL, RESTORE_LABEL, JAWS_BACKUP_LABEL})
        EXPECT_NE(frame->context_help_text(button(label)).find(root), std::string::npos)
            << label << " does not name the data folder " << root;
    // A null window stands for no focused control. The casts give both list entries the same
    // pointer type, which the braced list needs.
    for (wxWindow* focus :
         {static_cast<wxWindow*>(frame->path_ctrl), static_cast<wxWindow*>(nullptr)})
        for (const char* other : {"Drive C", "C:\\", "Windows"})
            EXPECT_EQ(frame->context_help_text(focus).find(other), std::string::npos)
                << frame->context_help_text(focus);
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the heading.
    EXPECT_EQ(frame->context_help_text(frame->path_ctrl).rfind("Backup location.\n\n", 0), 0u);
    EXPECT_EQ(frame->context_help_text(button("Browse")).rfind("Browse.\n\n", 0), 0u);
    EXPECT_EQ(frame->context_help_text(nullptr).rfind("Quilmo Data Manager.\n\n", 0), 0u);
}

TEST_F(DataManagerWindowTest, AfterUseThisLocationTheBuiltProgramsUseTheNewRoot) {
    const struct {
        const char* program;
        const char* folder;
    } programs[] = {{"QuilmoDatabaseManager", "Database"},
                    {"QuilmoMediaCentre", "MediaCentre"},
                    {"QuilmoCuts", "QuilmoCuts"},
                    {"QuilmoSpellCheck", "QuilmoSpellCheck"}};
    // Each folder gets a file naming its program, which later shows that the copy reached the
    // right place and that the source was kept.
    for (const auto& p : programs) write_bytes(standard() / p.folder / "marker.txt", p.program);
    const fs::path root = dir.path() / "H/Dropbox/QuilmoData";
    type_location((dir.path() / "H/Dropbox").string());
    prompts.answer_all(true);
    shell::testing::press(button(USE_LOCATION_LABEL));
    ASSERT_TRUE(heard.wait_heard("Modern Quilmo applications now use the selected location.", 5s))
        << heard.joined(heard.texts()) << (prompts.shown.empty() ? "" : prompts.shown[0].first);

    // First the marker must have arrived under the new root. Then that folder is removed and the
    // program started: only a program that followed its pointer brings the folder back there.
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        ASSERT_EQ(read_bytes(root / p.folder / "marker.txt"), p.program);
        // A program that reads its pointer makes its folder under the new root afresh.
        fs::remove_all(root / p.folder);
        // Declared before the program, so the lock is released only after the child object is
        // gone.
        std::unique_ptr<base::FileLock> port;
        if (std::string(p.program) == "QuilmoMediaCentre")
            port = std::make_unique<base::FileLock>("/tmp/quilmo-49735.lock");
        platform::ChildProcess program({(quilmo::testing::bin_dir() / p.program).string()});
        EXPECT_TRUE(wait_until([&] { return fs::is_directory(root / p.folder); }, 30s))
            << p.program << " did not use " << root;
        program.terminate();
        // The relocation copies and does not move, so the old data must still be at the standard
        // root after the program has run.
        EXPECT_EQ(read_bytes(standard() / p.folder / "marker.txt"), p.program);
    }
}

// The staged copies (".<name>.copy-XXXXXX") below `root`, by relative path; names
// only, as the tree changes while it is read.
std::vector<std::string> staged_copies(const fs::path& root) {
    std::vector<std::string> found;
    // With an error code the walk does not throw when a staged file is renamed or removed under
    // it. A failed step ends the walk with what was found so far, and a root that does not exist
    // gives an empty list.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().find(".copy-") != std::string::npos)
            found.push_back(fs::relative(it->path(), root, ec).string());
    // Directory order is unspecified; sorting makes the list comparable.
    std::sort(found.begin(), found.end());
    return found;
}

// The window as the program starts it, driven by keys; a kill -9 of a backup before.
class KilledBackupTest : public DataManagerTest {
  protected:
    // No window is made here, as the backup has to be killed before the program's start can sweep
    // up after it.
    KilledBackupTest() : DataManagerTest(true) {}
    ~KilledBackupTest() override {
        if (frame) frame->Destroy();
        platform::testing::pump(50ms);
    }
    // The root that the typed location H/Dropbox resolves to.
    fs::path backup() const { return dir.path() / "H/Dropbox/QuilmoData"; }
    // A snapshot of the live data, file name to content. Taken before and after a restore, it
    // shows any file that was added, lost or changed.
    std::map<std::string, std::string> live() const {
        auto notes = tree(standard() / "Notes");
        notes["settings.json"] = read_bytes(standard() / "Word/settings.json");
        return notes;
    }
    // Runs the real backup in a child and kills it (kill -9) while staged copies of
    // it are in the backup folder; whether it was killed so.
    bool kill_backup_part_way() {
        // The child leaves through _exit, so the destructors and exit handlers it inherited, the
        // temporary folder's among them, do not run in it and disturb the parent's test.
        const pid_t child = ::fork();
        if (child == 0) {
            RecordingHost host;
            host.typed = location;
            backup_quilmo_settings(host);
            ::_exit(0);
        }
        const auto end = std::chrono::steady_clock::now() + platform::testing::scaled(60s);
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            // With WNOHANG, waitpid returns 0 while the child runs and its id once it has ended. A
            // backup that ended by itself was not interrupted, so the attempt counts as failed.
            if (::waitpid(child, &status, WNOHANG) == child) return false;  // it finished
            // Polls without a pause, because a staged copy exists only until it is renamed to its
            // final name.
            if (staged_copies(backup()).empty()) continue;
            ::kill(child, SIGSTOP);
            ::waitpid(child, &status, WUNTRACED);
            // The copy seen a moment ago may have been renamed before the stop took effect. With
            // the child stopped the tree stands still, so this second look is reliable: if a copy
            // is there the child is killed, otherwise it continues and the loop tries again.
            if (!staged_copies(backup()).empty()) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                // Confirms that the signal ended the child and not an exit of its own.
                return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            }
            ::kill(child, SIGCONT);
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        // Time ran out without catching a staged copy; the child has been killed and reaped, so
        // none is left behind.
        return false;
    }
    void start_program() {
        // Opens the window by the program's own start path, not with a bare MainFrame, so that the
        // sweep of killed copies runs as well.
        frame = dynamic_cast<MainFrame*>(open_main_window(start, {}));
        ASSERT_TRUE(frame);
        // Keys go to whatever has the focus, so nothing may be sent before the field has it.
        ASSERT_TRUE(shell::testing::wait_focus(frame->path_ctrl, 10s));
    }
    // Tab from the location field to the button and press it with the space bar.
    void press_by_keys(const char* label) {
        wxWindow* target = shell::testing::control_named(frame, label);
        ASSERT_TRUE(target) << label;
        frame->path_ctrl->SetFocus();
        ASSERT_TRUE(shell::testing::wait_focus(frame->path_ctrl));
        // At most ten Tabs, so a button that cannot be reached fails the test instead of looping.
        // Each turn waits for the focus to move, because the key arrives as a later event and a
        // second Tab sent too early could pass the button.
        for (int i = 0; i < 10 && wxWindow::FindFocus() != target; ++i) {
            wxWindow* was = wxWindow::FindFocus();
            shell::testing::send_keys("Tab");
            wait_until([&] { return wxWindow::FindFocus() != was; }, 3s);
        }
        ASSERT_TRUE(shell::testing::wait_focus(target));
        shell::testing::send_keys("space");
    }

    const std::string location = (dir.path() / "H/Dropbox").string();
    shell::testing::RecordingPrompts prompts;
    shell::testing::HeardLog heard;
    shell::ProgramStart start{data_manager_variant()};
    wxWeakRef<MainFrame> frame;
};

// The 600 notes of 32 KiB come to 18.75 MiB. The order of the steps carries the test: killed
// backup, start, refused restore, finished backup, changes on both sides, restore.
TEST_F(KilledBackupTest, ABackupKilledPartWayRestoresNothingAndAFinishedOneOnlyWhatItHeld) {
    // A data root large enough that the copies are still on their way to the disk.
    for (int i = 0; i < 600; ++i)
        write_bytes(standard() / "Notes" / ("note" + std::to_string(i) + ".txt"),
                    std::string(32 << 10, char('a' + i % 26)));
    write_bytes(standard() / "Word/settings.json", "{\"live\": true}");
    // The start-up sweep knows the backup folder only from the remembered location, so it must be
    // saved before the program starts.
    ASSERT_TRUE(save_backup_location(location).ok());
    const auto before = live();
    ASSERT_TRUE(kill_backup_part_way()) << "the backup was not killed with staged copies left";

    // The next start sweeps the backup folder too, and a restore from it refuses.
    start_program();
    EXPECT_EQ(staged_copies(backup()), std::vector<std::string>{});
    // Yes to the actions' questions, No to using data already in the backup.
    prompts.answer = [](const shell::Question& q) {
        return q.message.rfind("Existing data was found", 0) == 0 ? shell::Answer::No
                                                                  : shell::Answer::Yes;
    };
    press_by_keys(RESTORE_LABEL);
    ASSERT_TRUE(heard.wait_heard("Restore failed", 20s)) << heard.joined(heard.texts());
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first,
              "Restore could not be completed.\n\nThe backup in " + backup().string() +
                  " did not finish, so it is incomplete and nothing was restored from it. Make "
                  "the backup again, then restore it.");
    // The refused restore must not have begun copying: no staged file in the live folders, and the
    // live data as it was.
    EXPECT_EQ(staged_copies(standard()), std::vector<std::string>{});
    EXPECT_EQ(live(), before);

    // Backed up again to its end, it restores what it held and nothing put there since.
    press_by_keys(BACKUP_LABEL);
    ASSERT_TRUE(heard.wait_heard("Backup complete. Quilmo settings were copied only.", 60s))
        << heard.joined(heard.texts());
    // This file is added after the backup ended, so the backup's record does not name it and the
    // restore has to pass it over.
    write_bytes(backup() / "Notes/added later.txt", "not backed up");
    // Makes the live settings differ from the backup; without a difference, a restore that did
    // nothing would pass as well.
    write_bytes(standard() / "Word/settings.json", "{\"live\": false}");
    press_by_keys(RESTORE_LABEL);
    ASSERT_TRUE(heard.wait_heard(
        "Restore complete. Quilmo settings were copied to the standard data folder.", 60s))
        << heard.joined(heard.texts());
    EXPECT_EQ(live(), before);
    EXPECT_FALSE(fs::exists(standard() / "Notes/added later.txt"));
    EXPECT_EQ(staged_copies(standard()), std::vector<std::string>{});
}

// The maker's server, key and the elevation recorder for the update pass.
class UpdatePassTest : public DataManagerTest {
  protected:
    // The environment is set before any program starts, since a child process takes over a copy of
    // it at its start.
    UpdatePassTest() {
        env.set("QUILMO_UPDATE_SERVER_URL", peer.url());
        env.set("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file);
        write_bytes(dir.path() / "key.pem", signer.public_key_pem());
        env.set("QUILMO_UPDATE_SIGNING_KEY", (dir.path() / "key.pem").string());
        write_bytes(recorder(), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
        fs::permissions(recorder(), fs::perms::owner_all);
        env.set("QUILMO_ELEVATION_RECORDER", recorder().string());
        // The installed build is read by way of two files: JAWSVersion.txt names the folder, and
        // LBuild.txt in it holds 120. An offer of 120 is therefore no update, and 121 is one.
        const fs::path enu = dir.path() / "home/Freedom Scientific/JAWS/2025/Settings/enu";
        write_bytes(standard() / "JAWSVersion.txt", enu.string());
        write_bytes(enu / "LBuild.txt", "120");
    }
    fs::path recorder() const { return dir.path() / "elevate"; }
    fs::path recorded() const { return recorder().string() + ".args"; }
    fs::path downloads() const { return dir.path() / "LocalAppData/Merrow Works/Quilmo/Updates"; }
    // The signature is passed apart from the installer, so a test can offer bytes that do not
    // match it. A later call replaces the earlier offer at the same paths.
    void offer(long long build, const std::string& installer, const std::string& signature) {
        peer.serve("/files/QuilmoSetup.exe", installer, "application/octet-stream");
        nlohmann::ordered_json manifest = {
            {"build", build},
            {"version", "2.1"},
            {"installer",
             {{"url", peer.url() + "/files/QuilmoSetup.exe"},
              {"arguments", "/quiet /log \"C:\\Temp\\setup log.txt\""},
              {"signature", signature}}}};
        peer.serve("/QuilmoAppUpdates11/updates.json", manifest.dump());
    }
    // Runs the built program with the switch; what it said, and what the screen
    // reader read of its windows.
    struct Pass {
        int exit_code = -1;
        std::vector<std::string> said, read;
    };
    Pass run_pass(const std::string& argument) {
        // The log is opened before the program starts, so that its first words are not missed.
        shell::testing::HeardLog heard;
        platform::ChildProcess program(
            {(quilmo::testing::bin_dir() / "QuilmoDataManager").string(), argument});
        Pass pass;
        const auto code = program.wait(60s);
        // A pass that runs past the minute has no exit code and is recorded as -1, which no test
        // accepts.
        EXPECT_TRUE(code.has_value()) << "the update pass did not end";
        pass.exit_code = code.value_or(-1);
        // Speech can reach the log after the process has ended, so the log is given time to become
        // quiet. Filtering by process id then keeps other speakers out.
        heard.settle(300ms, 3s);
        pass.said = heard.texts(program.pid());
        pass.read = heard.read(program.pid());
        return pass;
    }

    quilmo::testing::UpdatePeer peer;
    quilmo::testing::UpdateSigner signer;
};

TEST_F(UpdatePassTest, TheSameBuildIsNoUpdateAndANewerOneIsInstalled) {
    const std::string installer = "#!/bin/sh\nexit 0\n";
    offer(120, installer, signer.sign_base64(installer));
    // The odd case of the switch is deliberate: the built program has to accept it as the parser
    // does.
    Pass same = run_pass("--CHECK-UPDATES");
    EXPECT_EQ(same.exit_code, 0);
    EXPECT_EQ(same.said, std::vector<std::string>{"No update available."});
    EXPECT_FALSE(fs::exists(downloads() / "QuilmoSetup.exe"));
    EXPECT_FALSE(fs::exists(recorded()));

    offer(121, installer, signer.sign_base64(installer));
    Pass newer = run_pass("/checkupdates");
    EXPECT_EQ(newer.exit_code, 0);
    EXPECT_EQ(newer.said, (std::vector<std::string>{"An update version 2.1 build 121 is available.",
                                                    "Downloading update. Please wait.",
                                                    "Download complete. Starting the installer."}));
    EXPECT_EQ(newer.read, std::vector<std::string>{}) << "a window was shown";
    // The recorder runs as a process of its own, so its file may appear after the update pass has
    // ended.
    ASSERT_TRUE(wait_for([&] { return fs::exists(recorded()); }));
    // The manifest's single argument string must arrive split: /quiet, /log and the quoted path,
    // which stays one argument despite its space, loses its quotes and keeps its backslashes. The
    // installer's own path comes first.
    EXPECT_EQ(read_bytes(recorded()), (downloads() / "QuilmoSetup.exe").string() +
                                          "\n/quiet\n/log\nC:\\Temp\\setup log.txt\n");
    EXPECT_EQ(read_bytes(downloads() / "QuilmoSetup.exe"), installer);
    EXPECT_EQ(same.read, std::vector<std::string>{}) << "a window was shown";
}

TEST_F(UpdatePassTest, ATamperedInstallerIsDeletedAndNeverStarted) {
    const std::string installer = "#!/bin/sh\nexit 0\n";
    // The signature belongs to the shorter installer, while the served file has one more line, so
    // verification has to fail after the download.
    offer(121, installer + "# and something else\n", signer.sign_base64(installer));
    shell::testing::RecordingPrompts prompts;
    shell::testing::HeardLog heard;
    auto speaker = shell::make_speaker(data_manager_variant().speech);
    FrameOptions options;
    options.check_updates_on_start = true;
    // This pass runs inside the test process and not as the built program, so that its failure box
    // reaches the recording prompts.
    wxWeakRef<MainFrame> frame(new MainFrame(speaker.get(), shell::ui_scheduler(), options));
    bool shown = false;
    // Notes whether the window was ever shown, even briefly. Skip passes the event on, so the
    // window's own handling is unchanged.
    frame->Bind(wxEVT_SHOW, [&](wxShowEvent& e) {
        shown = shown || e.IsShown();
        e.Skip();
    });
    frame->check_for_updates();
    // The weak reference becomes empty when the window is deleted, which is how the end of the
    // pass is seen.
    ASSERT_TRUE(wait_until([&] { return !frame; }, 60s)) << "the window did not close";
    EXPECT_FALSE(shown);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first,
              std::string("Update could not be completed.\n\n") + BAD_SIGNATURE_TEXT);
    EXPECT_TRUE(heard.wait_heard("Update failed", 5s)) << heard.joined(heard.texts());
    // Either outcome will do, no download folder or an empty one, as long as the rejected
    // installer is not left on the disk.
    EXPECT_TRUE(!fs::exists(downloads()) || fs::is_empty(downloads()));
    EXPECT_FALSE(fs::exists(recorded()));
}

}  // namespace
}  // namespace quilmo::datamanager::testing
