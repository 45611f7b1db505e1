// The Bluesky client and its polling worker against the local Bluesky network
// (scripts/bluesky-network: PLC, PDS and AppView of the AT Protocol's own
// servers, and the project's chat service behind the PDS's proxy).
#include <gtest/gtest.h>
#include <atomic>

#include <future>
#include <random>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/tests/test_paths.h"
#include "base/text.h"
#include "base/url.h"
#include "social/core/bluesky_client.h"
#include "social/core/bluesky_polling.h"
#include "social/core/outbox.h"
#include "social/tests/bluesky_network.h"
#include "social/tests/social_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;

namespace {

Json record_of(const NetworkPerson& person, const std::string& uri) {
    const auto pieces = quilmo::base::split(uri, '/');
    return *person.client->request("com.atproto.repo.getRecord", "GET",
                                   Form{{"repo", person.did},
                                        {"collection", pieces[pieces.size() - 2]},
                                        {"rkey", pieces.back()}});
}

// In front of the PDS: passes every request on, and from the first post it
// passed on answers everything with a 500 until it recovers, as a service that
// stored the record and then failed.
class FailingAfterPosting {
  public:
    // Wires one handler to GET and POST, then serves it from a thread of its own. The server may
    // run handlers on several threads at once, so what they share is atomic.
    FailingAfterPosting() {
        const auto pds = quilmo::base::split_url(network_pds());
        const std::string host = pds.hostname();
        const int pds_port = pds.port().value_or(80);
        // Host and port are captured by value because the handler outlives this constructor's
        // locals; `this` is captured too, so the object must stay where it was built.
        auto pass = [this, host, pds_port](const httplib::Request& req, httplib::Response& res) {
            httplib::Client back(host, pds_port);
            back.set_read_timeout(30, 0);
            httplib::Request forward;
            forward.method = req.method;
            // The target still holds the query string, which GET calls carry their arguments in;
            // `req.path` further down is without it, so it can be compared with a bare path.
            forward.path = req.target;
            forward.body = req.body;
            // Passes on what the PDS needs to know the caller and read the body. Headers of this
            // one connection, such as Host and Content-Length, are left for the new client to set
            // for itself.
            for (const auto& [name, value] : req.headers)
                if (name == "Authorization" || name == "Content-Type" || name == "User-Agent")
                    forward.headers.emplace(name, value);
            const auto answer = back.send(forward);
            // No answer at all from the PDS becomes a 502 and does not start the failing, since
            // nothing is known to have been stored.
            if (!answer) {
                res.status = 502;
                return;
            }
            res.status = answer->status;
            res.set_content(answer->body, answer->get_header_value("Content-Type"));
            // The order of the tests matters: a refused createRecord never reaches the exchange,
            // so it does not use up the one chance. The exchange returns the old value, false for
            // the first stored post and true from then on, so later posts cannot start the failing
            // again after recover().
            if (req.path == "/xrpc/com.atproto.repo.createRecord" && answer->status == 200 &&
                !posted_.exchange(true))
                failing_ = true;
            // Checked after the flag is set, so the post that started the failing gets the 500
            // itself although its record is stored. Requests that follow are still forwarded, and
            // just their answers are replaced.
            if (failing_) {
                res.status = 500;
                res.set_content(
                    R"({"error":"InternalServerError","message":"Internal Server Error"})",
                    "application/json");
            }
        };
        server_.Get(".*", pass);
        server_.Post(".*", pass);
        // Binding here, before the thread starts, means the port is known by the time the
        // constructor returns and url() can be asked.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FailingAfterPosting() {
        // Stopping ends listen_after_bind(), which lets the join return; a thread still joinable
        // at its destruction would end the program.
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Leaves `posted_` set, so from here on the PDS's own answers come through for good.
    void recover() { failing_ = false; }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Set by the first stored post and not cleared again, unlike `failing_`.
    std::atomic<bool> posted_{false};
    std::atomic<bool> failing_{false};
};

TEST(SocialBluesky, ABadServiceAddressIsRefusedInBlueskyWordsBeforeAnyRequest) {
    const std::pair<const char*, const char*> cases[] = {
        {"   ", "Enter a Bluesky service address."},
        {"https:///path", "Enter a valid Bluesky service address."},
        {"http://bsky.example",
         "Use an https:// address for the Bluesky service. QuilmoSocial does "
         "not sign in over an unencrypted connection."},
    };
    for (const auto& [typed, said] : cases) {
        try {
            BlueskyClient::login("someone.test", "secret", typed);
            // Reached when login accepts the address. It records the failure without ending the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << typed;
        } catch (const ValueError& refused) {
            EXPECT_STREQ(refused.what(), said) << typed;
        }
    }
}

TEST(SocialBluesky, SignInTrimsTheHandleAndAppPassword) {
    auto alice = network_person("alice", SignIn::AppPassword);
    // Spaces surround both handle and password, and the service address ends in two slashes; the
    // account must come out the same as from tidy input.
    const Account account = BlueskyClient::login(
        "  " + alice.handle + " ", " " + alice.app_password + "  ", network_pds() + "//");
    // The slashes have to go before the address is stored, because it is a part of the account key
    // checked below: a second spelling would make a second account.
    EXPECT_EQ(account.instance, network_pds());
    EXPECT_EQ(account.client_id, alice.handle);
    EXPECT_EQ(account.display_name, alice.handle);
    EXPECT_EQ(account.account_id, alice.did);
    EXPECT_FALSE(account.access_token.empty());
    // For a Bluesky account this member holds the session's refresh token, which is what the
    // renewal test below hands to deleteSession.
    EXPECT_FALSE(account.client_secret.empty());
    EXPECT_EQ(account.platform, "bluesky");
    EXPECT_EQ(account_key(account), "bluesky|" + network_pds() + "|" + alice.did);
    EXPECT_THROW(BlueskyClient::login(alice.handle, "wrong", network_pds()), HttpStatusError);
}

TEST(SocialBluesky, AnExpiredTokenIsRenewedOnceEvenForTwoThreadsAndALostSessionSaysSo) {
    auto alice = network_person("alice", SignIn::AppPassword);
    // Makes the access token useless while leaving the refresh token good, so the next request is
    // refused and has to renew. The lock is the one that guards the account between clients.
    auto spoil = [&] {
        std::lock_guard lock(alice.account->lock);
        alice.account->account.access_token = "not-a-token";
    };
    spoil();
    // The call succeeds in spite of the bad token: the session is renewed and the request made
    // again within it. The save count of 1 shows that the new tokens were handed over for storing.
    EXPECT_EQ(alice.client->verify_credentials()["id"], alice.did);
    EXPECT_EQ(*alice.saves, 1);
    EXPECT_NE(alice.account->snapshot().access_token, "not-a-token");

    spoil();
    // A second client on the same SharedAccount, counting its saves in the same place. Whichever
    // thread comes second to the bad token has to notice that the other has replaced it, rather
    // than spend the refresh token again.
    BlueskyClient second(alice.account, [&] { ++*alice.saves; });
    auto a = std::async(std::launch::async, [&] { return alice.client->verify_credentials(); });
    auto b = std::async(std::launch::async, [&] { return second.verify_credentials(); });
    EXPECT_EQ(a.get()["id"], alice.did);
    EXPECT_EQ(b.get()["id"], alice.did);
    EXPECT_EQ(*alice.saves, 2);  // one renewal for both

    // The session deleted on the PDS: the renewal fails and the user is told.
    const std::string refresh = alice.account->snapshot().client_secret;
    // Deleting a session is authorised by the refresh token, not the access token. After this
    // neither token works: the access token is spoiled next, and the refresh token belongs to a
    // session that is gone.
    http_json_request(network_pds() + "/xrpc/com.atproto.server.deleteSession", "POST", refresh);
    spoil();
    try {
        alice.client->verify_credentials();
        FAIL();
    } catch (const BlueskySessionExpired& error) {
        EXPECT_STREQ(error.what(),
                     "Bluesky session has expired. Use Reauthenticate Bluesky Account from More "
                     "Actions.");
    }
    // A failed renewal asks for no save, so the count stays where the shared renewal left it.
    EXPECT_EQ(*alice.saves, 2);
}

TEST(SocialBluesky, PostsCarryByteFacetsAndRepliesCiteRootAndParent) {
    auto alice = network_person("alice", SignIn::AppPassword);
    auto bob = network_person("bob", SignIn::AppPassword);
    // The mention facet carries Bob's DID, so Alice must be able to find him by handle before she
    // posts.
    ASSERT_TRUE(network_eventually(
        [&] { return alice.client->account_lookup(bob.handle)["id"] == bob.did; }));
    PostRequest post;
    post.text =
        "\xF0\x9F\x98\x80 see https://example.test/a. @" + bob.handle + " and @nobody.invalid";
    const Json sent = alice.client->post_status(post);
    EXPECT_EQ(sent["account"]["id"], alice.did);
    // The facets are checked on the stored record, since `sent` is the client's own form of the
    // post.
    const Json record = record_of(alice, sent["id"])["value"];
    // One for the link and one for Bob. The handle nobody.invalid belongs to no account, so it
    // stays plain text without a facet.
    ASSERT_EQ(record["facets"].size(), 2u);
    const Json link = record["facets"][0];
    EXPECT_EQ(link["index"]["byteStart"], 9);  // the emoji is four bytes
    EXPECT_EQ(link["index"]["byteEnd"], 9 + 23);
    EXPECT_EQ(link["features"][0]["$type"], "app.bsky.richtext.facet#link");
    EXPECT_EQ(link["features"][0]["uri"], "https://example.test/a");
    const Json mention = record["facets"][1];
    EXPECT_EQ(mention["features"][0]["$type"], "app.bsky.richtext.facet#mention");
    EXPECT_EQ(mention["features"][0]["did"], bob.did);
    // Counted in UTF-8 bytes: 4 for the emoji, 5 for " see ", 22 for the address, then the full
    // stop and a space, which makes 33.
    EXPECT_EQ(mention["index"]["byteStart"], 9 + 24);

    // A reply cites its parent by address and cid, so Bob has to see the post with its cid before
    // he can answer it.
    ASSERT_TRUE(network_eventually(
        [&] { return !bob.client->get_post(sent["id"])["cid"].get<std::string>().empty(); }));
    PostRequest reply;
    reply.text = "A reply";
    reply.reply_to_id = sent["id"];
    const Json first = bob.client->post_status(reply);
    ASSERT_TRUE(network_eventually(
        [&] { return !alice.client->get_post(first["id"])["cid"].get<std::string>().empty(); }));
    reply.text = "A reply to the reply";
    // Answering a reply is what tells root and parent apart: for a first-level reply both would be
    // the same post.
    reply.reply_to_id = first["id"];
    const Json second = alice.client->post_status(reply);
    const Json cited = record_of(alice, second["id"])["value"]["reply"];
    // The root stays the post that opened the thread, while the parent is the reply being
    // answered.
    EXPECT_EQ(cited["root"]["uri"], sent["id"]);
    EXPECT_EQ(cited["parent"]["uri"], first["id"]);
    EXPECT_EQ(second["in_reply_to_id"], first["id"]);
    ASSERT_TRUE(
        network_eventually([&] { return alice.client->conversation(second["id"]).size() == 3; }));
    const auto thread = alice.client->conversation(second["id"]);
    // The conversation runs from the root down to the post asked for: the opening post, Bob's
    // reply, then Alice's.
    EXPECT_EQ(thread[0]["id"], sent["id"]);
    EXPECT_EQ(thread[2]["id"], second["id"]);
}

TEST(SocialBluesky, RepostsRepliesAndLikesLandInTheirTimelines) {
    auto alice = network_person("alice", SignIn::AppPassword);
    auto bob = network_person("bob", SignIn::AppPassword);
    auto carol = network_person("carol", SignIn::AppPassword);
    // Bob follows Alice but not Carol, so a post of Carol's reaches his Home through Alice's
    // repost.
    bob.client->follow(alice.did);
    PostRequest post;
    post.text = "Carol writes";
    const Json carols = carol.client->post_status(post);
    ASSERT_TRUE(network_eventually(
        [&] { return !alice.client->get_post(carols["id"])["cid"].get<std::string>().empty(); }));
    alice.client->reblog(carols["id"]);
    Json repost;
    // `repost` stays null until an item with a "reblog" member turns up, and is kept outside the
    // lambda for the checks below.
    ASSERT_TRUE(network_eventually([&] {
        for (const auto& item : bob.client->timeline("Home"))
            if (item.contains("reblog")) repost = item;
        return !repost.is_null();
    }));
    EXPECT_EQ(repost["account"]["id"], alice.did);
    EXPECT_EQ(repost["reblog"]["account"]["id"], carol.did);
    // The item has the original post's id although its account is the one who reposted, so the id
    // alone does not tell a repost from the post.
    EXPECT_EQ(repost["id"], carols["id"]);

    post.text = "Bob writes";
    const Json bobs = bob.client->post_status(post);
    ASSERT_TRUE(network_eventually(
        [&] { return !alice.client->get_post(bobs["id"])["cid"].get<std::string>().empty(); }));
    PostRequest reply;
    reply.text = "Alice answers";
    reply.reply_to_id = bobs["id"];
    alice.client->post_status(reply);
    alice.client->favourite(bobs["id"]);
    // Mentions is expected to hold the reply alone; the like is looked for in Notifications, which
    // carries both kinds.
    ASSERT_TRUE(network_eventually([&] {
        const auto mentions = bob.client->timeline("Mentions");
        return mentions.size() == 1 && mentions[0]["type"] == "reply" &&
               mentions[0]["status"]["content"] == "Alice answers";
    }));
    ASSERT_TRUE(network_eventually([&] {
        for (const auto& n : bob.client->timeline("Notifications"))
            if (n["type"] == "like" && n["account"]["id"] == alice.did) return true;
        return false;
    }));
    ASSERT_TRUE(network_eventually([&] { return !alice.client->timeline("Favourites").empty(); }));
    EXPECT_EQ(alice.client->timeline("Favourites")[0]["id"], bobs["id"]);
}

TEST(SocialBluesky, ADirectMessageGoesThroughTheProxyToTheChatService) {
    auto alice = network_person("alice", SignIn::AppPassword);
    auto bob = network_person("bob", SignIn::AppPassword);
    // The recipient is named by handle in the text, so the lookup must work before the message is
    // sent.
    ASSERT_TRUE(network_eventually(
        [&] { return alice.client->account_lookup(bob.handle)["id"] == bob.did; }));
    PostRequest direct;
    direct.text = "@" + bob.handle + " hello";
    direct.visibility = "direct";
    const Json sent = alice.client->post_status(direct);
    // The leading "@handle" chooses the recipient and is taken off, so "@bob1.test hello" is sent
    // as "hello".
    EXPECT_EQ(sent["text"], "hello");
    // The chat service's log shows whom the proxied call was made for: `iss` is the sender, `aud`
    // the chat service's bare DID, without the "#bsky_chat" that the client's settings add, and
    // `lxm` the method allowed.
    const std::string log = read_all(bluesky_network().chat_log);
    EXPECT_NE(log.find("POST chat.bsky.convo.sendMessage iss=" + alice.did +
                       " aud=" + bluesky_network().chat_did + " lxm=chat.bsky.convo.sendMessage"),
              std::string::npos)
        << log;
    const auto rows = bob.client->timeline("Messages");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"].get<std::string>().rfind("bsky-message:", 0), 0u);
    // A row's id joins conversation and message: conversation "c1" and message "m1" give
    // "bsky-message:c1:m1". The conversation is needed along with the message to find it again.
    EXPECT_EQ(rows[0]["id"], "bsky-message:" + rows[0]["_conversation_id"].get<std::string>() +
                                 ":" + sent["id"].get<std::string>());
    EXPECT_EQ(rows[0]["content"], "hello");
    EXPECT_EQ(rows[0]["visibility"], "direct");
    EXPECT_EQ(rows[0]["account"]["id"], alice.did);
    EXPECT_TRUE(rows[0]["_unread_conversation"].get<bool>());

    PostRequest wrong;
    wrong.text = "hello without a name";
    wrong.visibility = "direct";
    // Without a leading name there is no one to send to, so the text is refused instead of being
    // posted some other way.
    try {
        alice.client->post_status(wrong);
        FAIL();
    } catch (const ValueError& error) {
        EXPECT_STREQ(error.what(), "Enter a Bluesky username followed by the message.");
    }
}

TEST(SocialBluesky, TheWorkerReportsNewItemsOldestFirstAndMissesNoAreaWhenChatIsDown) {
    auto alice = network_person("alice", SignIn::AppPassword);
    auto bob = network_person("bob", SignIn::AppPassword);
    bob.client->follow(alice.did);
    PostRequest post;
    post.text = "Before the worker";
    const Json before = alice.client->post_status(post);
    // This post must be in Home before the worker starts; otherwise its arrival later would count
    // as new and upset the expected events.
    ASSERT_TRUE(network_eventually([&] { return !bob.client->timeline("Home").empty(); }));

    post.text = "Bob's own";
    const Json bobs = bob.client->post_status(post);
    auto carol = network_person("carol", SignIn::AppPassword);
    // Carol answers this post further down, so she has to see it first.
    ASSERT_TRUE(network_eventually(
        [&] { return !carol.client->get_post(bobs["id"])["cid"].get<std::string>().empty(); }));

    // The worker waits on this clock, so it polls when the test advances it and not as real time
    // passes.
    auto clock = std::make_shared<ManualClock>();
    auto queue = std::make_shared<StreamEventQueue>();
    auto stop = std::make_shared<StopEvent>(clock);
    BlueskyPollingWorker worker(bob.account, queue, stop);
    worker.start();
    // A worker waiting on the clock has finished its first poll, which makes the empty queue below
    // a result and not just an early look.
    ASSERT_TRUE(clock->wait_until_waiting(1, 20s));
    EXPECT_EQ(queue->size(), 0u);  // the first poll only learns

    post.text = "New one";
    const Json one = alice.client->post_status(post);
    post.text = "New two";
    const Json two = alice.client->post_status(post);
    // Four posts: the one from before, Bob's own and the two new ones. Waiting for them puts both
    // new posts into a single poll, which the check of their order depends on.
    ASSERT_TRUE(network_eventually([&] { return bob.client->timeline("Home").size() >= 4; }));
    // Someone Bob does not follow answers: a notification, not a Home post.
    PostRequest reply;
    reply.text = "Reply to Bob";
    reply.reply_to_id = bobs["id"];
    carol.client->post_status(reply);
    ASSERT_TRUE(network_eventually([&] { return bob.client->timeline("Mentions").size() == 1; }));

    // The chat service down for Bob's poll: the file makes it drop his calls, and
    // only his, since other tests use the service at the same time.
    struct ChatDown {
        fs::path file = bluesky_network().run / "chat.down";
        explicit ChatDown(const std::string& did) { write_all(file, did + "\n"); }
        // Removed by the destructor, so the service comes back for Bob even when an ASSERT leaves
        // the test early.
        ~ChatDown() { fs::remove(file); }
    };
    {
        ChatDown down(bob.did);
        clock->advance(45s);
        ASSERT_TRUE(queue->wait_for_size(3, 20s));
        // Three events in the queue do not mean the poll is over. Waiting until the worker is back
        // on the clock keeps the chat service down for the whole of it.
        ASSERT_TRUE(clock->wait_until_waiting(1, 20s));
    }
    std::vector<std::string> kinds;
    std::vector<std::string> ids;
    for (const auto& event : queue->take(20)) {
        kinds.push_back(event.event);
        // The test does not know the notification's own id, so its type stands in for it in the
        // list.
        ids.push_back(event.event == "notification" ? event.data["type"].get<std::string>()
                                                    : event.data["id"].get<std::string>());
        EXPECT_EQ(event.account_key, account_key(bob.account->snapshot()));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"update", "update", "notification"}));
    // Oldest first: the service's order (newest first) read backwards. Posts of
    // one second may come in either order from the service.
    std::vector<std::string> service_order;
    for (const auto& item : bob.client->timeline("Home"))
        if (item["id"] == one["id"] || item["id"] == two["id"]) service_order.push_back(item["id"]);
    ASSERT_EQ(service_order.size(), 2u);
    // `service_order` is newest first, so index 1 is the older post and has to be reported first.
    // The reply follows because Home's events come before the notifications.
    EXPECT_EQ(ids, (std::vector<std::string>{service_order[1], service_order[0], "reply"}));
    stop->set();
    EXPECT_TRUE(worker.join_for(10s));
}

