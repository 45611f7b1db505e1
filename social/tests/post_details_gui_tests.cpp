// Post Details over the test host: rows made of the loopback Mastodon server's
// records, the action buttons bound by command id and run with the real client on
// a worker, and the reaction lines and results that come back after it has gone.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>

#include "base/tests/test_support.h"
#include "base/text.h"
#include "shell/context_help.h"
#include "shell/scheduler.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "social/posting/post_details_dialog.h"
#include "social/tests/host_frame.h"
#include "social/tests/network_test_support.h"
#include "social/timeline/preferences.h"
#include "social/ui/activation.h"
#include "social/ui/speaker.h"
#include "social/variant.h"

using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using shell::testing::HeardLog;
using shell::testing::Poller;
using shell::testing::send_keys;
using shell::testing::wait_until;

namespace {

// Splits on newlines and drops one trailing carriage return from each line. Empty lines are kept,
// so "a\r\n\nb" gives "a", "" and "b", and line positions in the tests match those in the field.
// An empty field still gives one empty string, which means front() always has something to return.
std::vector<std::string> lines_of(wxTextCtrl* field) {
    std::vector<std::string> lines;
    std::string text = field->GetValue().utf8_string();
    std::size_t at = 0;
    while (true) {
        const std::size_t end = text.find('\n', at);
        // When no newline is left, the length is npos and substr takes the rest of the text; the
        // loop returns after storing that last piece.
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos) return lines;
        at = end + 1;
    }
}

// Compares whole lines, not parts of them: looking for "Boosts: 3" is not satisfied by "Boosts:
// 30" or by the same words inside a longer line.
bool has_line(wxTextCtrl* field, const std::string& wanted) {
    for (const std::string& line : lines_of(field))
        if (line == wanted) return true;
    return false;
}

// Walks the top-level windows and returns the first context help dialog that is on screen, or
// null. The key test uses it both to find the window and, by the null, to know that it has closed.
shell::ContextHelpDialog* shown_help_window() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<shell::ContextHelpDialog*>(w); d && d->IsShown()) return d;
    return nullptr;
}

// Delivers a button event straight to the handlers, with no mouse or focus involved, and returns
// once they have run. The id is read at the moment of pressing, which matters because a button
// such as Boost changes its command id after each action.
void press(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// Each test gets a fresh fixture. The speaker holds a pointer to speech_clock, so the clock must
// stay declared before it: members are destroyed in reverse order, and the speaker has to go
// first.
class PostDetailsGui : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        host = new HostFrame(dir.path);
        host->Show();
        // Dialogs open over a main window that is in front.
        wait_until([&] { return host->IsActive(); }, 10s);
        set_speaker_for_testing(&speaker);
    }
    // The shared speaker pointer is cleared before the fixture's own speaker is destroyed. Destroy
    // on a frame only queues the deletion, so the pump gives the event loop time to carry it out
    // before the next test starts.
    void TearDown() override {
        set_speaker_for_testing(nullptr);
        host->Destroy();
        platform::testing::pump(20ms);
    }
    TempDir dir;
    HostFrame* host = nullptr;
    shell::ManualScheduler speech_clock;
    shell::Speaker speaker{quilmo_social_variant().speech, &speech_clock};
    HeardLog log;
};

