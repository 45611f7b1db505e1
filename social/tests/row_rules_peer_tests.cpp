// The local filter rule over records as the two networks give them back: posts,
// replies and boosts made on the loopback Mastodon server and on the local
// Bluesky network, read through the clients as a timeline would read them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "social/core/bluesky_client.h"
#include "social/core/local_filter_rules.h"
#include "social/tests/bluesky_network.h"
#include "social/tests/network_test_support.h"

using namespace quilmo::social;
using namespace quilmo::social::testing;
using Json = nlohmann::ordered_json;

namespace {

// The items the rule is held against, found in what the server gave back.
struct PeerRecords {
    std::string own_id;
    Json party;       // "Party tonight", an original post
    Json repost;      // a boost of someone else's post
    Json self_reply;  // a reply to the author's own post
    Json to_me;       // a reply to the user's post
    Json mine;        // the user's own post
    Json user_row;    // a search result that stands for a person
};

bool is_boost(const Json& item) { return item.contains("reblog") && item["reblog"].is_object(); }

// The first item that is no boost and whose text holds `words`.
Json item_with(const std::vector<Json>& items, const std::string& words) {
    for (const auto& item : items)
        if (!is_boost(item) && item.value("content", "").find(words) != std::string::npos)
            return item;
    return Json();
}

Json first_boost(const std::vector<Json>& items) {
    for (const auto& item : items)
        if (is_boost(item)) return item;
    return Json();
}

PostRequest text_post(const std::string& text, const std::string& reply_to = "") {
    PostRequest post;
    post.text = text;
    post.reply_to_id = reply_to;
    return post;
}

PeerRecords mastodon_records(MastodonServer& server) {
    auto& peer = server.peer;
    const auto client_of = [&](const std::string& id, const std::string& name) {
        return create_client(std::make_shared<SharedAccount>(
            Account{peer.url(), "client", "secret", peer.issue_token(id), name, "", "mastodon"}));
    };
    const std::string bob_id = peer.add_account("bob", "Bob");
    const std::string carol_id = peer.add_account("carol", "Carol");
    auto me = create_client(server.account());
    auto bob = client_of(bob_id, "bob");
    auto carol = client_of(carol_id, "carol");

    const Json hello = me->post_status(text_post("Hello from me"));
    me->post_status(text_post("Mine alone"));
    const Json party = bob->post_status(text_post("Party tonight"));
    bob->post_status(text_post("And more on it", party["id"]));
    bob->post_status(text_post("Yes to you", hello["id"]));
    const Json quiet = carol->post_status(text_post("Quiet evening"));
    peer.boost_as(bob_id, quiet["id"]);

    const auto bobs = me->account_statuses(bob_id);
    const auto mine = me->account_statuses(server.reader_id);
    return {me->verify_credentials().value("id", ""),
            item_with(bobs, "Party tonight"),
            first_boost(bobs),
            item_with(bobs, "And more on it"),
            item_with(bobs, "Yes to you"),
            item_with(mine, "Mine alone"),
            me->search("bob", "accounts").at(0)};
}

PeerRecords bluesky_records() {
    NetworkPerson me = network_person("me");
    NetworkPerson bob = network_person("bob");
    NetworkPerson carol = network_person("carol");
    // A reply and a repost need the AppView's view of the post they act on.
    const auto seen = [&](const Json& post) {
        const std::string uri = post["id"];
        EXPECT_TRUE(network_eventually([&] {
            const Json got = *me.client->request("app.bsky.feed.getPosts", "GET",
                                                 Form{{"uris", Json::array({uri})}});
            return got.contains("posts") && !got["posts"].empty();
        })) << uri;
    };
    const Json hello = me.client->post_status(text_post("Hello from me"));
    me.client->post_status(text_post("Mine alone"));
    const Json party = bob.client->post_status(text_post("Party tonight"));
    const Json quiet = carol.client->post_status(text_post("Quiet evening"));
    for (const Json* post : {&hello, &party, &quiet}) seen(*post);
    bob.client->post_status(text_post("And more on it", party["id"]));
    bob.client->post_status(text_post("Yes to you", hello["id"]));
    bob.client->reblog(quiet["id"]);

    std::vector<Json> bobs;
    EXPECT_TRUE(network_eventually([&] {
        bobs = me.client->account_statuses(bob.did);
        return bobs.size() == 4;
    })) << bobs.size();
    std::vector<Json> mine;
    EXPECT_TRUE(network_eventually([&] {
        mine = me.client->account_statuses(me.did);
        return mine.size() == 2;
    }));
    std::vector<Json> people;
    EXPECT_TRUE(network_eventually([&] {
        people = me.client->search(bob.handle, "accounts");
        return !people.empty();
    }));
    return {me.client->verify_credentials().value("id", ""),
            item_with(bobs, "Party tonight"),
            first_boost(bobs),
            item_with(bobs, "And more on it"),
            item_with(bobs, "Yes to you"),
            item_with(mine, "Mine alone"),
            people.empty() ? Json() : people.front()};
}

Json peer_filter(const std::string& text, const std::vector<std::string>& categories = {},
                 bool enabled = true) {
    Json flags = Json::object();
    for (const auto& c : categories) flags[c] = true;
    return Json::array({{{"id", "f"},
                         {"name", "F"},
                         {"enabled", enabled},
                         {"contains_text", text},
                         {"categories", flags},
                         {"action", "hide"}}});
}

void judge(const PeerRecords& r) {
    for (const Json* item : {&r.party, &r.repost, &r.self_reply, &r.to_me, &r.mine, &r.user_row})
        ASSERT_TRUE(item->is_object()) << "a record the peer did not give back";
    ASSERT_FALSE(r.own_id.empty());
    const auto hides = [&](const Json& filters, const Json& item, const std::string& own) {
        return is_hidden_by_local_filters(filters, item, own);
    };
    // Text inside a longer word, letter case aside.
    EXPECT_TRUE(hides(peer_filter("art"), r.party, r.own_id));
    EXPECT_FALSE(hides(peer_filter("lunch"), r.party, r.own_id));
    // A boost is a boost, not an original post.
    EXPECT_TRUE(hides(peer_filter("", {"boosts"}), r.repost, r.own_id));
    EXPECT_FALSE(hides(peer_filter("", {"original_posts"}), r.repost, r.own_id));
    // A reply to oneself is a thread and nothing else.
    EXPECT_TRUE(hides(peer_filter("", {"threads"}), r.self_reply, r.own_id));
    for (const char* other : {"replies_to_others", "replies_to_me", "original_posts"})
        EXPECT_FALSE(hides(peer_filter("", {other}), r.self_reply, r.own_id)) << other;
    EXPECT_TRUE(hides(peer_filter("", {"replies_to_me"}), r.to_me, r.own_id));
    EXPECT_FALSE(hides(peer_filter("", {"replies_to_others"}), r.to_me, r.own_id));
    EXPECT_TRUE(hides(peer_filter("", {"your_posts"}), r.mine, r.own_id));
    // Without the own id the kinds about the user never apply.
    for (const char* kind : {"replies_to_me", "your_posts", "your_replies"})
        for (const Json* item : {&r.to_me, &r.mine})
            EXPECT_FALSE(hides(peer_filter("", {kind}), *item, "")) << kind;
    // Neither text nor kind, a disabled filter and a person's row hide nothing.
    EXPECT_FALSE(hides(peer_filter(""), r.party, r.own_id));
    EXPECT_FALSE(hides(peer_filter("party", {}, false), r.party, r.own_id));
    EXPECT_FALSE(hides(peer_filter("bob"), r.user_row, r.own_id));
}

TEST(SocialLocalFilterPeers, MastodonRecordsAreJudgedAsTheServerGivesThem) {
    MastodonServer server;
    judge(mastodon_records(server));
}

TEST(SocialLocalFilterPeers, BlueskyRecordsAreJudgedAsTheNetworkGivesThem) {
    judge(bluesky_records());
}

}  // namespace
