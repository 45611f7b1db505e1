#include <thread>

#include <gtest/gtest.h>
#include <quilmo/platform/accessibility.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/shell_test_env.h"
#include "shell/tests/test_records.h"

using quilmo::shell::testing::media_record;
using quilmo::shell::testing::model_record;

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
namespace platform = quilmo::platform;

namespace {

const auto* const foreground_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

bool on_top(wxFrame* frame) { return (frame->GetWindowStyleFlag() & wxSTAY_ON_TOP) != 0; }

// The test frame in front with the focus in it.
bool focus_on_frame(TestFrame& frame) {
    int tries = 0;
    return wait_until(
        [&] {
            if (!frame.frame->IsActive() && tries++ % 50 == 0)
                force_foreground_window(frame.frame, frame.name_field, ForegroundVariant{});
            return frame.frame->IsActive() && wxWindow::FindFocus() == frame.name_field;
        },
        20s);
}

// A window that its close hides, as one closing to the notification area, with no
// control to take the user's keys: on a loaded machine their first keys can come
// before the focus is inside.
struct TrayWindow {
    explicit TrayWindow(const std::string& title) : ours(title) {
        frame = ours.frame;
        frame->DestroyChildren();
        frame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            if (!event.CanVeto()) return event.Skip();
            ++closes;
            frame->Hide();
            event.Veto();
        });
    }
    // The desktop names a window active a moment before it has the keyboard: its
    // Alt+F4 then closes nothing.
    bool in_front() const {
        return frame->IsActive() && platform::foreground_window() == ours.handle();
    }
    TestFrame ours;
    wxFrame* frame = nullptr;
    int closes = 0;
};

TEST(ForegroundGui, ThreeScheduledAttemptsEachTakeTheForegroundBack) {
    TestFrame ours("Foreground Test");
    ASSERT_TRUE(wait_until([&] { return ours.handle() != 0; }));
    OtherProgram other;
    ASSERT_TRUE(other.take_foreground());

    ManualScheduler clock;
    schedule_foreground_activation(ours.frame, ours.other_field, model_record().foreground, &clock);
    EXPECT_EQ(clock.pending_delays(), (std::vector<Milliseconds>{0ms, 100ms, 350ms}));

    const Milliseconds attempts[] = {0ms, 100ms, 350ms};
    for (Milliseconds due : attempts) {
        ASSERT_TRUE(other.take_foreground()) << due.count();
        clock.advance(due - clock.now());
        EXPECT_TRUE(wait_until([&] {
            return platform::foreground_window() == ours.handle() &&
                   wxWindow::FindFocus() == ours.other_field;
        })) << "attempt at "
            << due.count() << " ms";
        // On top only for the pulse, then back to the style it had.
        EXPECT_TRUE(on_top(ours.frame));
        clock.advance(75ms);
        EXPECT_FALSE(on_top(ours.frame));
    }
    EXPECT_TRUE(clock.pending_delays().empty());
}

TEST(ForegroundGui, ALaterAttemptLeavesTheFocusWhereTheUserMovedIt) {
    TestFrame ours("Foreground Keep Test");
    ASSERT_TRUE(wait_until([&] { return ours.handle() != 0; }));
    OtherProgram other;
    ASSERT_TRUE(other.take_foreground());

    ManualScheduler clock;
    schedule_foreground_activation(ours.frame, ours.other_field, model_record().foreground, &clock);
    clock.advance(0ms);
    ASSERT_TRUE(wait_until([&] {
        return platform::foreground_window() == ours.handle() &&
               wxWindow::FindFocus() == ours.other_field;
    }));
    ours.name_field->SetFocus();  // the user tabs on before the later attempts
    ASSERT_TRUE(wait_focus(ours.name_field));
    clock.advance(400ms);
    pump(100ms);
    EXPECT_EQ(wxWindow::FindFocus(), ours.name_field);
    EXPECT_EQ(platform::foreground_window(), ours.handle());
}

