// The vocabulary's readers: stored column choices, labels and the command numbers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "social/core/constants.h"

using namespace quilmo::social;

namespace {

// A stored version adds what came after it: 1 gains Favourites, Boosts and Replies, 2 gains
// Replies alone although Favourites is absent too, and 3 gains nothing. "Gone" matches no column
// and drops out. store_back tells the caller that the result should replace what was stored.
TEST(SocialVocabulary, StoredColumnChoicesGainLaterColumnsAndDropUnknownOnes) {
    const auto v1 = read_post_columns(nlohmann::ordered_json{"Author", "Post", "Gone"}, 1);
    EXPECT_EQ(v1.columns,
              (std::vector<std::string>{"Author", "Post", "Favourites", "Boosts", "Replies"}));
    EXPECT_TRUE(v1.store_back);
    const auto v2 = read_post_columns(nlohmann::ordered_json{"Boosts", "Date"}, 2);
    EXPECT_EQ(v2.columns, (std::vector<std::string>{"Boosts", "Date", "Replies"}));
    const auto v3 = read_post_columns(nlohmann::ordered_json{"Date"}, 3);
    EXPECT_EQ(v3.columns, (std::vector<std::string>{"Date"}));
    EXPECT_FALSE(v3.store_back);
    // An empty choice stays empty even at version 1, so the later columns are added only to a list
    // that holds something.
    EXPECT_TRUE(read_post_columns(nlohmann::ordered_json::array(), 1).columns.empty());
}

TEST(SocialVocabulary, TimelineLabelsAndTables) {
    // A stored label is trimmed before use, and one left blank by that gives way to the timeline's
    // own key, here "user:x".
    const std::map<std::string, std::string> labels = {{"list:7", "  Friends "}, {"user:x", "  "}};
    EXPECT_EQ(timeline_display_labels({"list:7", "user:x", "Home"}, &labels),
              (std::vector<std::string>{"Friends", "user:x", "Home"}));
    EXPECT_EQ(timeline_display_label("Home", nullptr), "Home");
    EXPECT_EQ(normalize_united_view_name("Unified View"), "United View");
    EXPECT_FALSE(timeline_can_be_renamed("Home"));
    EXPECT_FALSE(timeline_can_be_renamed("United View"));
    EXPECT_FALSE(timeline_can_be_renamed(""));
    EXPECT_TRUE(timeline_can_be_renamed("list:7"));
    EXPECT_EQ(content_warning_mode("Unknown"), "text_only");
    EXPECT_EQ(visibility_value("Followers only"), "private");
    EXPECT_EQ(list_reply_policy_name("followed"), "People you follow");
    EXPECT_EQ(search_type("All"), "");
}

TEST(SocialVocabulary, CommandNumbersFollowTheListOrder) {
    int next = 5000;
    const CommandIdentifiers ids([&] { return next++; });
    EXPECT_EQ(ids[CommandId::ID_REPLY], 5000);
    EXPECT_EQ(ids[CommandId::ID_START_STREAMING], 5001);
    // With 93 commands numbered from 5000, the last listed command gets 5092 and the options tabs
    // run on from 5093. A command put after ID_RESTORE_SETTINGS_BACKUP breaks this line.
    EXPECT_EQ(ids[CommandId::ID_RESTORE_SETTINGS_BACKUP], 5000 + int(CommandId::Count) - 1);
    EXPECT_EQ(ids.options_tab(0), 5000 + int(CommandId::Count));
    EXPECT_EQ(ids.options_tab(8), 5000 + int(CommandId::Count) + 8);
    EXPECT_EQ(ids.command_for(5001), CommandId::ID_START_STREAMING);
    EXPECT_EQ(command_id_name(CommandId::ID_EDIT_IN_QUILMOWORD), "ID_EDIT_IN_QUILMOWORD");
    EXPECT_EQ(int(CommandId::Count), 93);
}

}  // namespace