TEST_F(PostDetailsGui, RowsOfTheServerReadAsTheUserExpects) {
    MastodonServer server;
    const std::string bob = server.peer.add_account("bob", "Bob");
    const std::string carol = server.peer.add_account("carol", "Carol");
    Json post = server.peer.post_as(bob, "Lunch at noon?");
    // The count sits on the inner post while the wrapper below says 0, so "Boosts: 3" can only
    // come from the boosted post.
    post["reblogs_count"] = 3;
    // A boost row as the home timeline carries it: Carol's wrapper round Bob's post.
    Json row{{"id", "900"},
             {"account", server.peer.account_json(carol)},
             {"reblog", post},
             {"reblogs_count", 0},
             {"created_at", "2026-12-01T10:00:00Z"}};
    // With false set here only the Follow button is expected, and with true, in the Bluesky test,
    // only Unfollow. The action button test leaves this member alone and expects both.
    host->following = false;
    {
        PostDetailsDialog details(host, host->command_ids, row);
        EXPECT_EQ(lines_of(details.post_text()).front(), "Carol boosted Bob");
        EXPECT_TRUE(has_line(details.post_text(), "Lunch at noon?"));
        const auto info = lines_of(details.info_text());
        // Stops the test before the indexes below could read past the end of the list.
        ASSERT_GE(info.size(), 3u);
        EXPECT_EQ(info[1], "Boosted by: Carol");
        EXPECT_EQ(info[2], "Author: Bob");
        EXPECT_TRUE(has_line(details.info_text(), "Boosts: 3"));
        // Compares addresses, not contents: the dialog points into the caller's record instead of
        // holding a copy. The record must therefore outlive the dialog, which is why the dialog
        // lives in an inner block.
        EXPECT_EQ(&details.display_status, &row["reblog"]);
        EXPECT_EQ(details.follow_button()->GetLabel(), "&Follow @bob");
        EXPECT_EQ(details.unfollow_button(), nullptr);
    }

    Json notification = server.peer.notify(server.reader_id, "follow_request", carol);
    Json mine = server.peer.post_as(server.reader_id, "Hello");
    notification["status"] = mine;
    // A copy that differs only in its type, so the different heading in the last block is due to
    // the type alone.
    Json mention = notification;
    mention["type"] = "mention";
    // Makes the reader the author of "Hello" in the dialogs below, which is what turns the row
    // into the user's own post.
    host->own_account_id = server.reader_id;
    {
        PostDetailsDialog details(host, host->command_ids, mine, notification);
        // The underscore of the type is read as a space in the heading, while the "Notification
        // type" line below keeps the raw value.
        EXPECT_EQ(lines_of(details.post_text()).front(), "Carol follow request Reader");
        const auto info = lines_of(details.info_text());
        // A notification puts two lines before the author, so "Author" is at index 3 here and at
        // index 2 in the boost row above.
        EXPECT_EQ(info[1], "Notification from: Carol");
        EXPECT_EQ(info[2], "Notification type: follow_request");
        EXPECT_EQ(info[3], "Author: Reader");
        // The user's own post: no follow buttons, and the profile is edited.
        EXPECT_EQ(details.follow_button(), nullptr);
        EXPECT_EQ(details.unfollow_button(), nullptr);
        EXPECT_NE(details.FindWindow(host->command_ids[CommandId::ID_PROFILE]), nullptr);
        EXPECT_EQ(details.FindWindow(host->command_ids[CommandId::ID_PROFILE])->GetLabel(),
                  "Edit &Profile");
    }
    {
        PostDetailsDialog details(host, host->command_ids, mine, mention);
        EXPECT_EQ(lines_of(details.post_text()).front(), "Carol");
    }
}

