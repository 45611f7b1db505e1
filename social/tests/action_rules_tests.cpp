// The action commands' rules: the success sounds by the words of the text, the
// order of a success's steps, the refusals and texts of the checks, and a post
// action repeated with the id the own server knows (against the loopback
// Mastodon server).
#include <gtest/gtest.h>

#include "social/commands/action_rules.h"
#include "social/commands/send_rules.h"
#include "social/core/mastodon_client.h"
#include "social/tests/network_test_support.h"

namespace {

using namespace quilmo::social;
using namespace quilmo::social::testing;
using Json = nlohmann::ordered_json;

// The order of the word tests matters, since "unfavourited" contains "favourited" and "unpinned"
// contains "pinned"; testing the short word first would play the opposite sound. "Quoted Replyguy"
// shows the cost of searching the whole text: "reply" in a name wins over "Quoted". An empty event
// means no sound.
TEST(SocialActionRules, SuccessSoundFollowsTheFirstMatchingWords) {
    const struct {
        const char* message;
        const char* event;
    } cases[] = {
        {"Reply sent", "send_reply"},
        {"Direct message sent", "send_message"},
        {"Boost removed for Ann", "delete"},
        {"Boosted Ann", "send_repost"},
        {"Quoted Ann", "send_repost"},
        {"Post unfavourited", "unlike"},
        {"Post favourited", "like"},
        {"User unfollowed", "unfollow"},
        {"User followed", "follow"},
        {"Post deleted", "delete"},
        {"Bookmark removed", "unbookmark"},
        {"Post bookmarked", "bookmark"},
        {"Post unpinned from profile", "unpinned"},
        {"Post pinned to profile", "pinned"},
        {"Post scheduled", "send_tweet"},
        {"Report sent", "send_tweet"},
        // Names inside the text take part.
        {"Quoted Replyguy", "send_reply"},
        {"Boosted BOOSTER", "send_repost"},
        {"Post queued and will be retried automatically.", ""},
        {"Conversation muted", ""},
        {"Post updated", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(success_sound_event(c.message), c.event) << c.message;
}

TEST(SocialActionRules, SuccessRunsAfterStepStatusSoundSpeechThenReload) {
    std::vector<std::string> steps;
    // The members are filled by position: status, sound, speech, reload. Each callback logs itself
    // in one shared list, so the list shows the order as well as the calls.
    const ActionSuccessSteps road{
        [&](const std::string& text) { steps.push_back("status " + text); },
        [&](const std::string& event) { steps.push_back("sound " + event); },
        [&](const std::string& text) { steps.push_back("speak " + text); },
        [&] { steps.push_back("reload"); }};
    // The after step comes first, so whatever it changes is in place before the user hears of the
    // success, and the reload comes last.
    action_success(
        "Post deleted", true, [&] { steps.push_back("after"); }, road);
    EXPECT_EQ(steps, (std::vector<std::string>{"after", "status Post deleted", "sound delete",
                                               "speak Post deleted", "reload"}));
    steps.clear();
    // Three steps fall away here: the empty function is not called, a text without a sound event
    // skips the sound callback entirely, and false leaves out the reload.
    action_success("Post queued and will be retried automatically.", false, {}, road);
    EXPECT_EQ(steps,
              (std::vector<std::string>{"status Post queued and will be retried automatically.",
                                        "speak Post queued and will be retried automatically."}));
}

TEST(SocialActionRules, ChecksRefuseWithTheirSentences) {
    const Json open_poll{{"poll", {{"id", "p1"}, {"expired", false}, {"voted", false}}}};
    // The order of the checks shows in the third row: the poll is both closed and one's own, and
    // the refusal speaks of the closing. Bluesky is refused before the poll is looked at. An
    // absent "expired" or "voted" counts as false, so the row with the empty id gets as far as the
    // id check.
    const struct {
        bool bluesky;
        Json post;
        bool own;
        const char* refusal;  // "" for none
    } votes[] = {
        {true, open_poll, false, "Polls are not available for Bluesky accounts."},
        {false, Json{{"id", "1"}}, false, "This post does not contain a poll."},
        {false, Json{{"poll", {{"id", "p1"}, {"expired", true}}}}, true, "This poll is closed."},
        {false, open_poll, true, "You cannot vote in a poll you created."},
        {false, Json{{"poll", {{"id", "p1"}, {"voted", true}}}}, false,
         "You have already voted in this poll."},
        {false, Json{{"poll", {{"id", ""}}}}, false, "This poll cannot be voted on."},
        {false, open_poll, false, ""},
    };
    // No refusal is an empty optional, which value_or turns into the "" of the last row.
    for (const auto& c : votes)
        EXPECT_EQ(poll_vote_refusal(c.bluesky, c.post, c.own).value_or(""), c.refusal)
            << c.post.dump();

    EXPECT_EQ(delete_post_refusal(false).value_or(""), "You can only delete posts you have sent.");
    EXPECT_FALSE(delete_post_refusal(true));
    // The first argument says whether the post is one's own, the second selects the wording for
    // unpinning.
    EXPECT_EQ(pin_post_refusal(false, true).value_or(""),
              "You can only unpin posts you have sent.");
    EXPECT_EQ(edit_post_refusal(false).value_or(""), "You can only edit posts you have sent.");
    // The result type alone is not enough; the "scheduled" object itself must be there.
    EXPECT_EQ(delete_scheduled_post_refusal(Json{{"_result_type", "scheduled"}}).value_or(""),
              "No scheduled post is selected.");
    // An id of blanks counts as no id, while the number 7 below is accepted although it is not a
    // string.
    EXPECT_EQ(delete_scheduled_post_refusal(Json{{"scheduled", {{"id", " "}}}}).value_or(""),
              "This scheduled post does not have an ID.");
    EXPECT_FALSE(delete_scheduled_post_refusal(Json{{"scheduled", {{"id", 7}}}}));

    // Without a display name the account name is used. A display name of blanks counts as none,
    // and with no account name either the text falls back to "This user".
    EXPECT_EQ(own_account_relationship_text(relationship_name(Json{{"acct", "alice.test"}})),
              "alice.test is your account.");
    EXPECT_EQ(relationship_speech("Bob", true, false),
              "I am following Bob. Bob is not following me.");
    EXPECT_EQ(relationship_name(Json{{"display_name", " "}}), "This user");
}

TEST(SocialActionRules, ActionsUseTheirPostAndText) {
    const Json boost{{"id", "b1"},
                     {"account", {{"id", "booster"}}},
                     {"reblog", {{"id", "p1"}, {"account", {{"id", "author"}}}}}};
    // Delete acts on the boost itself, so another user's boost is refused as not one's own.
    EXPECT_EQ(post_for_action(post_action("delete"), boost, "Home")["id"], "b1");
    // Favouriting goes to the boosted post p1, not to the wrapper b1 that the timeline shows.
    EXPECT_EQ(post_for_action(post_action("favourite"), boost, "Home")["id"], "p1");
    EXPECT_EQ(post_for_action(post_action("unbookmark"), boost, "Home")["id"], "p1");
    // The timeline's name changes the target: in Bookmarks the row itself, b1, is the one to
    // unbookmark, elsewhere the post inside it.
    EXPECT_EQ(post_for_action(post_action("unbookmark"), boost, "Bookmarks")["id"], "b1");

    const auto& unboost = post_action("unboost");
    EXPECT_TRUE(unboost.reload);
    EXPECT_TRUE(unboost.id_retry);
    // These texts are also what success_sound_event reads: this one plays "delete" and "Boosted
    // Ann" plays "send_repost". Rewording a success text can change or silence its sound.
    EXPECT_EQ(post_action_success(unboost, "Ann"), "Boost removed for Ann");
    EXPECT_EQ(post_action_success(post_action("boost"), "Ann"), "Boosted Ann");
    EXPECT_TRUE(post_action("delete").reload);
    EXPECT_FALSE(post_action("pin").id_retry);
    // An unknown action name throws instead of giving a default, so a misspelled name shows at
    // once.
    EXPECT_THROW(post_action("teleport"), std::out_of_range);
}

TEST(SocialActionRules, ConversationCandidatesInOrderWithoutRepeats) {
    const Json boost{{"id", "b1"}, {"reblog", {{"id", "p1"}}}};
    // The id passed on its own comes first, then the post's id, then the boost's. The last "b1"
    // repeats the boost's id and is dropped.
    EXPECT_EQ(conversation_candidate_ids(boost["reblog"], "r1", boost, "b1"),
              (std::vector<std::string>{"r1", "p1", "b1"}));
    // Numeric ids become text before they are compared, so both 5s count as one "5"; empty ids and
    // null posts add nothing.
    EXPECT_EQ(conversation_candidate_ids(Json{{"id", 5}}, "", Json{{"id", 5}}, ""),
              (std::vector<std::string>{"5"}));
    EXPECT_TRUE(conversation_candidate_ids(Json(), "", Json(), "").empty());
    EXPECT_STREQ(NO_CONVERSATION_TEXT, "No conversation thread was found.");
}

TEST(SocialActionRules, NotFoundIsRepeatedOnceWithTheOwnServersId) {
    MastodonServer server;
    const std::string author = server.peer.add_account("bob", "Bob");
    const Json post = server.peer.post_as(author, "Tea at four");
    MastodonClient client(server.account());
    // The action takes the id as a parameter, so the helper can run it again with a different one.
    const auto favourite = [&](const std::string& id) { return client.favourite(id); };

    // Seen on another server under that server's id: 404, found by its address, repeated.
    Json foreign = post;
    // Only the id is altered; the post keeps its address, which is what the own server is asked to
    // resolve.
    foreign["id"] = "987654321";
    // The pair gives the id that worked along with the result, so the caller can go on with the
    // own server's id.
    const auto [used, result] =
        run_resolved_status_id_with_result_sync(&client, foreign, favourite);
    EXPECT_EQ(used, post["id"].get<std::string>());
    EXPECT_EQ(result["id"], post["id"]);
    EXPECT_EQ(server.peer.requests_to("/api/v1/statuses/987654321/favourite").size(), 1u);
    // One request under each id shows a single repeat, not a loop.
    EXPECT_EQ(server.peer.requests_to("/api/v1/statuses/" + used + "/favourite").size(), 1u);

    // No address to look it up by: the first 404 is the error, with no second call.
    server.peer.clear_requests();
    const Json bare{{"id", "987654321"}};
    try {
        run_resolved_status_id_with_result_sync(&client, bare, favourite);
        ADD_FAILURE() << "no error";
    } catch (const HttpStatusError& error) {
        EXPECT_EQ(error.code, 404);
    }
    // A single request in all means that no lookup was sent either, not just that the favourite
    // was not repeated.
    EXPECT_EQ(server.peer.requests().size(), 1u);

    // Another status is not retried.
    server.peer.fail_path("/api/v1/statuses/" + post["id"].get<std::string>() + "/reblog", 503);
    EXPECT_THROW(run_resolved_status_id_with_result_sync(
                     &client, post, [&](const std::string& id) { return client.reblog(id); }),
                 HttpStatusError);
    // Without a client the id given back is empty, which a caller can test for.
    EXPECT_EQ(run_resolved_status_id_with_result_sync(nullptr, post, favourite).first, "");
}

TEST(SocialSendRules, ComposeRequestsPerCommand) {
    const auto post = new_post_request();
    EXPECT_EQ(post.title, "New Post");
    EXPECT_EQ(post.label, "Post text");
    EXPECT_EQ(post.success_message, "Post sent");
    EXPECT_FALSE(post.reply_recipients);

    const Json direct_boost{
        {"id", "b1"},
        {"reblog",
         {{"id", "p1"}, {"visibility", "Direct"}, {"account", {{"acct", "bob@far.example"}}}}}};
    // The boost is unwrapped first: the visibility, the name in the title and the id replied to
    // come from p1. "Direct" is matched without regard to case and handed on in lower case, and it
    // locks the visibility so that a reply to a private post is not made public by mistake.
    const auto direct = reply_request(direct_boost, false, "@bob@far.example ", false);
    EXPECT_EQ(direct.title, "Direct Reply to @bob@far.example");
    EXPECT_EQ(direct.initial_visibility, "direct");
    EXPECT_TRUE(direct.lock_visibility);
    EXPECT_EQ(direct.in_reply_to_id, "p1");
    EXPECT_EQ(direct.initial_text, "@bob@far.example ");
    EXPECT_EQ(direct.success_message, "Reply sent");
    // A direct post wins over reply all, so the title is not "Reply All"; with an empty account
    // the "to" part is dropped.
    EXPECT_EQ(
        reply_request(Json{{"id", "1"}, {"visibility", "direct"}, {"account", Json::object()}},
                      true, "", false)
            .title,
        "Direct Reply");

    // The last argument moves the mentions out of the text: " @a @b " is trimmed into
    // reply_recipients and the text starts empty. A post without a visibility gives "public".
    const auto all = reply_request(Json{{"id", "9"}}, true, " @a @b ", true);
    EXPECT_EQ(all.title, "Reply All");
    EXPECT_EQ(all.label, "Reply text");
    EXPECT_EQ(all.initial_visibility, "public");
    EXPECT_FALSE(all.lock_visibility);
    EXPECT_EQ(all.initial_text, "");
    EXPECT_EQ(all.reply_recipients, std::optional<std::string>("@a @b"));
    EXPECT_EQ(reply_request(Json{{"id", "9"}, {"visibility", "unlisted"}}, false, "@c ", false)
                  .initial_visibility,
              "unlisted");

    const Json shown{{"id", "q1"}, {"uri", "https://far.example/statuses/q1"}};
    // The last argument chooses between a real quote by id and a citation in the text. The second
    // form leaves the id empty and starts the text with the address, or with nothing when the post
    // has none.
    const auto quote = quote_request(shown, "Ann", true);
    EXPECT_EQ(quote.title, "Quote Ann");
    EXPECT_EQ(quote.label, "Quote text");
    EXPECT_EQ(quote.quoted_status_id, "q1");
    EXPECT_EQ(quote.success_message, "Quoted Ann");
    const auto cited = quote_request(shown, "Ann", false);
    EXPECT_EQ(cited.quoted_status_id, "");
    EXPECT_EQ(cited.initial_text, "RE: https://far.example/statuses/q1 ");
    EXPECT_EQ(quote_request(Json{{"id", "q2"}}, "Ann", false).initial_text, "");

    const auto mention = mention_request("bob.test");
    EXPECT_EQ(mention.title, "Mention");
    // The trailing space lets the user type on without running into the name.
    EXPECT_EQ(mention.initial_text, "@bob.test ");
    EXPECT_EQ(mention.success_message, "Mention sent");
}

TEST(SocialSendRules, OnlyPassingFailuresQueueASend) {
    // Only the code differs between these errors, so the answers for them depend on the status
    // alone.
    const auto status = [](int code) { return HttpStatusError(code, "", {}, ""); };
    EXPECT_TRUE(send_failure_queues(status(503)));
    EXPECT_TRUE(send_failure_queues(status(500)));
    EXPECT_TRUE(send_failure_queues(status(429)));
    EXPECT_TRUE(send_failure_queues(NetworkError(NetworkError::Kind::timeout, "timed out")));
    // The server has understood and refused, so sending the same post again would meet the same
    // answer; an absent media file is no better later. Server errors, 429 and timeouts can pass by
    // themselves, so those are queued.
    EXPECT_FALSE(send_failure_queues(status(422)));
    EXPECT_FALSE(send_failure_queues(status(404)));
    EXPECT_FALSE(send_failure_queues(std::runtime_error("Media file not found.")));
}

}  // namespace
