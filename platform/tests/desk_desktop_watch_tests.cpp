// The desktop watch against a real desktop (Xvfb + openbox): each change of the
// window in front and each new owner of a selection it follows is told on this
// thread, the other selection's are not, and a selection no longer followed is
// no longer told.
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/desktop_watch.h>
#include <quilmo/platform/windows.h>

#include "platform/tests/desk_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>

#include <string>

namespace quilmo::platform {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

// A write to PRIMARY as selecting text does: our own toolkit takes it.
void select_text(const std::string& text) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_PRIMARY), text.c_str(), -1);
}

TEST(DeskDesktopWatch, TellsTheWindowInFrontAndEachNewOwnerOfTheSelectionsFollowed) {
    DesktopWatch watch;
    ASSERT_TRUE(watch.available());
    int fronts = 0, clipboards = 0, primaries = 0;
    watch.on_foreground_change([&] { ++fronts; });
    ASSERT_TRUE(watch.on_selection_change(Selection::Clipboard, [&] { ++clipboards; }));
    ASSERT_TRUE(watch.on_selection_change(Selection::Primary, [&] { ++primaries; }));

    // Another process (the keeper) takes the clipboard at each write, the same
    // text written twice too.
    for (int write = 1; write <= 2; ++write) {
        ASSERT_TRUE(set_clipboard_text_persistent("the same text"));
        EXPECT_TRUE(wait_until([&] { return clipboards >= write; }, 10s)) << "write " << write;
    }
    select_text("selected");
    EXPECT_TRUE(wait_until([&] { return primaries == 1; }, 10s));
    EXPECT_EQ(clipboards, 2) << "a selection of text is no copy";

    // The server tells in order: once PRIMARY's change is heard, a clipboard
    // change made before it would have been too.
    watch.on_selection_change(Selection::Clipboard, {});
    ASSERT_TRUE(set_clipboard_text_persistent("unfollowed"));
    select_text("selected again");
    EXPECT_TRUE(wait_until([&] { return primaries == 2; }, 10s));
    EXPECT_EQ(clipboards, 2);

    auto* one = new wxFrame(nullptr, wxID_ANY, "Desk Watch One");
    auto* two = new wxFrame(nullptr, wxID_ANY, "Desk Watch Two");
    one->Show();
    two->Show();
    // The window manager puts the last one shown in front of its own accord.
    ASSERT_TRUE(wait_until([&] { return foreground_window() == handle_of(two); }, 10s));
    for (wxFrame* frame : {one, two}) {
        const WindowHandle handle = handle_of(frame);
        const int before = fronts;
        raise_and_activate(handle);
        EXPECT_TRUE(
            wait_until([&] { return foreground_window() == handle && fronts > before; }, 10s))
            << frame->GetTitle();
    }
    one->Destroy();
    two->Destroy();
    testing::pump(50ms);
}

}  // namespace
}  // namespace quilmo::platform