TEST_F(PostDetailsGui, PollLinesCountRoundAndPunctuate) {
    // Formats a poll with the fixture's host and splits the result, so that each expectation can
    // list the spoken lines in order.
    const auto poll_lines = [&](const Json& poll) {
        std::vector<std::string> lines;
        std::string text = format_poll_text(poll, *host);
        for (const auto& line : base::split_lines(text)) lines.push_back(line);
        return lines;
    };
    // One poll covers the odd options. The fourth entry is not an object and is skipped, yet Water
    // keeps number 5, its position in the list. An empty title becomes "Option", and a missing
    // vote count reads "votes hidden".
    const auto lines = poll_lines({{"options",
                                    {{{"title", "Tea?"}, {"votes_count", 1}},
                                     {{"title", "Coffee"}, {"votes_count", 7}},
                                     {{"title", ""}, {"votes_count", 0}},
                                     "not an option",
                                     {{"title", "Water"}}}},
                                   {"votes_count", 8},
                                   {"voters_count", 8},
                                   {"multiple", false},
                                   {"expires_at", "2026-12-31T00:00:00Z"}});
    // "Tea?" gets no full stop because it already ends in punctuation, and 1 is worded "vote". The
    // shares are 1 of 8, 12.5, read as 12%, and 7 of 8, 87.5, read as 88%.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Poll", "1. Tea? 1 vote, 12%", "2. Coffee. 7 votes, 88%",
                         "3. Option. 0 votes, 0%", "5. Water. votes hidden", "Total votes: 8",
                         "Voters: 8", "Single selection", "Closes: on 2026-12-31T00:00:00Z"}));
    // A total of 0 is still reported, but a missing voters count gives no line at all. An expired
    // poll says "Poll closed" where an open one gives its closing time.
    EXPECT_EQ(poll_lines({{"options", Json::array()},
                          {"votes_count", 0},
                          {"multiple", true},
                          {"expired", true}}),
              (std::vector<std::string>{"Poll", "Total votes: 0", "Multiple selections allowed",
                                        "Poll closed"}));
    // Without a total there is nothing to divide by, so the option has its votes and no
    // percentage, and the total line is left out. A missing "multiple" reads as single selection.
    EXPECT_EQ(poll_lines({{"options", {{{"title", "A"}, {"votes_count", 2}}}}}),
              (std::vector<std::string>{"Poll", "1. A. 2 votes", "Single selection"}));
    EXPECT_EQ(format_poll_text("no poll", *host), "");
    // Halves go to the even neighbour.
    EXPECT_EQ(rounded_percent(1, 8), 12);
    // 37.5 goes up to 38 while 12.5 above goes down to 12. Rounding halves always up would break
    // the first case, and always down would break this one.
    EXPECT_EQ(rounded_percent(3, 8), 38);
    EXPECT_EQ(rounded_percent(1, 3), 33);
    EXPECT_EQ(rounded_percent(2, 3), 67);
}

// The post text as the main window words it, under the account's reading options.
class ReadingHost : public HostFrame {
  public:
    using HostFrame::HostFrame;
    // Looks up the settings by account key on each call, so a changed setting shows in the next
    // text made. The namespace must be spelled out in the call: inside the class the plain name
    // finds this member, which hides the free function.
    std::string formatted_post_text(const StatusRecord& post, bool condense_mentions,
                                    bool multiline, const AccountKey& key) override {
        return quilmo::social::formatted_post_text(account_settings(key), post, condense_mentions,
                                                   multiline);
    }
};

// The mentions cover four cases: a full entry, the same address in capitals, which is dropped as a
// duplicate, an entry with only a username, and a string, which is skipped.
TEST_F(PostDetailsGui, ContentWarningShowsOnceAndMentionsAreListed) {
    Json post{{"id", "1"},
              {"account", {{"id", "7"}, {"acct", "bob"}, {"display_name", "Bob"}}},
              {"content", "<p>Spoilers follow</p>"},
              {"spoiler_text", "Film ending"},
              {"mentions",
               {{{"acct", "ann@a.test"}, {"display_name", "Ann"}},
                {{"acct", "ANN@a.test"}},
                {{"username", "dee"}},
                "skipped"}}};
    PostDetailsDialog details(host, host->command_ids, post);
    const std::string text = details.post_text()->GetValue().utf8_string();
    // The first and last positions are equal when the phrase occurs once, but also when it is
    // missing altogether. The exact line checked next rules out the second case.
    EXPECT_EQ(text.find("Content warning:"), text.rfind("Content warning:")) << text;
    EXPECT_EQ(lines_of(details.post_text())[2], "Content warning: Film ending");
    const auto info = lines_of(details.info_text());
    EXPECT_EQ(info[2], "Username: @bob");
    EXPECT_EQ(info[3], "Content warning: Film ending");
    EXPECT_EQ(info[4], "Mentioned:");
    EXPECT_EQ(info[5], "Ann, @ann@a.test");
    EXPECT_EQ(info[6], "@dee");
    // Pins the end of the mentions list: a repeated Ann or the skipped string would push the
    // "Client" line further down.
    EXPECT_EQ(info[7], "Client: ");

    // Whatever the account's content-warning mode, the warning leads the body once.
    auto* reading = new ReadingHost(dir.path);
    for (const char* mode : {"text_only", "warning_then_text", "warning_only"}) {
        // Set before the dialog is built, and a new dialog is made for each mode, so no text from
        // the previous mode is carried over.
        reading->settings["accounts"]["default"]["reading"]["content_warning_mode"] = mode;
        PostDetailsDialog shown(reading, reading->command_ids, post);
        const std::string body = shown.post_text()->GetValue().utf8_string();
        EXPECT_EQ(body.find("Content warning:"), body.rfind("Content warning:")) << mode << body;
        // Searching backwards from position 0 tests for a prefix, so the line may go on after the
        // warning, as some modes may need.
        EXPECT_EQ(lines_of(shown.post_text())[2].rfind("Content warning: Film ending", 0), 0u)
            << mode << body;
    }
    // The host is on the heap because wx deletes it after Destroy. The dialogs of the loop have
    // already gone by then, each at the end of its own round.
    reading->Destroy();
}

