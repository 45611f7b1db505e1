// Windows and keyboard areas against a real desktop (Xvfb + openbox): another
// program's window in front, our minimised window brought back over it, the
// stay-on-top pulse, and a paste while the user still holds Shift.
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/keyboard.h>
#include <quilmo/platform/theme_images.h>
#include <quilmo/platform/windows.h>

#include "platform/tests/desk_support.h"
#include "platform/tests/desk_x11_probe.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

// Handed to posix_spawn below, so the helper program inherits this process's environment and with
// it the same display.
extern char** environ;

namespace quilmo::platform {
namespace {

using namespace std::chrono_literals;
using testing::pump;
using testing::run;
using testing::wait_until;

// A frame with one text field that takes the keyboard focus, for a test to type into. wx owns both
// windows; the pointers hold until the destructor runs.
struct TestFrame {
    wxFrame* frame = nullptr;
    wxTextCtrl* text = nullptr;

    explicit TestFrame(const wxString& title) {
        frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(100, 100), wxSize(400, 200));
        auto* panel = new wxPanel(frame);
        text = new wxTextCtrl(panel, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(text, 0, wxEXPAND | wxALL, 8);
        panel->SetSizer(sizer);
        frame->Show();
        text->SetFocus();
    }
    ~TestFrame() {
        // Destroy only queues a shown frame's deletion, so events are pumped for the window to be
        // gone before the next test starts.
        frame->Destroy();
        pump(50ms);
    }
    WindowHandle handle() const { return handle_of(frame); }
};

// Asks a separate program which window is active, as a check independent of foreground_window().
// The leading "0" lets empty output parse as 0 where std::stoull would throw: "4194310\n" becomes
// "04194310" and gives 4194310.
WindowHandle active_by_xdotool() {
    auto result = run("xdotool getactivewindow 2>/dev/null");
    return result.exit_code == 0
               ? std::stoull("0" + result.output.substr(0, result.output.find('\n')))
               : 0;
}

// A file that does not exist yet reads as an empty string, so a test can poll it before the first
// key is written.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The other program: started here, ended by its pid.
class OtherWindow {
  public:
    OtherWindow() {
        // The test process's pid in the name keeps runs side by side apart. A leftover file has to
        // go first, as the helper appends to it.
        keys_file_ = std::filesystem::temp_directory_path() /
                     ("desk_other_keys_" + std::to_string(getpid()));
        std::filesystem::remove(keys_file_);
        std::string program = testing::test_program("desk_other_window");
        std::string file = keys_file_.string();
        char* argv[] = {program.data(), file.data(), nullptr};
        // On failure pid_ is set to 0, which stop() takes as nothing to end and the test's
        // ASSERT_GT reports.
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    }
    ~OtherWindow() { stop(); }
    // May be called more than once: with pid_ back at 0 the destructor's call signals nobody.
    // waitpid reaps the child, so no zombie is left and the process has ended on return. The key
    // file goes too, so keys() is empty from then on.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        std::filesystem::remove(keys_file_);
    }
    pid_t pid() const { return pid_; }
    std::string keys() const { return read_file(keys_file_); }

    // Its entry in the window manager's list, once it has been mapped.
    std::optional<TopLevelWindow> find() const {
        // Matched by pid, which works because the helper sets _NET_WM_PID on its window before
        // mapping it.
        for (const auto& window : top_level_windows()) {
            if (window.pid == pid_) return window;
        }
        return std::nullopt;
    }

