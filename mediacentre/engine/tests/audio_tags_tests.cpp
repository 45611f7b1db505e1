/*
 * Checks reading and writing of audio tags on real files made for each test, along with the track
 * number rule, display titles and durations. Most tests write tags through the engine and then
 * look at the file twice: through the engine's own reader, and through ffprobe or a raw dump of
 * the ID3 frames. The second look catches errors that the reader and writer would share. Each test
 * works in a folder of its own.
 */
#include "mediacentre/engine/audio_tags.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/media_tools_fixtures.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using namespace quilmo::media::testing;
using ::testing::HasSubstr;

// Has a value for each field, including a non-ASCII title, a track number with a total and a
// comment with blanks around it that a save must trim.
AudioTags full_tags() {
    return {{"title", "Ünder the Sea"}, {"artist", "Band"},
            {"album", "Album"},         {"album_artist", "Various"},
            {"track_number", "4/10"},   {"genre", "Podcast"},
            {"date", "2021"},           {"comment", "  Notes  "}};
}

// Gives the frame names in file order, so a comparison also catches a frame that is extra or
// doubled.
std::vector<std::string> frame_ids(const fs::path& path) {
    std::vector<std::string> ids;
    const auto tag = id3_frames(path);
    for (const auto& frame : tag["frames"]) ids.push_back(frame[0].get<std::string>());
    return ids;
}

TEST(AudioTags, WrittenTagsReadBackByUsAndByFfprobeInEveryFormat) {
    const fs::path folder = fresh_folder("tags-formats");
    for (const char* ext : {".mp3", ".m4a", ".flac", ".ogg", ".opus"}) {
        SCOPED_TRACE(ext);
        const fs::path file =
            make_tone(folder, std::string("tone") + ext, 1, {"-metadata", "encoder_note=kept"});
        write_audio_tags(file, full_tags());

        // The comment is the one field that comes back changed. ffprobe sees "Notes" too, so the
        // trimming happens on writing and not just on reading.
        AudioTags expected = full_tags();
        expected["comment"] = "Notes";
        EXPECT_EQ(read_audio_tags(file), expected);

        const auto probed = ffprobe_tags(file);
        EXPECT_EQ(probed.at("title"), "Ünder the Sea");
        EXPECT_EQ(probed.at("artist"), "Band");
        EXPECT_EQ(probed.at("album"), "Album");
        EXPECT_EQ(probed.at("genre"), "Podcast");
        EXPECT_EQ(probed.at("comment"), "Notes");
        EXPECT_EQ(probed.at("date"), "2021");
        // The name under which ffprobe reports this field depends on the format, so either
        // spelling is accepted; the same goes for the album artist below.
        EXPECT_EQ(probed.count("track") ? probed.at("track") : probed.at("tracknumber"), "4/10");
        EXPECT_EQ(
            probed.count("album_artist") ? probed.at("album_artist") : probed.at("albumartist"),
            "Various");
    }
}

// Version 0 makes ffmpeg leave out the ID3v2 tag, which gives a file with audio and no tag to
// start from. Fields missing from the map must not leave empty frames, so the title's TIT2 has to
// be the sole frame.
TEST(AudioTags, Mp3WithoutTagReadsBlankAndGetsAnId3v23TagWithOnlyTheTitle) {
    const fs::path file =
        make_tone(fresh_folder("tags-mp3-bare"), "bare.mp3", 1, {"-id3v2_version", "0"});
    EXPECT_EQ(read_audio_tags(file), blank_audio_tags());

    write_audio_tags(file, {{"title", "Only"}});
    const auto tag = id3_frames(file);
    EXPECT_EQ(tag["version"], 3);
    EXPECT_EQ(frame_ids(file), std::vector<std::string>{"TIT2"});
    // ID3v2.3 knows no UTF-8: the text must be Latin-1 or UTF-16.
    const int encoding = static_cast<unsigned char>(tag["frames"][0][1].get<std::string>()[0]);
    EXPECT_TRUE(encoding == 0 || encoding == 1) << encoding;
    EXPECT_EQ(read_audio_tags(file)["title"], "Only");
}

