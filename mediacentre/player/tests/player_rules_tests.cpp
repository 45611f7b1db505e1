// The player's rules without a window: media keys, per-item levels with their
// limit and order, the steps, the resume point, the finish test, the titles and
// the outside player's argument vector.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/player/item_levels.h"
#include "mediacentre/player/media_keys.h"
#include "mediacentre/player/player_rules.h"
#include "mediacentre/player/routing_rules.h"

namespace fs = std::filesystem;
using namespace quilmo::media;
using json = nlohmann::ordered_json;

namespace {

// Builds a station from just the three fields the rules below look at. Local paths and web
// addresses both go in stream_url, so the source alone tells the code under test which kind of
// item it has. The default name keeps tests that do not look at titles from passing a nameless
// item.
Station item(const std::string& source, const std::string& url, const std::string& name = "N") {
    Station s;
    s.name = name;
    s.stream_url = url;
    s.source = source;
    return s;
}

// A local file's key is its canonical path, so two spellings of one path share one set of saved
// values. An episode's key is "podcast:" plus its case-folded source URL, and a downloaded copy
// reaches the same key through the lookup.
TEST(MediaKeys, OneFileOneKeyAndPodcastCopiesShareTheEpisodeKey) {
    const fs::path folder = quilmo::media::testing::fresh_folder("keys");
    quilmo::media::testing::write_bytes(folder / "a.mp3", "x");
    // The folder has to exist, because sub/../a.mp3 only resolves on disk through a real
    // directory.
    fs::create_directories(folder / "sub");
    const auto direct = current_media_key(item("Audio File", (folder / "a.mp3").string()), {});
    const auto dotted =
        current_media_key(item("Audio File", (folder / "sub" / ".." / "." / "a.mp3").string()), {});
    EXPECT_EQ(direct, dotted);
    EXPECT_EQ(*direct, fs::canonical(folder / "a.mp3").string());

    const std::string copy = (folder / "a.mp3").string();
    // Answers only for the canonical path of the copy and returns the URL with its capitals, so
    // both resolving the path and folding the case are left to the code under test.
    const SourceUrlLookup cache = [&](const std::string& key) -> std::optional<std::string> {
        if (key == fs::canonical(copy).string()) return "https://Pod.example/EP1.mp3";
        return std::nullopt;
    };
    const Station streamed = item("Podcast", "https://Pod.example/EP1.mp3");
    const Station local = item("Podcast", copy);
    EXPECT_EQ(current_media_key(streamed, cache), "podcast:https://pod.example/ep1.mp3");
    EXPECT_EQ(current_media_key(local, cache), current_media_key(streamed, cache));

    // A streamed episode has no bookmark key, radio has no key at all.
    EXPECT_EQ(current_bookmark_key(streamed, cache), std::nullopt);
    EXPECT_EQ(current_media_key(item("Quilmo", "http://radio.example/s"), cache), std::nullopt);
    const std::string path_key = fs::canonical(copy).string();
    // The order is part of the check: the shared episode key first, then the plain path, then the
    // path under the podcast prefix, folded as a whole.
    EXPECT_EQ(current_bookmark_keys(local, cache),
              (std::vector<std::string>{"podcast:https://pod.example/ep1.mp3", path_key,
                                        quilmo::base::casefold("podcast:" + path_key)}));
    // No station gives an empty string here, not an empty optional as the key functions do.
    EXPECT_EQ(current_podcast_source_url(std::nullopt, cache), "");
}

// The context decides between a book's key and the item's own: the folder book key counts only for
// a local file that is the current item. Radio keys are the trimmed, lower-cased address behind
// "stream:".
TEST(ItemLevels, OverrideKeysByKindFolderBookAndCurrentItem) {
    const Station file = item("Audio File", "/music/a.mp3");
    const Station radio = item("Shoutcast", "  http://Radio.example/S  ");
    // The blanks around the book key are there to be trimmed, as the expected "book-key" shows.
    OverrideKeyContext current{.is_current = true, .folder_book_key = " book-key ", .lookup = {}};
    OverrideKeyContext other{.is_current = false, .folder_book_key = " book-key ", .lookup = {}};
    EXPECT_EQ(speed_override_key_for_station(file, current), "book-key");
    EXPECT_EQ(speed_override_key_for_station(file, other), "/music/a.mp3");
    // Radio ignores the book key even as the current item. It has a volume key but, as the next
    // check shows, no speed key.
    EXPECT_EQ(volume_override_key_for_station(radio, current), "stream:http://radio.example/s");
    EXPECT_EQ(speed_override_key_for_station(radio, current), std::nullopt);
    // An address that is empty, or empty once trimmed, yields no key, so such items cannot share
    // one blank entry.
    EXPECT_EQ(volume_override_key_for_station(item("Podcast", ""), other), std::nullopt);
    EXPECT_EQ(volume_override_key_for_station(item("Quilmo", " "), other), std::nullopt);
    EXPECT_EQ(volume_override_key_for_station(std::nullopt, current), std::nullopt);
}

// The order of choice is the value pinned under the key, then the setting for the item's kind,
// then the general setting.
TEST(ItemLevels, StartLevelsCeilingAndFallbacks) {
    const Station file = item("Audio File", "/a.mp3");
    const Station podcast = item("Podcast", "https://p/e.mp3");
    const Station radio = item("Quilmo", "http://r/s");
    // Volumes are numbers and speeds are text. The entries "bad" and "odd" hold unusable values:
    // "loud" is no number, and 4.0 lies beyond 3.0, where the speed steps end.
    json data = {{"media_volume_overrides", {{"/a.mp3", 180}, {"bad", "loud"}}},
                 {"media_speed_overrides", {{"/a.mp3", "2.5"}, {"odd", "4.0"}}},
                 {"audio_volume", 30},
                 {"volume", 70},
                 {"playback_speed", "1.5"},
                 {"audio_playback_speed", "0.75"}};
    EXPECT_EQ(volume_for_station(file, "/a.mp3", data), 100);  // pinned 180, no boost
    // Boost raises the ceiling from 100 to 200, so the pinned 180 now passes whole while 250
    // further down is cut to 200.
    data["allow_volume_boost"] = true;
    EXPECT_EQ(volume_for_station(file, "/a.mp3", data), 180);
    // An unusable pinned volume becomes 80, not the audio file setting of 30. Speed differs: the
    // unusable "odd" entry falls back to the audio file speed, 0.75.
    EXPECT_EQ(volume_for_station(file, "bad", data), 80);
    EXPECT_EQ(volume_for_station(file, std::nullopt, data), 30);
    EXPECT_EQ(volume_for_station(podcast, std::nullopt, data), 70);  // falls back to volume
    EXPECT_EQ(speed_label_for_station(file, "/a.mp3", data), "2.5");
    EXPECT_EQ(speed_label_for_station(file, "odd", data), "0.75");
    EXPECT_EQ(speed_label_for_station(podcast, std::nullopt, data), "1.5");
    // Radio stays at normal speed although playback_speed is 1.5.
    EXPECT_EQ(speed_label_for_station(radio, std::nullopt, data), "1.0");
    EXPECT_EQ(clamp_volume(json(-4), data), 0);
    EXPECT_EQ(clamp_volume(json(250), data), 200);
    // A value that is no number gives 80 even with no settings at all.
    EXPECT_EQ(clamp_volume(json("x"), json::object()), 80);
}

// ordered_json keeps insertion order, so the first entry is the one remembered longest ago.
// Remembering a key again has to move it to the end, or a value just set could be the next one
// dropped.
TEST(ItemLevels, RememberingKeepsOrderOldestFirstAndAtMost500) {
    json data = json::object();
    for (int i = 0; i < 500; ++i)
        remember_override(data, "media_volume_overrides", "k" + std::to_string(i), i,
                          MAX_MEDIA_VOLUME_OVERRIDES);
    // Again for an existing key: it becomes the newest, nothing is dropped.
    remember_override(data, "media_volume_overrides", "k0", 55, MAX_MEDIA_VOLUME_OVERRIDES);
    // This reference is read only before the next remember_override. The later checks look the
    // object up again, so they do not depend on it staying in place.
    const json& overrides = data["media_volume_overrides"];
    // Stops the test on a wrong size, since begin() and --end() need entries to point at.
    ASSERT_EQ(overrides.size(), 500u);
    EXPECT_EQ(overrides.begin().key(), "k1");
    EXPECT_EQ((--overrides.end()).key(), "k0");
    // The 501st drops the one remembered longest ago.
    remember_override(data, "media_volume_overrides", "new", 7, MAX_MEDIA_VOLUME_OVERRIDES);
    EXPECT_EQ(data["media_volume_overrides"].size(), 500u);
    EXPECT_FALSE(data["media_volume_overrides"].contains("k1"));
    // k0 was inserted first but renewed, so k1 was the oldest and went; k2 now leads.
    EXPECT_EQ(data["media_volume_overrides"].begin().key(), "k2");
    // The result tells whether an entry was removed: true once, false for a key already gone, and
    // false when the whole object was never created.
    EXPECT_TRUE(clear_override(data, "media_volume_overrides", "new"));
    EXPECT_FALSE(clear_override(data, "media_volume_overrides", "new"));
    EXPECT_FALSE(clear_override(data, "media_speed_overrides", "new"));
}

// Steps clamp instead of wrapping: 0.5 stays 0.5 going down and 3.0 stays 3.0 going up. Text that
// is not a known speed counts as 1.0, so "x" stepped up gives 1.25.
TEST(PlayerRules, StepsStopAtTheEnds) {
    struct Case {
        std::string from;
        int direction;
        std::string skip;
        std::string speed;
    };
    const Case cases[] = {
        {"1 second", -1, "1 second", "0.5"},  // not a speed: from 1.0
        {"1 hour", +1, "1 hour", "1.25"},
        {"30 seconds", +1, "1 minute", "1.25"},
        {"nonsense", +1, "5 seconds", "1.25"},  // not a skip label: from the first entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(step_skip_label(c.from, c.direction), c.skip);
    }
    EXPECT_EQ(step_speed_label("0.5", -1), "0.5");
    EXPECT_EQ(step_speed_label("3.0", +1), "3.0");
    EXPECT_EQ(step_speed_label("1.0", -1), "0.75");
    EXPECT_EQ(step_speed_label("x", +1), "1.25");
    // 5 minutes is 5 * 60 * 1000 = 300000 ms. A label that is not known, here the empty one,
    // counts as 30 seconds.
    EXPECT_EQ(skip_amount_ms("5 minutes"), 300000);
    EXPECT_EQ(skip_amount_ms(""), 30000);
    EXPECT_EQ(speed_status_text("1.25"), "1.25 times.");
    // A whole number loses its ".0", while 1.25 and 2.5 keep their decimals.
    EXPECT_EQ(speed_status_text("1.0"), "1 times.");
    EXPECT_EQ(speed_status_text("2.5"), "2.5 times.");
    EXPECT_EQ(speed_number_text("0.75"), "0.75");
    // The sign is written as a word, and zero has none.
    EXPECT_EQ(format_equalizer_value(3), "plus 3");
    EXPECT_EQ(format_equalizer_value(-10), "minus 10");
    EXPECT_EQ(format_equalizer_value(0), "0");
    EXPECT_EQ(equalizer_preset_gains("Speech clarity"), std::make_pair(-2, 4));
    // Custom stands for no fixed pair of gains, so the result is empty rather than a pair of
    // zeros.
    EXPECT_EQ(equalizer_preset_gains("Custom"), std::nullopt);
}

// A negative time means unknown, and a duration of 0 counts as unknown too. 65000 ms is 1:05 and
// 2400000 ms is 40:00. Each half can be missing alone, which changes the wording.
TEST(PlayerRules, TimeText) {
    EXPECT_EQ(current_time_message(65000, 2400000), "1:05 of 40:00.");
    EXPECT_EQ(current_time_message(-1, 2400000), "unknown of 40:00.");
    EXPECT_EQ(current_time_message(5000, -1), "0:05 elapsed.");
    EXPECT_EQ(current_time_message(-1, 0), "Time unknown.");
}

TEST(PlayerRules, AutomaticResumePoint) {
    struct Case {
        const char* what;
        // In order: resume switched on, item is a local file, saved position, duration if known,
        // and the duration an item must exceed. The position is loosely typed, so text and
        // fractions can arrive and have to be refused.
        ResumeInputs in;
        std::optional<long long> expected;
    };
    // Both limits are tested at their edge. A duration of exactly 300000 is still too short for a
    // limit of 300000. With 360000 ms in all, the last five seconds begin at 355000, which is
    // refused, while 354999 resumes.
    const Case cases[] = {
        {"resumes", {true, true, 240000, 360000, 300000}, 240000},
        {"off", {false, true, 240000, 360000, 300000}, std::nullopt},
        {"streamed or radio", {true, false, 240000, 360000, 300000}, std::nullopt},
        {"no duration allows it", {true, true, 240000, std::nullopt, 300000}, 240000},
        {"too short", {true, true, 100000, 300000, 300000}, std::nullopt},
        {"last five seconds", {true, true, 355000, 360000, 300000}, std::nullopt},
        {"just before them", {true, true, 354999, 360000, 300000}, 354999},
        {"zero", {true, true, 0, 360000, 300000}, std::nullopt},
        {"not a whole number", {true, true, "240000", 360000, 300000}, std::nullopt},
        {"fraction", {true, true, 2400.5, 360000, 300000}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(initial_auto_resume_position(c.in), c.expected);
    }
    // Parts that are zero are left out, so 240000 ms is just "4 minutes". 3725000 ms is 3600 + 120
    // + 5 seconds.
    EXPECT_EQ(resumed_at_text(240000), "Resumed at 4 minutes.");
    EXPECT_EQ(saved_position_available_text(3725000),
              "Saved position available at 1 hour 2 minutes 5 seconds.");
}

// An item already handled never finishes twice, whatever else is set. The end event and idling
// after playback count with or without a following item; nearness to the end counts only when one
// follows.
TEST(PlayerRules, FinishTest) {
    struct Case {
        const char* what;
        // In order: already handled, ended, has a follower, has played, is idle, position,
        // duration, and last whether it is radio, which is false when left out.
        FinishInputs in;
        std::optional<std::string> reason;
    };
    // The position margin includes its edge: 100000 - 99250 = 750 ms finishes, 751 ms does not. An
    // unknown length or time rules that test out. Radio that idles before it played is not
    // finished, unlike a file or an episode.
    const Case cases[] = {
        {"handled", {true, true, true, true, true, 10, 10}, std::nullopt},
        {"ended alone", {false, true, false, false, false, -1, -1}, "ended"},
        {"idle after it played, alone", {false, false, false, true, true, 0, 100000}, "idle"},
        {"idle before it played, alone",
         {false, false, false, false, true, 0, 100000},
         "idle before it played"},
        {"radio idle before it played",
         {false, false, true, false, true, 0, 0, true},
         std::nullopt},
        {"radio idle after it played", {false, false, false, true, true, 0, 0, true}, "idle"},
        {"end position alone", {false, false, false, true, false, 99900, 100000}, std::nullopt},
        {"idle with a follower", {false, false, true, true, true, 0, 100000}, "idle"},
        {"idle before it played",
         {false, false, true, false, true, 0, 100000},
         "idle before it played"},
        {"within 750 ms", {false, false, true, true, false, 99250, 100000}, "end position"},
        {"751 ms before", {false, false, true, true, false, 99249, 100000}, std::nullopt},
        {"no length", {false, false, true, true, false, 5000, 0}, std::nullopt},
        {"no time", {false, false, true, true, false, -1, 100000}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(playback_finish_reason(c.in), c.reason);
    }
}

// Files and episodes keep their own name whatever title the player reports, since that is often a
// file name. Radio prefers the reported title, which carries the song, and falls back to the
// station name.
TEST(PlayerRules, TitlesAndSongHistory) {
    const Station podcast = item("Podcast", "https://p/e.mp3", "Episode 4");
    const Station nameless = item("Podcast", "https://p/e.mp3", "");
    const Station file = item("Audio File", "/a.mp3", "Book");
    const Station radio = item("Quilmo", "http://r/s", "Jazz FM");
    EXPECT_EQ(item_window_title(podcast, "default.mp3"), "Episode 4");
    EXPECT_EQ(item_window_title(podcast, "e.mp3?token=1"), "Episode 4");
    // A nameless episode gets a fixed text, not the raw reported title.
    EXPECT_EQ(item_window_title(nameless, "my_RSS_FEED"), "Podcast episode");
    EXPECT_EQ(item_window_title(file, "Tag title"), "Book");
    EXPECT_EQ(item_window_title(radio, "Artist - Song"), "Artist - Song");
    EXPECT_EQ(item_window_title(radio, ""), "Jazz FM");
    EXPECT_EQ(item_window_title(item("Quilmo", "u", ""), ""), "Now Playing");
    EXPECT_TRUE(is_song_title(radio, "Artist - Song"));
    // The station's own name is no song, even with other case and blanks around it. A title that
    // looks like a stream address is refused as well.
    EXPECT_FALSE(is_song_title(radio, " jazz fm "));
    EXPECT_FALSE(is_song_title(radio, "listen?id=3"));
    EXPECT_EQ(player_window_title(" tone ", false, false), "tone - Quilmo Media Player");
    // A title equal to the program's name, ignoring case, is not put in front of it a second time.
    EXPECT_EQ(player_window_title("quilmo media player", false, false), "Quilmo Media Player");
    // The last argument adds the chapter note; the one before it changes the wording to suggested
    // chapters.
    EXPECT_EQ(player_window_title("", false, true), "Quilmo Media Player, chapters available");
    EXPECT_EQ(player_window_title("B", true, true),
              "B - Quilmo Media Player, suggested chapters available");
}

// A player name the rules do not know is refused as unavailable rather than tried as a program.
TEST(RoutingRules, PlayersArgumentsAndRefusals) {
    EXPECT_EQ(route_for_player("Quilmo Media Player"), PlayerRoute::Internal);
    EXPECT_EQ(route_for_player("VLC"), PlayerRoute::External);
    EXPECT_EQ(route_for_player("Winamp"), PlayerRoute::External);
    EXPECT_EQ(route_for_player("Media Player Classic"), PlayerRoute::Unavailable);
    // Each argument is its own element, so the blank and the quote in the address arrive unchanged
    // and need no quoting.
    EXPECT_EQ(external_player_argv("VLC", "http://r/a b\"c"),
              (std::vector<std::string>{"vlc", "--one-instance", "--no-playlist-enqueue",
                                        "http://r/a b\"c"}));
    EXPECT_EQ(external_player_argv("Foobar", "/music/a.mp3"),
              (std::vector<std::string>{"foobar", "/music/a.mp3"}));
    // A target starting with a dash would reach the player as an option instead of an item, so no
    // argument vector is made. An empty target is refused too.
    EXPECT_EQ(external_player_argv("VLC", "--extraintf=lua"), std::nullopt);
    EXPECT_EQ(external_player_argv("VLC", ""), std::nullopt);
    EXPECT_EQ(external_player_failure_text("Winamp", PROGRAM_NOT_FOUND_RESULT),
              "Could not start Winamp. It was not found.");
    // Extensions are compared without regard to case.
    EXPECT_TRUE(is_playlist_file("/a/B.M3U8"));
    EXPECT_TRUE(is_playable_media_file("/a/b.WebM"));
    EXPECT_FALSE(is_playable_media_file("/a/b.txt"));
}

}  // namespace