TEST_F(PostDetailsGui, ActionButtonsRunOnTheServerAndTakeTheOppositeCommand) {
    MastodonServer server;
    MastodonClient client(server.account());
    host->client = &client;
    const std::string bob = server.peer.add_account("bob", "Bob");
    Json post = server.peer.post_as(bob, "Boost me");
    const std::string id = post["id"].get<std::string>();
    PostDetailsDialog details(host, host->command_ids, post);
    // Connects the dialog's buttons to the host's actions, so it has to come before the first
    // press.
    host->bind_post_details(details);
    ASSERT_EQ(details.follow_button()->GetLabel(), "&Follow @bob");
    ASSERT_EQ(details.unfollow_button()->GetLabel(), "&Unfollow @bob");

    wxButton* boost = details.boost_button();
    press(boost);
    // The press returns while the request is still on a worker, so the results are read only after
    // this wait. The count is never reset: each action in this test waits for the next number,
    // from 1 to 4.
    ASSERT_TRUE(wait_until([&] { return host->actions_finished == 1; }, 10s));
    EXPECT_EQ(server.peer.requests_to("/api/v1/statuses/" + id + "/reblog").size(), 1u);
    EXPECT_EQ(boost->GetLabel(), "Remove &Boost");
    // The button object stays the same and only its id and label change. That is why pressing it
    // again below sends the opposite request.
    EXPECT_EQ(boost->GetId(), host->command_ids[CommandId::ID_UNBOOST]);
    EXPECT_TRUE(has_line(details.info_text(), "Boosted by me: Yes"));
    // The change is written to the caller's record too, not just shown in the dialog.
    EXPECT_TRUE(post["reblogged"].get<bool>());
    press(boost);
    ASSERT_TRUE(wait_until([&] { return host->actions_finished == 2; }, 10s));
    EXPECT_EQ(server.peer.requests_to("/api/v1/statuses/" + id + "/unreblog").size(), 1u);
    EXPECT_EQ(boost->GetLabel(), "&Boost");
    EXPECT_TRUE(has_line(details.info_text(), "Boosted by me: No"));

    press(details.follow_button());
    ASSERT_TRUE(wait_until([&] { return host->actions_finished == 3; }, 10s));
    EXPECT_EQ(server.peer.requests_to("/api/v1/accounts/" + bob + "/follow").size(), 1u);
    // Both follow buttons exist here. After the follow, the first one turns into Unfollow and the
    // second is disabled, so the same action is not offered twice.
    EXPECT_EQ(details.follow_button()->GetLabel(), "&Unfollow @bob");
    // The accessible name has no "&", which in a label only marks the shortcut letter.
    EXPECT_EQ(platform::accessible_name(details.follow_button()), "Unfollow @bob");
    EXPECT_EQ(platform::accessible_name(boost), "Boost");
    EXPECT_FALSE(details.unfollow_button()->IsEnabled());
    EXPECT_EQ(details.following_author, std::optional<bool>(true));

    press(details.favourite_button());
    ASSERT_TRUE(wait_until([&] { return host->actions_finished == 4; }, 10s));
    EXPECT_EQ(details.favourite_button()->GetLabel(), "Unfavourite");
    EXPECT_TRUE(has_line(details.info_text(), "Favourited by me: Yes"));
}

