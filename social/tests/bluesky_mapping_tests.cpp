// Bluesky's views as the program's shared records, the renewal test and the
// facets that need no lookup; no network.
#include <gtest/gtest.h>

#include "social/core/bluesky_client.h"

using namespace quilmo::social;

namespace {

// Builds a post view whose did, cid and handle all derive from one name: "carol" gives
// did:plc:carol, cid-carol and carol.test. The fixed indexedAt differs from the createdAt used
// below, which shows which of the two is taken.
Json view(const std::string& uri, const std::string& handle, const Json& record) {
    return Json{{"uri", uri},
                {"cid", "cid-" + handle},
                {"author", {{"did", "did:plc:" + handle}, {"handle", handle + ".test"}}},
                {"record", record},
                {"indexedAt", "2026-03-05T09:00:00Z"}};
}

TEST(SocialBlueskyMapping, PostsRepostsAndNotificationsTakeTheSharedShapes) {
    Json post = view("at://did:plc:carol/app.bsky.feed.post/abc", "carol",
                     {{"text", "Hello"},
                      {"createdAt", "2026-03-05T08:00:00Z"},
                      {"reply",
                       {{"root", {{"uri", "at://root"}, {"cid", "r"}}},
                        {"parent", {{"uri", "at://parent"}, {"cid", "p"}}}}}});
    // The first image has every field. The second has a thumbnail alone, so its url falls back to
    // that and its description becomes an empty string instead of being absent.
    post["embed"] = {{"images",
                      {{{"fullsize", "https://img/1"}, {"thumb", "https://t/1"}, {"alt", "one"}},
                       {{"thumb", "https://t/2"}}}}};
    post["likeCount"] = 3;
    const Json status = status_from_post(post);
    EXPECT_EQ(status["id"], "at://did:plc:carol/app.bsky.feed.post/abc");
    EXPECT_EQ(status["url"], "https://bsky.app/profile/carol.test/post/abc");
    EXPECT_EQ(status["content"], "Hello");
    EXPECT_EQ(status["created_at"], "2026-03-05T08:00:00Z");
    EXPECT_EQ(status["visibility"], "public");
    EXPECT_EQ(status["favourites_count"], 3);
    // The view carries no repost count, and a missing count reads as 0.
    EXPECT_EQ(status["reblogs_count"], 0);
    EXPECT_EQ(status["in_reply_to_id"], "at://parent");
    EXPECT_EQ(status["_reply_root"]["uri"], "at://root");
    ASSERT_EQ(status["media_attachments"].size(), 2u);
    EXPECT_EQ(status["media_attachments"][0]["url"], "https://img/1");
    EXPECT_EQ(status["media_attachments"][1]["url"], "https://t/2");
    EXPECT_EQ(status["media_attachments"][1]["description"], "");
    EXPECT_FALSE(status.contains("reblog"));

    // A repost becomes an outer status by the account that reposted, with the original under
    // "reblog". Both carry the same id, so the id alone does not tell a repost from its post.
    const Json repost =
        status_from_feed_item({{"post", post},
                               {"reason",
                                {{"$type", "app.bsky.feed.defs#reasonRepost"},
                                 {"by", {{"did", "did:plc:alice"}, {"handle", "alice.test"}}}}}});
    EXPECT_EQ(repost["account"]["id"], "did:plc:alice");
    EXPECT_EQ(repost["reblog"]["account"]["id"], "did:plc:carol");
    EXPECT_EQ(repost["id"], status["id"]);
    // A reason other than a repost adds no wrapper: the pinned post comes out as a plain status.
    const Json pinned = status_from_feed_item(
        {{"post", post}, {"reason", {{"$type", "app.bsky.feed.defs#reasonPin"}}}});
    EXPECT_FALSE(pinned.contains("reblog"));

    // With an empty text in the record, the text of "value" is used.
    Json empty_text = view("at://x/app.bsky.feed.post/1", "dan", {{"text", ""}});
    empty_text["value"] = {{"text", "From the value"}};
    EXPECT_EQ(status_from_post(empty_text)["content"], "From the value");
    Json quoting = view("at://x/app.bsky.feed.post/2", "dan", {{"text", "Look"}});
    // A quoted record without a value, such as one that is gone, gives no quoted_status at all;
    // once it has a value, the quote appears.
    quoting["embed"] = {{"record", {{"uri", "at://gone"}}}};
    EXPECT_FALSE(status_from_post(quoting).contains("quoted_status"));
    quoting["embed"]["record"]["value"] = {{"text", "Quoted words"}};
    EXPECT_EQ(status_from_post(quoting)["quoted_status"]["content"], "Quoted words");

    // A notification without a record still gets a status, with the notification's own uri as id
    // and empty content, so readers of the row find the fields they expect. Without a reason its
    // type is the plain "notification".
    const Json like = notification_from_item({{"uri", "at://x/app.bsky.feed.like/9"},
                                              {"author", {{"did", "did:plc:eve"}}},
                                              {"indexedAt", "t"}});
    EXPECT_EQ(like["type"], "notification");
    EXPECT_EQ(like["status"]["id"], "at://x/app.bsky.feed.like/9");
    EXPECT_EQ(like["status"]["content"], "");

    const Json bare = profile_to_account({{"did", "did:plc:f"}, {"handle", "f.test"}});
    // The handle stands in for a missing display name. Missing counts become empty strings here,
    // unlike the 0 of a post's counts.
    EXPECT_EQ(bare["display_name"], "f.test");
    EXPECT_EQ(bare["followers_count"], "");
    EXPECT_EQ(bare["statuses_count"], "");
    EXPECT_EQ(bare["url"], "https://bsky.app/profile/f.test");
    // Escaping works on UTF-8 bytes: the two bytes of the accented letter become %C3%A9 and the
    // space %20.
    EXPECT_EQ(bluesky_hashtag_link("caf\xC3\xA9 b"), "https://bsky.app/hashtag/caf%C3%A9%20b");
}

TEST(SocialBlueskyMapping, MessageRowsNameTheSenderOrItsDid) {
    // The sender inside the last message has a did and nothing else, so its handle must be looked
    // up among the members. The row id joins the conversation id and the message id: c1 and m7.
    const Json convo = {{"id", "c1"},
                        {"members", {{{"did", "did:plc:a"}, {"handle", "a.test"}}}},
                        {"unreadCount", 2},
                        {"lastMessage",
                         {{"id", "m7"},
                          {"text", "hi"},
                          {"sender", {{"did", "did:plc:a"}}},
                          {"sentAt", "2026-03-05T10:00:00Z"}}}};
    const Json row = message_row(convo);
    EXPECT_EQ(row["id"], "bsky-message:c1:m7");
    EXPECT_EQ(row["account"]["acct"], "a.test");
    EXPECT_TRUE(row["_unread_conversation"].get<bool>());
    EXPECT_EQ(row["visibility"], "direct");
    Json stranger = convo;
    // An empty did matches no member and gives "Unknown"; a missing unread count means the
    // conversation is read.
    stranger["lastMessage"]["sender"]["did"] = "";
    stranger.erase("unreadCount");
    const Json unknown = message_row(stranger);
    EXPECT_EQ(unknown["account"]["display_name"], "Unknown");
    EXPECT_FALSE(unknown["_unread_conversation"].get<bool>());
}

TEST(SocialBlueskyMapping, RenewalIsForExpiredSessionsOnly) {
    auto account = std::make_shared<SharedAccount>(Account{
        "http://127.0.0.1:9", "a.test", "refresh", "access", "a.test", "did:plc:a", "bluesky"});
    BlueskyClient client(account);
    // A 401 calls for renewal whatever its body. A 400 does so for three error names and for a
    // body that is not JSON, but not for an empty one. The same ExpiredToken under a 403 does not
    // count.
    const struct {
        int code;
        std::string body;
        bool renew;
    } cases[] = {
        {401, "", true},
        {403, "{\"error\": \"ExpiredToken\"}", false},
        {500, "", false},
        {400, "{\"error\": \"ExpiredToken\"}", true},
        {400, "{\"error\": \"InvalidToken\"}", true},
        {400, "{\"error\": \"AuthMissing\"}", true},
        {400, "{\"error\": \"InvalidRequest\"}", false},
        {400, "", false},
        {400, "<html>", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client.should_refresh_after_error(HttpStatusError(c.code, "", {}, c.body)),
                  c.renew)
            << c.code << " " << c.body;
    // Without this value there is nothing to renew with, so the 401 that gave true above now gives
    // false.
    account->account.client_secret.clear();
    EXPECT_FALSE(client.should_refresh_after_error(HttpStatusError(401, "", {}, "")));
}

TEST(SocialBlueskyMapping, LinkFacetsCountBytesAndAnAtInsideALinkIsNoMention) {
    auto account = std::make_shared<SharedAccount>(
        Account{"http://127.0.0.1:9", "a.test", "", "access", "a.test", "did:plc:a", "bluesky"});
    BlueskyClient client(account);  // nothing listens there: a lookup fails and is skipped
    const Json facets = client.facets_for_text(
        "caf\xC3\xA9 https://x.test/@bob?q=1). mail me@home.test, or @nobody.test");
    ASSERT_EQ(facets.size(), 1u);
    // The accented letter takes two bytes, so the link starts at byte 6 where a count of
    // characters would give 5. The link itself is 23 bytes long and the two characters after it
    // make 25, while the uri is stored without them.
    EXPECT_EQ(facets[0]["index"]["byteStart"], 6);
    EXPECT_EQ(facets[0]["index"]["byteEnd"], 6 + 25);  // the ")." stays in the range
    EXPECT_EQ(facets[0]["features"][0]["uri"], "https://x.test/@bob?q=1");
    EXPECT_TRUE(client.facets_for_text("no links").empty());
}

}  // namespace
