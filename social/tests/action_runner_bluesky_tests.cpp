// The action runner and the follow graph with real Bluesky clients on the local
// network: alice favourites bob's post and follows him through the runner, and
// her follow-graph differences are worked out from the lists the AppView gives.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "shell/scheduler.h"
#include "social/commands/action_runner.h"
#include "social/commands/follow_graph.h"
#include "social/core/bluesky_client.h"
#include "social/tests/bluesky_network.h"

namespace {

using namespace quilmo::social;
using namespace quilmo::social::testing;
using Json = nlohmann::ordered_json;

// Records what the runner reports as text in one shared list, so a test can check the order across
// callbacks as well as the content. The lambdas keep a pointer to this object, so it has to
// outlive the runner; the test declares it first for that reason.
struct RunnerSteps {
    std::vector<std::string> steps;
    StatusActionRunner::Road road() {
        return {{[this](const std::string& t) { steps.push_back("status " + t); },
                 [this](const std::string& e) { steps.push_back("sound " + e); },
                 [this](const std::string& t) { steps.push_back("speak " + t); },
                 [this] { steps.push_back("reload"); }},
                [this](const std::exception& error) {
                    // A failure adds a single step, so a wait for three steps runs to its deadline
                    // and the printed list then shows this text.
                    steps.push_back("error " + std::string(error.what()));
                }};
    }
};

// Runs the scheduler's posted calls on the test's own thread until the condition holds. The
// condition is tested before the clock, so one that already holds returns true without running
// anything; false means twenty seconds passed.
bool runner_pump(quilmo::shell::ManualScheduler& scheduler, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        scheduler.run_posted();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(SocialActionRunnerBluesky, FavouriteAndFollowReachThePeerAndTheFollowGraph) {
    NetworkPerson alice = network_person("alice");
    NetworkPerson bob = network_person("bob");
    PostRequest request;
    request.text = "Radio at noon";
    const Json post = bob.client->post_status(request);
    // The AppView indexes a new post a moment later, and a like needs its view.
    ASSERT_TRUE(network_eventually([&] {
        const Json got =
            *alice.client->request("app.bsky.feed.getPosts", "GET",
                                   Form{{"uris", Json::array({post["id"].get<std::string>()})}});
        // An answer without the list counts as not indexed yet, the same as an empty list, and is
        // asked for again.
        return got.contains("posts") && !got["posts"].empty();
    }));

    quilmo::shell::ManualScheduler scheduler;
    RunnerSteps log;
    StatusActionRunner runner(scheduler, log.road());
    std::string used;
    runner.run_resolved_status_id_action(
        alice.client, post,
        [](NetworkClient& client, const std::string& id) { return client.favourite(id); },
        "Post favourited", false, [&](const std::string& id, const Json&) { used = id; });
    // Success makes three steps here: status, sound and speech. The last callback adds none and
    // only stores the id it was given.
    ASSERT_TRUE(runner_pump(scheduler, [&] { return log.steps.size() >= 3; }))
        << ::testing::PrintToString(log.steps);
    // The call names no sound, so "like" is the runner's own choice for this action.
    EXPECT_EQ(log.steps, (std::vector<std::string>{"status Post favourited", "sound like",
                                                   "speak Post favourited"}));
    EXPECT_EQ(used, post["id"].get<std::string>());
    const std::string alice_did = alice.account->snapshot().account_id;
    // Asked through bob's client, so the like is seen from the other side and not taken from
    // alice's own answer.
    EXPECT_TRUE(network_eventually([&] {
        const Json likes = *bob.client->request("app.bsky.feed.getLikes", "GET",
                                                Form{{"uri", post["id"].get<std::string>()}});
        for (const auto& like : likes["likes"])
            if (like["actor"]["did"] == alice_did) return true;
        return false;
    }));

    // Without this the three old steps would satisfy the next wait at once, and the second step
    // would still be "sound like".
    log.steps.clear();
    const std::string bob_did = bob.account->snapshot().account_id;
    // The client and the id are captured by copy, so the action does not refer to the test's
    // locals.
    runner.run_status_action([client = alice.client,
                              bob_did]() -> StatusActionResult { return client->follow(bob_did); },
                             "User followed");
    ASSERT_TRUE(runner_pump(scheduler, [&] { return log.steps.size() >= 3; }));
    EXPECT_EQ(log.steps[1], "sound follow");

    // Bob is followed and does not follow back; alice herself never shows.
    const FollowGraphServer server = follow_graph_server(alice.account->snapshot());
    std::vector<Json> following;
    ASSERT_TRUE(network_eventually([&] {
        // Kept outside the lambda because the differences below are worked out from the same list.
        following = alice.client->account_following(alice_did, 2000);
        return following.size() == 1;
    }));
    const auto followers = alice.client->account_followers(alice_did, 2000);
    std::vector<Json> with_self = following;
    // Alice is added to her own list on purpose: the difference then holds bob and alice, and
    // removing her keys must leave one entry, bob.
    with_self.push_back(alice.client->verify_credentials());
    const auto only_following = exclude_own_account_from_follow_graph(
        follow_graph_difference(with_self, followers, server),
        own_follow_graph_keys(alice_did, alice.account->snapshot(),
                              alice.client->verify_credentials()),
        server);
    ASSERT_EQ(only_following.size(), 1u);
    EXPECT_EQ(only_following[0]["acct"], bob.handle);
    // The other direction, followers she does not follow, uses the list without alice and must be
    // empty.
    EXPECT_TRUE(follow_graph_difference(followers, following, server).empty());
}

}  // namespace
