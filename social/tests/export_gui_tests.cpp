// The main window's export and restore commands as the user meets them: the
// save chooser's offered name, the file written, and a restore that ends the
// program with the backup's files in place; a post's audio played by the real
// media centre and its image described by the loopback service.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <sstream>
#include <thread>

#include <wx/listbox.h>
#include <wx/statusbr.h>

#include <nlohmann/json.hpp>

#include <quilmo/platform/paths.h>

#include <sys/file.h>

#include <fcntl.h>

#include <wx/textctrl.h>

#include "base/tests/test_paths.h"
#include "shell/access_key.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/wx_scheduler.h"
#include "social/core/constants.h"
#include "social/core/settings_backups.h"
#include "social/posting/ai_text_dialogs.h"
#include "social/tests/add_account_canceller.h"
#include "social/tests/social_test_env.h"
#include "social/timeline/main_frame.h"
#include "social/ui/backup_restore_dialog.h"
#include "social/ui/speaker.h"
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using quilmo::shell::testing::DialogScript;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using shell::testing::HeardLog;
using shell::testing::wait_until;

namespace {

// Drives a real main window through its own command ids, while recording prompts, a speech log and
// pollers stand in for the user. A test puts items into the frame's cache or shows them as rows,
// selects one, runs a command, and then checks the prompts, status bar, spoken text, files or
// requests that result. The start-up sign-in is waited out first, so indexes into the recorded
// prompts begin at zero. The window pointer is shared state: the restore test closes the window
// through the command and clears the pointer, which teardown checks before closing.
class SocialExport : public ::testing::Test {
  protected:
    void SetUp() override {
        // The data folder is one level below the temporary folder, so files a test writes beside
        // it, such as out.txt, never mix with the program's own.
        data = dir.path / "QuilmoSocial";
        fs::create_directories(data / "Settings");
        MainFrame::Services services;
        services.data_folder = data;
        services.scheduler = &shell::ui_scheduler();
        services.speaker = &speaker();
        // A fixed answer, so the tests do not depend on what is running on the machine.
        services.screen_reader_check = [] { return true; };
        frame = new MainFrame(std::move(services));
        frame->Show();
        // The add-account step of the first start comes and goes before the commands.
        ASSERT_TRUE(wait_until([&] { return no_sign_in.cancelled() > 0; }));
        prompts.shown.clear();
    }
    void TearDown() override {
        // Null means a test has already seen the window go. The forced close cannot be vetoed, but
        // wxWidgets deletes a top-level window later, from the event loop. The wait therefore lets
        // it go before the fixture's members are destroyed.
        if (frame) frame->Close(true);
        wait_until([] { return wxTopLevelWindows.empty(); }, 5s);
    }
    // The row in the areas list is the timeline's position in the frame's order. An unknown name
    // records a failure, but the assertion returns only from this helper and the calling test runs
    // on.
    void select(const std::string& timeline) {
        const auto& order = frame->timeline_order();
        const auto at = std::find(order.begin(), order.end(), timeline);
        ASSERT_NE(at, order.end());
        frame->areas()->SetSelection(int(at - order.begin()));
    }
    std::string status() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }

    // Declared first and so destroyed last, after the members below it.
    TempDir dir;
    fs::path data;
    // Not owned here: wxWidgets deletes the frame once it is closed, so the fixture must not.
    MainFrame* frame = nullptr;
    HeardLog heard;
    AddAccountCanceller no_sign_in;
    shell::testing::RecordingPrompts prompts;
};