TEST_F(PostDetailsGui, VoteInPollFromTheDialogSendsTheChosenPositionsToTheServer) {
    MastodonServer server;
    MastodonClient client(server.account());
    host->client = &client;
    shell::testing::RecordingPrompts prompts;
    const std::string bob = server.peer.add_account("bob", "Bob");
    Json post =
        server.peer.update_status(id_member(server.peer.post_as(bob, "Which drinks?"), "id"),
                                  {{"poll",
                                    {{"id", "p9"},
                                     {"multiple", true},
                                     {"votes_count", 0},
                                     {"options",
                                      {{{"title", "Tea"}, {"votes_count", 0}},
                                       {{"title", "Coffee"}, {"votes_count", 0}},
                                       {{"title", "Water"}, {"votes_count", 0}}}}}}});
    PostDetailsDialog details(host, host->command_ids, post);
    host->bind_post_details(details);
    auto* vote =
        dynamic_cast<wxButton*>(details.FindWindow(host->command_ids[CommandId::ID_VOTE_POLL]));
    ASSERT_NE(vote, nullptr);
    EXPECT_EQ(vote->GetLabel(), "&Vote in Poll");
    std::vector<std::string> kinds;
    // Has to be set up before the press, because the press does not return until the modal vote
    // dialog has ended. The first function answers false until it finds that dialog. The second
    // ends any modal dialog, so that a failed attempt does not block the test.
    Poller choose(
        [&] {
            PollVoteDialog* dialog = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<PollVoteDialog*>(w); d && d->IsModal()) dialog = d;
            if (!dialog) return false;
            for (wxWindow* control : dialog->option_controls())
                kinds.push_back(dynamic_cast<wxCheckBox*>(control) ? "check box" : "other");
            // Nothing chosen: the dialog says so and stays.
            dialog->on_vote();
            EXPECT_TRUE(dialog->IsModal());
            // Ticks the first and third options and skips the second, so positions 0 and 2 differ
            // from a plain count of the choices.
            dynamic_cast<wxCheckBox*>(dialog->option_controls()[0])->SetValue(true);
            dynamic_cast<wxCheckBox*>(dialog->option_controls()[2])->SetValue(true);
            dialog->on_vote();
            return true;
        },
        [] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    d->EndModal(wxID_CANCEL);
        },
        20s);
    press(vote);
    ASSERT_TRUE(choose.done());
    ASSERT_TRUE(wait_until([&] { return host->actions_finished == 1; }, 10s));
    EXPECT_EQ(kinds, (std::vector<std::string>{"check box", "check box", "check box"}));
    ASSERT_EQ(prompts.shown.size(), 1u);
    // The single prompt comes from the first on_vote, when nothing was chosen; the second one goes
    // through without a message.
    EXPECT_EQ(prompts.shown[0].first, "Choose at least one poll option.");
    const auto sent = server.peer.requests_to("/api/v1/polls/p9/votes");
    // Exactly one request: the empty attempt must not have reached the server.
    ASSERT_EQ(sent.size(), 1u);
    // The positions are sent from zero, as one repeated field for each choice.
    EXPECT_EQ(sent[0].form,
              (quilmo::testing::MastodonPeer::Fields{{"choices[]", "0"}, {"choices[]", "2"}}));
}

