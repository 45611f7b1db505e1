// What the player stores per item: the position to resume, a podcast's percentage,
// and bookmarks read clean and merged from every lookup key.
#include "mediacentre/engine/saved_positions.h"

#include <gtest/gtest.h>

namespace quilmo::media {
namespace {

using json = nlohmann::ordered_json;

TEST(SavedPositions, PositionAndProgressFollowTheNearEndRule) {
    const struct {
        long long elapsed, length;
        std::optional<long long> stored;
    } positions[] = {
        {-1, 600000, std::nullopt},  // unknown time never overwrites
        {0, 600000, 0},
        {240000, 600000, 240000},
        {597000, 600000, 0},  // stopped 3 s before the end: from the start next time
        {595000, 600000, 0},
        {594999, 600000, 594999},
        {4000, 3000, 0},
        {90000, -1, 90000},  // unknown length: stored as it is
    };
    for (const auto& p : positions)
        EXPECT_EQ(position_to_store(p.elapsed, p.length), p.stored) << p.elapsed;

    const struct {
        long long elapsed, length;
        bool ended;
        std::optional<int> percent;
    } progress[] = {
        {2400, 600000, false, 0},         // 0.4 %: the entry goes
        {3000, 600000, false, 0},         // 0.5 % rounds to the even 0
        {9000, 600000, false, 2},         // 1.5 % rounds to the even 2
        {300000, 600000, false, 50},      //
        {596000, 600000, false, 100},     // within the last 5 s
        {1000, 600000, true, 100},        // marked finished
        {0, 600000, true, std::nullopt},  // nothing known to save
        {1000, 0, false, std::nullopt},
    };
    for (const auto& p : progress)
        EXPECT_EQ(podcast_progress_percent(p.elapsed, p.length, p.ended), p.percent) << p.elapsed;
}

TEST(SavedPositions, BookmarksAreReadCleanMergedOnceAndSortedStably) {
    const json data = json::parse(R"({"media_bookmarks": {
        "podcast:http://a/ep.mp3": [
            {"name": " Late ", "time": 9000.7}, {"name": "", "time": 5}, 7,
            {"name": "Early", "time": "soon"}, {"name": "Tie", "time": 9000}],
        "/tmp/copy.mp3": [
            {"name": "late", "time": 9000}, {"name": "Copy", "time": -4}, {"time": 3}],
        "other": "not a list"}})");
    bool merged = false;
    const auto read =
        read_bookmarks(data, {"podcast:http://a/ep.mp3", "/tmp/copy.mp3", "other"}, &merged);
    EXPECT_EQ(read,
              (std::vector<Bookmark>{{"Early", 0}, {"Copy", 0}, {"Late", 9000}, {"Tie", 9000}}));
    EXPECT_TRUE(merged);
    read_bookmarks(data, {"podcast:http://a/ep.mp3"}, &merged);
    EXPECT_FALSE(merged);
    EXPECT_TRUE(read_bookmarks(data, {}).empty());
    EXPECT_TRUE(read_bookmarks(json::object(), {"x"}).empty());
}

TEST(SavedPositions, ANewBookmarkReplacesItsNameInAnyCaseAndKeepsTheRest) {
    json data = json::parse(R"({"media_bookmarks": {"k": [
        {"name": "Intro", "time": 1000}, {"name": "odd"}, {"name": "Chorus", "time": 50000}]}})");
    add_bookmark(data, "k", {"CHORUS", 20000});
    add_bookmark(data, "fresh", {"One", 5});
    EXPECT_EQ(data["media_bookmarks"]["k"].dump(),
              R"([{"name":"odd"},{"name":"Intro","time":1000},{"name":"CHORUS","time":20000}])");
    EXPECT_EQ(data["media_bookmarks"]["fresh"].dump(), R"([{"name":"One","time":5}])");
    store_bookmarks(data, "k", {{"A", 1}});
    EXPECT_EQ(data["media_bookmarks"]["k"].dump(), R"([{"name":"A","time":1}])");
}

}  // namespace
}  // namespace quilmo::media
