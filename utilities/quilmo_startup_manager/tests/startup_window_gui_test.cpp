// QuilmoStartupManager's window as its user meets it on the virtual desktop: an
// autostart file switched off and on, heard through the stand-in screen reader; the
// explanation against the OpenAI peer; and, as a user without administrator rights,
// a refused all-users change offering the restart as an administrator.
#include <sys/stat.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>

#include <quilmo/platform/processes.h>

#include "platform/tests/desk_support.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/wx_scheduler.h"
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"
#include "utilities/quilmo_startup_manager/main_frame.h"
#include "utilities/quilmo_startup_manager/tests/startup_test_support.h"
#include "utilities/quilmo_startup_manager/variant.h"

namespace quilmo::startup_manager::testing {
namespace {

using namespace std::chrono_literals;
using platform::testing::wait_until;
using quilmo::testing::OpenAIPeer;

/// Ends the next modal dialog once it is up, keeping its title and text. A timer, not
/// CallAfter: a dialog that a key opens comes up only once the key arrives, and a
/// CallAfter loop would starve the events that bring it.
struct DialogCloser {
    std::string title, text;
    bool closed = false;
    std::unique_ptr<shell::testing::Poller> poller;
    void arm() {
        closed = false;
        poller = std::make_unique<shell::testing::Poller>(
            [this] {
                for (wxWindow* top : wxTopLevelWindows) {
                    auto* dialog = dynamic_cast<StartupItemDialog*>(top);
                    if (!dialog || !dialog->IsModal()) continue;
                    title = dialog->GetTitle().utf8_string();
                    text = dialog->text_ctrl()->GetValue().utf8_string();
                    dialog->EndModal(wxID_OK);
                    return closed = true;
                }
                return false;
            },
            [] { shell::testing::end_every_modal_dialog(); }, 40s);
    }
};

class StartupWindowTest : public StartupTest {
  protected:
    void open() {
        speaker = shell::make_speaker(startup_manager_variant().speech);
        frame = new QuilmoStartupManagerFrame(speaker.get(), shell::ui_scheduler());
        frame->Show();
        ASSERT_TRUE(wait_until([&] { return !frame->loading(); }));
        platform::testing::pump(100ms);
        heard.mark();
    }
    ~StartupWindowTest() override {
        if (frame) frame->Destroy();
        platform::testing::pump(50ms);
    }
    std::string status() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    void select(const std::string& label) {
        for (size_t i = 0; i < frame->items().size(); ++i)
            if (frame->items()[i].list_label() == label) {
                frame->list->SetSelection(int(i));
                frame->on_selection_changed();
                return;
            }
        ADD_FAILURE() << "not listed: " << label;
    }
    // The keys as the user presses them, the window in front and the list focused.
    void press(const std::string& keys) {
        const auto handle = platform::handle_of(frame.get());
        ASSERT_TRUE(wait_until(
            [&] {
                platform::raise_and_activate(handle);
                if (wxWindow::FindFocus() != frame->list) frame->list->SetFocus();
                return platform::foreground_window() == handle &&
                       wxWindow::FindFocus() == frame->list;
            },
            10s));
        shell::testing::send_keys(keys);
    }

    std::unique_ptr<shell::Speaker> speaker;
    shell::testing::RecordingPrompts prompts;
    shell::testing::HeardLog heard;
    wxWeakRef<QuilmoStartupManagerFrame> frame;
};

TEST_F(StartupWindowTest, AnAutostartFileIsSwitchedOffAndOnAndStaysSelected) {
    const fs::path tool = launcher(user_startup(), "Tool.desktop", "/usr/bin/true");
    launcher(user_startup(), "Another.desktop", "/usr/bin/true --other");
    write_bytes(data() / DISABLED_FOLDER_NAME / "Tool.desktop", "taken");
    open();
    ASSERT_EQ(frame->list->GetCount(), 2u);
    EXPECT_EQ(status(), "2 startup apps");
    select("Tool, Enabled, Current user Startup folder");
    EXPECT_EQ(frame->toggle_button->GetLabel(), "Disable");

    prompts.answer_all(true);
    press("alt+d");
    ASSERT_TRUE(wait_until([&] { return !prompts.questions.empty(); }, 10s));
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(
        prompts.questions[0].message,
        "Disable Tool from starting automatically with the desktop?\n\nThis will not uninstall "
        "the program. You can enable it again from Startup Programs.");
    EXPECT_TRUE(prompts.questions[0].warning);
    EXPECT_EQ(prompts.questions[0].title, "Quilmo Startup Manager");
    EXPECT_TRUE(heard.wait_heard("Tool disabled")) << heard.joined(heard.texts());
    EXPECT_TRUE(fs::exists(data() / DISABLED_FOLDER_NAME / "Tool.1.desktop"));
    auto selected = frame->selected_item();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->list_label(), "Tool, Disabled, Current user Startup folder");
    EXPECT_EQ(frame->toggle_button->GetLabel(), "Enable");

