// The profile dialog over the test host on the virtual desktop: its lines and
// label, the relationship read on the dialog's worker and Follow and Unfollow
// on the local Bluesky network, excluding boosts on the loopback Mastodon
// server, and results that arrive once the dialog has closed. Also Post Details
// over a post of the local Bluesky network that the account likes.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <nlohmann/json.hpp>

#include <quilmo/platform/accessibility.h>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "shell/scheduler.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "social/core/bluesky_client.h"
#include "social/core/mastodon_client.h"
#include "social/posting/post_details_dialog.h"
#include "social/posting/profile_dialog.h"
#include "social/posting/profile_relationship.h"
#include "social/tests/account_host.h"
#include "social/tests/bluesky_network.h"
#include "social/tests/network_test_support.h"
#include "social/variant.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::wait_until;

namespace {

// Splits at each line feed and drops a carriage return before it: "a\r\nb" gives "a" and "b". A
// break at the very end gives a last empty line, and an empty field gives one empty line, so the
// result is never empty.
std::vector<std::string> text_lines(wxTextCtrl* field) {
    std::vector<std::string> lines;
    std::string text = field->GetValue().utf8_string();
    std::size_t at = 0;
    while (true) {
        const std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos) return lines;
        at = end + 1;
    }
}

// Compares whole lines, so "Relationship: Checking" is not found in a line that goes on after
// those words.
bool shows_line(wxTextCtrl* field, const std::string& wanted) {
    for (const std::string& line : text_lines(field))
        if (line == wanted) return true;
    return false;
}

// Builds the command event and hands it to the control directly, so the handler has run when this
// returns. It does not ask whether the control is enabled, which lets a test reach the handler of
// a disabled one.
void click(wxWindow* control) {
    if (auto* box = dynamic_cast<wxCheckBox*>(control)) {
        // SetValue changes the tick without sending an event, so the event has to follow by hand.
        // The new state goes into its int, where IsChecked reads it.
        box->SetValue(!box->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(box->GetValue());
        box->ProcessWindowEvent(event);
        return;
    }
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->ProcessWindowEvent(event);
}

// The host carries the client and the own id that a dialog works with, and collects reports,
// errors and follow changes. As speaker points to speech_clock, the clock comes first.
class ProfileGui : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        host = new AccountHost(dir.path);
        host->Show();
        set_speaker_for_testing(&speaker);
    }
    // The global speaker is taken away before its member is destroyed, and the pump gives the
    // scheduled deletion of the host time to run.
    void TearDown() override {
        set_speaker_for_testing(nullptr);
        host->Destroy();
        platform::testing::pump(20ms);
    }
    TempDir dir;
    AccountHost* host = nullptr;
    shell::ManualScheduler speech_clock;
    shell::Speaker speaker{quilmo_social_variant().speech, &speech_clock};
    HeardLog log;
    shell::testing::RecordingPrompts prompts;
};

