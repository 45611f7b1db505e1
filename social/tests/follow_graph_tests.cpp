// Follow-graph keys: a name is one person only on its own server, the
// differences keep a same-named user of another server, and the own account is
// left out by its id, its stored name or the server's own record.
#include <gtest/gtest.h>

#include "social/commands/follow_graph.h"

namespace {

using namespace quilmo::social;
using Json = nlohmann::ordered_json;

const FollowGraphServer HOME{"home.social", false};

Json person(const std::string& id, const std::string& acct, const std::string& url = "") {
    Json account{{"id", id}, {"acct", acct}, {"username", acct.substr(0, acct.find('@'))}};
    if (!url.empty()) account["url"] = url;
    return account;
}

std::vector<std::string> ids(const std::vector<Json>& accounts) {
    std::vector<std::string> out;
    for (const auto& account : accounts) out.push_back(account["id"]);
    return out;
}

TEST(SocialFollowGraph, KeysQualifyEveryNameWithItsServer) {
    const struct {
        Json account;
        FollowGraphServer server;
        std::vector<std::string> keys;
    } cases[] = {
        // A local name belongs to its profile's server.
        {person("1", "Bob", "https://home.social/@Bob"), HOME, {"id:1", "bob@home.social"}},
        // A remote name keeps its own server; the username alone belongs to the profile's.
        {person("2", "@bob@Other.Example", "https://other.example/@bob"),
         HOME,
         {"id:2", "bob@other.example"}},
        // No profile address: the server that gave the record.
        {Json{{"id", 3}, {"acct", "  ÉLISE "}}, HOME, {"id:3", "élise@home.social"}},
        // Nothing tells the server: the bare name meets only another bare name.
        {Json{{"acct", "carol"}}, FollowGraphServer{}, {"name:carol"}},
        // A Bluesky handle is one person wherever it is seen.
        {Json{{"id", "did:plc:Abc"},
              {"acct", "bob.test"},
              {"url", "https://bsky.app/profile/bob.test"}},
         FollowGraphServer{"pds.test", true},
         {"id:did:plc:abc", "handle:bob.test"}},
        // Empty values, an address without a path and "@" alone give no key.
        {Json{{"id", ""}, {"acct", "@"}, {"url", "https://x.example/"}}, HOME, {}},
    };
    for (const auto& c : cases) {
        auto keys = follow_graph_account_keys(c.account, c.server);
        std::sort(keys.begin(), keys.end());
        auto expected = c.keys;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected) << c.account.dump();
    }
}

TEST(SocialFollowGraph, DifferencesKeepSameNamedUsersOfOtherServersInOrder) {
    const std::vector<Json> following = {
        person("10", "bob", "https://home.social/@bob"),
        person("11", "bob@elsewhere.example", "https://elsewhere.example/@bob"),
        person("12", "dana@far.example", "https://far.example/@dana"),
        person("13", "erin", "https://home.social/@erin"),
    };
    const std::vector<Json> followers = {
        // The same bob under another id form: met by his qualified name.
        Json{{"id", "x10"}, {"acct", "BOB@home.social"}},
        person("20", "dana@near.example", "https://near.example/@dana"),
        person("13", "erin", "https://home.social/@erin"),
        person("21", "frank", "https://home.social/@frank"),
    };
    EXPECT_EQ(ids(follow_graph_difference(following, followers, HOME)),
              (std::vector<std::string>{"11", "12"}));
    EXPECT_EQ(ids(follow_graph_difference(followers, following, HOME)),
              (std::vector<std::string>{"20", "21"}));
    EXPECT_TRUE(follow_graph_difference({}, followers, HOME).empty());
    EXPECT_EQ(follow_graph_difference(following, {}, HOME).size(), following.size());
}

TEST(SocialFollowGraph, OwnAccountIsLeftOutButNotItsNamesakeElsewhere) {
    const Account active{"https://Home.Social/", "", "", "", "alice", "109", "mastodon"};
    const Json credentials = person("109", "alice", "https://home.social/@alice");
    const std::vector<Json> accounts = {
        person("1", "bob", "https://home.social/@bob"),
        person("2", "alice@other.example", "https://other.example/@alice"),
        Json{{"acct", "Alice@home.social"}},  // the own account, known by name only
        Json{{"id", "109"}},                  // and by id only
    };

    const auto own = own_follow_graph_keys("109", active, credentials);
    const auto kept =
        exclude_own_account_from_follow_graph(accounts, own, follow_graph_server(active));
    EXPECT_EQ(ids(kept), (std::vector<std::string>{"1", "2"}));

    // The server's record unknown (its request failed): the stored id and name still hold.
    const auto stored = own_follow_graph_keys("", active, Json());
    EXPECT_TRUE(
        follow_graph_account_matches_keys(accounts[2], stored, follow_graph_server(active)));
    EXPECT_TRUE(
        follow_graph_account_matches_keys(accounts[3], stored, follow_graph_server(active)));
    EXPECT_FALSE(
        follow_graph_account_matches_keys(accounts[1], stored, follow_graph_server(active)));
    EXPECT_FALSE(follow_graph_account_matches_keys(accounts[0], {}, HOME));
}

TEST(SocialFollowGraph, TimelineTitlesByKind) {
    EXPECT_EQ(follow_graph_title("following"), "People I Follow");
    EXPECT_EQ(follow_graph_title("followers"), "People Following Me");
    EXPECT_EQ(follow_graph_title("following_not_followers"), "People I Follow Who Don't Follow Me");
    EXPECT_EQ(follow_graph_title("followers_not_following"),
              "People Who Follow Me That I Don't Follow");
    EXPECT_EQ(follow_graph_title("blocked"), "People");
}

}  // namespace