TEST(AudioTags, AFileThatIsNoMp3AudioOrWhoseTagIsCutOffSaysItsTagsCouldNotBeRead) {
    const fs::path folder = fresh_folder("tags-mp3-odd");
    const fs::path tone = make_tone(folder, "bare.mp3", 1, {"-id3v2_version", "0"});
    const fs::path text = folder / "notes.mp3";
    write_bytes(text, "These are words, not audio.\n");
    // The slice cuts just the second frame, to 40 bytes, while the tag header states the shortened
    // length. The tag therefore ends where it says, but the title's frame claims more bytes than
    // are left.
    const fs::path cut = folder / "cut.mp3";
    write_id3_fixture(cut, tone,
                      "body = text('TPE1', 'Ann') + text('TIT2', 'T' * 200)[:40]\n"
                      "data = b'ID3\\3\\0\\0' + ss(len(body)) + body\n");
    for (const auto& [file, reason] :
         {std::pair{text, std::string("the file holds no MP3 audio.")},
          std::pair{cut, std::string("its tag is damaged, cut off inside one of its fields.")}}) {
        SCOPED_TRACE(file.filename().string());
        try {
            read_audio_tags(file);
            // Reaching this line means that no error was thrown; ADD_FAILURE lets the loop go on
            // to the other file.
            ADD_FAILURE() << "read as tags";
        } catch (const TagError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Could not read the tags of " + file.filename().string() + ": " + reason);
        }
    }
}

TEST(AudioTags, Mp3ReadsTheFirstCommentAndWritesExactlyOneInEnglish) {
    const fs::path folder = fresh_folder("tags-mp3-comm");
    const fs::path audio = make_tone(folder, "audio.mp3", 1, {"-id3v2_version", "0"});
    const fs::path file = folder / "two.mp3";
    // The German comment stands first, so "Erster" shows that order decides on reading, not
    // language.
    write_id3_fixture(file, audio,
                      "data = tag([comm(b'deu', 'Erster'), comm(b'eng', 'Second')])\n");
    EXPECT_EQ(read_audio_tags(file)["comment"], "Erster");

    write_audio_tags(file, {{"comment", "New"}});
    std::vector<std::string> comments;
    const auto tag = id3_frames(file);
    // A COMM frame starts with one encoding byte followed by a three-letter language code, hence
    // the three characters from index 1. A single "eng" proves that both old comments were
    // replaced.
    for (const auto& frame : tag["frames"])
        if (frame[0] == "COMM") comments.push_back(frame[1].get<std::string>().substr(1, 3));
    EXPECT_EQ(comments, std::vector<std::string>{"eng"});
    EXPECT_EQ(read_audio_tags(file)["comment"], "New");
}

// The genre is the text as stored: the tag library reads "(13)Pop Punk" as the
// genre number 13, which a save would turn into "Pop".
TEST(AudioTags, Mp3GenreIsReadAndSavedAsStored) {
    const fs::path folder = fresh_folder("tags-mp3-genre");
    const fs::path audio = make_tone(folder, "audio.mp3", 1, {"-id3v2_version", "0"});
    // The cases are a number with its own text, a bare number, and an ID3v2.4 frame with two
    // values separated by a zero byte, of which the first is read.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"text('TCON', '(13)Pop Punk', enc=0)", "(13)Pop Punk"},
        {"text('TCON', '(13)', enc=0)", "(13)"},
        {"text('TCON', 'Rock\\0Pop', v=4)", "Rock"},
    };
    int n = 0;
    for (const auto& [frame, genre] : cases) {
        SCOPED_TRACE(genre);
        const fs::path file = folder / ("genre" + std::to_string(++n) + ".mp3");
        // The tag version has to agree with the frame, so it is taken from the "v=4" in the
        // frame's own text.
        const std::string version = frame.find("v=4") == std::string::npos ? "3" : "4";
        write_id3_fixture(file, audio,
                          "data = tag([text('TIT2', 'x'), " + frame + "], " + version + ")\n");
        AudioTags tags = read_audio_tags(file);
        EXPECT_EQ(tags["genre"], genre);
        // Changing another field makes the save a real one, while the genre goes back exactly as
        // it was read.
        tags["title"] = "Saved";
        write_audio_tags(file, tags);
        EXPECT_EQ(read_audio_tags(file)["genre"], genre);
    }
}

TEST(AudioTags, Mp3DateOfEitherVersionReadsAndClearsCompletely) {
    const fs::path folder = fresh_folder("tags-mp3-date");
    const fs::path audio = make_tone(folder, "audio.mp3", 1, {"-id3v2_version", "0"});
    const fs::path only_tyer = folder / "tyer.mp3";
    write_id3_fixture(only_tyer, audio,
                      "data = tag([text('TIT2', 'x'), text('TYER', '1999', enc=0)])\n");
    // ID3v2.4 keeps the whole date in TDRC, while ID3v2.3 keeps the year in TYER and may add TDAT
    // and TIME. The last file has nothing but TYER.
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {make_tone(folder, "v24.mp3", 1, {"-id3v2_version", "4", "-metadata", "date=2001-05-06"}),
         "2001-05-06"},
        {make_tone(folder, "v23.mp3", 1, {"-id3v2_version", "3", "-metadata", "date=2002"}),
         "2002"},
        {only_tyer, "1999"},
    };
    for (const auto& [file, date] : cases) {
        SCOPED_TRACE(file.filename().string());
        AudioTags tags = read_audio_tags(file);
        EXPECT_EQ(tags["date"], date);
        tags["date"] = "";
        write_audio_tags(file, tags);
        EXPECT_EQ(read_audio_tags(file)["date"], "");
        // Looking at the raw frames matters here: a leftover TYER or TDAT could give other players
        // a date after the user cleared it.
        for (const auto& id : frame_ids(file))
            EXPECT_THAT(id, ::testing::Not(::testing::AnyOf("TDRC", "TYER", "TDAT", "TIME")));
    }
}

