// The playback list: which entry it starts on, playing without closing, and what
// it records on the player window when it plays and when it closes.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>

#include "base/tests/test_paths.h"
#include "mediacentre/dialogs/playback_list_dialog.h"
#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/scheduler.h"
#include "shell/tests/gui_support.h"

using namespace quilmo::media;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
using quilmo::shell::ManualScheduler;

namespace {

class PlaybackListStandIn : public wxFrame, public PlaybackListOwner {
  public:
    PlaybackListStandIn() : wxFrame(nullptr, wxID_ANY, "Playback Stand-in") { Show(); }
    void playback_list_play_index(int index) override { played.push_back(index); }
    std::vector<int> played;
};

struct PlaybackListFixture : ::testing::Test {
    PlaybackListFixture() {
        print_wx_asserts();
        player = new PlaybackListStandIn;
    }
    ~PlaybackListFixture() override {
        player->Destroy();
        pump(20ms);
    }
    PlaybackListStandIn* player = nullptr;
    const std::vector<std::string> labels{"First song", "Second song", "Third song"};
};

// Shows the dialog modally, waits until it is the active window and `focus` has held
// the keyboard focus for a few ticks, then sends the keys and returns the modal result.
// The dialog posts a focus move to its list when it is made; checked before that move
// ran, the focus looked right and the keys then went to the list. The poller keeps
// watching until the modal loop ends: keys that never end it fail the test with -1
// instead of hanging it.
int run_with_keys(PlaybackListDialog& dialog, wxWindow* focus, const std::string& keys) {
    bool sent = false;
    int settled = 0, ticks = 0;
    std::string seen;
    Poller poller(
        [&] {
            if (sent) return !dialog.IsModal();
            if (!dialog.IsModal()) return false;
            wxTheApp->ProcessPendingEvents();  // the dialog's posted focus moves first
            if (!dialog.IsActive()) {
                settled = 0;
                if (ticks++ % 25 == 0)
                    quilmo::shell::force_foreground_window(&dialog, focus,
                                                           quilmo::shell::ForegroundVariant{});
                return false;
            }
            if (!focus->HasFocus()) {
                settled = 0;
                focus->SetFocus();
                return false;
            }
            if (++settled < 5) return false;
            send_keys(keys);
            sent = true;
            return false;
        },
        [&] {
            wxWindow* now = wxWindow::FindFocus();
            seen = std::string(sent ? "keys sent" : "keys not sent") +
                   (dialog.IsActive() ? ", dialog active" : ", dialog inactive") +
                   (now == focus ? ", focus as asked" : ", focus elsewhere");
            if (dialog.IsModal()) dialog.EndModal(-1);
        },
        15s);
    const int result = dialog.ShowModal();
    EXPECT_FALSE(poller.timed_out()) << "the keys did not end the dialog: " << seen;
    return result;
}

TEST_F(PlaybackListFixture, StartingIndexIsClampedToTheList) {
    ManualScheduler scheduler;
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {99, 2}, {-1, 0}};
    for (auto [start, selected] : cases) {
        PlaybackListDialog dialog(player, labels, start, &scheduler);
        EXPECT_EQ(dialog.list()->GetSelection(), selected) << start;
    }
    PlaybackListDialog empty(player, {}, 2, &scheduler);
    EXPECT_EQ(empty.list()->GetSelection(), wxNOT_FOUND);
    empty.play_selected();
    EXPECT_TRUE(player->played.empty());
    EXPECT_EQ(player->playback_list_last_selection, 0);

    PlaybackListDialog dialog(player, labels, 0, &scheduler);
    EXPECT_EQ(dialog.GetTitle(), "Playback List");
    EXPECT_EQ(dialog.list()->GetString(1), "Second song");
    // Ctrl+Alt+Z answers here as in every window.
    EXPECT_TRUE(quilmo::shell::context_help_provider(&dialog));
}

TEST_F(PlaybackListFixture, EnterPlaysAndKeepsTheDialogOpenWithFocusOnTheList) {
    ManualScheduler scheduler;
    PlaybackListDialog dialog(player, labels, 0, &scheduler);
    show_modal(dialog, [&] {
        ASSERT_TRUE(wait_focus(dialog.list()));
        dialog.close_button()->SetFocus();
        ASSERT_TRUE(wait_focus(dialog.close_button()));
        EXPECT_FALSE(dialog.on_list_key('a'));
        EXPECT_TRUE(dialog.on_list_key(WXK_RETURN));
        EXPECT_EQ(player->played, std::vector<int>{0});
        EXPECT_TRUE(dialog.IsShown());
        scheduler.run_posted();
        EXPECT_TRUE(wait_focus(dialog.list()));

        dialog.list()->SetSelection(2);
        EXPECT_TRUE(dialog.on_list_key(WXK_NUMPAD_ENTER));
        EXPECT_EQ(player->played, (std::vector<int>{0, 2}));
        EXPECT_EQ(player->playback_list_last_selection, 2);
    });
}

TEST_F(PlaybackListFixture, RealKeysPlayInTheListAndEscapeRecordsTheMovedSelection) {
    PlaybackListDialog dialog(player, labels, 0);
    EXPECT_EQ(run_with_keys(dialog, dialog.list(), "Down Return Down Escape"), wxID_CANCEL);
    EXPECT_EQ(player->played, std::vector<int>{1});
    EXPECT_EQ(player->playback_list_last_selection, 2);
}

TEST_F(PlaybackListFixture, EnterOnCloseClosesAndPlaysNothing) {
    PlaybackListDialog dialog(player, labels, 1);
    EXPECT_EQ(run_with_keys(dialog, dialog.close_button(), "Return"), wxID_CANCEL);
    EXPECT_TRUE(player->played.empty());
    EXPECT_EQ(player->playback_list_last_selection, 1);
}

TEST_F(PlaybackListFixture, ControlsAreNamedForTheScreenReader) {
    PlaybackListDialog dialog(player, labels, 0);
    show_modal(dialog, [&] {
        EXPECT_TRUE(wait_until([&] { return dialog.IsShownOnScreen(); }, 10s));
        const auto names = quilmo::platform::testing::run(
            "/usr/bin/python3 " +
            (quilmo::testing::source_dir() / "tests/e2e/atspi_check.py").string() +
            " --title 'Playback List'");
        EXPECT_EQ(names.exit_code, 0) << names.output;
    });
}

}  // namespace