// First checks the text helpers on plain records, then the controls of a dialog whose host has no
// client, setting its states by hand.
TEST_F(ProfileGui, LinesLabelsAndTheControlsWithoutAClient) {
    const Json full{{"display_name", "Bob"},
                    {"acct", "bob@b.test"},
                    {"followers_count", 3},
                    {"following_count", 4},
                    {"statuses_count", 5},
                    {"url", "https://b.test/@bob"},
                    {"_last_post_at", "yesterday"},
                    {"_relationship_summary", "Mutual"},
                    {"note", "<p>Hello <b>there</b></p>"}};
    EXPECT_EQ(
        profile_summary_lines(full, false, false),
        (std::vector<std::string>{"Bob", "Username: @bob@b.test", "Followers: 3", "Following: 4",
                                  "Posts: 5", "Last post: yesterday", "URL: https://b.test/@bob"}));
    // Both flags together turn the seven lines into ten: the relationship at index 2, then at the
    // end a blank line and the note with its tags removed.
    const auto all = profile_summary_lines(full, true, true);
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[2], "Relationship: Mutual");
    EXPECT_EQ(all[8], "");
    EXPECT_EQ(all[9], "Hello there");
    // Missing counts leave the label with nothing after it, while the name, the last post and the
    // relationship have words of their own for a missing value.
    EXPECT_EQ(profile_summary_lines(Json::object(), false, true),
              (std::vector<std::string>{
                  "Unknown", "Username: @", "Relationship: Checking",
                  "Followers: ", "Following: ", "Posts: ", "Last post: Not available", "URL: "}));
    struct Label {
        Json account;
        std::string label;
    };
    // A name of spaces only counts as no name, and without name and handle the label falls back to
    // "this user".
    for (const Label& c :
         {Label{{{"display_name", "Bob"}, {"acct", "bob"}}, "Bob, @bob"},
          Label{{{"display_name", "  "}, {"acct", "bob"}}, "@bob"},
          Label{{{"display_name", "Bob"}}, "Bob"}, Label{Json::object(), "this user"}})
        EXPECT_EQ(profile_label(c.account), c.label);

    // Without a client following is unavailable before the dialog shows; the box
    // stays off.
    Json account = full;
    account["id"] = "9";
    // The dialog works on this very record and not on a copy: it writes the summary into it, and
    // the note changed further down shows at the next refresh. The record must therefore outlive
    // the dialog.
    ProfileDialog dialog(host, account);
    EXPECT_FALSE(dialog.follow_button()->IsEnabled());
    platform::testing::pump(50ms);
    EXPECT_EQ(dialog.follow_button()->GetLabel(), "Follow unavailable");
    EXPECT_EQ(platform::accessible_name(dialog.follow_button()), "Follow unavailable");
    EXPECT_FALSE(dialog.exclude_boosts()->IsEnabled());
    // Empty means not known, which is different from a known false.
    EXPECT_EQ(dialog.following, std::nullopt);

    // A new summary keeps the caret, or puts it at the end of a shorter text.
    dialog.profile_text()->SetInsertionPoint(12);
    dialog.set_relationship_summary("Checked again");
    EXPECT_EQ(dialog.profile_text()->GetInsertionPoint(), 12);
    EXPECT_TRUE(shows_line(dialog.profile_text(), "Relationship: Checked again"));
    EXPECT_EQ(account["_relationship_summary"], "Checked again");
    // With the note gone and the summary emptied, the new text is shorter than the old caret
    // position.
    account["note"] = "";
    dialog.profile_text()->SetInsertionPoint(dialog.profile_text()->GetLastPosition());
    const long end = dialog.profile_text()->GetLastPosition();
    dialog.set_relationship_summary("");
    EXPECT_LT(dialog.profile_text()->GetLastPosition(), end);
    EXPECT_EQ(dialog.profile_text()->GetInsertionPoint(), dialog.profile_text()->GetLastPosition());

    // With boosts hidden for a followed user the box is ticked and usable.
    dialog.set_showing_reblogs_state(false);
    dialog.set_following_state(true);
    EXPECT_TRUE(dialog.exclude_boosts()->GetValue());
    EXPECT_TRUE(dialog.exclude_boosts()->IsEnabled());
    EXPECT_EQ(dialog.follow_button()->GetLabel(), "Unfollow");
    // A pending change locks both controls, so a second request cannot be started from them.
    dialog.set_follow_pending("Unfollowing");
    EXPECT_FALSE(dialog.exclude_boosts()->IsEnabled());
    EXPECT_FALSE(dialog.follow_button()->IsEnabled());

    // The help text depends on which control has the focus.
    dialog.profile_text()->SetFocus();
    EXPECT_EQ(dialog.context_help_text().rfind(
                  "This is the read-only Profile field for Bob, @bob@b.test.", 0),
              0u);
}