// The user pressed a key in the window, then went to another program (or started
// one) before the later attempts came due: they leave the front where it went.
TEST(ForegroundGui, AfterTheUsersKeysALaterAttemptLeavesAnotherProgramInFront) {
    TestFrame ours("Foreground Moved On Test");
    ASSERT_TRUE(wait_until([&] { return ours.handle() != 0; }));
    OtherProgram other;
    ASSERT_TRUE(other.take_foreground());  // mapped, so it cannot take the front later

    ManualScheduler clock;
    schedule_foreground_activation(ours.frame, ours.name_field, model_record().foreground, &clock);
    clock.advance(0ms);
    ASSERT_TRUE(focus_on_frame(ours));
    clock.advance(75ms);  // the first attempt's stay-on-top pulse ends
    const unsigned long long before = user_input_count();
    send_keys("End");
    ASSERT_TRUE(wait_until([&] { return user_input_count() != before; }));
    ASSERT_TRUE(other.take_foreground());

    for (Milliseconds due : {100ms, 350ms}) {
        clock.advance(due - clock.now());
        // A forcing attempt puts the frame on top at once, for its pulse.
        EXPECT_FALSE(on_top(ours.frame)) << "attempt at " << due.count() << " ms";
    }
    pump(300ms);
    EXPECT_EQ(platform::foreground_window(), other.window());
    EXPECT_TRUE(clock.pending_delays().empty());
}

// A dialog whose builder gives its middle field the first focus, shown modal over
// a window in front. The calls the dialog queued are held back until the keys pressed
// as soon as its first focus came have moved it, as on a loaded machine; then they
// run, and a late focus call comes due on the test's clock.
TEST(ForegroundGui, TheFirstFocusComesBeforeTheDialogShowsAndLateCallsLeaveTheUsersMove) {
    struct Case {
        const char* keys;     // pressed at the first focus; "" for none
        const char* focused;  // where the focus ends
        bool toolkit_moves;   // the toolkit moves the focus to OK as the dialog maps
    };
    const Case cases[] = {
        {"Tab", "Third", false},
        {"shift+Tab", "First", false},
        {"", "Second", true},  // no key pressed: the late calls give the focus back
    };
    TestFrame owner("First Focus Test");
    ASSERT_TRUE(focus_on_frame(owner));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ManualScheduler clock;
        auto* dialog = new wxDialog(owner.frame, wxID_ANY, "First Focus Dialog");
        Form form(dialog);
        form.text("First");
        wxTextCtrl* second = form.text("Second");
        form.text("Third");
        wxButton* ok = form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}})[0];
        form.finish();
        give_first_focus(second);
        clock.call_later(350ms, focus_unless_moved(second));

        const HeardLog heard;
        wxWindow* first_focus = nullptr;
        wxWindow* after = nullptr;
        std::vector<std::string> read;
        {
            LateCalls late({owner.frame});
            Poller script(
                [&] {
                    wxWindow* focus = wxWindow::FindFocus();
                    if (!dialog->IsActive() || !focus || wxGetTopLevelParent(focus) != dialog)
                        return false;
                    first_focus = focus;
                    if (c.toolkit_moves) ok->SetFocus();
                    if (*c.keys) {
                        send_keys(c.keys);
                        wait_until([&] { return wxWindow::FindFocus() != focus; });
                    }
                    late.release();
                    let_queued_calls_run(dialog);
                    clock.advance(350ms);
                    let_queued_calls_run(dialog);
                    after = wxWindow::FindFocus();
                    heard.settle();
                    for (const Heard& h : heard.since_mark())
                        if (h.kind == "read" && h.event == "focus") read.push_back(h.text);
                    end_dialog(dialog, wxID_CANCEL);
                    return true;
                },
                [] { end_every_modal_dialog(wxID_CANCEL); }, 30s);
            dialog->ShowModal();
        }
        const std::string name = after ? platform::accessible_name(after).utf8_string() : "";
        EXPECT_EQ(first_focus, second) << "the first focus was on " << describe_window(first_focus);
        dialog->Destroy();
        pump(30ms);
        EXPECT_EQ(name, c.focused) << "heard: " << HeardLog::joined(read);
        ASSERT_FALSE(read.empty()) << "no focus was heard";
        EXPECT_NE(read.back().find(c.focused), std::string::npos)
            << "the user last heard " << read.back();
    }
}

