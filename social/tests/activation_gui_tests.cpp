// The main window on the activation port: a line from a shell brings it to the
// front, launch paths are acknowledged, a second start hands over a text for a
// new post, and the QuilmoWord recorder's returns land in the composer that sent
// the draft until it has closed.
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <nlohmann/json.hpp>

#include <quilmo/platform/single_instance.h>

#include "base/tests/test_paths.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/wx_scheduler.h"
#include "social/core/constants.h"
#include "social/core/handoffs.h"
#include "social/posting/account_choice_dialog.h"
#include "social/posting/compose_dialog.h"
#include "social/posting/direct_message_dialog.h"
#include "social/tests/add_account_canceller.h"
#include "social/tests/plain_accounts.h"
#include "social/tests/social_test_env.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/social_app.h"
#include "social/ui/speaker.h"
#include "tests/peers/mastodon/mastodon_peer.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using quilmo::shell::testing::DialogScript;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::wait_until;

namespace {

// The one activation port is fixed: tests that listen on it take turns.
class PortLock {
  public:
    PortLock() : fd_(::open("/tmp/quilmo-49731.lock", O_CREAT | O_RDWR, 0666)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~PortLock() {
        if (fd_ >= 0) ::close(fd_);
    }

  private:
    int fd_;
};

// The QuilmoWord recorders the window started, each of which noted its process in
// `pids`, have ended: one still sending under a slow machine would outlive the test.
void expect_recorders_ended(const fs::path& pids) {
    std::ifstream in(pids);
    for (long pid = 0; in >> pid;)
        EXPECT_TRUE(platform::testing::wait_process_ended(pid))
            << "the QuilmoWord recorder " << pid << " did not end";
}

class SocialActivation : public ::testing::Test {
  protected:
    void SetUp() override {
        data = dir.path / "QuilmoSocial";
        fs::create_directories(data / "Settings");
        MainFrame::Services services;
        services.data_folder = data;
        services.scheduler = &shell::ui_scheduler();
        services.speaker = &speaker();
        services.screen_reader_check = [] { return true; };
        frame = new MainFrame(std::move(services));
        frame->Show();
        frame->start_activation_server(ACTIVATION_PORT);
        ASSERT_NE(frame->activation_server(), nullptr);
    }
    void TearDown() override {
        if (frame) frame->Close(true);
        wait_until([] { return wxTopLevelWindows.empty(); }, 5s);
    }
    std::string status() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }

    PortLock lock;
    TempDir dir;
    fs::path data;
    MainFrame* frame = nullptr;
    HeardLog heard;
    AddAccountCanceller no_sign_in;
};

// A line from a shell that keeps the connection until the program closes it: the
// sender of a connection already closed cannot be told, and its line is dropped.
constexpr const char* SHELL_LINE =
    "exec 3<>/dev/tcp/127.0.0.1/49731 || exit 1; printf 'hello\\n' >&3; cat <&3 >/dev/null 2>&1; "
    "exit 0";

TEST_F(SocialActivation, AShellLineBringsTheWindowBackAndLaunchPathsAreAcknowledged) {
    frame->Hide();
    ASSERT_EQ(run_shell("bash -c " + quoted(SHELL_LINE)), 0);
    ASSERT_TRUE(wait_until([&] { return frame->IsShown(); }, 10s));
    EXPECT_NE(status(), "QuilmoSocial activated from file launch.");

    // Another user's line is dropped: the window stays hidden.
    if (::geteuid() == 0 && ::access("/usr/sbin/runuser", X_OK) == 0) {
        frame->Hide();
        ASSERT_EQ(run_shell("/usr/sbin/runuser -u nobody -- bash -c " + quoted(SHELL_LINE)), 0);
        // One connection at a time: ours after it is heard only once it was dealt with.
        ASSERT_TRUE(
            send_activation_request({"", (dir.path / "one.txt").string()}, "", ACTIVATION_PORT));
        ASSERT_TRUE(wait_until([&] { return frame->IsShown(); }, 10s));
    } else {
        ASSERT_TRUE(
            send_activation_request({"", (dir.path / "one.txt").string()}, "", ACTIVATION_PORT));
    }
    ASSERT_TRUE(
        wait_until([&] { return status() == "QuilmoSocial activated from file launch."; }, 10s));
}

TEST_F(SocialActivation, TwoReturnsReplaceTheTextTwiceAndAReturnAfterTheCloseFails) {
    TempDir apps;
    ScopedVariable apps_dir("QUILMO_APPS_DIR", apps.path.c_str());
    // The recorder stands in for QuilmoWord: it reads the draft, deletes it and
    // sends the text back twice, as a user who sends again after more editing.
    fs::create_directories(apps.path / "QuilmoWord");
    const fs::path recorder = apps.path / "QuilmoWord" / "QuilmoWord";
    write_all(
        recorder,
        "#!/usr/bin/python3\n"
        "import json, os, socket, sys, time\n"
        "path = sys.argv[sys.argv.index('--social-draft-file') + 1]\n"
        "open(os.path.join(os.path.dirname(sys.argv[0]), 'pids'), 'a').write('%d\\n' % "
        "os.getpid())\n"
        "draft = json.load(open(path, encoding='utf-8'))\n"
        "open(os.path.join(os.path.dirname(sys.argv[0]), 'token'), 'w').write(draft['token'])\n"
        "os.remove(path)\n"
        "for text in (draft['text'] + ' one', draft['text'] + ' caf\\u00e9'):\n"
        "    line = json.dumps({'action': 'quilmoword_return', 'token': draft['token'],"
        " 'text': text}, ensure_ascii=False) + '\\n'\n"
        "    s = socket.create_connection(('127.0.0.1', 49731), timeout=1.5)\n"
        "    s.sendall(line.encode('utf-8'))\n"
        "    s.shutdown(socket.SHUT_WR)\n"
        "    s.recv(1)\n"
        "    s.close()\n"
        "    go = os.path.join(os.path.dirname(sys.argv[0]), 'go')\n"
        "    for _ in range(1500):\n"
        "        if os.path.exists(go): break\n"
        "        time.sleep(0.02)\n");
    fs::permissions(recorder, fs::perms::owner_all);

    ComposeOptions options;
    options.title = "New Post";
    options.label = "Post text";
    options.character_limit = 500;
    options.initial_text = "Draft";
    auto* dialog = new ComposeDialog(frame, options);
    dialog->Show();
    dialog->on_edit_in_quilmoword();
    EXPECT_TRUE(heard.wait_heard("Opened draft in QuilmoWord", 5s));
    EXPECT_EQ(status(), "Opened draft in QuilmoWord.");
    ASSERT_TRUE(wait_until(
        [&] { return dialog->text_control()->GetValue().utf8_string() == "Draft one"; }, 20s));
    // The second return only once the first was seen: a loaded machine may take
    // both before the test looks, and the first would never be seen.
    write_all(apps.path / "QuilmoWord" / "go", "");
    ASSERT_TRUE(wait_until(
        [&] { return dialog->text_control()->GetValue().utf8_string() == "Draft caf\xC3\xA9"; },
        20s));
    EXPECT_TRUE(heard.wait_heard("Text returned from QuilmoWord", 5s));

    dialog->Destroy();
    frame->Iconize(true);
    ASSERT_TRUE(wait_until([&] { return fs::exists(apps.path / "QuilmoWord" / "token"); }, 5s));
    const std::string token = read_all(apps.path / "QuilmoWord" / "token");
    ASSERT_TRUE(run_shell("python3 -c " +
                          quoted("import socket, sys\n"
                                 "s = socket.create_connection(('127.0.0.1', 49731))\n"
                                 "s.sendall(sys.argv[1].encode('utf-8'))\n"
                                 "s.shutdown(socket.SHUT_WR)\n"
                                 "s.recv(1)\n") +
                          " " + quoted(quilmoword_return_line(token, "late"))) == 0);
    EXPECT_TRUE(heard.wait_heard("Could not return text from QuilmoWord", 10s));
    EXPECT_EQ(status(), "Could not return text from QuilmoWord.");
    // The main window is brought back to the front.
    EXPECT_TRUE(wait_until([&] { return frame->IsActive() && !frame->IsIconized(); }, 10s));
    expect_recorders_ended(apps.path / "QuilmoWord" / "pids");
}

// Ctrl+Shift+W is how the user starts the hand-off: pressed in New Post or in a
// direct message, it sends that dialog's text to QuilmoWord under the dialog's
// title, and the return lands in the field the key was pressed in.
TEST_F(SocialActivation, CtrlShiftWInNewPostOrADirectMessageEditsItsTextInQuilmoWord) {
    TempDir apps;
    ScopedVariable apps_dir("QUILMO_APPS_DIR", apps.path.c_str());
    fs::create_directories(apps.path / "QuilmoWord");
    const fs::path recorder = apps.path / "QuilmoWord" / "QuilmoWord";
    write_all(recorder,
              "#!/usr/bin/python3\n"
              "import json, os, socket, sys\n"
              "path = sys.argv[sys.argv.index('--social-draft-file') + 1]\n"
              "open(os.path.join(os.path.dirname(sys.argv[0]), 'pids'), 'a')"
              ".write('%d\\n' % os.getpid())\n"
              "draft = json.load(open(path, encoding='utf-8-sig'))\n"
              "with open(os.path.join(os.path.dirname(sys.argv[0]), 'titles'), 'a') as f:\n"
              "    f.write(draft['title'] + '\\n')\n"
              "os.remove(path)\n"
              "line = json.dumps({'action': 'quilmoword_return', 'token': draft['token'],"
              " 'text': draft['text'] + ' caf\\u00e9'}, ensure_ascii=False) + '\\n'\n"
              "s = socket.create_connection(('127.0.0.1', 49731), timeout=1.5)\n"
              "s.sendall(line.encode('utf-8'))\n"
              "s.shutdown(socket.SHUT_WR)\n"
              "s.recv(1)\n");
    fs::permissions(recorder, fs::perms::owner_all);

    // Presses the key once the field has the focus and ends the dialog once the
    // returned text is in it; gives what the field held then.
    const auto edit_by_key = [&](wxDialog& dialog, wxTextCtrl* field,
                                 const std::function<std::string()>& help) {
        heard.mark();
        bool pressed = false;
        std::string help_text;
        shell::testing::Poller poller(
            [&] {
                if (!dialog.IsShown()) return false;
                if (!pressed) {
                    if (!dialog.IsActive() || wxWindow::FindFocus() != field) return false;
                    help_text = help();
                    shell::testing::send_keys("ctrl+shift+w");
                    pressed = true;
                    return false;
                }
                if (field->GetValue().utf8_string().find("caf\xC3\xA9") == std::string::npos)
                    return false;
                dialog.EndModal(wxID_CANCEL);
                return true;
            },
            [&] { dialog.EndModal(wxID_CANCEL); }, 30s);
        dialog.ShowModal();
        EXPECT_FALSE(poller.timed_out()) << "the key was " << (pressed ? "" : "not ")
                                         << "pressed; heard: " << HeardLog::joined(heard.texts());
        EXPECT_NE(help_text.find("Control+Shift+W opens the"), std::string::npos) << help_text;
        EXPECT_TRUE(heard.wait_heard("Opened draft in QuilmoWord", 5s));
        EXPECT_TRUE(heard.wait_heard("Text returned from QuilmoWord", 5s));
        return field->GetValue().utf8_string();
    };

    ComposeOptions options;
    options.title = "New Post";
    options.label = "Post text";
    options.character_limit = 500;
    options.initial_text = "Draft";
    {
        ComposeDialog compose(frame, options);
        EXPECT_EQ(edit_by_key(compose, compose.text_control(),
                              [&] { return compose.context_help_text(); }),
                  "Draft caf\xC3\xA9");
        EXPECT_EQ(compose.count_label()->GetLabel(), "Characters: 10 of 500");
    }
    {
        DirectMessageDialog message(frame, "bob", 500, false, {}, false, true, nullptr);
        message.message_control()->ChangeValue("Hello");
        EXPECT_EQ(edit_by_key(message, message.message_control(),
                              [&] { return message.context_help_text(); }),
                  "Hello caf\xC3\xA9");
    }
    EXPECT_EQ(read_all(apps.path / "QuilmoWord" / "titles"), "New Post\nDirect Message\n");
    EXPECT_TRUE(fs::is_empty(data / "Temp"));
    expect_recorders_ended(apps.path / "QuilmoWord" / "pids");
}

// A second start of the real program on a text handed over by another program,
// while this window holds the one copy's lock: the running window asks for the
// account and opens New Post half a second after it came to the front.
class SocialComposeHandoff : public ::testing::Test {
  protected:
    void SetUp() override {
        data = dir.path / "QuilmoSocial";
        peer.start();
        const std::string carol_id = peer.add_account("carol", "Carol");
        const std::string dave_id = peer.add_account("dave", "Dave");
        carol = {peer.url(), "client", "s3cr3t-1", peer.issue_token(carol_id),
                 "carol",    carol_id, "mastodon"};
        dave = {peer.url(), "client", "s3cr3t-2", peer.issue_token(dave_id),
                "dave",     dave_id,  "mastodon"};
        write_plain_accounts(data, {carol, dave}, dave);
        ASSERT_TRUE(instance.held());
        MainFrame::Services services;
        services.data_folder = data;
        services.scheduler = &scheduler;
        services.speaker = &speaker();
        services.screen_reader_check = [] { return true; };
        frame = new MainFrame(std::move(services));
        frame->Show();
        frame->start_activation_server(ACTIVATION_PORT);
        ASSERT_NE(frame->activation_server(), nullptr);
        fs::create_directories(compose_handoff_folder());
    }
    void TearDown() override {
        if (frame) frame->Close(true);
        scheduler.run_posted();
        wait_until([] { return wxTopLevelWindows.empty(); }, 5s);
    }
    // The second start hands the file over and ends; the composer is due 500 ms
    // after the window was brought back.
    void second_start(const fs::path& file) {
        const fs::path program = quilmo::testing::binary_dir() / "bin" / "QuilmoSocial";
        ASSERT_EQ(run_shell("timeout 30 " + quoted(program.string()) + " --compose-from-file " +
                            quoted(file.string())),
                  0);
        ASSERT_TRUE(wait_until([&] {
            scheduler.run_posted();
            const auto delays = scheduler.pending_delays();
            return std::find(delays.begin(), delays.end(), shell::Milliseconds(500)) !=
                   delays.end();
        }));
        scheduler.advance(shell::Milliseconds(499));
    }