// M4A stores the track and the total as two numbers, not as text. A file without a total must read
// as "3" and not "3/0", and " 4 / 10 " comes back without its blanks.
TEST(AudioTags, M4aTrackNumberPairs) {
    const fs::path folder = fresh_folder("tags-m4a");
    EXPECT_EQ(
        read_audio_tags(make_tone(folder, "a.m4a", 1, {"-metadata", "track=3/12"}))["track_number"],
        "3/12");
    const fs::path file = make_tone(folder, "b.m4a", 1, {"-metadata", "track=3"});
    EXPECT_EQ(read_audio_tags(file)["track_number"], "3");

    write_audio_tags(file, {{"title", "T"}, {"track_number", " 4 / 10 "}});
    EXPECT_EQ(read_audio_tags(file)["track_number"], "4/10");
    EXPECT_EQ(ffprobe_tags(file).at("track"), "4/10");

    // The title in this call is valid, yet nothing may be saved: the track number has to be
    // checked before the file is touched. Comparing all bytes proves that no part of the write
    // took place.
    const std::string before = read_bytes(file);
    try {
        write_audio_tags(file, {{"title", "Changed"}, {"track_number", "4 of 10"}});
        ADD_FAILURE() << "no error";
    } catch (const TagError& error) {
        EXPECT_STREQ(error.what(), TRACK_NUMBER_MESSAGE);
    }
    EXPECT_EQ(read_bytes(file), before);
}

TEST(AudioTags, FlacAlternativeCommentNamesAreReadAndReplaced) {
    // ALBUMARTIST and year are other spellings of the fields read as album_artist and date;
    // "Other" belongs to no field that the engine edits.
    const fs::path file = make_tone(
        fresh_folder("tags-flac"), "a.flac", 1,
        {"-metadata", "ALBUMARTIST=X", "-metadata", "year=1999", "-metadata", "Other=kept"});
    AudioTags tags = read_audio_tags(file);
    EXPECT_EQ(tags["album_artist"], "X");
    EXPECT_EQ(tags["date"], "1999");

    tags["date"] = "2001";
    write_audio_tags(file, tags);
    const auto probed = ffprobe_tags(file);
    EXPECT_EQ(probed.at("date"), "2001");
    // The new date replaces the "year" comment. If both stayed, the file would hold 2001 and 1999
    // side by side.
    EXPECT_EQ(probed.count("year"), 0u);
    EXPECT_EQ(probed.at("other"), "kept");
}

TEST(AudioTags, OggIsOpenedByContent) {
    const fs::path folder = fresh_folder("tags-ogg");
    // An Opus stream named .ogg is still written as Opus.
    const fs::path opus = make_tone(folder, "speech.ogg", 1, {"-c:a", "libopus"});
    write_audio_tags(opus, {{"title", "Opus inside"}});
    EXPECT_EQ(ffprobe_tags(opus).at("title"), "Opus inside");

    const fs::path text = folder / "fake.ogg";
    write_bytes(text, "not an ogg stream");
    // Reading and writing differ on purpose here: unreadable Ogg content gives blank tags, but a
    // save must report that it could not be done.
    EXPECT_EQ(read_audio_tags(text), blank_audio_tags());
    try {
        write_audio_tags(text, {{"title", "x"}});
        ADD_FAILURE() << "no error";
    } catch (const TagError& error) {
        EXPECT_STREQ(error.what(), OGG_OPEN_MESSAGE);
    }
}

