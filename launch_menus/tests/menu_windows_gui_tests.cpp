// Both launch menus' windows on the desktop, over private data folders and an empty
// menu tree: the JAWS watch on the manual scheduler, the keys of the lists, and the
// Main Menu's start.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/weakref.h>

#include <quilmo/platform/processes.h>
#include <quilmo/platform/testing.h>

#include "launch_menus/app.h"
#include "launch_menus/kit.h"
#include "launch_menus/main_menu_frame.h"
#include "launch_menus/menu_shell.h"
#include "launch_menus/start_menu_frame.h"
#include "platform/fake/desktop_fakes.h"
#include "platform/fake/fake_processes.h"
#include "shell/program.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

using quilmo::shell::testing::last_said;

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::launch_menus;
using namespace std::chrono_literals;
using shell::testing::Poller;
using shell::testing::pump;
using shell::testing::read_bytes;
using shell::testing::send_keys;
using shell::testing::wait_until;
using shell::testing::write_bytes;

namespace {

// Each test gets its own folders, a fake process list in which JAWS runs, and a clock that moves
// only when told to. A test calls open() for a window, and what that window says is collected in
// `said`.
class MenuWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        // The variables are set before a window exists, so its first look at the data already
        // finds the private folders. setenv copies the text, so the temporary path may go.
        for (const auto& [name, folder] : folders) ::setenv(name, (dir / folder).c_str(), 1);
        fs::create_directories(dir / "menus");
        platform::set_processes_for_testing(processes);
        processes->add("jfw.exe");
        ::setenv("QUILMO_BRAILLE_STATUS_FILE", (dir / "BrailleStatus.txt").c_str(), 1);
    }
    // The window goes first and the pump lets its deletion finish, because it holds plain pointers
    // to the speaker and the scheduler and may still use the fake processes.
    void TearDown() override {
        // Null when the test has already seen the window close.
        if (window) window->Destroy();
        pump(30ms);
        platform::set_processes_for_testing(nullptr);
        for (const auto& [name, folder] : folders) ::unsetenv(name);
        ::unsetenv("QUILMO_BRAILLE_STATUS_FILE");
    }
    // Replaces the speaker of an earlier call, so a window that still points to that one must be
    // gone before this is called again.
    shell::Speaker& speaker_for(Program program) {
        speaker = std::make_unique<shell::Speaker>(
            variant_of(program).speech, &scheduler, nullptr,
            std::make_unique<shell::testing::RecordingOutput>(&said));
        // Script requests end here, so these tests send none to the screen reader.
        speaker->set_script_runner([](std::string_view) {});
        return *speaker;
    }
    // Opens the window of the given menu with a fresh speaker. wxWidgets owns the frame; the
    // fixture just watches it.
    wxFrame* open(Program program) {
        shell::Speaker& s = speaker_for(program);
        if (program == Program::StartMenu)
            window = new QuilmoStartMenuFrame(&s, &scheduler);
        else
            window = new QuilmoMainMenuFrame(&s, &scheduler);
        window->Show();
        pump(50ms);
        return window;
    }
    // The window shown by hand has no start of the program's to bring it forward, and
    // the window manager may not: it is brought forward with the focus on `control`.
    ::testing::AssertionResult in_front_on(wxWindow* control) {
        // The result is an AssertionResult, so a failed ASSERT_TRUE tells which control had the
        // focus instead.
        if (shell::testing::focus_on(window, control)) return ::testing::AssertionSuccess();
        // Null when no window of this program has the focus, which the message gives as "nothing".
        wxWindow* focus = wxWindow::FindFocus();
        return ::testing::AssertionFailure()
               << "the window did not come to the front with " << shell::testing::describe(control)
               << " focused; active " << window->IsActive() << ", the focus on "
               << (focus ? shell::testing::describe(focus) : std::string("nothing"));
    }
    // The first list box found two levels down, as a child of one of the frame's direct children,
    // or null.
    wxListBox* list() const {
        for (wxWindow* panel : window->GetChildren())
            for (wxWindow* child : panel->GetChildren())
                if (auto* box = dynamic_cast<wxListBox*>(child)) return box;
        return nullptr;
    }

    shell::testing::TempDir dir;
    // Pairs of a variable and a folder name under `dir`. SetUp and TearDown both walk this table,
    // so an entry added here is also unset again.
    const std::vector<std::pair<const char*, const char*>> folders = {
        {"QUILMO_START_MENU_DATA", "start"},
        {"QUILMO_MAIN_MENU_DATA", "main"},
        {"QUILMO_SHARED_MENU_DATA", "shared"},
        {"QUILMO_START_MENU_LEGACY_DATA", "legacy"},
        {"XDG_DATA_DIRS", "menus"},
        {"QUILMO_DPKG_ADMIN_DIR", "dpkg"},  // no packages: the machine's add no apps
    };
    std::shared_ptr<platform::FakeProcesses> processes =
        std::make_shared<platform::FakeProcesses>();
    shell::ManualScheduler scheduler;
    std::vector<std::string> said;
    // Declared after the scheduler and `said`, which it points to, so that it is destroyed before
    // them.
    std::unique_ptr<shell::Speaker> speaker;
    // Turns null by itself when the frame is deleted, which is how the tests see that a window has
    // closed.
    wxWeakRef<wxFrame> window;
};