    // The original back in its place: nothing moves, the box says why.
    write_bytes(tool, "again");
    heard.mark();
    press("alt+e");
    ASSERT_TRUE(wait_until([&] { return !prompts.shown.empty(); }, 10s));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "The original startup shortcut already exists.");
    EXPECT_TRUE(heard.wait_heard("Startup item could not be changed"));
    EXPECT_FALSE(heard.heard("speak", "enabled"));

    fs::remove(tool);
    heard.mark();
    press("alt+e");
    EXPECT_TRUE(heard.wait_heard("Tool enabled"));
    EXPECT_EQ(prompts.questions.back().message,
              "Enable Tool at desktop startup?\n\nThis will allow the item to start "
              "automatically with the desktop again.");
    EXPECT_TRUE(fs::exists(tool));
    EXPECT_EQ(frame->selected_item()->list_label(), "Tool, Enabled, Current user Startup folder");

    // A No changes nothing.
    prompts.answer_all(false);
    const size_t asked = prompts.questions.size();
    press("alt+d");
    ASSERT_TRUE(wait_until([&] { return prompts.questions.size() > asked; }, 10s));
    EXPECT_EQ(prompts.questions.back().message.rfind("Disable Tool from starting", 0), 0u);
    EXPECT_TRUE(fs::exists(tool));
}

TEST_F(StartupWindowTest, DetailsAndTheExplanationOpenTheReadOnlyText) {
    OpenAIPeer peer;
    env.set("QUILMO_OPENAI_API_URL", peer.url());
    env.set("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file);
    write_bytes(dir.path() / "QuilmoData/chat/Access.ini", "[APIKey]\nAPIKey=sk-test-0123456789\n");
    launcher(user_startup(), "Tool.desktop", "/usr/bin/true --tray");
    open();

    DialogCloser details;
    details.arm();
    press("alt+t");
    ASSERT_TRUE(wait_until([&] { return details.closed; }, 15s)) << "Alt+T opened no Details";
    EXPECT_EQ(details.title, "Startup item details");
    EXPECT_EQ(details.text,
              "Name: Tool\r\nStatus: Enabled\r\nSource: Current user Startup "
              "folder\r\nType: startup folder\r\nPublisher: Unknown\r\nCommand: "
              "/usr/bin/true --tray\r\nPath: " +
                  (user_startup() / "Tool.desktop").string());

    // Answered late enough that the button is seen disabled meanwhile.
    peer.queue_chat(
        {200, OpenAIPeer::chat_reply(" It shows a tray. ").dump(), "application/json", 1500ms});
    DialogCloser explanation;
    explanation.arm();
    press("alt+x");
    EXPECT_TRUE(heard.wait_heard("Getting explanation for Tool"));
    EXPECT_FALSE(frame->explain_button->IsEnabled());
    ASSERT_TRUE(wait_until([&] { return explanation.closed; }, 30s));
    EXPECT_EQ(explanation.title, "Explanation for Tool");
    EXPECT_EQ(explanation.text, "It shows a tray.");
    EXPECT_TRUE(heard.heard("speak", "Explanation ready"));
    EXPECT_TRUE(frame->explain_button->IsEnabled());

    // A refused key: the service's body in the box, then "Explanation failed".
    write_bytes(dir.path() / "QuilmoData/chat/Access.ini", "[APIKey]\nAPIKey=sk-wrong\n");
    heard.mark();
    press("alt+x");
    ASSERT_TRUE(heard.wait_heard("Explanation failed", 30s)) << heard.joined(heard.texts());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first.rfind("The explanation request failed. {", 0), 0u)
        << prompts.shown[0].first;
    EXPECT_TRUE(frame->explain_button->IsEnabled());
}

// The list's keys pressed as the user presses them: Enter and the keypad's Enter open
// Details, Alt+D asks to disable the selected item.
TEST_F(StartupWindowTest, EnterAndKeypadEnterOnTheListOpenDetailsAndAltDAsksToDisable) {
    launcher(user_startup(), "Tool.desktop", "/usr/bin/true --tray");
    open();
    const auto handle = platform::handle_of(frame.get());
    ASSERT_TRUE(wait_until(
        [&] {
            platform::raise_and_activate(handle);
            frame->list->SetFocus();
            return platform::foreground_window() == handle && wxWindow::FindFocus() == frame->list;
        },
        10s));
    for (const char* key : {"Return", "KP_Enter"}) {
        SCOPED_TRACE(key);
        DialogCloser details;
        details.arm();
        shell::testing::send_keys(key);
        ASSERT_TRUE(wait_until([&] { return details.closed; }, 15s)) << key << " opened no Details";
        EXPECT_EQ(details.title, "Startup item details");
        EXPECT_NE(details.text.find("Name: Tool"), std::string::npos) << details.text;
        ASSERT_TRUE(shell::testing::wait_focus(frame->list, 10s));
    }

    prompts.answer_all(false);
    shell::testing::send_keys("alt+d");
    ASSERT_TRUE(wait_until([&] { return !prompts.questions.empty(); }, 10s));
    EXPECT_EQ(prompts.questions[0].message.rfind("Disable Tool from starting", 0), 0u);
    EXPECT_TRUE(fs::exists(user_startup() / "Tool.desktop"));
}