TEST(AudioTags, ExtensionsAndLogLines) {
    // The log has to be set up before the first read, because the checks below search it for the
    // lines that read writes.
    use_test_diagnostics();
    const fs::path folder = fresh_folder("tags-ext");
    const fs::path upper = make_tone(folder, "song.MP3", 1);
    // The extension is matched in any case; the log gives the type as ".mp3" although the name
    // keeps its capitals.
    EXPECT_TRUE(is_editable_tag_file(upper));
    read_audio_tags(upper);
    EXPECT_THAT(log_text(),
                HasSubstr("Tag read requested: file=" + upper.string() + "; type=.mp3"));
    EXPECT_THAT(log_text(),
                HasSubstr("Tag read succeeded: file=" + upper.string() + "; type=.mp3"));

    const fs::path wav = make_tone(folder, "song.wav", 1);
    EXPECT_FALSE(is_editable_tag_file(wav));
    for (bool writing : {false, true}) {
        try {
            // Both branches of the conditional need the same type, so the read's result is cast to
            // void to match the write.
            writing ? write_audio_tags(wav, blank_audio_tags()) : (void)read_audio_tags(wav);
            ADD_FAILURE() << "no error";
        } catch (const TagError& error) {
            EXPECT_STREQ(error.what(), TAG_EDITING_FILE_MESSAGE);
        }
    }
    EXPECT_THROW(read_audio_tags(folder / "missing.flac"), TagError);
}

TEST(AudioTags, TrackNumberRule) {
    // A total of 0 stands for "no total given", and empty or blank text means no track number at
    // all. Leading zeros are dropped, so "03/12" gives 3 and 12.
    const std::vector<std::pair<std::string, std::optional<std::pair<unsigned, unsigned>>>> good = {
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"7", std::pair{7u, 0u}},
        {" 4 / 10 ", std::pair{4u, 10u}},
        {"03/12", std::pair{3u, 12u}}};
    for (const auto& [text, pair] : good) EXPECT_EQ(parse_track_number(text), pair) << text;
    // Half a pair is refused as well: "4/" and "/4" are errors and do not fall back to the number
    // that is there.
    for (const char* bad : {"4 of 10", "4/", "/4", "a", "4/10/12", "-1", "4 5"})
        EXPECT_THROW(parse_track_number(bad), TagError) << bad;
}

TEST(AudioTags, DisplayTitles) {
    EXPECT_EQ(display_title_from_tags({{"title", " Song "}, {"album_artist", "Band"}}),
              "Band - Song");
    // The artist comes before the album artist, which serves only when there is no artist, as in
    // the case above.
    EXPECT_EQ(display_title_from_tags(
                  {{"title", "Song"}, {"artist", "Artist"}, {"album_artist", "Band"}}),
              "Artist - Song");
    EXPECT_EQ(display_title_from_tags({{"artist", "Artist"}}), "Artist");
    // With blank tags the file name without its extension is used. The backslashes must count as
    // folder separators on every platform, though std::filesystem treats them so only on Windows.
    EXPECT_EQ(display_title_from_tags(blank_audio_tags(), fs::path("C:\\Music\\track01.mp3")),
              "track01");
    EXPECT_EQ(display_title_from_tags(blank_audio_tags()), "");
    EXPECT_EQ(clean_tag_value(std::nullopt), "");
}

TEST(AudioTags, DurationAndAutoResumeThreshold) {
    use_test_diagnostics();
    const fs::path folder = fresh_folder("tags-duration");
    const auto length = audio_file_duration_ms(make_tone(folder, "two.flac", 2));
    ASSERT_TRUE(length.has_value());
    // The 50 ms margin allows for lengths that do not come out at exactly two seconds after
    // encoding.
    EXPECT_NEAR(static_cast<double>(*length), 2000.0, 50.0);
    const auto ogg = audio_file_duration_ms(make_tone(folder, "two.ogg", 2));
    ASSERT_TRUE(ogg.has_value());
    EXPECT_NEAR(static_cast<double>(*ogg), 2000.0, 50.0);

    write_bytes(folder / "text.mp3", "hello");
    // Neither a file without audio nor a missing file throws; both give no length, and the missing
    // one leaves a log line with the reason.
    EXPECT_EQ(audio_file_duration_ms(folder / "text.mp3"), std::nullopt);
    EXPECT_EQ(audio_file_duration_ms(folder / "missing.mp3"), std::nullopt);
    EXPECT_THAT(log_text(), HasSubstr("Could not read audio duration before auto-resume: file=" +
                                      (folder / "missing.mp3").string() + "; error="));

    // "10 minutes" is 600 s, or 600000 ms. A choice that is not known, such as "2 hours", gives
    // the default of 300000 ms, five minutes, just as an empty or missing setting does.
    const std::vector<std::pair<nlohmann::ordered_json, long long>> cases = {
        {{{"auto_resume_minimum_length", "10 minutes"}}, 600000},
        {{{"auto_resume_minimum_length", "1 hour"}}, 3600000},
        {{{"auto_resume_minimum_length", "2 hours"}}, 300000},
        {{{"auto_resume_minimum_length", ""}}, 300000},
        {nlohmann::ordered_json::object(), 300000}};
    for (const auto& [settings, ms] : cases)
        EXPECT_EQ(auto_resume_minimum_length_ms(settings), ms) << settings.dump();
}

}  // namespace
}  // namespace quilmo::media
