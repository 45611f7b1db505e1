// The player's texts and selection rules without a window: the listening-status
// sentence, the status report and its saved state, the selection's bounds and
// proposed names, and the save and append edits with real ffmpeg, two of them
// on one file at once included.
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/ffmpeg_tools.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/media_tools_fixtures.h"
#include "mediacentre/player/audio_selection.h"
#include "mediacentre/player/status_texts.h"

namespace fs = std::filesystem;
using namespace quilmo::media;
using quilmo::media::testing::ffprobe_duration;
using quilmo::media::testing::fresh_folder;
using quilmo::media::testing::make_tone;
using quilmo::media::testing::write_bytes;
using json = nlohmann::ordered_json;

namespace {

// The parameters start with the source because the tests vary it most often, while Station itself
// is built as name, category, url, source. The default address is a web address, so an item made
// without one counts as streamed.
Station listed_item(const std::string& source, const std::string& name,
                    const std::string& category = "",
                    const std::string& url = "http://host.example/a.mp3") {
    return Station{name, category, url, source};
}

// Each row gives an item, the title the stream reports and the sentence expected. A preset
// combines title and name, but drops a title that repeats its name in another case, or looks like
// a file or feed name such as "default.mp3?x=1". Runs of blanks shrink to one, so "Jazz  FM "
// reads "Jazz FM". A podcast or audio file with a name ignores the title; the category "Podcast"
// is too general to be spoken, and a nameless file falls back on its file name without the
// extension.
TEST(ListeningStatus, NamesTheItemAndDropsTitlesThatAreOnlyFileNames) {
    const struct {
        Station station;
        std::string now_playing;
        std::string sentence;
    } cases[] = {
        {listed_item("Preset", "Jazz FM"), "Miles Davis - So What",
         "I am listening to Miles Davis - So What on Jazz FM."},
        {listed_item("Preset", "Jazz FM"), "jazz fm", "I am listening to Jazz FM."},
        {listed_item("Preset", "Jazz  FM "), "default.mp3?x=1", "I am listening to Jazz FM."},
        {listed_item("Preset", "Jazz FM"), "Default.aac", "I am listening to Jazz FM."},
        {listed_item("Preset", "Jazz FM"), "my rss_feed 3", "I am listening to Jazz FM."},
        {listed_item("Preset", ""), "Blue\t\tin  Green", "I am listening to Blue in Green."},
        {listed_item("Preset", ""), "", ""},
        {listed_item("Podcast", "Episode 12", "History Hour"), "x",
         "I am listening to History Hour: Episode 12."},
        {listed_item("Podcast", "Episode 12", "Podcast"), "x", "I am listening to Episode 12."},
        {listed_item("Podcast", "", "History Hour"), "Stream Title",
         "I am listening to Stream Title."},
        {listed_item("Audio File", "Talk", "", "/m/Talk.mp3"), "Tone", "I am listening to Talk."},
        {listed_item("Audio File", "", "", "/m/Long Talk.mp3"), "", "I am listening to Long Talk."},
    };
    // The streamed name and title identify the failing row, since all the rows share this one
    // line.
    for (const auto& c : cases)
        EXPECT_EQ(listening_status_text(c.station, c.now_playing), c.sentence)
            << c.station.name << " / " << c.now_playing;
    // Without a station the sentence is empty even though a title is playing.
    EXPECT_EQ(listening_status_text(std::nullopt, "Song"), "");
}

class StatusReport : public ::testing::Test {
  protected:
    // The setting names the folder "saved" without creating it; the test that needs it makes it
    // itself.
    void SetUp() override {
        folder = fresh_folder("status-report");
        settings["podcast_download_folder"] = (folder / "saved").string();
    }
    fs::path folder;
    json settings = json::object();
};

TEST_F(StatusReport, ListsTheLinesInOrderWithBookmarkNamesBeforeTheResumeLine) {
    const fs::path file = folder / "talk.wav";
    write_bytes(file, "x");
    // The third name is blank: it still counts among the three bookmarks, but the line of names
    // leaves it out and trims the others to "Intro, Ending".
    settings["media_bookmarks"]["k"] = json::parse(
        R"([{"name":" Intro ","time":1},{"name":"Ending","time":2},{"name":"  ","time":3}])");
    settings["media_notes"]["k"] = json::parse(R"([{"id":"1"}])");
    settings["auto_resume_saved_position"] = true;
    settings["auto_resume_minimum_length"] = "10 minutes";
    PlayerStatusInputs in;
    in.elapsed_ms = 65000;
    // 3725000 ms is 3725 s, shown as 1:02:05. Less the 65 s already played, 3660 s remain, shown
    // as 1:01:00.
    in.total_ms = 3725000;
    in.rate = 1.25;
    in.media_key = "k";
    EXPECT_EQ(
        player_status_text(listed_item("Audio File", "Talk", "", file.string()), settings, in),
        "Title: Talk\r\nPlayback position: 1:05\r\nTotal duration: 1:02:05\r\n"
        "Time remaining: 1:01:00\r\nPlayback speed: 1.25\r\nSource type: Local file\r\n"
        "Saved permanently: Not applicable\r\nBookmarks: 3\r\nAudio notes: 1\r\n"
        "Bookmark names: Intro, Ending\r\n"
        "Resume playback enabled: Yes, for files longer than 10 minutes");

    // A streamed episode without anything known; a stored list that is no list is empty.
    settings["media_bookmarks"]["k"] = "broken";
    in = PlayerStatusInputs{};
    in.media_key = "k";
    // An empty name is reported as "Unknown" and an empty category as "Podcast". Times that are
    // not known are spelled out, the speed defaults to 1, and the line of bookmark names
    // disappears when there are none.
    EXPECT_EQ(player_status_text(listed_item("Podcast", "", ""), json::object(), in),
              "Episode title: Unknown\r\nPodcast: Podcast\r\nPlayback position: unknown\r\n"
              "Total duration: unknown\r\nTime remaining: unknown\r\nPlayback speed: 1\r\n"
              "Source type: Streaming\r\nSaved permanently: No\r\nBookmarks: 0\r\n"
              "Audio notes: 0\r\nResume playback enabled: No");
    EXPECT_EQ(player_status_text(std::nullopt, settings, in), "No item is loaded.");
}

// The answer has three values: true or false where the question makes sense, and no value where it
// does not, as for a local file outside the download folder.
TEST_F(StatusReport, SavedPermanentlyFollowsTheDownloadFolder) {
    const fs::path saved = folder / "saved" / "History Hour";
    // This makes the parent folder "saved" as well, where kept.mp3 goes next.
    fs::create_directories(saved);
    write_bytes(folder / "saved" / "kept.mp3", "x");
    write_bytes(folder / "elsewhere.mp3", "x");
    const std::string url = "http://host.example/ep.mp3?x=1";
    // The settings are captured by reference and the address stays the same, so the answers below
    // change only with the station and the files on disk.
    const auto answer = [&](const Station& s) {
        return current_podcast_saved_permanently(s, settings, url);
    };
    EXPECT_EQ(answer(listed_item("Audio File", "k", "", (folder / "saved" / "kept.mp3").string())),
              true);
    EXPECT_EQ(answer(listed_item("Audio File", "e", "", (folder / "elsewhere.mp3").string())),
              std::nullopt);
    EXPECT_EQ(answer(listed_item("Podcast", "Episode 12", "History Hour", url)), false);
    // A podcast whose folder does not exist is simply not saved; it must not raise an error.
    EXPECT_EQ(answer(listed_item("Podcast", "Episode 12", "No Such Podcast", url)), false);
    write_bytes(saved / "2026-01-01 episode 12.mp3", "x");  // a prefix, another case
    EXPECT_EQ(answer(listed_item("Podcast", "Episode 12", "History Hour", url)), true);
    // The first match has to go, or the next expectation would pass because of it and prove
    // nothing about the plain name.
    fs::remove(saved / "2026-01-01 episode 12.mp3");
    write_bytes(saved / "Episode 12.mp3", "x");
    EXPECT_EQ(answer(listed_item("Podcast", "Episode 12", "History Hour", url)), true);
    EXPECT_EQ(current_podcast_saved_permanently(std::nullopt, settings, url), std::nullopt);
}

TEST(AudioSelection, MarksHalfASecondApartInEitherOrderMakeASelection) {
    using B = std::optional<AudioSelection>;
    // The inner parentheses keep the commas within the braces from splitting the macro's
    // arguments. Reversed marks give the same result, with the earlier one first.
    EXPECT_EQ(audio_selection_bounds(2000, 5000), (B{{2000, 5000}}));
    EXPECT_EQ(audio_selection_bounds(5000, 2000), (B{{2000, 5000}}));
    // A gap of exactly 500 ms is still accepted, while the 400 ms below is too short.
    EXPECT_EQ(audio_selection_bounds(2000, 2500), (B{{2000, 2500}}));
    EXPECT_EQ(audio_selection_bounds(2000, 2400), std::nullopt);
    EXPECT_EQ(audio_selection_bounds(std::nullopt, 5000), std::nullopt);
    EXPECT_EQ(audio_selection_bounds(2000, std::nullopt), std::nullopt);
}

TEST(AudioSelection, OnlyLocalAudioFilesAreEditableAndNamesAreProposedBesideThem) {
    const fs::path folder = fresh_folder("selection-names");
    write_bytes(folder / "Talk.mp3", "x");
    write_bytes(folder / "Talk.MP3.txt", "x");
    write_bytes(folder / "Song.FLAC", "x");
    fs::create_directories(folder / "dir.mp3");
    // Builds an item whose address is a local path, so one folder of small files can stand for the
    // different sources.
    const auto at = [&](const char* source, const char* name) {
        return audio_edit_path(listed_item(source, "n", "", (folder / name).string()));
    };
    EXPECT_EQ(at("Audio File", "Talk.mp3"), folder / "Talk.mp3");
    // A podcast episode is editable too once its address is a local file, and the extension is
    // compared without regard to case.
    EXPECT_EQ(at("Podcast", "Song.FLAC"), folder / "Song.FLAC");
    EXPECT_EQ(at("Preset", "Talk.mp3"), std::nullopt);
    // The last extension decides, so ".MP3.txt" is a text file; a folder named like an audio file
    // is refused as well.
    EXPECT_EQ(at("Audio File", "Talk.MP3.txt"), std::nullopt);
    EXPECT_EQ(at("Audio File", "dir.mp3"), std::nullopt);
    EXPECT_EQ(at("Audio File", "missing.mp3"), std::nullopt);
    EXPECT_EQ(audio_edit_path(listed_item("Podcast", "n")), std::nullopt);

    EXPECT_EQ(proposed_selection_file(folder / "Talk.mp3"), folder / "Talk selection.mp3");
    // With the plain name taken, the proposal moves on to a numbered one, starting at 2.
    write_bytes(folder / "Talk selection.mp3", "x");
    EXPECT_EQ(proposed_selection_file(folder / "Talk.mp3"), folder / "Talk selection 2.mp3");
    EXPECT_EQ(audio_edit_filter(folder / "Talk.mp3"), ".MP3 audio files (*.mp3)|*.mp3");

    // The file saved last is offered for appending if it has the same extension as the current
    // one, ignoring case, and still exists. The variable keeps its path after the file is removed
    // below, which tests the second condition.
    const std::optional<fs::path> last = folder / "Talk selection.mp3";
    EXPECT_EQ(proposed_append_target(last, folder / "Other.MP3"), last);
    EXPECT_EQ(proposed_append_target(last, folder / "Song.FLAC"), std::nullopt);
    fs::remove(*last);
    EXPECT_EQ(proposed_append_target(last, folder / "Talk.mp3"), std::nullopt);
}

TEST(AudioSelectionEdits, SaveReplacesAgreedFilesAndTwoAppendsToOneFileKeepBoth) {
    const fs::path folder = fresh_folder("selection-edits");
    const fs::path source = make_tone(folder, "source.mp3", 12);
    const fs::path clip = folder / "clip.mp3";
    write_bytes(clip, "an older file the user agreed to replace");
    // From 2000 to 5000 ms is 3 s of sound; the tolerance allows for MP3 audio being stored in
    // whole frames.
    save_audio_selection_file(source, clip, {2000, 5000});
    EXPECT_NEAR(ffprobe_duration(clip), 3.0, 0.05);

    // A long target keeps both joins running at once unless they wait for each other.
    const fs::path book = make_tone(folder, "book.mp3", 90);
    // Measured and not taken as 90, so encoder padding in the long file does not count against the
    // appended length.
    const double before = ffprobe_duration(book);
    // Each thread adds 2 s, so both together give 4. If one join overwrote the other's result, the
    // growth would be 2 s, far outside the tolerance of 0.1. An exception leaving either thread
    // would end the whole test program.
    std::thread first([&] { append_audio_selection_file(source, book, {1000, 3000}); });
    std::thread second([&] { append_audio_selection_file(source, book, {4000, 6000}); });
    first.join();
    second.join();
    EXPECT_NEAR(ffprobe_duration(book), before + 4.0, 0.1);

    // Failures leave the target as it was and nothing of their own behind.
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before two listings are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto files = listing();
    // The range is valid for the source, which leaves the unknown extension as the cause of the
    // failure.
    EXPECT_THROW(save_audio_selection_file(source, folder / "clip.unknownformat", {0, 1000}),
                 FfmpegError);
    // Written after the first listing was taken, so its name is removed from the second one before
    // the two are compared.
    write_bytes(folder / "broken.mp3", "not audio");
    EXPECT_THROW(append_audio_selection_file(source, folder / "broken.mp3", {0, 1000}),
                 FfmpegError);
    EXPECT_EQ(quilmo::media::testing::read_bytes(folder / "broken.mp3"), "not audio");
    auto after = listing();
    after.erase(std::remove(after.begin(), after.end(), "broken.mp3"), after.end());
    EXPECT_EQ(after, files);
}

}  // namespace