TEST(SocialBluesky, AWorkerLetGoInASlowPollEndsAloneAndNeverHoldsUpItsOwner) {
    auto dora = network_person("dora");
    auto eli = network_person("eli");
    // Dora's service is reached through a forwarder that can go slow.
    const int pds_port = quilmo::base::split_url(network_pds()).port().value_or(0);
    ASSERT_GT(pds_port, 0);
    TcpForwarder forwarder;
    // A copy of Dora's signed-in account with just the address changed: her tokens work through
    // the forwarder, and `dora.client` still goes straight to the PDS.
    Account via = dora.account->snapshot();
    via.instance = "http://127.0.0.1:" + std::to_string(forwarder.start(0, pds_port));

    auto clock = std::make_shared<ManualClock>();
    auto queue = std::make_shared<StreamEventQueue>();
    auto stop = std::make_shared<StopEvent>(clock);
    // Held by pointer so that it can be destroyed in the middle of the test while the other
    // worker, on the same queue and stop event, lives on.
    auto slow =
        std::make_unique<BlueskyPollingWorker>(std::make_shared<SharedAccount>(via), queue, stop);
    BlueskyPollingWorker other(eli.account, queue, stop);
    slow->start();
    other.start();
    // Both first polls must be over before the hold, so that the poll caught by it is the one the
    // clock sets off.
    ASSERT_TRUE(clock->wait_until_waiting(2, 20s));

    // Dora's next poll hangs at the service; Eli's worker waits for its own.
    forwarder.hold();
    clock->advance(45s);
    // A waiting connection proves that a request of Dora's is under way, so the reset below really
    // falls within a poll.
    ASSERT_TRUE(network_eventually([&] { return forwarder.waiting() > 0; }));
    ASSERT_TRUE(clock->wait_until_waiting(1, 20s));
    // The service answers at last, long after the owner let the worker go.
    // The service answers once the owner is done, or at a deadline a join on the
    // poll would meet: a worker that holds its owner up fails the time check.
    std::atomic<bool> owner_done{false};
    // Uses `forwarder` and `owner_done` by reference and has to be joined before the test returns,
    // so no ASSERT may stand between here and the join.
    std::thread late([&] {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!owner_done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        forwarder.release();
    });
    const auto before = std::chrono::steady_clock::now();
    // A destructor that joined the poll would sit here until the release at 20 s, far over the 2 s
    // allowed. `owner_done` is set after the time is taken, so the release cannot shorten what is
    // measured.
    slow.reset();
    const auto took = std::chrono::steady_clock::now() - before;
    owner_done = true;
    late.join();
    EXPECT_LT(took, 2s) << "letting a worker go waited for its poll";
    EXPECT_FALSE(stop->is_set()) << "letting one worker go stopped every account's";
    // Eli's worker still polls at its time and ends at the shared stop.
    EXPECT_TRUE(clock->wait_until_waiting(1, 20s));
    stop->set();
    EXPECT_TRUE(other.join_for(10s));
}