// Follows first and waits until the network reports it, then opens the dialog, watches the answer
// come in, unfollows and checks the server's records. Ends with the account's own profile.
TEST_F(ProfileGui, BlueskyRelationshipUnfollowAndTheOwnAccount) {
    // A pair of their own: who follows whom is what this test reads.
    const NetworkPerson alice_person = network_person("alice");
    const NetworkPerson bob_person = network_person("bob");
    set_bluesky_settings({network_pds(), "did:web:api.bsky.chat#bsky_chat", "https://bsky.app"});
    const auto alice = alice_person.account;
    auto client = std::make_shared<BlueskyClient>(alice);
    const std::string bob_did = bob_person.did;
    const std::string alice_did = alice_person.did;
    // Neither person has set a display name, so the handle stands in for it and appears twice in
    // the label.
    const std::string bob_name = bob_person.handle + ", @" + bob_person.handle;
    client->follow(bob_did);
    Json bob_profile;
    // The relationship must already read as following here, or the dialog below could show the
    // state from before the follow.
    ASSERT_TRUE(wait_until(
        [&] {
            try {
                bob_profile = client->account_lookup(bob_person.handle);
                return client->relationship(bob_did).value("following", false);
            } catch (const std::exception&) {
                return false;
            }
        },
        20s));
    // Both are set before the dialog is made, because it takes its client from the host and
    // compares the profile with the own id.
    host->profile_client = client;
    host->profile_own_id = alice_did;

    {
        ProfileDialog dialog(host, bob_profile);
        EXPECT_TRUE(shows_line(dialog.profile_text(), "Relationship: Checking"));
        // The posted request runs; its answer cannot arrive before the next turn.
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(dialog.follow_button()->GetLabel(), "Checking");
        EXPECT_EQ(platform::accessible_name(dialog.follow_button()), "Checking");
        EXPECT_FALSE(dialog.follow_button()->IsEnabled());
        EXPECT_TRUE(shows_line(dialog.profile_text(), "Relationship: Checking"));
        // following gets its value when the worker's answer has been applied, so the text and the
        // buttons can be checked from here on.
        ASSERT_TRUE(wait_until([&] { return dialog.following.has_value(); }, 20s));
        EXPECT_TRUE(
            shows_line(dialog.profile_text(), "Relationship: You are following " + bob_name + "."));
        EXPECT_TRUE(shows_line(dialog.profile_text(), bob_name + " is not following you."));
        EXPECT_EQ(dialog.follow_button()->GetLabel(), "Unfollow");
        EXPECT_TRUE(dialog.follow_button()->IsEnabled());
        // Off even though the user is followed: excluding boosts is not offered for this Bluesky
        // account.
        EXPECT_FALSE(dialog.exclude_boosts()->IsEnabled());
        EXPECT_EQ(dialog.account["_relationship_following"], true);

        // Unfollow removes the follow record from Alice's repository.
        click(dialog.follow_button());
        // The label changes within the click itself, before any answer.
        EXPECT_EQ(dialog.follow_button()->GetLabel(), "Unfollowing");
        ASSERT_TRUE(wait_until([&] { return !host->reports.empty(); }, 20s));
        EXPECT_EQ(host->reports.back(), "User unfollowed");
        EXPECT_TRUE(log.wait_heard("User unfollowed"));
        EXPECT_EQ(dialog.follow_button()->GetLabel(), "Follow");
        EXPECT_TRUE(shows_line(dialog.profile_text(),
                               "Relationship: You are not following " + bob_name + "."));
        EXPECT_FALSE(dialog.exclude_boosts()->IsEnabled());
        // A refused change of the boosts box puts it back.
        click(dialog.exclude_boosts());
        EXPECT_FALSE(dialog.exclude_boosts()->GetValue());
        // Asks the repository on the account's own server for its follow records rather than
        // relying on the dialog's text. None of them may name Bob; an empty list is fine too.
        const Json records = *http_json_request(
            network_pds() + "/xrpc/com.atproto.repo.listRecords?repo=" + alice_did +
                "&collection=app.bsky.graph.follow",
            "GET", alice->snapshot().access_token);
        for (const Json& record : records["records"])
            EXPECT_NE(record["value"]["subject"], bob_did) << record.dump();
        // The host is told once, with the id and the new state, false for no longer following.
        ASSERT_EQ(host->follow_changes.size(), 1u);
        EXPECT_EQ(host->follow_changes[0], std::make_pair(bob_did, false));
    }

    Json own = client->verify_credentials();
    // The id equals profile_own_id, so there is nothing to follow and both controls stay off.
    ProfileDialog mine(host, own);
    platform::testing::pump(50ms);
    EXPECT_TRUE(shows_line(mine.profile_text(), "Relationship: This is your account"));
    EXPECT_EQ(mine.follow_button()->GetLabel(), "Your account");
    EXPECT_FALSE(mine.follow_button()->IsEnabled());
    EXPECT_FALSE(mine.exclude_boosts()->IsEnabled());
    EXPECT_FALSE(mine.exclude_boosts()->GetValue());
}