// A program that opens a dialog as it starts, on a desktop whose window manager is
// busy: the toolkit shows a window of a kind it has not shown before only once the
// manager has told its frame sizes, so the dialog is shown to the program and not
// yet on the screen when the window's start-up activation comes due. That call
// must leave the window's focus where it was, so that closing the dialog puts the
// user back there, every time.
TEST(ForegroundGui, AStartUpActivationLeavesTheFocusToADialogTheDesktopHasNotShownYet) {
    BusyWindowManager manager;
    ASSERT_TRUE(manager.busy()) << "no window manager of this desktop to hold";
    TestFrame ours("Foreground Busy Manager Test");
    ManualScheduler clock;
    schedule_foreground_activation(ours.frame, ours.other_field, model_record().foreground, &clock);
    auto* dialog = new wxDialog(ours.frame, wxID_ANY, "Busy Manager Dialog", wxDefaultPosition,
                                wxSize(300, 150));
    auto* field = new wxTextCtrl(dialog, wxID_ANY, "", wxPoint(10, 10), wxSize(200, 30));
    new wxButton(dialog, wxID_CANCEL, "Cancel", wxPoint(10, 60));
    bool escaped = false;
    bool timed_out = false;
    int code = 0;
    {
        Poller script(
            [&] {
                if (manager.busy()) {
                    clock.advance(0ms);
                    manager.resume();
                    return false;
                }
                if (!escaped) {
                    if (!dialog->IsActive() || wxWindow::FindFocus() != field) {
                        force_foreground_window(dialog, field, ForegroundVariant{});
                        return false;
                    }
                    clock.advance(350ms);  // the later attempts, with the dialog in front
                    send_keys("Escape");
                    escaped = true;
                }
                return !dialog->IsShown();
            },
            [] { end_every_modal_dialog(wxID_CANCEL); }, 30s);
        code = dialog->ShowModal();
        timed_out = script.timed_out();
    }
    dialog->Destroy();
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(code, wxID_CANCEL);
    // The window's first focus, as the toolkit gave it when the window appeared.
    EXPECT_TRUE(wait_focus(ours.name_field));
    clock.advance(1s);
}

TEST(ForegroundGui, AWindowHiddenAfterTheFirstAttemptStaysHidden) {
    TestFrame ours("Foreground Hide Test");
    ASSERT_TRUE(wait_until([&] { return ours.handle() != 0; }));
    ManualScheduler clock;
    schedule_foreground_activation(ours.frame, ours.other_field, model_record().foreground, &clock);
    clock.advance(0ms);
    ASSERT_TRUE(wait_until([&] { return platform::foreground_window() == ours.handle(); }));
    // The program is done with it, say a review finished at once. The toolkit's own
    // answer to the first attempt may still map it once; hide until it stays hidden.
    auto hidden_since = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] {
        if (ours.frame->IsShown()) {
            ours.frame->Hide();
            hidden_since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - hidden_since > 300ms;
    }));
    clock.advance(400ms);
    pump(100ms);
    EXPECT_FALSE(ours.frame->IsShown());
}

// Closed to the notification area the moment it came to the front, before a loaded
// machine had run the first attempt: no attempt brings it back.
TEST(ForegroundGui, AWindowClosedToTheTrayBeforeTheFirstAttemptStaysHidden) {
    TrayWindow tray("Foreground Tray Test");
    wxFrame* frame = tray.frame;
    ManualScheduler clock;
    schedule_foreground_activation(frame, nullptr, model_record().foreground, &clock);
    const unsigned long long input = user_input_count();
    ASSERT_TRUE(wait_until([&] { return tray.in_front(); }));
    send_keys("alt+F4");
    ASSERT_TRUE(wait_until([&] { return !frame->IsShown(); }));
    ASSERT_EQ(user_input_count(), input) << "the keys reached a control";
    clock.advance(400ms);
    pump(100ms);
    EXPECT_FALSE(frame->IsShown());
}

