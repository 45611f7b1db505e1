// The chapter list's rules: labels, the one-second rule of the moves, the chapter
// playing now, the list an edit writes, and which items have a write path.
#include "mediacentre/engine/chapter_rules.h"

#include <gtest/gtest.h>

#include "mediacentre/engine/tests/engine_test_support.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using namespace quilmo::media::testing;

std::vector<Chapter> three() {
    return {{"Intro", 0, "foreign1", false},
            {"Middle", 10000, "quilmo_002_10000_Middle", true},
            {"End", 20000, "quilmo_003_20000_End", true}};
}

std::vector<long long> starts(const std::vector<Chapter>& chapters) {
    std::vector<long long> out;
    for (const auto& c : chapters) out.push_back(c.start_ms);
    return out;
}

TEST(ChapterRules, LabelsNumberTitleTimeAndMarkOurOwn) {
    const struct {
        Chapter chapter;
        int index;
        const char* label;
    } cases[] = {
        {{"  Opening ", 245000, "x", false}, 0, "1. Opening, 4:05"},
        {{"CHAPTER", 3725900, "quilmo_1", true}, 2, "3. Chapter 3, 1:02:05, Quilmo chapter"},
        {{"", 999, "", false}, 9, "10. Chapter 10, 0:00"},
        {{"Chapters", 61000, "", false}, 0, "1. Chapters, 1:01"},
    };
    for (const auto& c : cases) EXPECT_EQ(chapter_list_label(c.index, c.chapter), c.label);
}

TEST(ChapterRules, MovesFollowTheOneSecondRule) {
    const auto chapters = three();
    const struct {
        long long time;
        int next, previous, now;
    } cases[] = {
        {-1, 1, 0, 0},     // no time: the next one, and the first
        {0, 1, 0, 0},      //
        {8000, 1, 0, 0},   //
        {9000, 2, 0, 1},   // a second before Middle: it plays already, Next skips it
        {9500, 2, 0, 1},   // Middle starts within a second: next skips it
        {10500, 2, 0, 1},  // early in Middle: Previous goes to the one before
        {12000, 2, 1, 1},  // later in Middle: back to its start
        {25000, 2, 2, 2},  // on the last: Next stays on it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(next_chapter_index(chapters, c.time), c.next) << c.time;
        EXPECT_EQ(previous_chapter_index(chapters, c.time), c.previous) << c.time;
        EXPECT_EQ(chapter_index_for_time(chapters, c.time), c.now) << c.time;
    }
    EXPECT_EQ(next_chapter_index({}, 0), -1);
    EXPECT_EQ(previous_chapter_index({}, 0), -1);
    EXPECT_EQ(chapter_index_for_time({}, 0), -1);
    // Before the first start (a first chapter late in the file) nothing plays yet: 0.
    EXPECT_EQ(chapter_index_for_time({{"Late", 30000, "", false}}, 0), 0);
}

TEST(ChapterRules, EditsWriteOnlyOurOwnChapters) {
    const auto chapters = three();
    EXPECT_EQ(starts(own_chapters(chapters)), (std::vector<long long>{10000, 20000}));
    const auto renamed = own_chapters_renamed(chapters, "quilmo_003_20000_End", "Finale");
    ASSERT_EQ(renamed.size(), 2u);
    EXPECT_EQ(renamed[0].title, "Middle");
    EXPECT_EQ(renamed[1].title, "Finale");
    EXPECT_EQ(starts(own_chapters_without(chapters, "quilmo_002_10000_Middle")),
              (std::vector<long long>{20000}));

    const struct {
        long long position;
        bool suggested;
        std::vector<long long> written;
    } adds[] = {
        {10300, false, {20000, 10300}},         // 300 ms away replaces it
        {10500, false, {20000, 10500}},         // exactly half a second still does
        {10600, false, {10000, 20000, 10600}},  // 600 ms away keeps both
        {0, false, {10000, 20000, 0}},          // a foreign chapter is never dropped or written
        {5000, true, {5000}},                   // over suggested chapters: only the new one
    };
    for (const auto& a : adds) {
        const auto written = own_chapters_with_added(chapters, a.suggested, "New", a.position);
        EXPECT_EQ(starts(written), a.written) << a.position;
        EXPECT_TRUE(written.back().quilmo_created);
        EXPECT_EQ(written.back().title, "New");
        EXPECT_TRUE(written.back().element_id.empty());
    }
    const auto permanent = suggested_as_own_chapters({{"Talk", 1000, "", false}});
    ASSERT_EQ(permanent.size(), 1u);
    EXPECT_EQ(permanent[0], (Chapter{"Talk", 1000, "", true}));
}

TEST(ChapterRules, OnlyAnExistingMp3FileHasAWritePath) {
    const fs::path folder = fresh_folder("chapter-paths");
    write_bytes(folder / "Book.MP3", "x");
    write_bytes(folder / "song.m4a", "x");
    fs::create_directory(folder / "dir.mp3");
    EXPECT_EQ(mp3_chapter_write_path((folder / "Book.MP3").string()), folder / "Book.MP3");
    for (const fs::path& none : {folder / "song.m4a", folder / "dir.mp3", folder / "gone.mp3"})
        EXPECT_FALSE(mp3_chapter_write_path(none.string())) << none;
    EXPECT_FALSE(mp3_chapter_write_path("http://host/a.mp3"));
    EXPECT_FALSE(mp3_chapter_write_path(""));
}

}  // namespace
}  // namespace quilmo::media
