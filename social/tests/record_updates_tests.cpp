// Record changes on one timeline item: which places of a boost or a
// notification change, how counts move, and the keys that name a person.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "social/timeline/record_updates.h"

using namespace quilmo::social;
using nlohmann::ordered_json;

namespace {

// A notification wrapper around a boost of post 7, as the posts list shows it.
ordered_json wrapped_boost(ordered_json boosted) {
    // The boost is post 8 and the boosted post sits one level further down, so an update has to go
    // through both "status" and "reblog" to reach it.
    return {{"status", {{"id", "8"}, {"reblog", std::move(boosted)}}},
            {"notification", {{"id", "n1"}, {"type", "reblog"}}}};
}

TEST(SocialRecordUpdates, AFavouriteReachesTheBoostedPostInsideAWrapperAndCountsOnce) {
    ordered_json item = wrapped_boost({{"id", "7"},
                                       {"url", "https://x.test/@a/7"},
                                       {"favourites_count", 4},
                                       {"viewer", {{"like", nullptr}}}});
    // The key here is the post's address, not its id. The null "like" counts as not yet
    // favourited, so the count goes from 4 to 5.
    ASSERT_TRUE(update_favourite_state_in_item(item, {"https://x.test/@a/7"}, true));
    // A reference into item, so later updates show through it. ordered_json keeps members in a
    // vector, so adding a key to item or to its status could leave the reference dangling.
    const auto& post = item["status"]["reblog"];
    EXPECT_EQ(post["favourites_count"], 5);
    EXPECT_EQ(post["viewer"]["like"], true);
    EXPECT_EQ(post["favorited"], true);
    // The booster's own record is another post: untouched.
    EXPECT_FALSE(item["status"].contains("favourited"));
    // Met again (the same record in a second list): no second count.
    update_favourite_state_in_item(item, {"7"}, true);
    EXPECT_EQ(post["favourites_count"], 5);
    // The server's answer replaces the fields; nothing matching changes nothing.
    const ordered_json answer{{"id", "7"}, {"favourites_count", 9}, {"content", "new"}};
    // With an answer the count is the server's 9, not 5 - 1 = 4, while the favourited mark still
    // follows the false argument.
    update_favourite_state_in_item(item, {"7"}, false, &answer);
    EXPECT_EQ(post["favourites_count"], 9);
    EXPECT_EQ(post["favourited"], false);
    // Keys must match whole, so "70" does not find post 7, and an empty key matches nothing.
    EXPECT_FALSE(update_favourite_state_in_item(item, {"70", ""}, true));
}

TEST(SocialRecordUpdates, ABlueskyRepostMarkCountsAsBoostedAndCountsNeverGoBelowZero) {
    struct Case {
        ordered_json post;
        bool boosted;
        int count;
    };
    // A repost address in viewer means already boosted, so undoing it takes 2 to 1. A count of 0
    // stays 0, "many" is taken as 0 and becomes 1, and a post already marked "reposted" keeps its
    // 3 when boosted again.
    const Case cases[] = {
        {{{"id", "1"}, {"reblogs_count", 2}, {"viewer", {{"repost", "at://did/repost/1"}}}},
         false,
         1},
        {{{"id", "1"}, {"reblogs_count", 0}, {"reblogged", true}}, false, 0},
        {{{"id", "1"}, {"reblogs_count", "many"}}, true, 1},
        {{{"id", "1"}, {"reblogs_count", 3}, {"reposted", true}}, true, 3},
    };
    // Taken by copy, because the update changes the record in place and the table is const.
    for (auto c : cases) {
        ASSERT_TRUE(update_boost_state_in_item(c.post, {"1"}, c.boosted));
        EXPECT_EQ(c.post["reblogs_count"], c.count) << c.post.dump();
        EXPECT_EQ(c.post["reblogged"], c.boosted);
    }
}

TEST(SocialRecordUpdates, PollsEditsAndTheSourceAccountOfAnItem) {
    const ordered_json poll{{"id", "p"}, {"votes_count", 1}};
    ordered_json item = wrapped_boost({{"id", "7"}, {"poll", {{"id", "p"}}}});
    // The post id is empty, so the poll is found by its own id "p". A replacement that is not an
    // object is refused.
    EXPECT_FALSE(update_status_poll_in_item(item, "", "p", "not a poll"));
    ASSERT_TRUE(update_status_poll_in_item(item, "", "p", poll));
    EXPECT_EQ(item["status"]["reblog"]["poll"], poll);

    ordered_json boost{{"id", "8"}, {"account", {{"id", "booster"}}}, {"reblog", {{"id", "7"}}}};
    // The item came from the booster, so the account is the outer one, not that of the boosted
    // post.
    EXPECT_EQ(cache_item_source_account_id(boost), "booster");
    ASSERT_TRUE(replace_status_in_item(boost, "7", {{"id", "7"}, {"content", "edited"}}));
    EXPECT_EQ(boost["reblog"]["content"], "edited");
    ordered_json own{{"id", "9"}, {"content", "old"}, {"extra", 1}};
    ASSERT_TRUE(replace_status_in_item(own, "9", {{"id", "9"}, {"content", "new"}}));
    // The record is replaced whole, not merged: "extra" is gone because the new record lacks it.
    EXPECT_EQ(own, (ordered_json{{"id", "9"}, {"content", "new"}}));
    EXPECT_FALSE(replace_status_in_item(own, "10", {{"id", "10"}}));
    // A row that stands for a person has no source account, although it holds an account with an
    // id.
    EXPECT_EQ(cache_item_source_account_id({{"_result_type", "user"}, {"account", {{"id", "1"}}}}),
              "");
}

TEST(SocialRecordUpdates, FollowKeysNameOnePersonByHandleOrProfileAddress) {
    const auto keys = follow_graph_account_keys(
        {{"id", "42"}, {"acct", "@Ann@Example.Social"}, {"url", "https://example.social/@Ann"}});
    // Keys are in lower case, and the handle appears with and without its leading @ as well as cut
    // down to the bare name.
    for (const char* key : {"42", "@ann@example.social", "ann@example.social", "ann"})
        EXPECT_TRUE(keys.count(key)) << key;
    EXPECT_FALSE(keys.count(""));
    // Compared as a whole set: from a typed name there are just two keys, trimmed and in lower
    // case, and neither begins with @.
    EXPECT_EQ(user_name_keys("  @Ann@Other.Host "),
              (std::set<std::string>{"ann", "ann@other.host"}));

    // "following" holds a record's address here instead of a true or false value, and it already
    // counts as followed.
    ordered_json row{
        {"_result_type", "user"},
        {"account",
         {{"handle", "ann"}, {"acct", "ann"}, {"viewer", {{"following", "at://did/follow/1"}}}}}};
    ASSERT_TRUE(update_user_result_following_in_item(row, {"ann"}, true));
    // The follow record's address stays; an unfollow clears it.
    EXPECT_EQ(row["account"]["viewer"]["following"], "at://did/follow/1");
    // Both places that hold the state have to change, or a reader of the other one would still see
    // the person as followed.
    ASSERT_TRUE(update_user_result_following_in_item(row, {"ann"}, false));
    EXPECT_EQ(row["account"]["viewer"]["following"], false);
    EXPECT_EQ(row["account"]["_relationship_following"], false);
    EXPECT_FALSE(update_user_result_following_in_item(row, {"bob"}, true));
}

}  // namespace
