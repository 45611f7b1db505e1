// What the selected row stands for: its post, result address, the account a
// relationship command concerns and its notification.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "social/timeline/row_selection.h"

using namespace quilmo::social;
using nlohmann::ordered_json;

// Checks what can be read from a selected list row: the post it stands for, its notification, its
// web address and the account a relationship command would act on. The records are nested step by
// step, from a post to its boost to a notification wrapper around the boost, and the functions
// must find their way back in. Result rows for users, hashtags and scheduled posts follow, each
// with its own answer or none.
TEST(SocialRowSelection, PostsBoostsNotificationsAndResultRows) {
    const ordered_json carol{{"id", "7"}, {"acct", "carol"}};
    const ordered_json original{{"id", "2"}, {"account", carol}, {"_source_instance", "far.test"}};
    const ordered_json boost{{"id", "1"}, {"account", {{"id", "8"}}}, {"reblog", original}};
    // A boost stands for the post inside it unless the second argument asks to keep the boost
    // itself.
    EXPECT_EQ(row_status(boost), original);
    EXPECT_EQ(row_status(boost, true), boost);
    EXPECT_EQ(row_notification(boost), std::nullopt);
    EXPECT_EQ(row_result_url(boost), std::nullopt);
    // The boosted post's author, with the server it was read from.
    ordered_json expected = carol;
    // The server is noted on the post, not on its account, so it has to be copied into the account
    // that is returned.
    expected["_source_instance"] = "far.test";
    EXPECT_EQ(row_account_for_relationship(boost), expected);

    const ordered_json favourite{{"id", "n1"}, {"type", "favourite"}, {"status", boost}};
    const ordered_json wrapper{{"status", boost}, {"notification", favourite}};
    // Two layers are opened here: the wrapper's status is the boost, and the boost's reblog is the
    // original.
    EXPECT_EQ(row_status(wrapper), original);
    EXPECT_EQ(row_notification(wrapper), favourite);
    const ordered_json follow{{"id", "n2"}, {"type", "follow"}};
    // A status that is not an object yields no post, and the notification does not take its place.
    EXPECT_EQ(row_status(ordered_json{{"status", "gone"}, {"notification", follow}}), std::nullopt);
    EXPECT_EQ(
        row_account_for_relationship(ordered_json{{"status", nullptr}, {"notification", follow}}),
        std::nullopt);

    const ordered_json user{{"_result_type", "user"},
                            {"account", {{"id", "9"}, {"url", "https://x.test/@dan"}}}};
    EXPECT_EQ(row_status(user), user);
    EXPECT_EQ(row_result_url(user), "https://x.test/@dan");
    EXPECT_EQ(row_account_for_relationship(user), user["account"]);
    const ordered_json tag{{"_result_type", "hashtag"},
                           {"hashtag", {{"name", "tea"}, {"url", "https://x.test/tags/tea"}}}};
    EXPECT_EQ(row_result_url(tag), "https://x.test/tags/tea");
    EXPECT_EQ(row_account_for_relationship(tag), std::nullopt);
    const ordered_json scheduled{{"_result_type", "scheduled"}, {"scheduled", {{"id", "3"}}}};
    EXPECT_EQ(row_result_url(scheduled), std::nullopt);
    EXPECT_EQ(row_status(ordered_json("text")), std::nullopt);
}
