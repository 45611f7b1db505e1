// The nickname rule and the local filter rule over post records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "social/core/bluesky_client.h"
#include "social/core/local_filter_rules.h"
#include "social/core/nickname_rules.h"

using namespace quilmo::social;
using nlohmann::ordered_json;

namespace {

// Checks two functions over JSON records: one puts nicknames into text, the other decides whether
// a local filter hides a row. The helpers here build a nickname pair, a Mastodon-shaped post and a
// one-element filter list, and the tests alter single fields of these before asking for a verdict.
// The user's own account id goes in as the last argument, so one and the same post can count as
// the user's own, as a reply to the user or as someone else's. Later tests put the same questions
// to records of both networks and compare the filter's lower-casing with the base library's.
ordered_json nick(const char* original, const char* substitute) {
    return {{"original", original}, {"substitute", substitute}};
}

// Both reply fields are null and there is no media, so the post counts as an original one until a
// test sets those fields. The display name is the handle plus " Name", which lets a search for
// "BOB NAME" match the display name and not the handle.
ordered_json post(const std::string& id, const std::string& author_id, const std::string& name,
                  const std::string& content) {
    return {{"id", id},
            {"content", "<p>" + content + "</p>"},
            {"in_reply_to_id", nullptr},
            {"in_reply_to_account_id", nullptr},
            {"media_attachments", ordered_json::array()},
            {"account", {{"id", author_id}, {"acct", name}, {"display_name", name + " Name"}}}};
}

// The kinds become an object of true flags; with none given the object stays empty. An empty text
// together with empty flags therefore makes a filter without any condition. The result is an array
// because the function under test takes the whole list of filters.
ordered_json filter(const std::string& text, std::vector<std::string> categories = {}) {
    ordered_json flags = ordered_json::object();
    for (const auto& c : categories) flags[c] = true;
    return ordered_json::array({{{"id", "f"},
                                 {"name", "F"},
                                 {"enabled", true},
                                 {"contains_text", text},
                                 {"categories", flags},
                                 {"action", "hide"}}});
}

// Originals are found inside words too: "al" turns "normal Alice" into "normAL ALice". Characters
// such as ".", "+" and "(" match only themselves, and case is ignored beyond ASCII, as the
// accented capital shows. A pair with an empty original or an empty substitute is skipped, as is
// an entry that is no object, so "xy" keeps its y instead of losing it.
TEST(SocialNicknameRules, LongestFirstLiteralCaseIgnoredInsideWords) {
    const struct {
        ordered_json nicknames;
        const char* text;
        const char* expected;
    } cases[] = {
        {{nick("al", "AL")}, "normal Alice", "normAL ALice"},
        // The longer original first; the shorter one then works on what it left,
        // inside the substitute too.
        {{nick("bob", "B"), nick("bobby tables", "bob the kid")},
         "Bobby Tables and BOB",
         "B the kid and B"},
        {{nick(".", "dot")}, "a.b c", "adotb c"},
        {{nick("a+", "x"), nick("(", "[")}, "a+ aa (", "x aa ["},
        {{nick("\xC3\x89mile", "Emil")}, "\xC3\xA9mile!", "Emil!"},
        {{nick("", "x"), nick("y", ""), ordered_json("junk")}, "xy", "xy"},
        // The substitute is taken literally.
        {{nick("ann", "$1\\0")}, "Ann", "$1\\0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(apply_nickname_rules(c.text, c.nicknames), c.expected) << c.text;
}

// Both halves are trimmed before they are judged, so the original " " becomes empty and its pair
// is dropped, like the one without a substitute and the bare 3. The member "extra" does not
// survive either.
TEST(SocialNicknameRules, StoredPairsAreTrimmedAndWhole) {
    const auto stored = cleaned_nicknames(
        ordered_json::array({nick("  al ", " Alan  "),
                             nick(" ", "x"),
                             nick("x", ""),
                             3,
                             {{"original", "b"}, {"substitute", "B"}, {"extra", 1}}}));
    // Comparing the dumped text also fixes the member order, since ordered_json keeps members as
    // they were inserted.
    EXPECT_EQ(stored.dump(),
              R"([{"original":"al","substitute":"Alan"},{"original":"b","substitute":"B"}])");
    EXPECT_EQ(cleaned_nicknames(ordered_json::object()), ordered_json::array());
}

TEST(SocialLocalFilterRules, TextIsFoundInAuthorHandleTextBoostAndQuote) {
    auto party = post("1", "20", "bob", "Party tonight");
    // "art" lies inside "Party": the text matches anywhere in a word.
    EXPECT_TRUE(is_hidden_by_local_filters(filter("art"), party, "10"));
    EXPECT_TRUE(is_hidden_by_local_filters(filter("BOB NAME"), party, "10"));
    // "lunch" is in neither the names nor the content, which shows that the matches above are not
    // the default answer.
    EXPECT_FALSE(is_hidden_by_local_filters(filter("lunch"), party, "10"));

    // The booster's own content is empty, so "evening" can only be found by looking into the
    // boosted post.
    auto boost = post("2", "30", "carol", "");
    boost["reblog"] = post("3", "40", "dave", "Quiet evening");
    EXPECT_TRUE(is_hidden_by_local_filters(filter("evening"), boost, "10"));
    EXPECT_TRUE(is_hidden_by_local_filters(filter("dave"), boost, "10"));

    auto quoting = post("4", "20", "bob", "Look");
    // The quoted post sits one level deeper than a boosted one, under quoted_status inside the
    // quote object. The text search has to go down there, since "Look" does not contain
    // "sunflower".
    quoting["quote"] = {{"state", "accepted"},
                        {"quoted_status", post("5", "50", "erin", "Sunflowers")}};
    EXPECT_TRUE(is_hidden_by_local_filters(filter("sunflower"), quoting, "10"));
    EXPECT_TRUE(is_hidden_by_local_filters(filter("", {"quote_posts"}), quoting, "10"));
}

TEST(SocialLocalFilterRules, CategoriesJudgeTheShownPost) {
    auto original = post("1", "20", "bob", "Hi");
    auto boost = post("2", "30", "carol", "");
    boost["reblog"] = original;
    // A reply is sorted by the account it answers. This one answers account 10, so it is a reply
    // to the user only when the own id is 10.
    auto to_me = post("3", "20", "bob", "Re");
    to_me["in_reply_to_id"] = "9";
    to_me["in_reply_to_account_id"] = "10";
    // Bob, account 20, answers account 20, that is himself. This makes the post a thread and not a
    // reply to others.
    auto thread = post("4", "20", "bob", "More");
    thread["in_reply_to_id"] = "1";
    thread["in_reply_to_account_id"] = "20";
    auto mine = post("5", "10", "me", "Mine");
    auto with_media = post("6", "20", "bob", "Pic");
    with_media["media_attachments"] = ordered_json::array({{{"type", "image"}}});

    // The rows refer to the records above instead of copying them, so those must outlive the
    // table.
    const struct {
        const ordered_json& item;
        const char* category;
        // The empty string stands for an own id that is not known. With it, the reply to account
        // 10 falls under replies_to_others and account 10's own post is no longer one of
        // your_posts.
        const char* own;
        bool hidden;
    } cases[] = {
        {original, "original_posts", "10", true},
        {boost, "boosts", "10", true},
        {boost, "original_posts", "10", false},
        {to_me, "replies_to_me", "10", true},
        {to_me, "replies_to_others", "10", false},
        {to_me, "replies_to_me", "", false},
        {to_me, "replies_to_others", "", true},
        {thread, "threads", "10", true},
        {thread, "replies_to_others", "10", false},
        {thread, "replies_to_me", "20", false},
        {mine, "your_posts", "10", true},
        {mine, "your_posts", "", false},
        {thread, "your_replies", "20", true},
        {with_media, "posts_with_media", "10", true},
        {with_media, "posts_without_media", "10", false},
        {original, "posts_without_media", "10", true},
        {original, "no_such_kind", "10", false},
    };
    // With an empty text the kind alone decides. Own id 20 shows how kinds overlap: the thread
    // then counts as your_replies but still not as replies_to_me, although it answers account 20.
    // A kind that is not known, such as no_such_kind, hides nothing. The failure message reads the
    // id through a const reference, which requires that each record has one.
    for (const auto& c : cases)
        EXPECT_EQ(is_hidden_by_local_filters(filter("", {c.category}), c.item, c.own), c.hidden)
            << c.category << " own=" << c.own << " item " << c.item["id"];

    // Text and kind together must both hold.
    EXPECT_TRUE(is_hidden_by_local_filters(filter("hi", {"original_posts"}), original, "10"));
    // "hi" is in the post, but the post is no boost, so one of the two conditions fails and it
    // stays visible.
    EXPECT_FALSE(is_hidden_by_local_filters(filter("hi", {"boosts"}), original, "10"));
}

TEST(SocialLocalFilterRules, WhatIsNeverHidden) {
    // The empty filter must be treated as having no condition. An empty string is contained in
    // every text, so a plain search for it would hide all posts.
    auto p = post("1", "20", "bob", "Party");
    // Neither text nor kind; a disabled filter.
    EXPECT_FALSE(is_hidden_by_local_filters(filter(""), p, "10"));
    auto disabled = filter("party");
    // The text "party" would match this post, so only the flag keeps it visible.
    disabled[0]["enabled"] = false;
    EXPECT_FALSE(is_hidden_by_local_filters(disabled, p, "10"));
    // A user row, a notification without a post; one with a post is judged on it.
    const ordered_json user_row = {{"_result_type", "user"}, {"account", p["account"]}};
    // The account's handle is "bob", so the text would match if the row were judged like a post.
    EXPECT_FALSE(is_hidden_by_local_filters(filter("bob"), user_row, "10"));
    const ordered_json follow = {{"id", "n1"}, {"type", "follow"}, {"account", p["account"]}};
    // The same holds for the follow: it carries bob's account but has no status to judge.
    EXPECT_FALSE(is_hidden_by_local_filters(filter("bob"), follow, "10"));
    const ordered_json mention = {
        {"id", "n2"}, {"type", "mention"}, {"account", p["account"]}, {"status", p}};
    EXPECT_TRUE(is_hidden_by_local_filters(filter("party"), mention, "10"));
    // The list's wrappers: a follow's stands in for its own record, never hidden;
    // a mention's is judged on its post.
    const ordered_json wrapped_follow = {{"notification", follow}, {"status", follow}};
    // Here the status member is the follow record itself, with bob's account in it. The mere
    // presence of a status is therefore not enough to have a row judged.
    EXPECT_FALSE(is_hidden_by_local_filters(filter("bob"), wrapped_follow, "10"));
    const ordered_json wrapped_mention = {{"notification", mention}, {"status", p}};
    EXPECT_TRUE(is_hidden_by_local_filters(filter("party"), wrapped_mention, "10"));
}

TEST(SocialLocalFilterRules, RecordsOfBothNetworksAreJudgedAlike) {
    // Mastodon's records as its API gives them, Bluesky's as its feed items map.
    const auto bluesky = [](const std::string& rkey, const std::string& author,
                            const std::string& text, const std::string& parent_author = "",
                            const std::string& booster = "") {
        // The builder makes a raw feed item and leaves the mapping to status_from_feed_item, so
        // the verdicts below depend on that mapping as well.
        ordered_json record{{"text", text}, {"createdAt", "2026-03-05T08:00:00Z"}};
        // The answered author appears nowhere in the item except inside these addresses. To tell a
        // thread from a reply to the user, the mapping has to take the account from the address:
        // "me" gives did:plc:me, which equals the own id used for Bluesky below.
        if (!parent_author.empty())
            record["reply"] = {
                {"root", {{"uri", "at://did:plc:" + parent_author + "/app.bsky.feed.post/r"}}},
                {"parent", {{"uri", "at://did:plc:" + parent_author + "/app.bsky.feed.post/p"}}}};
        ordered_json item{
            {"post",
             {{"uri", "at://did:plc:" + author + "/app.bsky.feed.post/" + rkey},
              {"cid", "c" + rkey},
              {"author", {{"did", "did:plc:" + author}, {"handle", author + ".test"}}},
              {"record", record},
              {"indexedAt", "2026-03-05T09:00:00Z"}}}};
        // The post keeps its own author; the account that reposted it is named only in the reason.
        if (!booster.empty())
            item["reason"] = {
                {"$type", "app.bsky.feed.defs#reasonRepost"},
                {"by", {{"did", "did:plc:" + booster}, {"handle", booster + ".test"}}}};
        return status_from_feed_item(item);
    };
    const auto mastodon = [](const std::string& id, const std::string& author,
                             const std::string& text, const std::string& parent_author = "",
                             const std::string& booster = "") {
        // The author's name serves as both id and handle, so "bob" and "me" can be compared
        // directly as account ids.
        auto status = post(id, author, author, text);
        if (!parent_author.empty()) {
            status["in_reply_to_id"] = "99";
            status["in_reply_to_account_id"] = parent_author;
        }
        // For a boost the finished post becomes the reblog of an empty outer post. The outer id
        // gets a "b" appended so that the two ids differ.
        if (booster.empty()) return status;
        auto boost = post(id + "b", booster, booster, "");
        boost["reblog"] = status;
        return boost;
    };
    // Both lambdas fit one signature through std::function, which does not carry default arguments
    // over. That is why the calls below pass all five strings, empty ones included.
    struct Network {
        const char* name;
        std::function<ordered_json(const std::string&, const std::string&, const std::string&,
                                   const std::string&, const std::string&)>
            make;
        // The own id has the form in which the network's records name accounts: a bare name for
        // the Mastodon records, the full DID for Bluesky.
        std::string me;
    };
    for (const Network& n :
         {Network{"Mastodon", mastodon, "me"}, Network{"Bluesky", bluesky, "did:plc:me"}}) {
        // Names the network in a failure message, since both run through the same checks.
        SCOPED_TRACE(n.name);
        const auto party = n.make("1", "bob", "Party tonight", "", "");
        const auto repost = n.make("2", "bob", "Quiet", "", "carol");
        const auto self_reply = n.make("3", "bob", "And more", "bob", "");
        const auto to_me = n.make("4", "bob", "Yes", "me", "");
        const auto mine = n.make("5", "me", "Mine", "", "");
        EXPECT_TRUE(is_hidden_by_local_filters(filter("art"), party, n.me));
        EXPECT_TRUE(is_hidden_by_local_filters(filter("", {"boosts"}), repost, n.me));
        EXPECT_FALSE(is_hidden_by_local_filters(filter("", {"original_posts"}), repost, n.me));
        EXPECT_TRUE(is_hidden_by_local_filters(filter("", {"threads"}), self_reply, n.me));
        // A reply to oneself must be a thread and nothing else among these kinds, on both
        // networks.
        for (const char* other : {"replies_to_others", "replies_to_me", "original_posts"})
            EXPECT_FALSE(is_hidden_by_local_filters(filter("", {other}), self_reply, n.me))
                << other;
        EXPECT_TRUE(is_hidden_by_local_filters(filter("", {"replies_to_me"}), to_me, n.me));
        EXPECT_TRUE(is_hidden_by_local_filters(filter("", {"your_posts"}), mine, n.me));
        // Without the own id the kinds about the user never apply.
        for (const char* kind : {"replies_to_me", "your_posts", "your_replies"})
            for (const auto* item : {&to_me, &mine})
                EXPECT_FALSE(is_hidden_by_local_filters(filter("", {kind}), *item, "")) << kind;
        EXPECT_FALSE(is_hidden_by_local_filters(filter(""), party, n.me));
    }
}

// No expected texts are written out; the filter's own lower-casing must equal that of the base
// library, byte for byte.
TEST(SocialLocalFilterRules, LowerCaseIsUnicodesFullMapping) {
    // These samples are hard for a mapping that works byte by byte or one to one: a dotted capital
    // I, which the full mapping lowers to two code points, a Greek sigma at the end and at the
    // start of a word, a byte that is not valid UTF-8, the empty string and a four-byte character.
    for (const std::string& text :
         std::vector<std::string>{"Party AT Ümit's", "\xC4\xB0stanbul",
                                  "\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91", "\xE2\x84\xAA", "ÀÉÎÕÜ ǅ Ａ",
                                  std::string("bad \xFF byte"), "", "\xF0\x9D\x90\x80 math"})
        EXPECT_EQ(local_filter_lower(text), quilmo::base::to_lower_unicode(text)) << text;
}

}  // namespace