TEST(SocialBluesky, AnInterestRanksProfileMatchesAbovePostersAndJoinsTheirReasons) {
    std::string subject = "quilmo";
    static std::mt19937 random(std::random_device{}());
    // Six random letters make the subject this test's own, so posts and handles of other tests on
    // the shared network do not match it.
    for (int i = 0; i < 6; ++i) subject += char('a' + random() % 26);
    // The local AppView matches profiles by handle, so the subject leads Alice's handle.
    auto alice = network_person(subject, SignIn::AppPassword);
    auto bob = network_person("bob", SignIn::AppPassword);
    PostRequest post;
    // Alice posts twice and Bob once, so that the number of posts shows in the scores as well as
    // the profile match.
    for (const auto& [who, count] : {std::pair{&alice, 2}, std::pair{&bob, 1}})
        for (int i = 0; i < count; ++i) {
            post.text = "Talking about " + subject + " " + std::to_string(i);
            who->client->post_status(post);
        }
    std::vector<Json> ranked;
    ASSERT_TRUE(network_eventually(
        [&] {
            ranked = bob.client->suggested_follows_for_interest(subject, 2000);
            // Alice's profile match and two posts together score 140, and Bob's single post scores
            // 20. Waiting for the full 140 allows for an AppView that has taken in just some of
            // the posts.
            return ranked.size() == 2 && ranked[0]["_discovery_score"] == 140;
        },
        20s))
        << Json(ranked).dump();
    // Bob is the one asking and is still in the list, so the ranking does not leave out the asker.
    EXPECT_EQ(ranked[0]["id"], alice.did);
    EXPECT_EQ(ranked[0]["_discovery_reason"], "Profile match; Posted about this subject");
    EXPECT_EQ(ranked[1]["id"], bob.did);
    EXPECT_EQ(ranked[1]["_discovery_score"], 20);
    // A subject of nothing but spaces gives an empty list, not an error.
    EXPECT_TRUE(bob.client->suggested_follows_for_interest("   ").empty());
}