// The user's close is still unread when an attempt starts, as on a loaded machine;
// the attempt's attention request runs the toolkit's events, the close among them,
// and the attempt then leaves the hidden window alone.
TEST(ForegroundGui, AWindowClosedToTheTrayDuringAnAttemptStaysHidden) {
    OtherProgram other;
    ASSERT_TRUE(wait_until([&] { return other.window() != 0; }));
    TrayWindow tray("Foreground Tray Attempt Test");
    wxFrame* frame = tray.frame;
    ASSERT_TRUE(wait_until([&] { return tray.in_front(); }));
    ManualScheduler clock;
    schedule_foreground_activation(frame, nullptr, model_record().foreground, &clock);
    send_keys("alt+F4");
    wait_keys_sent();
    // The desktop handles what it is sent in order: once it has put the other program
    // in front, it has sent the close, which this program has not read yet.
    platform::raise_and_activate(other.window());
    const auto until = std::chrono::steady_clock::now() + platform::testing::scaled(10s);
    while (platform::foreground_window() != other.window() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(platform::foreground_window(), other.window());
    ASSERT_TRUE(frame->IsShown());
    {
        // The attention request yields only to a running loop, as the program's is.
        wxGUIEventLoop loop;
        wxEventLoopActivator running(&loop);
        clock.advance(0ms);
    }
    ASSERT_EQ(tray.closes, 1) << "the desktop's close was not read during the attempt";
    clock.advance(400ms);
    pump(300ms);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(platform::foreground_window(), other.window());
}

TEST(ForegroundGui, HiddenMinimisedWindowIsShownAndRestored) {
    TestFrame ours("Foreground Hidden Test");
    ASSERT_TRUE(wait_until([&] { return ours.handle() != 0; }));
    ours.frame->Iconize(true);
    ASSERT_TRUE(wait_until([&] { return platform::is_minimised(ours.handle()); }));
    ours.frame->Hide();
    OtherProgram other;
    ASSERT_TRUE(other.take_foreground());
    ManualScheduler clock;
    force_foreground_window(ours.frame, nullptr, model_record().foreground, &clock);
    EXPECT_TRUE(ours.frame->IsShown());
    EXPECT_TRUE(wait_until([&] {
        return !platform::is_minimised(ours.handle()) &&
               platform::foreground_window() == ours.handle();
    }));
    clock.advance(1s);
}

TEST(ForegroundGui, DestroyedWindowIsLeftAlone) {
    OtherProgram other;
    ManualScheduler clock;
    {
        auto* doomed = new TestFrame("Foreground Doomed Test");
        ASSERT_TRUE(wait_until([&] { return doomed->handle() != 0; }));
        schedule_foreground_activation(doomed->frame, doomed->name_field, model_record().foreground,
                                       &clock);
        clock.advance(0ms);  // the first attempt starts its stay-on-top pulse
        wxWeakRef<wxFrame> gone(doomed->frame);
        delete doomed;
        ASSERT_TRUE(wait_until([&] { return !gone; }));
    }
    ASSERT_TRUE(other.take_foreground());
    const auto in_front = platform::foreground_window();
    clock.advance(1s);  // the 75 ms pulse end and both later attempts find no window
    pump(200ms);
    EXPECT_EQ(platform::foreground_window(), in_front);
}

// wxGTK's timed attention request outlives its window: a window closed within
// five seconds of it would be touched after it was freed.
TEST(ForegroundGui, AnAttentionRequestLeavesNoTimerBehind) {
    OtherProgram other;
    for (int round = 0; round < 20; ++round) {
        TestFrame ours("Foreground Attention Test");
        ASSERT_TRUE(wait_until([&] { return ours.handle() != 0; }));
        // The window manager gives a new window the focus a moment after it maps
        // it: the other program takes it back until ours stays behind.
        ASSERT_TRUE(wait_until(
            [&] {
                if (!other.take_foreground()) return false;
                return wait_until([&] { return !ours.frame->IsActive(); }, 500ms) &&
                       platform::foreground_window() != ours.handle();
            },
            20s))
            << "round " << round;
        ManualScheduler clock;
        // The native activation after the attention request, so that the request
        // meets a window still behind the other program.
        ForegroundVariant late = model_record().foreground;
        late.native_after_raise = true;
        // The attention request needs a running loop, as in a dialog's.
        wxGUIEventLoop loop;
        wxEventLoopActivator running(&loop);
        force_foreground_window(ours.frame, nullptr, late, &clock);
        EXPECT_LT(ours.frame->m_urgency_hint, 0) << "round " << round;
        clock.advance(1s);
    }
}

TEST(ForegroundGui, MediaCentreActivationIsNativeOnly) {
    TestFrame ours("Foreground Media Test");
    ASSERT_TRUE(wait_until([&] { return ours.handle() != 0; }));
    OtherProgram other;
    ASSERT_TRUE(other.take_foreground());
    ManualScheduler clock;
    const auto& media = media_record().foreground;
    EXPECT_TRUE(
        wait_until([&] { return force_foreground_window(ours.frame, nullptr, media, &clock); }));
    EXPECT_FALSE(on_top(ours.frame));
    EXPECT_TRUE(clock.pending_delays().empty());

    // A window with no native handle yet: false, and nothing happens.
    auto* unshown = new wxFrame(nullptr, wxID_ANY, "Never shown");
    EXPECT_FALSE(force_foreground_window(unshown, nullptr, media, &clock));
    EXPECT_FALSE(unshown->IsShown());
    unshown->Destroy();
    EXPECT_FALSE(force_foreground_window(nullptr, nullptr, media, &clock));
}

}  // namespace
