// Audio notes without windows: cleaning what is stored, replacing by name, the
// note at a position, the export file's bytes, the announcement check over a
// playback, the proposed export file, and the suggested-chapter cache.
#include "mediacentre/engine/audio_notes.h"

#include <gtest/gtest.h>

#include "mediacentre/engine/suggested_chapters.h"
#include "mediacentre/engine/tests/engine_test_support.h"

namespace quilmo::media {
namespace {

using json = nlohmann::ordered_json;

TEST(AudioNotes, ReadingCleansMergesTheOldKeysAndSorts) {
    // The entries cover one cleaning rule each: blanks around id, name and text, a fractional
    // time, a negative time, a note with neither name nor text, a repeated note, values that are
    // no objects, and a time that is no number.
    const json stored = json::parse(R"({
      "book": [
        {"id": " b1 ", "name": "  Zeta ", "text": " last\nline  ", "time": 9000},
        {"name": "", "text": "hand made", "time": 4000.7},
        {"name": "Alpha", "text": "", "time": -30},
        {"name": "", "text": "  ", "time": 1},
        {"id": "b1", "name": "zeta", "text": "same note again", "time": 9000},
        "not a note", 7,
        {"name": "beta", "time": "soon"}
      ],
      "podcast:book": [{"name": "Old", "text": "from the other key", "time": 500}],
      "unused": [{"name": "Elsewhere", "time": 1}]
    })");
    // Cleaning alone does not count as a change; `changed` stays false as long as the notes come
    // from the first key.
    const AudioNoteReading first = read_audio_notes(stored, {"book"});
    EXPECT_FALSE(first.changed);
    // Times -30 and "soon" both become 0, and 4000.7 becomes 4000. A missing id is built from the
    // time and the lower-cased name; the unnamed note gets "4000:", so the default name "Audio
    // note" plays no part in its id.
    const std::vector<AudioNote> expected = {
        {"0:alpha", "Alpha", "", 0},
        {"0:beta", "beta", "", 0},
        {"4000:", "Audio note", "hand made", 4000},
        {"b1", "Zeta", "last\nline", 9000},
    };
    EXPECT_EQ(first.notes, expected);

    // Notes found under a second key are merged in and reported as a change, while a key that does
    // not exist is passed over. The note at 500 sorts between the two at 0 and the one at 4000,
    // hence index 2.
    const AudioNoteReading merged = read_audio_notes(stored, {"book", "podcast:book", "missing"});
    EXPECT_TRUE(merged.changed);
    ASSERT_EQ(merged.notes.size(), 5u);
    EXPECT_EQ(merged.notes[2], (AudioNote{"500:old", "Old", "from the other key", 500}));
    EXPECT_EQ(audio_notes_to_json(merged.notes)[2].dump(),
              R"({"id":"500:old","name":"Old","text":"from the other key","time":500})");
    // Stored data that is an array instead of an object gives no notes and no exception.
    EXPECT_TRUE(read_audio_notes(json::array(), {"book"}).notes.empty());
}

TEST(AudioNotes, ANewNoteReplacesOneNamedAlikeInAnyCaseAndGetsAFreshIdentity) {
    // "Straße" and "STRASSE" match only under full case folding, where "ß" becomes "ss"; plain
    // lower-casing would leave two notes. The list is sorted again after the replacement, so
    // "Intro" at 100 ms comes before the new note at 2000 ms.
    const std::vector<AudioNote> before = {{"a", "Straße", "old", 5000}, {"b", "Intro", "", 100}};
    const AudioNote added{new_audio_note_id(), "STRASSE", "new", 2000};
    const auto after = with_audio_note(before, added);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].name, "Intro");
    EXPECT_EQ(after[1], added);
    // The identity has the form of a random UUID without hyphens: 32 lower-case hexadecimal
    // digits, with the version digit 4 at index 12.
    EXPECT_EQ(added.id.size(), 32u);
    EXPECT_EQ(added.id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(added.id[12], '4');
    EXPECT_NE(new_audio_note_id(), added.id);
    // Labels count whole seconds, so 100 ms reads as 0 seconds.
    EXPECT_EQ(note_list_labels(after)[0], "Intro, 0 seconds");
    EXPECT_EQ(audio_note_announcement_text("Intro"), "Note, Intro.");
    EXPECT_EQ(audio_note_announcement_text(""), "Note.");
}