TEST(SocialBluesky, AProfileUpdateKeepsUnknownMembersAndPollsAreRefusedWithoutARequest) {
    auto alice = network_person("alice", SignIn::AppPassword);
    const Json custom{
        {"repo", alice.did},
        {"collection", "app.bsky.actor.profile"},
        {"rkey", "self"},
        {"record",
         {{"$type", "app.bsky.actor.profile"}, {"displayName", "Old"}, {"quilmoNote", "kept"}}}};
    // Written by a direct request, because update_credentials() has no way to set the member
    // "quilmoNote" that the update has to preserve.
    alice.client->request("com.atproto.repo.putRecord", "POST", Form::object(), &custom);
    TempDir dir;
    // Draws a small red PNG with ImageMagick's `convert`, or with python3 where that fails, so the
    // test needs no picture file of its own.
    ASSERT_EQ(
        run_shell("convert -size 4x4 xc:red " + quoted((dir / "face.png").string()) +
                  " 2>/dev/null || python3 -c \"import zlib,struct,sys;"
                  "r=b'\\\\x00'+b'\\\\xff\\\\x00\\\\x00'*4;d=zlib.compress(r*4);"
                  "c=lambda t,b:struct.pack('>I',len(b))+t+b+struct.pack('>I',zlib.crc32(t+b));"
                  "open(sys.argv[1],'wb').write(b'\\\\x89PNG\\\\r\\\\n\\\\x1a\\\\n'+c(b'IHDR',"
                  "struct.pack('>IIBBBBB',4,4,8,2,0,0,0))+c(b'IDAT',d)+c(b'IEND',b''))\" " +
                  quoted((dir / "face.png").string())),
        0);
    const Json me =
        alice.client->update_credentials({{"display_name", "Alice Anew"},
                                          {"note", "About"},
                                          {"avatar_path", (dir / "face.png").string()}});
    EXPECT_EQ(me["id"], alice.did);
    // The stored record is right as soon as the update returns. The AppView's profile follows
    // later, which is why the check after these is retried.
    const Json stored = alice.client->raw_profile_record();
    EXPECT_EQ(stored["quilmoNote"], "kept");
    EXPECT_EQ(stored["displayName"], "Alice Anew");
    EXPECT_TRUE(stored.contains("avatar"));
    ASSERT_TRUE(network_eventually([&] {
        const Json profile = alice.client->raw_profile();
        return profile.value("displayName", "") == "Alice Anew" && profile.contains("avatar");
    }));

    // A client of an address nothing listens on: a request would fail otherwise.
    auto nowhere = std::make_shared<SharedAccount>(
        Account{"http://127.0.0.1:9", "x.test", "r", "a", "x.test", "did:plc:x", "bluesky"});
    BlueskyClient offline(nowhere);
    try {
        // The kind of error is the proof: a call that went out to this address would fail as a
        // connection, not as an unsupported operation.
        offline.vote_poll("poll", {0});
        FAIL();
    } catch (const UnsupportedOperationError& error) {
        EXPECT_STREQ(error.what(), "Polls are not available for Bluesky accounts.");
    }
    PostRequest unlisted;
    unlisted.text = "x";
    unlisted.visibility = "unlisted";
    EXPECT_THROW(offline.post_status(unlisted), UnsupportedOperationError);
    // Lists and pinned posts come back empty, whereas trending tags are refused, so a caller has
    // to be ready for both.
    EXPECT_TRUE(offline.lists().empty());
    EXPECT_TRUE(offline.pinned_statuses("x").empty());
    EXPECT_THROW(offline.trending_tags(), UnsupportedOperationError);
    EXPECT_EQ(create_client(nowhere)->is_bluesky(), true);
}