// Likes a post from one dialog, waits until the network reports the like, then opens a second
// dialog over the post read again and takes the like back there.
TEST_F(ProfileGui, ABlueskyPostTheAccountLikesShowsAsFavouritedInPostDetails) {
    // A pair of their own: the like and the post reach no other test's counts.
    const NetworkPerson alice = network_person("alice");
    const NetworkPerson bob_person = network_person("bob");
    set_bluesky_settings({network_pds(), "did:web:api.bsky.chat#bsky_chat", "https://bsky.app"});
    auto client = std::make_shared<BlueskyClient>(alice.account);
    BlueskyClient& bob = *bob_person.client;
    PostRequest request;
    request.text = "Kites over the hill";
    const std::string uri = bob.post_status(request)["id"];
    // The AppView indexes the new post a moment later.
    Json post;
    ASSERT_TRUE(wait_until(
        [&] {
            try {
                post = client->status(uri);
                return post.contains("account");
            } catch (const std::exception&) {
                return false;
            }
        },
        20s));
    // The host keeps a plain pointer, and the shared pointer in this test owns the client. The
    // last line clears it before the client goes away.
    host->client = client.get();
    {
        PostDetailsDialog details(host, host->command_ids, post);
        // Connects the dialog's commands to the host, so it comes before the click that needs
        // them.
        host->bind_post_details(details);
        EXPECT_TRUE(shows_line(details.info_text(), "Favourited by me: No"));
        ASSERT_EQ(details.favourite_button()->GetLabel(), "Favourite");
        click(details.favourite_button());
        // The counter goes on over both dialogs: 1 after the like, 2 after it is taken back.
        ASSERT_TRUE(wait_until([&] { return host->actions_finished == 1; }, 20s));
        EXPECT_EQ(details.favourite_button()->GetLabel(), "Unfavourite");
    }
    // The post read again carries the like in its viewer state.
    ASSERT_TRUE(wait_until(
        [&] {
            try {
                post = client->status(uri);
                return post["viewer"].is_object() && post["viewer"].contains("like");
            } catch (const std::exception&) {
                return false;
            }
        },
        20s))
        << post.dump();
    PostDetailsDialog liked(host, host->command_ids, post);
    host->bind_post_details(liked);
    EXPECT_TRUE(shows_line(liked.info_text(), "Favourited by me: Yes"));
    // The like must not be mistaken for a boost.
    EXPECT_TRUE(shows_line(liked.info_text(), "Boosted by me: No"));
    EXPECT_EQ(liked.favourite_button()->GetLabel(), "Unfavourite");
    // The id decides which command the button sends, so it has to change along with the label.
    EXPECT_EQ(liked.favourite_button()->GetId(), host->command_ids[CommandId::ID_UNFAVOURITE]);
    // The same button takes the like back.
    click(liked.favourite_button());
    ASSERT_TRUE(wait_until([&] { return host->actions_finished == 2; }, 20s));
    EXPECT_TRUE(shows_line(liked.info_text(), "Favourited by me: No"));
    EXPECT_TRUE(wait_until(
        [&] {
            try {
                const Json again = client->status(uri);
                // No viewer record, no like in it, or a null like all mean that the post is no
                // longer liked.
                return !again["viewer"].is_object() || !again["viewer"].contains("like") ||
                       again["viewer"]["like"].is_null();
            } catch (const std::exception&) {
                return false;
            }
        },
        20s));
    host->client = nullptr;
}

