/*
 * Checks the texts that episodes, stations, tracks, devices and sessions show for themselves, and
 * that an episode copies and compares as a plain value. The records are filled by position in
 * braces, so a change in the order of their leading values would change what these tests build.
 */
#include <gtest/gtest.h>

#include "mediacentre/engine/media_records.h"

namespace quilmo::media {
namespace {

// Progress of 100 or more reads as played, so 137 gives the same text as 100, and no progress adds
// nothing.
TEST(MediaRecords, EpisodeDisplayNameJoinsItsParts) {
    PodcastEpisode e{"Episode one", "https://example.org/1.mp3"};
    EXPECT_EQ(e.display_name(), "Episode one");
    e.progress_percent = 100;
    EXPECT_EQ(e.display_name(), "Episode one, played");
    e.progress_percent = 137;
    EXPECT_EQ(e.display_name(), "Episode one, played");
    e.progress_percent = 37;
    EXPECT_EQ(e.display_name(), "Episode one, 37 percent played");

    PodcastEpisode dated{"Episode two", "https://example.org/2.mp3", "05 March 2026"};
    // 3725000 ms are 3725 seconds: 3600 for the hour, 120 for two minutes and 5 left over.
    dated.duration_ms = 3725000;
    EXPECT_EQ(dated.display_name(),
              "Episode two, 05 March 2026, length 1 hour 2 minutes 5 seconds");
}

TEST(MediaRecords, OtherDisplayNames) {
    EXPECT_EQ((PodcastSearchResult{"Show", "https://f", ""}).display_name(), "Show");
    EXPECT_EQ((PodcastSearchResult{"Show", "https://f", "Maker"}).display_name(), "Show, Maker");
    EXPECT_EQ((AudioOutputDevice{"Speakers", "id-1", true}).display_name(), "Speakers default");
    EXPECT_EQ((AudioOutputDevice{"Speakers", "id-1"}).display_name(), "Speakers");
    EXPECT_EQ((AudioSessionInfo{"mpv", 42, 45, true, "inst"}).display_name(),
              "mpv, 45 percent, muted");
    EXPECT_EQ((AudioSessionInfo{"mpv", 42, 80, false, "inst"}).display_name(),
              "mpv, 80 percent, not muted");
    EXPECT_EQ((Station{"Radio X", "Pop", "https://x"}).display_name(), "Radio X");
    EXPECT_EQ((PodcastFeed{"Feed", "https://feed"}).display_name(), "Feed");
}

// Both slash kinds separate folders on any platform, and only the last extension goes:
// "track.one.flac" gives "track.one". A name that merely starts with a dot stays whole.
TEST(MediaRecords, TrackTitleAndDisplayName) {
    struct Case {
        const char* path;
        const char* title;
        const char* display;
    };
    const Case cases[] = {
        {"/music/song.mp3", "song", "song.mp3"},
        {"C:\\Music\\Album\\track.one.flac", "track.one", "track.one.flac"},
        {"https://example.org/stream/live.aac", "live", "live.aac"},
        {"/music/noext", "noext", "noext"},
        {"/music/.hidden", ".hidden", ".hidden"},
    };
    for (const auto& c : cases) {
        AudioTrack t{c.path};
        EXPECT_EQ(t.title(), c.title) << c.path;
        EXPECT_EQ(t.display_name(), c.display) << c.path;
    }
    // A title given with the track replaces the file name in the display.
    EXPECT_EQ((AudioTrack{"/book/01.mp3", "Chapter 1"}).display_name(), "Chapter 1");
}

TEST(MediaRecords, ChangedCopyLeavesTheOriginal) {
    const PodcastEpisode original{"Ep", "https://e/1.mp3", "", "", "", "Show", "", true, 10, 1000};
    PodcastEpisode seen = original;
    seen.is_new = false;
    EXPECT_TRUE(original.is_new);
    // Flipping is_new alone makes the two unequal, and setting it back makes them equal again.
    EXPECT_NE(seen, original);
    seen.is_new = true;
    EXPECT_EQ(seen, original);
    EXPECT_EQ((Station{"a", "b", "c"}).source, "Quilmo");
}

}  // namespace
}  // namespace quilmo::media