// The viewer entry holds the address of the account's own like or repost: an address reads as Yes
// and null as No. "bookmarked" is a plain true or false instead.
TEST_F(PostDetailsGui, BlueskyViewerFlagsShowAsTheAccountsOwn) {
    Json post{{"id", "at://did:plc:bob/app.bsky.feed.post/1"},
              {"account", {{"id", "did:plc:bob"}, {"acct", "bob.test"}}},
              {"content", "Sky"},
              {"viewer", {{"like", "at://did:plc:me/app.bsky.feed.like/1"}, {"repost", nullptr}}}};
    host->following = true;
    PostDetailsDialog details(host, host->command_ids, post);
    EXPECT_TRUE(has_line(details.info_text(), "Favourited by me: Yes"));
    EXPECT_TRUE(has_line(details.info_text(), "Boosted by me: No"));
    EXPECT_EQ(details.favourite_button()->GetLabel(), "Unfavourite");
    EXPECT_EQ(details.favourite_button()->GetId(), host->command_ids[CommandId::ID_UNFAVOURITE]);
    EXPECT_EQ(details.follow_button(), nullptr);
    EXPECT_EQ(details.unfollow_button()->GetLabel(), "&Unfollow @bob.test");

    // A state taken back clears the viewer's entry too, or the post would still read as set.
    post["viewer"] = {{"like", "at://l"}, {"repost", "at://r"}, {"bookmarked", true}};
    PostDetailsDialog all(host, host->command_ids, post);
    ASSERT_TRUE(has_line(all.info_text(), "Bookmarked by me: Yes"));
    all.set_favourited_state(false);
    all.set_boosted_state(false);
    all.set_bookmarked_state(false);
    for (const char* line : {"Favourited by me: No", "Boosted by me: No", "Bookmarked by me: No"})
        EXPECT_TRUE(has_line(all.info_text(), line)) << line;
    EXPECT_EQ(all.favourite_button()->GetLabel(), "Favourite");
}

TEST_F(PostDetailsGui, LateReactionLinesAndResultsAreDropped) {
    MastodonServer server;
    MastodonClient client(server.account());
    host->client = &client;
    Json post = server.peer.post_as(server.reader_id, "Mine");
    // Created on the heap because the test destroys it by hand while an action is still under way.
    auto* details = new PostDetailsDialog(host, host->command_ids, post);
    const std::string before = details->info_text()->GetValue().utf8_string();
    // Lines that are empty or only spaces must leave the text exactly as it was, without a blank
    // gap.
    details->set_reaction_account_lines({"", "  "});
    EXPECT_EQ(details->info_text()->GetValue().utf8_string(), before);

    auto sink = details->reaction_lines_sink();
    // The sink is called from another thread, and its lines reach the field later, through the
    // event loop. Joining first proves only that the call has returned, so the wait below is still
    // needed.
    std::thread([sink] { sink({"Boosted by:", "Ann,", "Bob"}); }).join();
    ASSERT_TRUE(wait_until([&] { return has_line(details->info_text(), "Ann,"); }, 5s));
    EXPECT_TRUE(has_line(details->info_text(), "Boosted by:"));

    details->on_close();
    EXPECT_TRUE(details->closed);
    EXPECT_EQ(host->sounds_played.back(), "close");
    // The window still exists at this point, so it is the closed state, not a missing window, that
    // makes it ignore the lines.
    details->set_reaction_account_lines({"Favourited by:", "Cy"});
    EXPECT_FALSE(has_line(details->info_text(), "Cy"));

    // A result and lines that arrive once the dialog has gone change nothing.
    host->bind_post_details(*details);
    press(details->boost_button());
    details->Destroy();
    // Destroy only queues the deletion, so the pump lets it happen before the sink is called
    // again.
    platform::testing::pump(10ms);
    sink({"Favourited by:", "Dee"});
    // The action still finishes and is counted by the host although its dialog has gone. The last
    // pump then lets anything still queued run while the test is watching.
    ASSERT_TRUE(wait_until([&] { return host->actions_finished == 1; }, 10s));
    platform::testing::pump(20ms);
}

