// Timeline item identities, cleaning, merging, the display window and the
// United View's order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "social/timeline/timeline_items.h"

using namespace quilmo::social;
using nlohmann::ordered_json;

namespace {

ordered_json status(const std::string& id,
                    const std::string& created = "2026-03-01T10:00:00.000Z") {
    return {{"id", id},
            {"uri", "https://x.test/s/" + id},
            {"created_at", created},
            {"content", "<p>post " + id + "</p>"}};
}

// Ids run from "0" to count - 1, so an item's id is also its index, and two such lists share their
// lower ids.
TimelineItems numbered(int count) {
    TimelineItems items;
    for (int i = 0; i < count; ++i) items.push_back(make_item(status(std::to_string(i))));
    return items;
}

std::vector<std::string> ids(const TimelineItems& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(id_member(*item, "id"));
    return out;
}

TEST(SocialTimelineItems, IdentitiesOfPostsBoostsNotificationsAndRows) {
    const auto post = status("1");
    ordered_json boost = status("2");
    // The boost gets an id and a uri of its own. If it matches the post's canonical identity, that
    // can just come from the reblog inside it.
    boost["uri"] = "https://x.test/boosts/2";
    boost["reblog"] = post;
    const ordered_json mention = {{"id", "n7"}, {"type", "mention"}, {"status", post}};
    const ordered_json favourite = {{"id", "n8"}, {"type", "favourite"}, {"status", post}};
    const ordered_json wrapper = {{"status", post},
                                  {"notification", {{"id", "n9"}, {"type", "mention"}}}};
    // The id is a number here, unlike the others, and must still give a text identity.
    const ordered_json scheduled = {{"_result_type", "scheduled"}, {"scheduled", {{"id", 42}}}};

    // The three columns differ in purpose. A boost has its own identity but displays post 1, and
    // in the United View it counts as that post. A mention counts as its post there too, while a
    // favourite stays a notification of its own.
    const struct {
        const ordered_json& item;
        const char* identity;
        const char* display;
        const char* united;
    } cases[] = {
        {post, "1", "1", "status:https://x.test/s/1"},
        {boost, "2", "1", "status:https://x.test/s/1"},
        {mention, "n7", "n7", "status:https://x.test/s/1"},
        {favourite, "n8", "n8", "notification:n8"},
        {wrapper, "n9", "1", "status:https://x.test/s/1"},
        {scheduled, "scheduled:42", "scheduled:42", "item:scheduled:42"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeline_item_identity(c.item), c.identity) << c.item.dump();
        EXPECT_EQ(display_item_id(c.item), c.display) << c.item.dump();
        EXPECT_EQ(united_timeline_item_identity(c.item), c.united) << c.item.dump();
    }
    // A boost and its post: two identities, one canonical identity.
    EXPECT_EQ(canonical_status_identity(boost), canonical_status_identity(post));
    // A value that is not an object gives an empty identity instead of an exception.
    EXPECT_EQ(canonical_status_identity(ordered_json::array()), "");
    // The item's own identity comes first, then the id it displays, then the canonical one.
    EXPECT_EQ(timeline_item_position_keys(boost),
              (std::vector<std::string>{"2", "1", "status:https://x.test/s/1"}));
}

TEST(SocialTimelineItems, CleaningKeepsWhatBelongsToTheTimeline) {
    const TimelineItems items = {
        make_item({{"id", "a"}, {"type", "mention"}}),
        make_item({{"id", "b"}, {"type", "favourite"}}),
        make_item({{"status", status("1")}, {"notification", {{"id", "c"}, {"type", "reply"}}}}),
        make_item(status("2")),
        make_item(ordered_json("not a record")),
    };
    const auto mentions = clean_cache_items_for_area("Mentions", items);
    // Kept are the mention "a" and the status wrapped with a notification of type reply. The
    // favourite, the plain status and the text are the three dropped.
    EXPECT_EQ(mentions.first.size(), 2u);
    EXPECT_EQ(mentions.second, 3);
    const auto notifications = clean_cache_items_for_area("Notifications", items);
    // Mentions and replies have their own timeline, so the favourite alone is left here.
    ASSERT_EQ(notifications.first.size(), 1u);
    EXPECT_EQ(id_member(*notifications.first[0], "id"), "b");
    // Home takes all four records and drops the bare text.
    EXPECT_EQ(clean_cache_items_for_area("Home", items).first.size(), 4u);
    // At most 2000 kept, and what lies past the limit is not counted as dropped.
    const auto many = clean_cache_items_for_area("Home", numbered(2100));
    EXPECT_EQ(many.first.size(), 2000u);
    EXPECT_EQ(many.second, 0);
}

TEST(SocialTimelineItems, FreshItemsReplaceTheirCachedCopies) {
    auto a = make_item(status("A")), b = make_item(status("B"));
    auto b_old = make_item(status("B")), c = make_item(status("C"));
    (*b_old)["content"] = "<p>old</p>";
    const auto merged = merge_timeline_items({a, b}, {b_old, c});
    EXPECT_EQ(ids(merged), (std::vector<std::string>{"A", "B", "C"}));
    // The ids alone could not show which copy was kept: b and b_old share one, and the fresh b has
    // to win.
    EXPECT_EQ(merged[1], b);
    // Items without an identity are all kept.
    const auto anonymous = merge_timeline_items({make_item(ordered_json::object())},
                                                {make_item(ordered_json::object())});
    EXPECT_EQ(anonymous.size(), 2u);
    // The lists share ids 0 to 1499, so together they hold 2500 different items, which are cut to
    // 2000.
    EXPECT_EQ(merge_timeline_items(numbered(1500), numbered(2500)).size(), 2000u);
}

TEST(SocialTimelineItems, TheDisplayWindowCentresTheSavedPosition) {
    const auto items = numbered(100);
    const struct {
        const char* position;
        const char* first;
        const char* last;
    } cases[] = {{"70", "50", "89"}, {"95", "60", "99"}, {"10", "0", "39"}, {"none", "0", "39"}};
    for (const auto& c : cases) {
        // For position 70, half the window goes before it: 70 - 20 = 50, up to 89. Around 95 it
        // would run to 114, so it is moved back to 60 to 99, and around 10 it starts at 0. An
        // unknown position gives the start of the list.
        const auto window = display_window(items, {c.position}, 40);
        ASSERT_EQ(window.size(), 40u);
        EXPECT_EQ(id_member(*window.front(), "id"), c.first) << c.position;
        EXPECT_EQ(id_member(*window.back(), "id"), c.last) << c.position;
    }
    // A list shorter than the window is returned whole.
    EXPECT_EQ(display_window(numbered(30), {"20"}, 40).size(), 30u);
    // The empty key matches nothing and is passed over. The second key finds the item by its
    // canonical identity, at index 5.
    EXPECT_EQ(timeline_position_index_in_items(items, {"", "status:https://x.test/s/5"}), 5);
    EXPECT_EQ(timeline_position_index_in_items(items, {}), -1);
}

TEST(SocialTimelineItems, TheUnitedViewIsNewestFirstWithEachPostOnce) {
    auto older = make_item(status("1", "2026-03-01T09:00:00.000Z"));
    auto newer = make_item(status("2", "2026-03-01T11:00:00.000Z"));
    auto undated = make_item(ordered_json{{"id", "3"}});
    // The mention of post 2 counts as the post itself.
    auto mention = make_item(ordered_json{{"id", "n1"},
                                          {"type", "mention"},
                                          {"created_at", "2026-03-01T11:00:05.000Z"},
                                          {"status", *newer}});
    const auto sorted = sort_unified_items({undated, older, newer, mention});
    // Four items go in and three come out, because the mention and post 2 share one canonical
    // identity. The mention is dated five seconds later, so it is the copy that stays.
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0], mention);
    EXPECT_EQ(sorted[1], older);
    // An item without a date goes last, although it was first in the input.
    EXPECT_EQ(sorted[2], undated);
}

TEST(SocialTimelineItems, LimitsAreHeldInTheirRanges) {
    // Zero and text that is no number give the defaults of 100 and 2000. Other values are held
    // between 40 and 400 for loading and between 40 and 2000 for display, so 1000 becomes 400 for
    // one and stays 1000 for the other. The text "160" is read as a number.
    const struct {
        ordered_json value;
        int load;
        int display;
    } cases[] = {{nullptr, 100, 2000}, {0, 100, 2000},   {10, 40, 40},     {1000, 400, 1000},
                 {"160", 160, 160},    {"x", 100, 2000}, {5000, 400, 2000}};
    for (const auto& c : cases) {
        ordered_json settings = ordered_json::object();
        // A null case leaves both settings out, which tests the missing key rather than a stored
        // null.
        if (!c.value.is_null())
            settings["timeline_limit"] = settings["timeline_display_limit"] = c.value;
        EXPECT_EQ(timeline_load_limit(settings), c.load) << c.value;
        EXPECT_EQ(timeline_display_limit(settings), c.display) << c.value;
    }
}

}  // namespace
