/*
 * Checks how a list of episodes is cut into ranges of ten and labelled, and how bookmarks, notes
 * and a playing position are copied from an episode's keys to the key of its saved file. Ranges
 * are half-open index pairs counted from zero, while the text shown to the user counts from one.
 * The mark tests work on JSON in memory: one function builds the list of source keys, and the copy
 * reads that list in order, so an earlier key wins over a later one.
 */
#include "mediacentre/engine/podcast_episode_saves.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quilmo::media {
namespace {

using json = nlohmann::ordered_json;
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

std::vector<PodcastEpisode> numbered(std::size_t count) {
    std::vector<PodcastEpisode> episodes;
    // Counting from 1 keeps title and shown number equal: index 20 holds "Episode 21", the first
    // title of the range {20, 25}.
    for (std::size_t i = 1; i <= count; ++i)
        episodes.push_back({.title = "Episode " + std::to_string(i)});
    return episodes;
}

TEST(PodcastEpisodeRanges, TenAtATimeWithTheRestLast) {
    EXPECT_EQ(podcast_episode_ranges(25), (Ranges{{0, 10}, {10, 20}, {20, 25}}));
    // An exact multiple of ten must not leave an empty {10, 10} behind.
    EXPECT_EQ(podcast_episode_ranges(10), (Ranges{{0, 10}}));
    EXPECT_EQ(podcast_episode_ranges(1), (Ranges{{0, 1}}));
    EXPECT_TRUE(podcast_episode_ranges(0).empty());
}

TEST(PodcastEpisodeRanges, NumbersArePaddedToTheTotalsWidthButTwoAtLeast) {
    struct Case {
        std::size_t number, total;
        const char* text;
    };
    // The total sets the width, not the number itself: 7 of 120 takes three digits, 42 of 1000
    // takes four, and 3 of 5 is lifted from one digit to two.
    for (const Case& c : {Case{3, 25, "03"}, Case{3, 5, "03"}, Case{25, 25, "25"},
                          Case{7, 120, "007"}, Case{120, 120, "120"}, Case{42, 1000, "0042"}})
        EXPECT_EQ(padded_episode_number(c.number, c.total), c.text) << c.number << "/" << c.total;
}

TEST(PodcastEpisodeRanges, LabelsAndPreviewNameTheRangesEpisodes) {
    auto episodes = numbered(25);
    EXPECT_EQ(podcast_episode_range_label(episodes, {0, 10}),
              "Episodes 1 to 10, Episode 1 through to Episode 10");
    EXPECT_EQ(podcast_episode_range_label(episodes, {20, 25}),
              "Episodes 21 to 25, Episode 21 through to Episode 25");
    // Index 24 is the last episode of {20, 25}, as the end is exclusive. Without a title there,
    // the label drops its "through to" part.
    episodes[24].title = "";
    EXPECT_EQ(podcast_episode_range_label(episodes, {20, 25}), "Episodes 21 to 25, Episode 21");
    // Equal first and last titles are named once.
    episodes[24].title = "Episode 21";
    EXPECT_EQ(podcast_episode_range_label(episodes, {20, 25}), "Episodes 21 to 25, Episode 21");

    // The number comes from the place in the whole list, so index 10 is shown as 11, and no line
    // break follows the last line.
    EXPECT_EQ(
        podcast_episode_range_preview(numbered(12), std::pair<std::size_t, std::size_t>{10, 12}),
        "Selected episodes:\r\n11. Episode 11\r\n12. Episode 12");
    EXPECT_EQ(podcast_episode_range_preview(numbered(3), std::pair<std::size_t, std::size_t>{0, 1}),
              "Selected episodes:\r\n01. Episode 1");
    EXPECT_EQ(podcast_episode_range_preview(numbered(3), std::nullopt), "No episodes selected.");
}

TEST(EpisodeMarks, SourceKeysAreDistinctAndSkipEmptyOnes) {
    using Keys = std::vector<std::string>;
    // The third key is derived: "podcast:" and the path in lower case. The path itself keeps its
    // letters.
    EXPECT_EQ(episode_mark_source_keys("podcast:http://h/a.mp3", "/Cache/A.mp3"),
              (Keys{"podcast:http://h/a.mp3", "/Cache/A.mp3", "podcast:/cache/a.mp3"}));
    // Without a path there is no bare "podcast:" key either.
    EXPECT_EQ(episode_mark_source_keys("podcast:http://h/a.mp3", ""),
              (Keys{"podcast:http://h/a.mp3"}));
    // Here the derived key equals the first one, so it is dropped and the order stays.
    EXPECT_EQ(episode_mark_source_keys("podcast:/c", "/c"), (Keys{"podcast:/c", "/c"}));
}

TEST(EpisodeMarks, BookmarksNotesAndPositionReachTheSavedFilesKey) {
    json data = {
        {"media_bookmarks",
         {{"podcast:http://h/a.mp3",
           {{{"name", "Intro"}, {"time", 1000}}, {{"name", "Guest"}, {"time", "2500"}}, "stray"}},
          {"/cache/a.mp3",
           // The same bookmark in other letters is the same; a new time is not.
           {{{"name", "INTRO"}, {"time", 1000.0}}, {{"name", "Intro"}, {"time", 9000}}}},
          {"podcast:/cache/a.mp3", "not a list"},
          {"/saved/a.mp3", {{{"name", "Old"}, {"time", 1}}}}}},
        {"media_notes",
         {{"/cache/a.mp3",
           {{{"id", "n1"}, {"name", "Note"}, {"text", "one"}, {"time", 5}},
            {{"id", "N1"}, {"name", "note"}, {"text", "copy"}, {"time", 5}},
            {{"id", "n2"}, {"name", "Note"}, {"time", ""}}}}}},
        {"media_positions", {{"/cache/a.mp3", 7000}, {"podcast:/cache/a.mp3", 8000}}}};
    copy_episode_marks(data, episode_mark_source_keys("podcast:http://h/a.mp3", "/cache/a.mp3"),
                       "/saved/a.mp3");
    // The target's own "Old" bookmark is gone: the merged list replaces what was there. The string
    // "stray" and the value that is not a list are passed over without stopping the copy.
    EXPECT_EQ(data["media_bookmarks"]["/saved/a.mp3"],
              json::parse(R"([{"name":"Intro","time":1000},{"name":"Guest","time":"2500"},
                              {"name":"Intro","time":9000}])"));
    // "n1" and "N1" count as one note although their texts differ, and the first one read stays.
    // "n2" shares the name but is kept, with its empty time unchanged.
    EXPECT_EQ(data["media_notes"]["/saved/a.mp3"],
              json::parse(R"([{"id":"n1","name":"Note","text":"one","time":5},
                              {"id":"n2","name":"Note","time":""}])"));
    // The first source key has no position, so the second gives 7000 before the third could give
    // 8000.
    EXPECT_EQ(data["media_positions"]["/saved/a.mp3"], 7000);
    // The episode's own entries stay.
    EXPECT_EQ(data["media_bookmarks"]["podcast:http://h/a.mp3"].size(), 3u);

    // Nothing to carry leaves the target as it was; an empty key does nothing.
    json plain = {{"media_bookmarks", {{"/saved/b.mp3", json::array({{{"name", "Kept"}}})}}},
                  {"media_notes", json::object()},
                  {"media_positions", json::object()}};
    // Comparing the whole document also catches an empty entry added under the target key.
    const json before = plain;
    copy_episode_marks(plain, {"podcast:http://h/b.mp3"}, "/saved/b.mp3");
    copy_episode_marks(data, {"podcast:http://h/a.mp3"}, "");
    EXPECT_EQ(plain, before);
}

}  // namespace
}  // namespace quilmo::media