TEST_F(SocialExport, ATimelineInMemoryIsSavedAsNumberedCrLfLinesUnderTheOfferedName) {
    // Home holds nothing: nothing is asked.
    select("Home");
    frame->run_command(frame->command_ids()[CommandId::ID_EXPORT_TIMELINE]);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "There are no items to export.");
    // The empty check comes before the save chooser, so no request for a file name may be
    // recorded.
    EXPECT_TRUE(prompts.save_requests.empty());

    const ordered_json ann = {{"id", "1"}, {"acct", "ann"}, {"display_name", "Ann"}};
    const ordered_json bob = {{"id", "2"}, {"acct", "bob"}, {"display_name", "Bob"}};
    // The cache is filled directly, so no account or server is needed. Ann is the one who acted
    // and Bob wrote the post inside, which lets the checks below tell the two apart: the line
    // opens with Ann and carries the text of Bob's post.
    frame->cache().timeline_cache()["Notifications"] =
        items_from_json(ordered_json::array({{{"id", "n1"},
                                              {"type", "favourite"},
                                              {"account", ann},
                                              {"status",
                                               {{"id", "p1"},
                                                {"account", bob},
                                                {"content", "<p>Lunch is ready.</p>"},
                                                {"created_at", "2026-12-14T09:15:00Z"},
                                                {"visibility", "public"}}}}}));
    select("Notifications");
    const fs::path target = dir.path / "out.txt";
    // The answer ignores the offered name and gives a path of the test's own. The request is
    // recorded all the same, so the offered title, filter and name are checked separately from the
    // file.
    prompts.save_file = [&](const shell::FileRequest&) { return target.string(); };
    frame->run_command(frame->command_ids()[CommandId::ID_EXPORT_TIMELINE]);
    ASSERT_EQ(prompts.save_requests.size(), 1u);
    const auto& request = prompts.save_requests[0];
    EXPECT_EQ(request.title, "Export timeline");
    EXPECT_EQ(request.wildcard, "Text files (*.txt)|*.txt");
    // A search backwards from position 0 can match only at the start, so this is a prefix test and
    // the rest of the name is left open.
    EXPECT_EQ(request.file_name.rfind("QuilmoSocial Notifications 20", 0), 0u) << request.file_name;
    const std::string text = read_all(target);
    EXPECT_EQ(text.rfind("Notifications\r\n=============\r\n1. Author: Ann favourited", 0), 0u)
        << text;
    EXPECT_NE(text.find("Post: Lunch is ready."), std::string::npos) << text;
    // The search begins just past the last CRLF. In "a\r\nb" that CRLF is at 1, so it starts at 3,
    // and no bare line feed may follow.
    EXPECT_EQ(text.find('\n', text.rfind("\r\n") + 2), std::string::npos);
    EXPECT_TRUE(heard.wait_heard("Timeline exported"));
    EXPECT_EQ(status(), "Timeline exported to " + target.string());

    // A file that cannot be written is shown, and no success follows.
    prompts.save_file = [&](const shell::FileRequest&) {
        // The "missing" folder is never created, so the chooser succeeds and the failure comes
        // from opening the file.
        return (dir.path / "missing" / "out.txt").string();
    };
    // The first export left its success text in the status bar. Without this reset the last check
    // would find that old text and fail.
    frame->SetStatusText("");
    frame->run_command(frame->command_ids()[CommandId::ID_EXPORT_TIMELINE]);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].first.rfind("Could not export timeline. ", 0), 0u)
        << prompts.shown[1].first;
    EXPECT_NE(status().rfind("Timeline exported", 0), 0u);
}

TEST_F(SocialExport, ARestoreClosesTheProgramWithTheBackupsFilesInPlace) {
    frame->run_command(frame->command_ids()[CommandId::ID_RESTORE_SETTINGS_BACKUP]);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "There are no settings backups to restore.");

    const fs::path settings = data / "Settings" / "settings.json";
    const fs::path accounts = data / "Settings" / "accounts.json";
    write_all(settings, R"({"from_backup": true})");
    write_all(accounts, "[]");
    ASSERT_TRUE(create_settings_backup(data));
    // The live file now differs from the backup, so a true value at the end can only have come
    // from the backup.
    write_all(settings, R"({"from_backup": false})");

    prompts.answer_all(true);
    // The command stays inside the modal dialog until something ends it, so the poller has to
    // exist before the command runs and does its work from the dialog's event loop. Returning
    // false means the dialog is not up yet and the search is repeated.
    shell::testing::Poller choose(
        [] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<SettingsBackupRestoreDialog*>(window);
                    dialog && dialog->IsModal()) {
                    // Accepts the dialog with whatever choice it opened with.
                    dialog->EndModal(wxID_OK);
                    return true;
                }
            return false;
        },
        [] {});
    frame->run_command(frame->command_ids()[CommandId::ID_RESTORE_SETTINGS_BACKUP]);
    EXPECT_TRUE(choose.done());
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].second, "Restore Settings Backup");
    EXPECT_NE(prompts.asked[0].first.find("QuilmoSocial will close after the restore."),
              std::string::npos);
    // The first of the two is the earlier message about having no backups.
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].first,
              "Settings backup restored. QuilmoSocial will close now. Start it again to use the "
              "restored settings.");
    ASSERT_TRUE(wait_until([] { return wxTopLevelWindows.empty(); }, 5s));
    // The window is gone, and teardown would otherwise call Close on a dangling pointer. This
    // comes after the assertion on purpose: if the window is still open, the test returns with the
    // pointer set and teardown closes it.
    frame = nullptr;
    // The default is false, so a missing key fails the check as well.
    EXPECT_EQ(ordered_json::parse(read_all(settings)).value("from_backup", false), true);
    EXPECT_EQ(ordered_json::parse(read_all(accounts)), ordered_json::array());
}