// The checks come every 30 s. JAWS is missed at 30 s, found at 60 s and missed at 90 s, which
// leaves one miss in a row; the miss at 120 s is the second and closes the window. A count of all
// misses would have closed it at 90 s.
TEST_F(MenuWindow, OnlyTheSecondMissedJawsCheckInARowClosesTheWindow) {
    for (const Program program : {Program::StartMenu, Program::MainMenu}) {
        const std::string title = variant_of(program).title;
        SCOPED_TRACE(title);
        // New for each menu, so the count of prompts below starts from zero both times.
        shell::testing::RecordingPrompts prompts;
        open(program);
        for (const bool running : {false, true, false}) {  // missed once, back, missed once
            processes->processes.clear();
            if (running) processes->add("jfw.exe");
            scheduler.advance(30000ms);
        }
        // A close asked for by mistake would be carried out here, so the window still being there
        // afterwards means something.
        pump(20ms);
        EXPECT_TRUE(window);
        EXPECT_TRUE(prompts.shown.empty());
        // One millisecond short of the next check, which pins the interval at exactly 30 s.
        scheduler.advance(29999ms);
        EXPECT_TRUE(prompts.shown.empty());
        scheduler.advance(1ms);  // the second miss in a row
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].first,
                  "The screen reader is no longer running. " + title + " will close.");
        EXPECT_EQ(prompts.shown[0].second, title);
        // The frame is deleted through the event loop, so its end is waited for.
        EXPECT_TRUE(wait_until([&] { return !window; }));
        // Nothing is left to check after the close.
        EXPECT_TRUE(scheduler.pending_delays().empty());
        // The next menu has to start with JAWS running again.
        processes->add("jfw.exe");
    }
}

TEST_F(MenuWindow, CtrlCommaOnTheStartMenuListOpensOptions) {
    open(Program::StartMenu);
    ASSERT_TRUE(in_front_on(list()));
    bool sent = false, options = false;
    // The poller first sends the key and then looks for the dialog, which it also has to close, as
    // the dialog is modal.
    Poller press(
        [&] {
            wxWindow* focus = wxWindow::FindFocus();
            if (!sent) {
                // The key is sent once, and not before the list of the active window has the
                // focus; otherwise it would go elsewhere.
                if (focus != list() || !window->IsActive()) return false;
                send_keys("ctrl+comma");
                sent = true;
                return false;
            }
            // The dialog is found through the focus, so this also shows that the focus moved into
            // it.
            auto* dialog =
                focus ? dynamic_cast<OptionsDialog*>(wxGetTopLevelParent(focus)) : nullptr;
            if (!dialog) return false;
            options = true;
            dialog->EndModal(wxID_CANCEL);
            return true;
        },
        [] {}, 10s);
    // Longer than the poller's own 10 s, so the poller gets its full time.
    EXPECT_TRUE(wait_until([&] { return press.done(); }, 15s));
    EXPECT_TRUE(options);
    EXPECT_EQ(last_said(said), "Options cancelled");
}