TEST_F(PostDetailsGui, KeysSpeakAndHelpEachControl) {
    Json post{{"id", "1"}, {"account", {{"acct", "bob"}}}, {"content", "Hi there"}};
    PostDetailsDialog details(host, host->command_ids, post);
    // The checks run inside the modal dialog. A failing ASSERT here leaves only this lambda, not
    // the whole test.
    shell::testing::show_modal(details, [&] {
        // The keys go where the desktop's focus is: wait until the dialog holds it.
        ASSERT_TRUE(shell::testing::wait_focus(details.post_text(), 10s));
        details.where_am_i();
        const std::size_t length = details.post_text()->GetValue().length();
        EXPECT_TRUE(
            log.wait_heard("Post Details, Post, " + std::to_string(length) + " characters"));
        EXPECT_NE(details.context_help().find("Ctrl+Shift+T"), std::string::npos);

        // Ctrl+Alt+Z from the desktop on the Boost button opens its help. The dialog's
        // own late focus on the post text may still land once: then ask again.
        wxButton* boost = details.boost_button();
        std::string help;
        for (int attempt = 0; attempt < 5 && help.rfind("This is the Boost", 0) != 0; ++attempt) {
            ASSERT_TRUE(wait_until(
                [&] {
                    if (wxWindow::FindFocus() != boost) boost->SetFocus();
                    return details.IsActive() && wxWindow::FindFocus() == boost;
                },
                10s));
            // Cleared on every attempt, so that text read from another control's help cannot pass
            // for the Boost button's.
            help.clear();
            bool escape_sent = false;
            Poller poller(
                [&] {
                    auto* shown = shown_help_window();
                    // Waits until the help window is active and its text has the focus. Escape
                    // sent any earlier could land in Post Details and close it, which the check on
                    // closed further down would catch.
                    if (!shown || !shown->IsActive() ||
                        wxWindow::FindFocus() != shown->help_text_control())
                        return false;
                    if (!escape_sent) {
                        help = shown->help_text_control()->GetValue().utf8_string();
                        send_keys("Escape");
                        escape_sent = true;
                    }
                    return true;
                },
                [] {
                    if (auto* shown = shown_help_window()) shown->EndModal(wxID_CLOSE);
                });
            send_keys("ctrl+alt+z");
            // Waits for both halves: the text has been read, and the help window has really gone.
            // Otherwise the next keys could still go to it.
            ASSERT_TRUE(wait_until([&] { return poller.done() && !shown_help_window(); }, 15s));
        }
        EXPECT_EQ(
            help,
            "This is the Boost button in Post Details.\n\nPress Enter or Space to boost this "
            "post, or remove your boost if it has already been boosted.\n\nEscape closes Post "
            "Details.\n\nPress Escape to close this window.");
        EXPECT_FALSE(details.closed);

        // Escape in the post text closes as Close does.
        ASSERT_TRUE(wait_until(
            [&] {
                if (wxWindow::FindFocus() != details.post_text()) details.post_text()->SetFocus();
                return details.IsActive() && wxWindow::FindFocus() == details.post_text();
            },
            10s));
        send_keys("Escape");
        ASSERT_TRUE(wait_until([&] { return details.closed; }, 10s));
    });
    EXPECT_EQ(host->sounds_played.back(), "close");

    struct Case {
        const char* name;
        const char* sentence_start;
    };
    // The names are given as spoken, without "&". "Remove Bookmark" and "Unfavourite" expect the
    // sentence of the plain action, since one sentence serves both states of the button, while
    // Follow and Unfollow each have their own.
    for (const Case& c : {Case{"Follow @bob", "Press Enter or Space to follow"},
                          Case{"Unfollow @bob", "Press Enter or Space to unfollow"},
                          Case{"Read Profile", "Press Enter or Space to open the author's"},
                          Case{"Mention", "Press Enter or Space to write a public"},
                          Case{"Remove Bookmark", "Press Enter or Space to bookmark"},
                          Case{"Unfavourite", "Press Enter or Space to favourite"},
                          Case{"Vote in Poll", "Press Enter or Space to open the poll"},
                          Case{"ChatGPT Text Tools", "Press Enter or Space to open ChatGPT"},
                          Case{"Translate Text", "Press Enter or Space to translate"},
                          Case{"Open Web", "Press Enter or Space to open this post in"},
                          Case{"Close", "Press Enter or Space to close Post Details."}})
        EXPECT_EQ(post_details_button_sentence(c.name).rfind(c.sentence_start, 0), 0u) << c.name;
}

}  // namespace