// ---- media and image description ----

ordered_json post_with(ordered_json attachments, const std::string& html = "<p>Listen</p>") {
    // The default text holds no link, so anything playable in such a post has to come from its
    // attachments.
    return {{"id", "p1"},
            {"account", {{"id", "1"}, {"acct", "ann"}, {"display_name", "Ann"}}},
            {"content", html},
            {"created_at", "2026-12-14T09:15:00Z"},
            {"visibility", "public"},
            {"media_attachments", std::move(attachments)}};
}

// The media centres started with `url` on their command line.
std::vector<pid_t> media_centres_playing(const std::string& url) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the entries of /proc named with digits alone are processes; others, such as
        // "meminfo", are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string argv;
        try {
            // A process may end between the listing and this read, so one that cannot be read is
            // passed over.
            argv = read_all(entry.path() / "cmdline");
        } catch (...) {
            continue;
        }
        // Arguments in cmdline each end with a NUL byte. Requiring one after the address keeps out
        // a longer argument that merely begins with it.
        if (argv.find("QuilmoMediaCentre") != std::string::npos &&
            argv.find(std::string("\0") + url + '\0') != std::string::npos)
            found.push_back(pid_t(std::stol(name)));
    }
    return found;
}

TEST_F(SocialExport, PlayMediaHandsOnlyWebAddressesToTheRealMediaCentre) {
    // Boosted: the boosted post's audio is the one played.
    const auto show = [&](ordered_json post) {
        // The command works on the selected row, so the single post is selected as soon as it is
        // shown.
        frame->show_statuses("Home", items_from_json(ordered_json::array({std::move(post)})), false,
                             false);
        frame->posts()->SetSelection(0);
    };
    show(post_with(ordered_json::array()));
    frame->run_command(frame->command_ids()[CommandId::ID_PLAY_MEDIA]);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "No playable audio or stream links found in this post.");

    // The type and the .mp3 ending make this count as playable, so it gets past the first message
    // and is refused for its scheme alone.
    show(post_with(ordered_json::array(
        {{{"type", "audio"}, {"url", "file:///etc/passwd.mp3"}, {"description", "Local"}}})));
    frame->run_command(frame->command_ids()[CommandId::ID_PLAY_MEDIA]);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].first, "Could not play media. Only web addresses can be played.");
    EXPECT_TRUE(media_centres_playing("file:///etc/passwd.mp3").empty());

    // The real media centre, on its fixed port: tests that start it take turns.
    const int lock = ::open("/tmp/quilmo-49735.lock", O_CREAT | O_RDWR, 0666);
    // The lock file has a fixed path, so separate test processes meet on it, and flock waits until
    // another holder lets go.
    ASSERT_GE(lock, 0);
    ::flock(lock, LOCK_EX);
    TempDir apps;
    // Points the program lookup at a temporary folder laid out as one folder per program, where a
    // link leads to the media centre built alongside these tests.
    ScopedVariable apps_dir("QUILMO_APPS_DIR", apps.path.c_str());
    fs::create_directories(apps.path / "QuilmoMediaCentre");
    fs::create_symlink(quilmo::testing::binary_dir() / "bin" / "QuilmoMediaCentre",
                       apps.path / "QuilmoMediaCentre" / "QuilmoMediaCentre");
    // A tone served on loopback: its being fetched is the player at work.
    const fs::path tone = dir.path / "tone.mp3";
    // Twenty seconds of mono sound at 64 kbit/s come to about 160 kB. The test needs ffmpeg on the
    // path and stops here if it fails.
    ASSERT_EQ(run_shell("ffmpeg -hide_banner -loglevel error -f lavfi -i sine=f=440:d=20 -ac 1 "
                        "-b:a 64k " +
                        quoted(tone.string())),
              0);
    const std::string bytes = read_all(tone);
    // Atomic because the server's threads count while the test's thread reads.
    std::atomic<int> fetched{0};
    httplib::Server served;
    served.Get(R"(/tone-\d+\.mp3)", [&](const httplib::Request&, httplib::Response& res) {
        ++fetched;
        res.set_content(bytes, "audio/mpeg");
    });
    // Binding comes before the serving thread starts, so the port is already known when the
    // address is built.
    const int port = served.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { served.listen_after_bind(); });
    // Stopping the server makes the listening call return, and only then can the thread be joined.
    // Doing it in a destructor covers an early return too, since destroying a thread that is still
    // joinable ends the whole program. Being declared last, this object goes before the server and
    // thread it refers to.
    struct StopServing {
        httplib::Server& server;
        std::thread& thread;
        ~StopServing() {
            server.stop();
            thread.join();
        }
    } stop_serving{served, serving};
    // The process id makes the address particular to this run, so the search by address finds only
    // the player started here.
    const std::string url =
        "http://127.0.0.1:" + std::to_string(port) + "/tone-" + std::to_string(::getpid()) + ".mp3";
    // The outer post has no attachments of its own; the audio is only in the boosted one.
    show({{"id", "b1"},
          {"account", {{"id", "2"}, {"acct", "bob"}, {"display_name", "Bob"}}},
          {"reblog", post_with(ordered_json::array(
                         {{{"type", "audio"}, {"url", url}, {"description", "Tone"}}}))}});
    frame->run_command(frame->command_ids()[CommandId::ID_PLAY_MEDIA]);
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_TRUE(heard.wait_heard("Playing media in Quilmo Media Centre"));
    EXPECT_TRUE(wait_until([&] { return !media_centres_playing(url).empty(); }, 20s));
    // A process with the address on its command line has merely started; the fetch shows that it
    // went on to open the audio.
    EXPECT_TRUE(wait_until([&] { return fetched > 0; }, 30s));
    // Its player goes with it: nothing is left running on the desktop.
    for (const pid_t pid : media_centres_playing(url)) {
        std::string children;
        try {
            // The children are read before the parent is signalled, because once it ends they pass
            // to another parent and this list is lost.
            children = read_all(fs::path("/proc") / std::to_string(pid) / "task" /
                                std::to_string(pid) / "children");
        } catch (...) {
        }
        ::kill(pid, SIGTERM);
        std::istringstream ids(children);
        for (pid_t child; ids >> child;) ::kill(child, SIGTERM);
    }
    // Waits for the media centre to end before the lock is given up, so the next holder does not
    // meet it still running.
    EXPECT_TRUE(wait_until([&] { return media_centres_playing(url).empty(); }, 20s));
    ::close(lock);
}

