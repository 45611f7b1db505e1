// The action runner against the loopback Mastodon server: a favourite answered
// 404 goes through with the own server's id and says its success in order; a
// refused post is one error with its reason in the lag log; a send that fails
// for a passing reason is queued and says so without a sound; a runner gone
// before the answer drops it.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "shell/scheduler.h"
#include "social/commands/action_runner.h"
#include "social/commands/send_rules.h"
#include "social/core/diagnostic_log.h"
#include "social/core/mastodon_client.h"
#include "social/tests/network_test_support.h"
#include "social/tests/social_test_env.h"

namespace {

using namespace quilmo::social;
using namespace quilmo::social::testing;
using Json = nlohmann::ordered_json;

// What the UI thread did, in order.
struct RunnerLog {
    // One list for all callbacks, so that their relative order can be compared; it must live
    // longer than the runner that writes to it.
    std::vector<std::string> steps;
    StatusActionRunner::Road road() {
        return {{[this](const std::string& t) { steps.push_back("status " + t); },
                 [this](const std::string& e) { steps.push_back("sound " + e); },
                 [this](const std::string& t) { steps.push_back("speak " + t); },
                 [this] { steps.push_back("reload"); }},
                [this](const std::exception& error) {
                    // Stores the wording meant for the user instead of the raw exception text,
                    // which is what the refused post is compared with.
                    steps.push_back("error " + friendly_error_message(error));
                }};
    }
};

// Pumps the posted calls until `done` holds, for at most ten seconds.
bool pump_until(quilmo::shell::ManualScheduler& scheduler, const std::function<bool()>& done) {
    // The action's answer arrives at an unknown moment, so the wait polls against a steady clock
    // that changes of the system time do not move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        scheduler.run_posted();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more run after the condition holds picks up calls posted in the meantime, so a surplus
    // step shows up in the comparisons that follow.
    scheduler.run_posted();
    return true;
}

TEST(SocialActionRunner, FavouriteAnswered404GoesThroughWithTheFoundId) {
    MastodonServer server;
    const Json post = server.peer.post_as(server.peer.add_account("bob", "Bob"), "Tea at four");
    std::shared_ptr<NetworkClient> client = std::make_shared<MastodonClient>(server.account());
    quilmo::shell::ManualScheduler scheduler;
    RunnerLog log;
    StatusActionRunner runner(scheduler, log.road());

    // The same post under an id this server does not know: the first favourite fails, and the
    // runner has to find the server's own id from the rest of the post.
    Json foreign = post;
    foreign["id"] = "55555";
    std::string used;
    // The action takes the id as a parameter, so the runner can call it again with the id it
    // found.
    runner.run_resolved_status_id_action(
        client, foreign, [](NetworkClient& c, const std::string& id) { return c.favourite(id); },
        "Post favourited", false,
        [&](const std::string& id, const Json& answer) {
            used = id;
            // An answer without an id would record "after " with nothing behind it and fail the
            // comparison.
            log.steps.push_back("after " + answer.value("id", ""));
        });
    ASSERT_TRUE(pump_until(scheduler, [&] { return log.steps.size() >= 4; }));
    const std::string id = post["id"];
    EXPECT_EQ(used, id);
    // The callback comes before the status, sound and speech, so its work is done when the user
    // hears of the success.
    EXPECT_EQ(log.steps, (std::vector<std::string>{"after " + id, "status Post favourited",
                                                   "sound like", "speak Post favourited"}));
    // The attempt with 55555 went to another path, so exactly one request is expected under the
    // found id.
    EXPECT_EQ(server.peer.requests_to("/api/v1/statuses/" + id + "/favourite").size(), 1u);
    // The count is polled because it need not have dropped by the time the last step is logged.
    EXPECT_TRUE(pump_until(scheduler, [&] { return runner.running() == 0; }));
}

TEST(SocialActionRunner, RefusedPostIsOneErrorAndPassingFailureIsQueued) {
    MastodonServer server;
    TempDir dir;
    auto client = std::make_shared<MastodonClient>(server.account());
    quilmo::shell::ManualScheduler scheduler;
    RunnerLog log;
    DiagnosticLogger diagnostics(dir.path, {true, std::chrono::milliseconds(2000)});
    auto road = log.road();
    // Set before the runner is built from this road. The logger is declared earlier than the
    // runner and so is destroyed after it.
    road.diagnostics = &diagnostics;
    StatusActionRunner runner(scheduler, road);

    // The send of the compose commands: a passing failure queues the post.
    const auto send = [client](const std::string& text) {
        // Captures the text by value: the parameter refers to a temporary that is gone once the
        // call that starts the action ends.
        return [client, text]() -> StatusActionResult {
            PostRequest request;
            request.text = text;
            try {
                return client->post_status(request);
            } catch (const std::exception& error) {
                // Other failures are thrown on and reach the runner's error callback, as with the
                // 422 below.
                if (!send_failure_queues(error)) throw;
                // A queued post is a normal result, not an exception; its message replaces "Post
                // sent".
                return QueuedStatusAction{"Post queued and will be retried automatically.", {}, {}};
            }
        };
    };
    // Leaves a mark if it runs; neither expected list below has it, so it must be skipped for a
    // refused and for a queued post.
    const auto after = [&](const Json&) { log.steps.push_back("after"); };

    server.peer.fail_path("/api/v1/statuses", 422);
    runner.run_status_action(send("Hello"), "Post sent", true, after);
    ASSERT_TRUE(pump_until(scheduler, [&] { return !log.steps.empty(); }));
    EXPECT_EQ(log.steps,
              (std::vector<std::string>{"error The server could not accept that request. Please "
                                        "check the post and try again."}));

    log.steps.clear();
    server.peer.fail_path("/api/v1/statuses", 503);
    runner.run_status_action(send("Hello again"), "Post sent", true, after);
    // Two steps, not three: a queued post is shown and spoken, but no sound is played.
    ASSERT_TRUE(pump_until(scheduler, [&] { return log.steps.size() >= 2; }));
    EXPECT_EQ(log.steps,
              (std::vector<std::string>{"status Post queued and will be retried automatically.",
                                        "speak Post queued and will be retried automatically."}));

    diagnostics.close();
    const std::string lag = read_all(diagnostics.path());
    // The entry names the failed action by its success text, although that text was never shown.
    EXPECT_NE(lag.find("status_action_failed message=\"Post sent\""), std::string::npos) << lag;
    // Just the presence of the duration is checked, since its value differs from run to run.
    EXPECT_NE(lag.find(" ms=\""), std::string::npos) << lag;
}

TEST(SocialActionRunner, AnswerAfterTheRunnerIsGoneIsDropped) {
    quilmo::shell::ManualScheduler scheduler;
    RunnerLog log;
    std::promise<void> release;
    // A shared future can be copied into the action, which a plain future could not.
    std::shared_future<void> released = release.get_future().share();
    // Shared ownership keeps the flag valid for the action even if the test returns early.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        // The runner is destroyed while its action still waits. Its destructor must not wait for
        // the action, or the test would hang, as the release comes after this block.
        StatusActionRunner runner(scheduler, log.road());
        runner.run_status_action(
            [released, finished]() -> StatusActionResult {
                released.wait();
                finished->store(true);
                return Json::object();
            },
            "User unfollowed");
    }
    release.set_value();
    // The flag is the sign to wait for, because the log is expected to stay empty.
    ASSERT_TRUE(pump_until(scheduler, [&] { return finished->load(); }));
    scheduler.run_posted();
    EXPECT_TRUE(log.steps.empty());
}

}  // namespace