// Run as a user without administrator rights: by the root the tests run as in CI,
// through runuser; directly otherwise.
constexpr const char* AS_USER_VARIABLE = "QUILMO_STARTUP_TEST_ALL_USERS";

TEST_F(StartupWindowTest, ARefusedAllUsersChangeOffersTheAdministratorRestart) {
    const char* given = std::getenv(AS_USER_VARIABLE);
    if (!given && ::geteuid() == 0) {
        // The all-users folder belongs to root; the user is nobody.
        const fs::path shared = fs::path("/tmp") / ("quilmo-startup-" + std::to_string(::getpid()));
        fs::remove_all(shared);
        launcher(shared / "autostart", "Shared.desktop", "/usr/bin/true --shared");
        fs::permissions(shared, fs::perms(0755));
        fs::permissions(shared / "autostart", fs::perms(0755));
        // nobody may not reach the build tree nor the tests' handlers (both under
        // root's private home, say): copies of them beside the folder run instead.
        const fs::path copy = shared / platform::executable_path().filename();
        fs::copy_file(platform::executable_path(), copy);
        fs::permissions(copy, fs::perms(0755));
        const fs::path handlers = shared / "handlers";
        const char* given_handlers = std::getenv("QUILMO_TEST_HANDLERS");
        fs::copy(given_handlers ? given_handlers : "", handlers, fs::copy_options::recursive);
        const char* path = std::getenv("PATH");
        auto run = platform::run_and_capture(
            {"/usr/sbin/runuser", "-u", "nobody", "--", "/usr/bin/env",
             std::string(AS_USER_VARIABLE) + "=" + shared.string(), "XDG_RUNTIME_DIR=/tmp",
             "QUILMO_TEST_HANDLERS=" + handlers.string(),
             "PATH=" + handlers.string() + ":" + (path ? path : ""), copy.string(),
             "--gtest_filter=StartupWindowTest."
             "ARefusedAllUsersChangeOffersTheAdministratorRestart"},
            120s);
        fs::remove_all(shared);
        EXPECT_EQ(run.exit_code, 0) << run.stdout_text << run.stderr_text;
        EXPECT_NE(run.stdout_text.find("[  PASSED  ] 1 test"), std::string::npos)
            << run.stdout_text;
        return;
    }
    fs::path shared = given ? fs::path(given) : dir.path() / "shared";
    if (!given) {
        launcher(shared / "autostart", "Shared.desktop", "/usr/bin/true --shared");
        fs::permissions(shared / "autostart", fs::perms(0555));
    }
    env.set("XDG_CONFIG_DIRS", shared.string());
    const fs::path recorded = dir.path() / "elevated.txt";
    const fs::path recorder = dir.path() / "recorder";
    write_bytes(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + recorded.string() + "'\n");
    fs::permissions(recorder, fs::perms(0755));
    env.set("QUILMO_ELEVATION_RECORDER", recorder.string());
    open();
    select("Shared, Enabled, All users Startup folder");

    // Yes to the change, No to the restart: no error box, the words only.
    int asked = 0;
    prompts.answer = [&](const shell::Question&) {
        return ++asked == 1 ? shell::Answer::Yes : shell::Answer::No;
    };
    press("alt+d");
    ASSERT_TRUE(wait_until([&] { return status() == "Administrator restart cancelled"; }, 10s));
    ASSERT_EQ(prompts.questions.size(), 2u);
    EXPECT_EQ(prompts.questions[1].message,
              "The system would not allow Shared to be changed because administrator permission is "
              "required.\n\nWould you like to restart Quilmo Startup Manager as administrator "
              "now?");
    EXPECT_FALSE(prompts.questions[1].warning);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(status(), "Administrator restart cancelled");
    EXPECT_TRUE(fs::exists(shared / "autostart/Shared.desktop"));
    EXPECT_TRUE(load_disabled_items().empty());  // the record went again

    // Yes to both: the program goes to the elevation tool and the window closes.
    prompts.answer_all(true);
    press("alt+d");
    ASSERT_TRUE(wait_until([&] { return fs::exists(recorded) && !frame; }, 20s));
    EXPECT_EQ(read_bytes(recorded), platform::executable_path().string() + "\n");
}

}  // namespace
}  // namespace quilmo::startup_manager::testing