TEST(AudioNotes, TheNoteAtAPositionAllowsEightSecondsAheadAndFifteenBehind) {
    const std::vector<AudioNote> notes = {{"a", "Sixty", "", 60000},
                                          {"b", "Seventy-nine", "", 79000}};
    // Both limits are inclusive: 52000 is exactly 8 s before the note at 60000 and 94000 exactly
    // 15 s after the one at 79000, and one millisecond further finds nothing. At 75001 the first
    // note is 15.001 s behind and drops out. A negative position finds no note.
    const struct {
        long long elapsed;
        const char* expected;
    } cases[] = {
        {70000, "Sixty"},         // 10 s behind is allowed, 9 s ahead is not
        {71000, "Seventy-nine"},  // 8 s ahead wins over 11 s behind
        {69500, "Sixty"},         // equal distances: the earlier note
        {52000, "Sixty"},        {51999, nullptr}, {75001, "Seventy-nine"},
        {94000, "Seventy-nine"}, {94001, nullptr}, {-1, nullptr},
    };
    for (const auto& c : cases) {
        const auto found = audio_note_near(notes, c.elapsed);
        // A missing result and a null expectation both turn into "none", so the two sides compare
        // as text.
        EXPECT_EQ(found ? found->name : std::string("none"), c.expected ? c.expected : "none")
            << c.elapsed;
    }
    EXPECT_EQ(audio_note_review_text({"x", "Intro", "one\r\ntwo", 245000}),
              "Name: Intro\r\nPosition: 4:05\r\n\r\none\r\ntwo");
}

TEST(AudioNotes, TheExportFileHasCrLfEverywhereAndOneFinalLineEnd) {
    // std::tm counts years from 1900 and months from 0, so month 2 is March. The fixed time keeps
    // the "Generated" line predictable.
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 14;
    when.tm_min = 5;
    // The first text mixes all three line endings, and each must come out as one CR LF. The second
    // ends in blanks and empty lines, which are cut. Its 3725000 ms are 3725 s, shown as 1:02:05.
    const std::vector<AudioNote> notes = {{"a", "Intro", "first\nsecond\r\nthird\rfourth", 4000},
                                          {"b", "Late", "end  \n\n", 3725000}};
    const Station item{"Talk", "Local Files", "/music/Talk.mp3", "Local"};
    EXPECT_EQ(audio_notes_export_text(notes, item, when),
              "Quilmo Media Centre Audio Notes\r\n"
              "\r\n"
              "Title: Talk\r\n"
              "Source: /music/Talk.mp3\r\n"
              "Generated: 2026-03-07 14:05\r\n"
              "Notes: 2\r\n"
              "\r\n"
              "Note 1: Intro\r\n"
              "Position: 0:04\r\n"
              "\r\n"
              "first\r\nsecond\r\nthird\r\nfourth\r\n"
              "\r\n"
              "Note 2: Late\r\n"
              "Position: 1:02:05\r\n"
              "\r\n"
              "end\r\n");
    // Without an item the title falls back to "Audio" and the source stays empty, but the heading
    // lines are still written.
    EXPECT_EQ(audio_notes_export_text({}, std::nullopt, when),
              "Quilmo Media Centre Audio Notes\r\n\r\nTitle: Audio\r\nSource: \r\n"
              "Generated: 2026-03-07 14:05\r\nNotes: 0\r\n");
}

// Ticks of a playback, each (time, whether announcements are on); the names
// announced, "-" for a tick that announced nothing.
std::vector<std::string> announcements(AudioNoteAnnouncer& announcer,
                                       const std::vector<AudioNote>& notes,
                                       const std::vector<long long>& ticks, bool enabled = true) {
    // The announcer is passed by reference and keeps its state, so successive calls on the same
    // one continue one playback until reset() or seeked().
    std::vector<std::string> heard;
    for (long long t : ticks) {
        const auto due = announcer.check(notes, t, enabled);
        heard.push_back(due ? due->name : "-");
    }
    return heard;
}

TEST(AudioNotes, PlaybackAnnouncesEachNoteOnceUntilItGoesBackOrSeeks) {
    using V = std::vector<std::string>;
    // The notes lie 300 ms apart so that both can be due on one tick. At 59000 they are 1.0 s and
    // 1.3 s ahead, yet a tick gives one name, so "Near" waits for the next tick.
    const std::vector<AudioNote> notes = {{"a", "Sixty", "", 60000}, {"b", "Near", "", 60300}};
    AudioNoteAnnouncer announcer;
    // Playing through: the first note 1.5 s early at most, the second on the next tick.
    EXPECT_EQ(announcements(announcer, notes, {57000, 58000, 58600, 59600, 60600, 61600}),
              (V{"-", "-", "Sixty", "Near", "-", "-"}));
    // Back to 30 s and on again: announced again.
    EXPECT_EQ(announcements(announcer, notes, {30000, 59000, 60000}), (V{"-", "Sixty", "Near"}));
    // A start with automatic resume at 30 minutes says nothing of a note at 10 s.
    announcer.reset();
    EXPECT_EQ(announcements(announcer, {{"c", "Ten", "", 10000}}, {1800000, 1801000}),
              (V{"-", "-"}));
    // A tick without a time is no check; announcements off still record the time.
    announcer.reset();
    EXPECT_EQ(announcements(announcer, notes, {-1}), (V{"-"}));
    EXPECT_FALSE(announcer.last_check_time());
    // The tick with announcements off does not mark the note as announced, so "Sixty" can still be
    // heard at 60000. The -1 in between leaves the recorded 59000 as it is.
    EXPECT_EQ(announcements(announcer, notes, {59000}, false), (V{"-"}));
    EXPECT_EQ(announcer.last_check_time(), 59000);
    EXPECT_EQ(announcements(announcer, notes, {-1, 60000}), (V{"-", "Sixty"}));
    // A seek from 5 s to 20 s passes over the note at 10 s, though the back-end
    // still gives a time from before the seek on the first ticks; only that many.
    const std::vector<AudioNote> ten = {{"t", "Ten", "", 10000}, {"e", "End", "", 22000}};
    announcer.reset();
    EXPECT_EQ(announcements(announcer, ten, {5000}), (V{"-"}));
    // The step from 5200 to 20000 spans the note at 10 s, which must stay silent because the
    // target of the seek is known. At 21000 the note at 22000 is 1 s ahead and due as usual.
    announcer.seeked(20000);
    EXPECT_EQ(announcements(announcer, ten, {5200, 20000, 21000}), (V{"-", "-", "End"}));
    // Here the seek's target is never reached. By the fourth tick the reported time is believed
    // again, and 9000 is 1 s before "Ten".
    announcer.seeked(20000);
    EXPECT_EQ(announcements(announcer, ten, {5200, 5400, 5600, 9000}), (V{"-", "-", "-", "Ten"}));
    // A note a preview marked is not announced by the check.
    announcer.reset();
    announcer.mark_announced("a");
    EXPECT_EQ(announcements(announcer, notes, {60000, 61000}), (V{"Near", "-"}));
}

