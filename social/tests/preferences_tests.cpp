// An account's preferences: defaults and repairs, the column upgrade, the
// United View's sources, the gates and the reading options' text rules.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "social/timeline/preferences.h"

using namespace quilmo::social;
using nlohmann::ordered_json;
using Names = std::vector<std::string>;

namespace {

// Checks how an account's preference block, a JSON object, is read, repaired and applied to
// timelines, speech, sounds and post text. Some accessors write their repairs or decisions back
// into the block, so tests look both at the returned value and at what the block holds afterwards.
// A later call on the same block can therefore depend on an earlier one, as with the columns and
// the sound pack. These two lambdas take the place of the lookup that says whether a sound pack
// exists: one knows none, the other just "Default".
const auto no_packs = [](std::string_view) { return false; };
const auto default_pack = [](std::string_view name) { return name == "Default"; };

TEST(SocialPreferences, AccessorsFillDefaultsAndRepairWrongTypes) {
    ordered_json block = {{"dynamic_timelines", 5}, {"reading", {{"remove_unicode", true}}}};
    EXPECT_TRUE(dynamic_timelines(block).is_object());
    // Comparing the dump pins the key order too: the stored key keeps its place and missing ones
    // are added behind it in a fixed order.
    EXPECT_EQ(reading_settings(block).dump(),
              R"({"remove_unicode":true,"content_warning_mode":"text_only",)"
              R"("exclude_web_addresses_from_speech":false,"ctrl_enter_to_send":false,)"
              R"("sync_home_position":false})");
    // Labels are trimmed, and blank or non-text ones are dropped, so "List: b" falls back to its
    // own key and a single label remains.
    block["timeline_labels"] = {{"List: a", "  Pals "}, {"List: b", "  "}, {"List: c", 3}};
    EXPECT_EQ(timeline_label(block, "List: a"), "Pals");
    EXPECT_EQ(timeline_label(block, "List: b"), "List: b");
    EXPECT_EQ(timeline_labels(block).size(), 1u);

    set_local_filters(block, {{{"name", "x"}}, "junk", 4});
    EXPECT_EQ(local_filters(block).size(), 1u);
    // An entry needs both parts to be kept, so the one without a substitute is dropped.
    set_nicknames(block, {{{"original", " al "}, {"substitute", " Alan "}}, {{"original", "x"}}});
    EXPECT_EQ(nicknames(block).dump(), R"([{"original":"al","substitute":"Alan"}])");
}

TEST(SocialPreferences, ColumnsAreUpgradedOnce) {
    // Without a version the block counts as old: the three later columns are appended behind the
    // user's choice and version 3 is stored. That stamp keeps a column removed afterwards from
    // coming back.
    ordered_json old = {{"post_columns", {"Author", "Post"}}};
    EXPECT_EQ(account_post_columns(old),
              (Names{"Author", "Post", "Favourites", "Boosts", "Replies"}));
    EXPECT_EQ(old["post_columns_version"], 3);
    EXPECT_EQ(old["post_columns"].size(), 5u);

    // An empty choice reads as eight columns, but the stored list stays empty.
    ordered_json empty = {{"post_columns", ordered_json::array()}, {"post_columns_version", 3}};
    EXPECT_EQ(account_post_columns(empty).size(), 8u);
    EXPECT_TRUE(empty["post_columns"].empty());

    // A version that is no number counts as not upgraded. Date is 2 and Author is 0, "Nope" is
    // dropped, and the upgrade adds 5, 6 and 7; the order follows the choice, not the index.
    ordered_json chosen = {{"post_columns", {"Date", "Nope", "Author"}},
                           {"post_columns_version", "x"}};
    EXPECT_EQ(selected_post_column_indices(chosen), (std::vector<int>{2, 0, 5, 6, 7}));
}

TEST(SocialPreferences, UnitedViewSources) {
    const Account sky{"http://127.0.0.1:2583", "a.test", "r", "a", "a.test", "did", "bluesky"};
    // The United View is left out so that it can't become its own source. Standard timelines
    // follow the open ones, and Home isn't repeated.
    const auto choices = unified_source_choices({"Home", "United View", "User: bob"}, &sky);
    EXPECT_EQ(choices, (Names{"Home", "User: bob", "Mentions", "Notifications", "Messages", "Sent",
                              "Bookmarks", "Favourites"}));
    ordered_json block = ordered_json::object();
    EXPECT_EQ(unified_view_sources(block, choices),
              (Names{"Home", "Mentions", "Notifications", "Messages"}));
    // Stored names are kept if they are still among the choices, once each, which leaves "Sent".
    block["unified_view"]["sources"] = {"Gone", "United View", "Sent", "Sent"};
    EXPECT_EQ(unified_view_sources(block, choices), Names{"Sent"});
    // A stored list whose names are all gone stays empty; the four defaults apply only when
    // nothing is stored.
    block["unified_view"]["sources"] = {"Gone"};
    EXPECT_TRUE(unified_view_sources(block, choices).empty());
    EXPECT_EQ(stored_unified_source_choices({{"timeline_order", {"Unified View", "Home"}}}).front(),
              "United View");
}

TEST(SocialPreferences, SpeechAndSoundGates) {
    const struct {
        ordered_json block;
        bool app_muted;
        bool speaks;
        bool sounds;
    } cases[] = {
        {ordered_json::object(), false, true, true},
        {ordered_json::object(), true, false, false},
        {{{"speech_muted", true}}, false, false, true},
        {{{"output_muted", true}}, false, false, false},
        {{{"sounds", {{"muted", true}}}}, false, true, false},
        {{{"speech_timelines", {{"Home", false}}}, {"sounds", {{"timelines", {{"Home", false}}}}}},
         false,
         false,
         false},
    };
    // Copied because the table is const, while the gates are given a block they may write to.
    for (auto c : cases) {
        EXPECT_EQ(should_speak_timeline(c.block, "Home", c.app_muted), c.speaks) << c.block.dump();
        EXPECT_EQ(should_play_timeline_sound(c.block, "Home", c.app_muted, no_packs), c.sounds)
            << c.block.dump();
    }
    // The pack is decided once: "Default" when it exists, else none for good.
    ordered_json with_pack = ordered_json::object(), without = ordered_json::object();
    EXPECT_EQ(sound_settings(with_pack, default_pack)["pack"], "Default");
    EXPECT_EQ(sound_settings(without, no_packs)["pack"], "");
    // The empty name stored by the call before counts as a decision, so a pack that turns up later
    // isn't picked. Swapping these two calls would change the result.
    EXPECT_EQ(sound_settings(without, default_pack)["pack"], "");
    // A volume of 0 reads as 70, so silence has to come from the muted settings.
    EXPECT_EQ(sound_volume({{"volume", 0}}), 70);
    EXPECT_EQ(sound_volume({{"volume", 35}}), 35);
}

TEST(SocialPreferences, ReadingOptionsShapeTheText) {
    const ordered_json post = {{"id", "1"},
                               {"content", "<p>Caf\u00e9 at https://x.test/m now</p>"},
                               {"spoiler_text", " food "}};
    const struct {
        const char* mode;
        bool remove_unicode;
        const char* text;
    } cases[] = {
        {"text_only", false, "Caf\u00e9 at https://x.test/m now"},
        {"warning_then_text", false, "Content warning: food. Caf\u00e9 at https://x.test/m now"},
        {"warning_only", false, "Content warning: food"},
        {"text_only", true, "Caf at https://x.test/m now"},
    };
    for (const auto& c : cases) {
        ordered_json block = {
            {"reading", {{"content_warning_mode", c.mode}, {"remove_unicode", c.remove_unicode}}}};
        EXPECT_EQ(formatted_post_text(block, post, false, false), c.text) << c.mode;
    }
    ordered_json block = {{"nicknames",
                           {{{"original", "bob"}, {"substitute", "B"}},
                            {{"original", "bobby"}, {"substitute", "Robert"}}}},
                          {"reading", {{"exclude_web_addresses_from_speech", true}}}};
    // Matching ignores case but takes whole words. If "bob" matched inside "Bobby", the result
    // would be "Bby" instead of "Robert".
    EXPECT_EQ(apply_nicknames(block, "Bobby and bob"), "Robert and B");
    EXPECT_EQ(automatic_announcement_post_text(block, "see https://x.test/a now").find("https"),
              std::string::npos);
    EXPECT_EQ(empty_dynamic_timeline_message("hashtag_timeline", "#cats"),
              "No posts were found for hashtag #cats.");
    EXPECT_EQ(empty_dynamic_timeline_message("hashtag_timeline", ""),
              "No hashtag posts were found.");
    // Other kinds of timeline get an empty message.
    EXPECT_EQ(empty_dynamic_timeline_message("user", "x"), "");
}

}  // namespace