TEST_F(SocialExport, DescribeImageShowsTheServicesTextInItsOwnWindow) {
    const char* const key = "sk-test-0123456789";
    quilmo::testing::OpenAIPeer peer{key};
    // The two variables send the service calls to the loopback peer and name the certificate file
    // to trust for its TLS connection.
    ScopedVariable url("QUILMO_OPENAI_API_URL", peer.url().c_str());
    ScopedVariable ca("QUILMO_SERVICE_CA_FILE",
                      quilmo::testing::peer_certificate().cert_file.c_str());
    const fs::path key_file = platform::map_windows_path(shell::OPENAI_ACCESS_INI);
    fs::create_directories(key_file.parent_path());
    // The program reads its key from this file, so it has to be the one the peer was given.
    write_all(key_file, std::string("[APIKey]\nAPIKey=") + key + "\n");

    frame->show_statuses(
        "Home",
        items_from_json(ordered_json::array({post_with(ordered_json::array(
            {{{"type", "image"}, {"url", ""}, {"preview_url", "https://img.test/cat.png"}}}))})),
        false, false);
    frame->posts()->SetSelection(0);
    // Queued before the command runs, so the reply is ready whenever the request arrives.
    peer.queue_response(quilmo::testing::OpenAIPeer::text_reply("A cat asleep on a mat."));
    std::string shown;
    shell::testing::Poller read_it(
        [&] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) {
                    // Title and text are joined with ": " into one string, so a single comparison
                    // covers both the window and what it says.
                    shown = dialog->GetTitle().utf8_string();
                    // A field named "text" is preferred; failing that, every text field directly
                    // in the dialog is added.
                    if (auto* text = dynamic_cast<wxTextCtrl*>(dialog->FindWindow("text")))
                        shown += ": " + text->GetValue().utf8_string();
                    else
                        for (wxWindow* child : dialog->GetChildren())
                            if (auto* field = dynamic_cast<wxTextCtrl*>(child))
                                shown += ": " + field->GetValue().utf8_string();
                    dialog->EndModal(wxID_CLOSE);
                    return true;
                }
            return false;
        },
        [] {}, 20s);
    frame->run_command(frame->command_ids()[CommandId::ID_DESCRIBE_IMAGE]);
    EXPECT_TRUE(heard.wait_heard("Describing image"));
    // The description may arrive after the command has returned, so the poller is waited for
    // rather than checked at once.
    ASSERT_TRUE(wait_until([&] { return read_it.done(); }, 20s));
    EXPECT_EQ(shown, "Image Description: A cat asleep on a mat.");
    EXPECT_TRUE(heard.wait_heard("Image description ready"));
    // Asserted because the next line indexes the log; it also shows that one command sends one
    // request.
    ASSERT_EQ(peer.log().size(), 1u);
    EXPECT_NE(peer.log()[0].body.find("https://img.test/cat.png"), std::string::npos);
    fs::remove(key_file);
}

