#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include "shell/foreground.h"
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