// The focus starts on a button, so finding it on the list can only be the work of Alt+A.
TEST_F(MenuWindow, AltAMovesToTheApplicationsListInBothMenus) {
    for (const Program program : {Program::StartMenu, Program::MainMenu}) {
        SCOPED_TRACE(variant_of(program).title);
        open(program);
        wxWindow* button = nullptr;
        for (wxWindow* panel : window->GetChildren())
            for (wxWindow* child : panel->GetChildren())
                if (!button && dynamic_cast<wxButton*>(child)) button = child;
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(in_front_on(button));
        send_keys("alt+a");
        EXPECT_TRUE(wait_until([&] { return wxWindow::FindFocus() == list(); }, 10s));
        // Deleted before the next open(), which replaces the speaker this window uses.
        window->Destroy();
        pump(30ms);
    }
}

TEST_F(MenuWindow, OnlyAKeyHeldFromTheStartIsKeptFromTheMainMenuListForAMoment) {
    // Three known items, none starting with x, written before the window opens and loads them.
    write_bytes(dir / "main" / "main_menu.json",
                R"({"items": [{"name": "Alpha", "target": "/a"}, {"name": "Beta", "target": "/b"},
                    {"name": "Gamma", "target": "/g"}], "seeded_defaults": true,
                    "required_defaults_version": 1})");
    auto keyboard = std::make_shared<platform::FakeKeyboard>();
    keyboard->down = {"Down"};  // the key that started the program, not yet let go
    // The fake keyboard is in place just while the window opens, which is when a held key has to
    // be noticed. The keys sent later are real ones.
    platform::set_keyboard_for_testing(keyboard);
    open(Program::MainMenu);
    platform::set_keyboard_for_testing(nullptr);
    // With the selection on 0, a Down that got through would show as 1.
    list()->SetSelection(0);
    ASSERT_TRUE(in_front_on(list()));
    // Keys arrive in order, so once the answer to x is spoken, the Down before it has been dealt
    // with. The selection still at 0 then shows that it was dropped, not merely late.
    send_keys("Down x");  // x, a fresh key, is heard at once
    ASSERT_TRUE(
        wait_until([&] { return !said.empty() && last_said(said) == "No match for x"; }, 10s));
    EXPECT_EQ(list()->GetSelection(), 0);
    // The manual clock ends the moment of holding back, and the same key now moves the selection
    // from 0 to 1.
    scheduler.advance(800ms);
    send_keys("Down");
    EXPECT_TRUE(wait_until([&] { return list()->GetSelection() == 1; }, 10s));
}

// Without JAWS the start ends with exit code 1 and one prompt. The list from the shared folder
// must by then be in the Main Menu's own folder, so taking it over cannot wait for a window.
TEST(MainMenuStart, AnOlderListIsTakenOverEvenWhenTheStartIsRefused) {
    shell::testing::print_wx_asserts();
    shell::testing::TempDir dir;
    ::setenv("QUILMO_MAIN_MENU_DATA", (dir / "main").c_str(), 1);
    ::setenv("QUILMO_SHARED_MENU_DATA", (dir / "shared").c_str(), 1);
    const std::string older = R"({"items": [{"name": "Notes", "target": "/usr/bin/notes"}]})";
    write_bytes(dir / "shared" / "main_menu.json", older);
    auto processes = std::make_shared<platform::FakeProcesses>();  // no JAWS
    platform::set_processes_for_testing(processes);
    shell::testing::RecordingPrompts prompts;
    // argv needs writable characters and a closing null, as main would get them.
    char name[] = "QuilmoMainMenu";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(shell::run_program({main_menu_variant(), 1, argv, main_menu_hooks()},
                                 [](shell::ProgramStart&) -> wxWindow* { return nullptr; }),
              1);
    // Put back before the ASSERT below, which would leave the test early.
    platform::set_processes_for_testing(nullptr);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first,
              "This application cannot be used unless a screen reader is running.");
    // Compared byte for byte: the list is carried over as it is, without being written anew in
    // another layout.
    EXPECT_EQ(read_bytes(dir / "main" / "main_menu.json"), older);
    ::unsetenv("QUILMO_MAIN_MENU_DATA");
    ::unsetenv("QUILMO_SHARED_MENU_DATA");
}

}  // namespace