TEST_F(SocialExport, TheAiToolsTakeThePostsTextOrAUserRowsLineAndGiveTheFocusBack) {
    frame->show_statuses(
        "Home",
        items_from_json(ordered_json::array(
            {post_with(ordered_json::array(), "<p>Lunch is ready.</p>"),
             {{"_result_type", "user"},
              {"account", {{"id", "2"}, {"acct", "bob"}, {"display_name", "Bob"}}}}})),
        false, false);
    std::vector<std::string> offered;
    // Both handlers note the text the dialog opened with and then cancel, so no text is sent off.
    // Translation runs on row 0 and fills the first entry; the text tools run on row 1 and fill
    // the second.
    const auto cancel_tools =
        DialogScript::on<ChatGPTTextToolsDialog>([&](ChatGPTTextToolsDialog& tools) {
            offered.push_back(tools.text_field()->GetValue().utf8_string());
            tools.EndModal(wxID_CANCEL);
        });
    const auto cancel_translation =
        DialogScript::on<TranslateTextDialog>([&](TranslateTextDialog& translate) {
            offered.push_back(translate.text_field()->GetValue().utf8_string());
            translate.EndModal(wxID_CANCEL);
        });

    // Nothing selected: nothing is asked.
    frame->posts()->SetSelection(wxNOT_FOUND);
    // No script is active yet, so the command has to return without opening a dialog.
    frame->run_command(frame->command_ids()[CommandId::ID_TRANSLATE_TEXT]);
    EXPECT_TRUE(offered.empty());

    frame->posts()->SetSelection(0);
    {
        // The script lives for this one command, and finished() confirms that the expected dialog
        // came up.
        DialogScript script({cancel_translation});
        frame->run_command(frame->command_ids()[CommandId::ID_TRANSLATE_TEXT]);
        EXPECT_TRUE(script.finished());
    }
    frame->posts()->SetSelection(1);
    {
        DialogScript script({cancel_tools});
        frame->run_command(frame->command_ids()[CommandId::ID_CHATGPT_TEXT_TOOLS]);
        EXPECT_TRUE(script.finished());
    }
    ASSERT_EQ(offered.size(), 2u);
    // The post's copied form, who wrote it and its text; a user row's own line.
    EXPECT_NE(offered[0].find("Ann"), std::string::npos) << offered[0];
    EXPECT_NE(offered[0].find("Lunch is ready."), std::string::npos) << offered[0];
    // Compared with the list's own string, so the check holds however a user row is worded.
    EXPECT_EQ(offered[1], frame->posts()->GetString(1).utf8_string());
    EXPECT_TRUE(wait_until([&] { return wxWindow::FindFocus() == frame->posts(); }, 5s));
}

}  // namespace