// Boosts are a property of the follow, so changing them sends another follow request. The test
// goes through excluding, unfollowing, following again and a refused change on one dialog.
TEST_F(ProfileGui, MastodonExcludeBoostsFollowsAgainWithoutReblogs) {
    MastodonServer server;
    auto client = std::make_shared<MastodonClient>(server.account());
    const std::string bob = server.peer.add_account("bob", "Bob");
    // This is the first of the two follow requests counted below.
    client->follow(bob);
    host->profile_client = client;
    host->profile_own_id = server.reader_id;
    Json profile = client->account(bob);
    // Adds the date of the last post through the given formatter. Bob has not posted, so the
    // dialog says "Not available".
    enrich_profile_account(*client, profile, [](const std::string& at) { return "on " + at; });
    ProfileDialog dialog(host, profile);
    EXPECT_TRUE(shows_line(dialog.profile_text(), "Last post: Not available"));
    ASSERT_TRUE(wait_until([&] { return dialog.following.has_value(); }, 10s));
    EXPECT_TRUE(shows_line(dialog.profile_text(), "Bob, @bob is not following you."));
    ASSERT_TRUE(dialog.exclude_boosts()->IsEnabled());
    EXPECT_FALSE(dialog.exclude_boosts()->GetValue());

    click(dialog.exclude_boosts());
    // Set within the click, and cleared when the result has been handled, which makes it the thing
    // to wait for.
    EXPECT_TRUE(dialog.boosts_pending);
    ASSERT_TRUE(wait_until([&] { return !dialog.boosts_pending; }, 10s));
    EXPECT_TRUE(log.wait_heard("Boosts from this user excluded"));
    const auto follows = server.peer.requests_to("/api/v1/accounts/" + bob + "/follow");
    // One from the setup and one from the box, which sends reblogs as "false" and nothing else.
    ASSERT_EQ(follows.size(), 2u);
    EXPECT_EQ(follows.back().form, (quilmo::testing::MastodonPeer::Fields{{"reblogs", "false"}}));
    EXPECT_TRUE(dialog.exclude_boosts()->GetValue());
    EXPECT_EQ(dialog.showing_reblogs, std::optional<bool>(false));
    EXPECT_EQ(client->relationship(bob)["showing_reblogs"], false);

    // A follow after an unfollow carries the boosts state the box shows.
    click(dialog.follow_button());
    // The excluded boosts were the first report, so the unfollow is the second and the new follow
    // the third.
    ASSERT_TRUE(wait_until([&] { return host->reports.size() == 2; }, 10s));
    EXPECT_EQ(host->reports.back(), "User unfollowed");
    // Unfollowing clears the tick as well as disabling the box, so the next follow starts with
    // boosts shown.
    EXPECT_FALSE(dialog.exclude_boosts()->GetValue());
    EXPECT_FALSE(dialog.exclude_boosts()->IsEnabled());
    click(dialog.follow_button());
    ASSERT_TRUE(wait_until([&] { return host->reports.size() == 3; }, 10s));
    EXPECT_EQ(host->reports.back(), "User followed");
    EXPECT_TRUE(dialog.exclude_boosts()->IsEnabled());
    EXPECT_FALSE(dialog.exclude_boosts()->GetValue());

    // A failed change puts the box back and says why.
    server.peer.fail_path("/api/v1/accounts/" + bob + "/follow", 500);
    click(dialog.exclude_boosts());
    ASSERT_TRUE(wait_until([&] { return !dialog.boosts_pending; }, 10s));
    // The click had ticked the box, and the failure took the tick away again.
    EXPECT_FALSE(dialog.exclude_boosts()->GetValue());
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0].rfind("Could not change boosts from this user. ", 0), 0u);

    // The last post's date, where the user has posts.
    server.peer.post_as(bob, "Hello");
    // Read again after the post, since the older record has no date for it.
    Json posted = client->account(bob);
    enrich_profile_account(*client, posted, [](const std::string& at) { return "on " + at; });
    // The formatter puts "on " before the date. Only the first two digits of the year are
    // compared, as the post is made during the run.
    EXPECT_EQ(posted.value("_last_post_at", "").rfind("on 20", 0), 0u) << posted.dump();
}

// Closes the dialog while its follow request is under way. The request still reaches the server,
// but its result must change neither the dialog nor the host's reports.
TEST_F(ProfileGui, ResultsAfterTheDialogClosedAreDropped) {
    MastodonServer server;
    auto client = std::make_shared<MastodonClient>(server.account());
    const std::string bob = server.peer.add_account("bob", "Bob");
    host->profile_client = client;
    host->profile_own_id = server.reader_id;
    Json profile = client->account(bob);
    // Made with new, so that the test decides when it is deleted and can still read its controls
    // after closing.
    auto* dialog = new ProfileDialog(host, profile);
    ASSERT_TRUE(wait_until([&] { return dialog->following.has_value(); }, 10s));
    click(dialog->follow_button());
    // Marks the dialog as closing but leaves the object alive until Destroy below, which is why it
    // can be asked about its state here.
    dialog->on_close();
    EXPECT_TRUE(dialog->is_being_destroyed());
    ASSERT_TRUE(wait_until(
        [&] { return server.peer.requests_to("/api/v1/accounts/" + bob + "/follow").size() == 1; },
        10s));
    // Gives the worker's answer time to reach the main thread, where it would be applied if it
    // were not dropped. Without the pause the checks could pass merely by being early.
    platform::testing::pump(200ms);
    EXPECT_TRUE(host->reports.empty());
    // Still the pending label from the click; an applied result would have made it "Unfollow".
    EXPECT_EQ(dialog->follow_button()->GetLabel(), "Following");
    // The pump after it lets the scheduled deletion run before the client and the server go out of
    // scope.
    dialog->Destroy();
    platform::testing::pump(50ms);
}

}  // namespace