  private:
    pid_t pid_ = 0;
    std::filesystem::path keys_file_;
};

// Iconises our frame, puts the other program in front with the keyboard, then restores and
// activates ours. Typed letters show who really holds the keyboard at each stage: "abc" must reach
// only the other program, "hello" only our field.
TEST(DeskWindows, ActivationBringsMinimisedWindowOverAnotherProgram) {
    TestFrame ours("Desk Test Frame");
    ASSERT_TRUE(wait_until([&] { return ours.handle() != 0 && is_window(ours.handle()); }));
    WindowHandle handle = ours.handle();
    ours.frame->Iconize(true);
    ASSERT_TRUE(wait_until([&] { return is_minimised(handle); }));

    OtherWindow other;
    ASSERT_GT(other.pid(), 0);
    std::optional<TopLevelWindow> listed;
    // The condition also stores the entry it finds, so listed is filled once the wait succeeds.
    ASSERT_TRUE(wait_until([&] { return (listed = other.find()).has_value(); }));
    EXPECT_EQ(listed->title, "Desk Other Window");
    EXPECT_EQ(listed->window_class, "DeskOtherWindow");
    EXPECT_EQ(window_pid(listed->handle), other.pid());
    EXPECT_EQ(window_title(listed->handle), "Desk Other Window");

    // The other program is in front and really has the keyboard.
    run("xdotool windowactivate --sync " + std::to_string(listed->handle) + " >/dev/null 2>&1");
    ASSERT_TRUE(wait_until([&] { return foreground_window() == listed->handle; }));
    run("xdotool type --delay 30 abc");
    ASSERT_TRUE(wait_until([&] { return other.keys() == "abc"; })) << other.keys();
    EXPECT_TRUE(is_minimised(handle));

    restore_window(handle);
    raise_and_activate(handle);
    ASSERT_TRUE(wait_until([&] { return active_by_xdotool() == handle; }));
    EXPECT_FALSE(is_minimised(handle));
    EXPECT_EQ(foreground_window(), handle);
    EXPECT_NE(focused_window_of_foreground(), 0u);

    // The next key goes to our focus control, not to the other program.
    ASSERT_TRUE(wait_until([&] { return ours.frame->IsActive(); }));
    ours.text->SetFocus();
    run("xdotool type --delay 30 hello");
    EXPECT_TRUE(wait_until([&] { return ours.text->GetValue() == "hello"; }))
        << ours.text->GetValue();
    EXPECT_EQ(other.keys(), "abc");

    // The X server destroys a client's windows when its connection closes, so this handle soon
    // names nothing. The calls after it must cope with such a stale handle.
    WindowHandle gone = listed->handle;
    other.stop();
    EXPECT_TRUE(wait_until([&] { return !is_window(gone); }));
    EXPECT_EQ(window_title(gone), "");
    EXPECT_EQ(window_pid(gone), 0);
    raise_and_activate(gone);  // must not fail or take the process down
}

// Whether the window manager lists the window yet. A window can exist before that, so is_window()
// alone is not enough for tests that change its state.
bool managed(WindowHandle handle) {
    auto windows = top_level_windows();
    return std::any_of(windows.begin(), windows.end(),
                       [&](const TopLevelWindow& w) { return w.handle == handle; });
}

TEST(DeskWindows, StayOnTopPulseSetsAboveAndClearsItWithin500ms) {
    TestFrame ours("Desk Pulse Frame");
    // The window manager ignores state requests for windows it does not manage yet.
    ASSERT_TRUE(wait_until([&] { return ours.handle() != 0 && managed(ours.handle()); }));
    WindowHandle handle = ours.handle();
    auto above = [&] {
        auto states = testing::window_states(handle);
        return std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE") != states.end();
    };
    ASSERT_FALSE(above());

    auto start = std::chrono::steady_clock::now();
    stay_on_top_pulse(handle, 75ms);
    bool seen = false;
    std::chrono::steady_clock::duration cleared_after{};
    // Polls every 2 ms to catch a pulse of 75 ms, and gives up after 1500 ms. No wx events run in
    // this loop, so a pulse that needed them to be cleared would fail the test. The end counts
    // only after the state was seen set; otherwise the moment before the pulse begins would pass
    // for its end.
    while (std::chrono::steady_clock::now() - start < 1500ms) {
        bool now_above = above();
        if (now_above) seen = true;
        if (seen && !now_above) {
            cleared_after = std::chrono::steady_clock::now() - start;
            break;
        }
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(seen) << "the pulse never set _NET_WM_STATE_ABOVE";
    // cleared_after stays zero if the loop ran out, and zero would pass the 500 ms limit below;
    // this check catches that case.
    EXPECT_GT(cleared_after.count(), 0) << "_NET_WM_STATE_ABOVE was never cleared";
    EXPECT_LT(cleared_after, 500ms);

    set_stay_on_top(handle, true);
    EXPECT_TRUE(wait_until(above, 2s));
    set_stay_on_top(handle, false);
    EXPECT_TRUE(wait_until([&] { return !above(); }, 2s));
}

TEST(DeskWindows, RestoreBringsAMaximisedWindowBackToNormalSize) {
    TestFrame ours("Desk Maximised Frame");
    ASSERT_TRUE(wait_until([&] { return ours.handle() != 0 && managed(ours.handle()); }));
    WindowHandle handle = ours.handle();
    auto maximised = [&] {
        auto states = testing::window_states(handle);
        return std::find(states.begin(), states.end(), "_NET_WM_STATE_MAXIMIZED_VERT") !=
               states.end();
    };
    ours.frame->Maximize(true);
    // The maximised state must be seen first: the window manager applies it later, and without
    // this wait the check after restore_window() could pass on a window not yet maximised.
    ASSERT_TRUE(wait_until(maximised));
    restore_window(handle);
    EXPECT_TRUE(wait_until([&] { return !maximised(); }));
    EXPECT_FALSE(is_minimised(handle));
}

// A checked box, a third state and a chosen radio button are measured and drawn
// without opening the SVG renderer: the theme's bitmaps of the same marks serve.
TEST(DeskTheme, StateMarksAreDrawnWithoutTheSvgRenderer) {
    // A shared library in use appears by its file name in the process's memory map, so a search
    // for the name tells whether it has been loaded.
    auto svg_renderer_open = [] {
        std::ifstream maps("/proc/self/maps");
        std::stringstream text;
        text << maps.rdbuf();
        return text.str().find("librsvg") != std::string::npos;
    };
    // The map covers the whole process, so a library loaded earlier would make the final check
    // meaningless.
    ASSERT_FALSE(svg_renderer_open()) << "opened before the test began";
    draw_state_marks_from_bitmaps();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Desk Marks Frame");
    auto* panel = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(
        new wxRadioButton(panel, wxID_ANY, "Chosen", wxDefaultPosition, wxDefaultSize, wxRB_GROUP));
    sizer->Add(new wxRadioButton(panel, wxID_ANY, "Other"));
    auto* checked = new wxCheckBox(panel, wxID_ANY, "Checked");
    checked->SetValue(true);
    sizer->Add(checked);
    auto* third = new wxCheckBox(panel, wxID_ANY, "Third state", wxDefaultPosition, wxDefaultSize,
                                 wxCHK_3STATE);
    third->Set3StateValue(wxCHK_UNDETERMINED);
    sizer->Add(third);
    panel->SetSizer(sizer);
    frame->Show();
    EXPECT_TRUE(wait_until([&] { return frame->IsShownOnScreen(); }));
    // Update paints at once instead of at some later event, so the check that follows sees what
    // drawing the marks loaded.
    frame->Update();  // painted now, marks and all
    EXPECT_FALSE(svg_renderer_open());
    frame->Destroy();
}

// The clipboard text is all lower case and compared exactly, with Shift held down by xdotool when
// the paste is sent.
TEST(DeskKeyboard, PasteReleasesHeldShiftFirst) {
    ASSERT_TRUE(set_clipboard_text_persistent("pasted text, all lower case"));
    TestFrame ours("Desk Paste Frame");
    ASSERT_TRUE(wait_until([&] { return ours.handle() != 0 && is_window(ours.handle()); }));
    raise_and_activate(ours.handle());
    ASSERT_TRUE(wait_until([&] { return ours.frame->IsActive(); }));
    ours.text->SetFocus();
    pump(50ms);

    run("xdotool keydown shift");
    ASSERT_TRUE(wait_until([] { return key_is_down("shift"); }));
    EXPECT_TRUE(key_is_down("Shift_L"));
    EXPECT_TRUE(send_paste(focused_window_of_foreground()));
    bool pasted =
        wait_until([&] { return ours.text->GetValue() == "pasted text, all lower case"; });
    // Read before xdotool lets go of Shift, as afterwards the key would be up whatever
    // send_paste() did.
    bool released = !key_is_down("shift");
    run("xdotool keyup shift");
    EXPECT_TRUE(pasted) << ours.text->GetValue();
    EXPECT_TRUE(released);
}

TEST(DeskKeyboard, SendKeysTypesCombinationsAndRejectsUnknownNames) {
    TestFrame ours("Desk Keys Frame");
    ASSERT_TRUE(wait_until([&] { return ours.handle() != 0 && is_window(ours.handle()); }));
    raise_and_activate(ours.handle());
    ASSERT_TRUE(wait_until([&] { return ours.frame->IsActive(); }));
    ours.text->SetFocus();
    pump(50ms);

    EXPECT_FALSE(send_keys("ctrl+nosuchkey"));
    // Typed in order: "A" with Shift, "b", "c", then BackSpace removes the "c" and leaves "Ab". A
    // small "b" also shows that Shift applied to the first key only.
    EXPECT_TRUE(send_keys("shift+a b c BackSpace"));
    EXPECT_TRUE(wait_until([&] { return ours.text->GetValue() == "Ab"; })) << ours.text->GetValue();
    EXPECT_FALSE(key_is_down("shift"));
    EXPECT_FALSE(send_paste(0x7ffffff0));  // no such window: nothing sent
    // Nothing is expected to arrive, so there is no condition to wait for: a stray paste gets 300
    // ms to show up before the text is compared again.
    pump(300ms);
    EXPECT_EQ(ours.text->GetValue(), "Ab");
}

}  // namespace
}  // namespace quilmo::platform