TEST(AudioNotes, TheExportIsProposedBesideALocalFileOrInTheDataFolder) {
    const auto folder = testing::fresh_folder("notes-export");
    testing::write_bytes(folder / "Talk.mp3", "x");
    const Station local{"Talk", "Local Files", (folder / "Talk.mp3").string(), "Local"};
    EXPECT_EQ(default_audio_notes_export_path(local, folder / "data"),
              folder / "Talk Audio Notes.txt");
    // The title holds characters that file names may not contain on Windows. The checks fix the
    // folder, the ending and the absence of those characters, and leave the exact replacement
    // open.
    const Station streamed{"News: Today?", "Podcasts", "https://example.org/a.mp3", "Podcast"};
    const auto proposed = default_audio_notes_export_path(streamed, folder / "data");
    EXPECT_EQ(proposed.parent_path(), folder / "data" / "Audio Notes");
    EXPECT_TRUE(proposed.filename().string().ends_with(" Audio Notes.txt"));
    EXPECT_EQ(proposed.filename().string().find_first_of(":?/"), std::string::npos);
    // With no item the title part is itself "Audio Notes", which is why the words appear twice.
    EXPECT_EQ(default_audio_notes_export_path(std::nullopt, folder).filename(),
              "Audio Notes Audio Notes.txt");
}

TEST(SuggestedChapters, TheCacheKeepsVersionThreeRecordsOfNonEmptyResultsOnly) {
    UserData data = json::object();
    // A load from empty data finds nothing but leaves the `suggested_chapters` object behind; the
    // refused store after it adds no key.
    EXPECT_TRUE(load_suggested_chapter_cache(data, "podcast:x").empty());
    EXPECT_TRUE(data["suggested_chapters"].is_object());
    EXPECT_FALSE(store_suggested_chapter_cache(data, "podcast:x", {}));
    EXPECT_FALSE(data["suggested_chapters"].contains("podcast:x"));
    const std::vector<Chapter> chapters = {{"Start", 0}, {"News", 61000}};
    EXPECT_TRUE(store_suggested_chapter_cache(data, "podcast:x", chapters));
    // Comparing the dumped text also fixes the order of the fields, which ordered_json keeps as
    // inserted.
    EXPECT_EQ(data["suggested_chapters"]["podcast:x"].dump(),
              R"({"version":3,"chapters":[{"title":"Start","start_ms":0},)"
              R"({"title":"News","start_ms":61000}]})");
    EXPECT_EQ(load_suggested_chapter_cache(data, "podcast:x"), chapters);
    // A record whose version is not 3 counts as not cached, even though its chapters are still
    // there.
    data["suggested_chapters"]["podcast:x"]["version"] = 2;
    EXPECT_TRUE(load_suggested_chapter_cache(data, "podcast:x").empty());

    const struct {
        const char* url;
        bool usable;
    } sources[] = {{"http://a/b.mp3", true},
                   {"https://a/b.mp3", true},
                   {"HTTPS://a/b.mp3", false},
                   {"/home/me/b.mp3", false},
                   {"ftp://a/b.mp3", false}};
    for (const auto& s : sources)
        EXPECT_EQ(suggested_chapters_source_usable(s.url), s.usable) << s.url;
    EXPECT_EQ(suggested_chapter_progress_text(SUGGESTED_MODE, 45),
              "Still creating suggested chapters, 45 seconds.");
    EXPECT_EQ(suggested_chapter_progress_text(SUMMARY_MODE, 15),
              "Still creating summary chapters, 15 seconds.");
}

}  // namespace
}  // namespace quilmo::media