    PortLock lock;
    TempDir dir;
    fs::path data;
    quilmo::testing::MastodonPeer peer;
    Account carol, dave;
    platform::InstanceLock instance{instance_lock_name()};
    shell::ManualScheduler scheduler;
    MainFrame* frame = nullptr;
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
};

TEST_F(SocialComposeHandoff, AWindows1252TextAsksForTheAccountThenOpensNewPostAndGoesOnlyAfterIt) {
    const fs::path file =
        compose_handoff_folder() / "QuilmoMediaCentrePost-20261214-091500-0a1b2c3d.txt";
    write_all(file, "caf\xE9 at noon\n");

    // Cancelling the account choice leaves the file.
    std::optional<int> preselected;
    DialogScript cancel({DialogScript::on<QuilmoWordAccountChoiceDialog>(
        [&](QuilmoWordAccountChoiceDialog& choose) {
            preselected = choose.selected_index();
            choose.EndModal(wxID_CANCEL);
        })});
    second_start(file);
    EXPECT_TRUE(cancel.titles().empty());
    scheduler.advance(shell::Milliseconds(1));
    EXPECT_EQ(cancel.titles(), std::vector<std::string>{"Choose Account"});
    EXPECT_EQ(preselected, 1);
    EXPECT_TRUE(fs::exists(file));

    // Chosen carol: her account becomes the active one and New Post opens with
    // the text; cancelling the composer removes the hand-off file.
    std::string composed;
    DialogScript compose(
        {DialogScript::on<QuilmoWordAccountChoiceDialog>([](QuilmoWordAccountChoiceDialog& choose) {
             choose.accounts_list()->SetSelection(0);
             choose.EndModal(wxID_OK);
         }),
         DialogScript::on<ComposeDialog>([&](ComposeDialog& dialog) {
             composed = dialog.text_control()->GetValue().utf8_string();
             dialog.EndModal(wxID_CANCEL);
         })});
    second_start(file);
    scheduler.advance(shell::Milliseconds(1));
    ASSERT_EQ(compose.titles().size(), 2u);
    EXPECT_EQ(compose.titles()[0], "Choose Account");
    EXPECT_EQ(compose.titles()[1].rfind("New Post", 0), 0u) << compose.titles()[1];
    EXPECT_EQ(composed, "caf\xC3\xA9 at noon\n");
    EXPECT_EQ(frame->active_account_key(), account_key(carol));
    EXPECT_FALSE(fs::exists(file));

    // A byte-order mark and blanks: refused, and the file stays.
    const fs::path blank = compose_handoff_folder() / "QuilmoWordPost-20261214-091600-0a1b2c3e.txt";
    write_all(blank, "\xEF\xBB\xBF  \r\n\t\n");
    second_start(blank);
    scheduler.advance(shell::Milliseconds(1));
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first, "The text from QuilmoWord is empty.");
    EXPECT_TRUE(fs::exists(blank));
    fs::remove(blank);
}

}  // namespace