// The outbox's retry of a post the service kept before its 500 makes it under
// the record key the job chose, finds it there, and counts it as sent: one post.
TEST(SocialBluesky, APostKeptBeforeA500IsOneRecordAfterTheOutboxTriesItAgain) {
    auto gil = network_person("gil");
    FailingAfterPosting front;
    Account account = gil.account->snapshot();
    // The outbox's client goes through the failing front, while `gil.client` keeps its direct way
    // to the PDS for counting the posts at the end.
    account.instance = front.url();
    BlueskyClient client(std::make_shared<SharedAccount>(account));
    TempDir dir;
    auto clock = std::make_shared<ManualClock>();
    OutboxQueue outbox(dir.path, {clock, nullptr});
    QueuedPost post;
    post.text = "Kept once by the service";
    // The key is chosen before the first attempt and kept in the job, so both attempts aim at the
    // same record instead of making one each.
    post.write_key = new_write_key();
    // The job enters the outbox with a 500 as the reason it was queued, so it counts as a failure
    // worth trying again.
    const std::string id = outbox.queue_post(
        HttpStatusError(500, "Internal Server Error", {}, "{}"), post, "k", "Post sent");
    const auto send = [&](const OutboxJob& job) { return send_queued_post(client, job, dir.path); };

    // In this attempt the PDS stores the record, but the front answers 500, so the outbox can't
    // tell and keeps the job.
    EXPECT_EQ(outbox.attempt(id, send).outcome, OutboxQueue::Outcome::Rescheduled);
    front.recover();
    const auto sent = outbox.attempt(id, send);
    ASSERT_EQ(sent.outcome, OutboxQueue::Outcome::Sent) << sent.error;
    // The address ends in the job's own key, which shows that the post reported as sent is the
    // record from the first attempt.
    EXPECT_TRUE(sent.post.value("id", "").ends_with("/" + post.write_key)) << sent.post.dump();

    int copies = 0;
    ASSERT_TRUE(network_eventually([&] {
        // Set back to zero on each try, or a repeated look at the same timeline would add up to
        // more than one copy.
        copies = 0;
        for (const auto& item : gil.client->user_timeline(gil.handle, 20))
            copies += item.value("content", "").find(post.text) != std::string::npos;
        return copies > 0;
    }));
    // The wait ends at one copy or more, so a duplicate shows here as 2.
    EXPECT_EQ(copies, 1);
}

}  // namespace
