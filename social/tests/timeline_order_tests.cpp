// The Timelines list's order and selection, with the older stored forms
// brought up to date, and the Accounts list's rows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "social/timeline/timeline_order.h"

using namespace quilmo::social;
using nlohmann::ordered_json;
using Names = std::vector<std::string>;

namespace {

Account mastodon() { return {"https://m.test", "cid", "sec", "tok", "alice", "1", "mastodon"}; }
Account bluesky() {
    return {"http://127.0.0.1:2583", "alice.test", "r", "a", "alice.test", "did:plc:x", "bluesky"};
}

TEST(SocialTimelineOrder, StoredOrdersAreBroughtUpToDate) {
    const Account sky = bluesky(), don = mastodon();
    // In the case with the old name twice, the first "Unified View" is renamed where it stands and
    // the later two entries are dropped as duplicates. Messages is put in where it is missing,
    // unless messages_timeline_seen says that it was already offered, as in the case where the
    // order stays unchanged.
    const struct {
        const char* name;
        const Account* account;
        ordered_json block;
        Names order;
        bool changed;
    } cases[] = {
        {"bluesky drops what it cannot show",
         &sky,
         {{"timeline_order", {"Home", "Local", "Federated", "Sent"}}},
         {"Home", "Sent", "Mentions", "Notifications", "Messages"},
         true},
        {"no stored order",
         &don,
         ordered_json::object(),
         {"Home", "Mentions", "Notifications", "Messages", "Sent", "Local", "Federated",
          "Bookmarks", "Favourites"},
         true},
        {"the old name twice and the new once",
         &don,
         {{"timeline_order",
           {"Home", "Unified View", "Mentions", "Unified View", "United View", "Notifications",
            "Messages", "Sent"}}},
         {"Home", "United View", "Mentions", "Notifications", "Messages", "Sent"},
         true},
        {"enabled United View comes after Notifications, Messages before it",
         &don,
         {{"timeline_order", {"Home", "Mentions", "Notifications", "Sent"}},
          {"unified_view", {{"enabled", true}, {"sources", {"Home"}}}}},
         {"Home", "Mentions", "Notifications", "Messages", "United View", "Sent"},
         true},
        {"a removed Messages stays removed",
         &don,
         {{"timeline_order", {"Home", "Mentions", "Notifications", "Sent"}},
          {"messages_timeline_seen", true}},
         {"Home", "Mentions", "Notifications", "Sent"},
         false},
        {"an open conversation is not kept",
         &don,
         {{"timeline_order",
           {"Home", "Mentions", "Notifications", "Messages", "Sent", "Conversation"}}},
         {"Home", "Mentions", "Notifications", "Messages", "Sent"},
         true},
        {"bluesky keeps a user timeline, not a list",
         &sky,
         {{"timeline_order",
           {"Home", "Mentions", "Notifications", "Messages", "Sent", "User: bob", "List: Pals"}},
          {"dynamic_timelines",
           {{"User: bob", {{"kind", "user"}, {"value", "bob"}}},
            {"List: Pals", {{"kind", "list"}, {"value", "9"}}}}}},
         {"Home", "Mentions", "Notifications", "Messages", "Sent", "User: bob"},
         true},
    };
    // Each case is copied because loading writes into its block, and the table itself is const.
    for (auto c : cases) {
        const auto loaded = load_timeline_order(c.block, c.account);
        EXPECT_EQ(loaded.order, c.order) << c.name;
        EXPECT_EQ(loaded.changed, c.changed) << c.name;
        // The result must also be in the block, so that saving the settings stores the new form.
        // With no stored order this entry did not exist before the load.
        EXPECT_EQ(c.block["timeline_order"].get<Names>(), c.order) << c.name;
    }
}

TEST(SocialTimelineOrder, MigrationsOfTheBlock) {
    const Account don = mastodon();
    // One block with all the old forms at once: the old name as an order entry, as the selection
    // and as a key in two maps, the enabled flag, and conversations among the dynamic timelines.
    ordered_json block = {
        {"timeline_order", {"Home", "Mentions", "Notifications", "Sent", "Unified View"}},
        {"selected_timeline", "Unified View"},
        {"speech_timelines", {{"Unified View", false}}},
        {"sounds", {{"timelines", {{"Unified View", true}, {"United View", false}}}}},
        {"unified_view", {{"enabled", false}}},
        {"dynamic_timelines",
         {{"Conversation", {{"kind", "conversation"}}},
          {"Thread", {{"kind", "conversation"}}},
          {"Search: cats", {{"kind", "search"}}}}},
    };
    load_timeline_order(block, &don);
    // The flag is removed even though it was false; the United View stays because the order itself
    // lists it.
    EXPECT_FALSE(block["unified_view"].contains("enabled"));
    // Comparing the dump shows that the old key is gone and its value, false, has moved to the new
    // name.
    EXPECT_EQ(block["speech_timelines"].dump(), R"({"United View":false})");
    // Both names were stored here with different values. The one under the new name wins, so the
    // result is false and not the old name's true.
    EXPECT_EQ(block["sounds"]["timelines"].dump(), R"({"United View":false})");
    EXPECT_EQ(block["selected_timeline"], "United View");
    // Conversations are dropped by their kind, not by their name: "Thread" goes as well as
    // "Conversation", and the search stays.
    EXPECT_EQ(block["dynamic_timelines"].dump(), R"({"Search: cats":{"kind":"search"}})");
    EXPECT_TRUE(block["messages_timeline_seen"].get<bool>());
    // A first load without Messages saw it added; the flag records that.
    EXPECT_EQ(block["timeline_order"][3], "Messages");
}

TEST(SocialTimelineOrder, TheSelectionFallsBackAndIsRemembered) {
    const Account don = mastodon();
    // A closed conversation gives way to United View where the order has it, even though it is
    // listed last, and to Home otherwise. The unknown "Gone" gives the first timeline of the
    // order, which is Sent here and not Home.
    const struct {
        ordered_json block;
        const char* selected;
    } cases[] = {
        {{{"timeline_order", {"Home", "Notifications", "United View"}},
          {"selected_timeline", "Conversation"}},
         "United View"},
        {{{"timeline_order", {"Home", "Notifications"}}, {"selected_timeline", "Conversation"}},
         "Home"},
        {{{"timeline_order", {"Sent", "Home"}}, {"selected_timeline", "Gone"}}, "Sent"},
    };
    for (auto c : cases) {
        // The order is loaded first because the selection is checked against the loaded order and
        // not against the stored one.
        const auto order = load_timeline_order(c.block, &don).order;
        EXPECT_EQ(saved_selected_timeline(c.block, order).timeline, c.selected) << c.block.dump();
    }
    ordered_json block = ordered_json::object();
    const Names order = {"Home", "Conversation"};
    // A conversation is refused although it is in the order, since it would not be there after the
    // next load. "Local" is refused because this order does not have it.
    EXPECT_FALSE(remember_selected_timeline(block, "Conversation", order));
    EXPECT_FALSE(remember_selected_timeline(block, "Local", order));
    EXPECT_TRUE(remember_selected_timeline(block, "Home", order));
    EXPECT_EQ(block["selected_timeline"], "Home");
}

TEST(SocialTimelineOrder, AccountRowsAndLimits) {
    Account nameless = mastodon();
    // Without a display name the row shows the server's address in its place, as the third label
    // has it.
    nameless.display_name = "";
    // Mastodon rows name the host taken from the account's address, while the Bluesky row names
    // the service although its address is a local one.
    const auto rows = account_rows({mastodon(), bluesky(), nameless}, account_key(bluesky()));
    EXPECT_EQ(rows.labels,
              (Names{"alice on m.test", "alice.test on Bluesky", "https://m.test on m.test"}));
    EXPECT_EQ(rows.selected, 1);
    // A key that matches no account selects the first row. With no rows at all there is nothing to
    // select, and the result is -1.
    EXPECT_EQ(account_rows({mastodon()}, "gone").selected, 0);
    EXPECT_EQ(account_rows({}, "").selected, -1);

    const ordered_json settings = {{"timeline_limit", 400}};
    const Account sky = bluesky(), don = mastodon();
    // The stored 400 is within the general range and holds for Mastodon, but for Bluesky it is
    // lowered to 100.
    EXPECT_EQ(platform_timeline_load_limit(settings, &sky), 100);
    EXPECT_EQ(platform_timeline_load_limit(settings, &don), 400);
}

}  // namespace
