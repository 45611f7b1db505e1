// The main window on the activation port: a line from a shell brings it to the
// front, launch paths are acknowledged, and the QuilmoWord recorder's returns
// land in the composer that sent the draft until it has closed.
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <nlohmann/json.hpp>

#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/wx_scheduler.h"
#include "social/core/constants.h"
#include "social/core/handoffs.h"
#include "social/posting/compose_dialog.h"
#include "social/tests/add_account_canceller.h"
#include "social/tests/social_test_env.h"
#include "social/timeline/main_frame.h"
#include "social/ui/speaker.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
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

TEST_F(SocialActivation, AShellLineBringsTheWindowBackAndLaunchPathsAreAcknowledged) {
    frame->Hide();
    ASSERT_EQ(run_shell("bash -c " + quoted("printf 'hello\\n' > /dev/tcp/127.0.0.1/49731")), 0);
    ASSERT_TRUE(wait_until([&] { return frame->IsShown(); }, 10s));
    EXPECT_NE(status(), "QuilmoSocial activated from file launch.");

    // Another user's line is dropped: the window stays hidden.
    if (::geteuid() == 0 && ::access("/usr/sbin/runuser", X_OK) == 0) {
        frame->Hide();
        ASSERT_EQ(run_shell("/usr/sbin/runuser -u nobody -- bash -c " +
                            quoted("printf 'hello\\n' > /dev/tcp/127.0.0.1/49731")),
                  0);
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
        "draft = json.load(open(path, encoding='utf-8'))\n"
        "open(os.path.join(os.path.dirname(sys.argv[0]), 'token'), 'w').write(draft['token'])\n"
        "os.remove(path)\n"
        "for text in (draft['text'] + ' one', draft['text'] + ' caf\\u00e9'):\n"
        "    line = json.dumps({'action': 'quilmoword_return', 'token': draft['token'],"
        " 'text': text}, ensure_ascii=False) + '\\n'\n"
        "    s = socket.create_connection(('127.0.0.1', 49731), timeout=1.5)\n"
        "    s.sendall(line.encode('utf-8'))\n"
        "    s.close()\n"
        "    time.sleep(0.3)\n");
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
    ASSERT_TRUE(wait_until(
        [&] { return dialog->text_control()->GetValue().utf8_string() == "Draft caf\xC3\xA9"; },
        20s));
    EXPECT_TRUE(heard.wait_heard("Text returned from QuilmoWord", 5s));

    dialog->Destroy();
    ASSERT_TRUE(wait_until([&] { return fs::exists(apps.path / "QuilmoWord" / "token"); }, 5s));
    const std::string token = read_all(apps.path / "QuilmoWord" / "token");
    ASSERT_TRUE(run_shell("python3 -c " +
                          quoted("import socket, sys\n"
                                 "s = socket.create_connection(('127.0.0.1', 49731))\n"
                                 "s.sendall(sys.argv[1].encode('utf-8'))\n"
                                 "s.close()\n") +
                          " " + quoted(quilmoword_return_line(token, "late"))) == 0);
    EXPECT_TRUE(heard.wait_heard("Could not return text from QuilmoWord", 10s));
    EXPECT_EQ(status(), "Could not return text from QuilmoWord.");
}

}  // namespace
