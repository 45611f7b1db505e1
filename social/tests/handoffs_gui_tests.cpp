// The account choice for a handed-over text on the virtual desktop: the active
// account preselected, Enter in the list choosing it.
#include <gtest/gtest.h>

#include <wx/listbox.h>

#include "shell/tests/gui_support.h"
#include "social/posting/account_choice_dialog.h"
#include "social/tests/host_frame.h"
#include "social/tests/social_test_env.h"

namespace {

using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using shell::testing::keys_once_in_front;
using shell::testing::wait_focus;

TEST(SocialHandoffsGui, TheActiveAccountIsPreselectedAndEnterTakesIt) {
    TempDir dir;
    auto* host = new HostFrame(dir.path);
    host->Show();
    // The choice opens over a main window that is in front. A parent the window
    // manager maps only after its dialog is active takes the focus for a moment:
    // keys pressed then reach the dialog with its list unfocused, which drops Down
    // while Return still ends the dialog.
    ASSERT_TRUE(wait_focus(host->field, 10s));
    const Account alice{"https://mastodon.test", "", "", "t1", "alice", "1"};
    const Account bob{"https://bsky.social", "bob.test", "", "t2", "bob.test",
                      "did:plc:bob",         "bluesky"};
    const Account carol{"https://mastodon.test", "", "", "t3", "carol", "3"};
    {
        QuilmoWordAccountChoiceDialog unknown(host, {alice, bob}, "nobody");
        EXPECT_EQ(unknown.selected_index(), 0);
        EXPECT_EQ(unknown.GetTitle(), "Choose Account");
        EXPECT_EQ(unknown.accounts_list()->GetString(1), "bob.test on Bluesky");
    }
    QuilmoWordAccountChoiceDialog choose(host, {alice, bob, carol}, account_key(bob));
    EXPECT_EQ(choose.selected_index(), 1);
    const auto enter = keys_once_in_front(&choose, choose.accounts_list(), "Down Return");
    EXPECT_EQ(choose.ShowModal(), wxID_OK);
    EXPECT_FALSE(enter->timed_out());
    EXPECT_EQ(choose.selected_index(), 2);
    host->Destroy();
}

}  // namespace
