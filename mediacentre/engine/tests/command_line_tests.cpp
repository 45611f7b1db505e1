// The start-up switches: each one read into the command a second start sends,
// the readers' first-occurrence and placeholder rules, and the station helpers.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/command_line.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/single_instance.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/media_tools_fixtures.h"

namespace quilmo::media {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Gives each test a scratch folder with sample files and points the data paths into it, so
// settings come from there and not from the user's own. The file manager selection is cleared
// first, because a value left in the environment would supply paths to --play-files.
class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        ::unsetenv(FILE_MANAGER_SELECTION_ENV);
        folder = testing::fresh_folder("command-line");
        update_data_paths(folder / "data");
        fs::create_directories(folder / "data");
        // One byte of content is enough, as the switches accept or refuse these files by existence
        // and extension. The names cover audio, an unsupported type, a playlist and video.
        for (const char* name : {"song.mp3", "notes.txt", "list.m3u", "clip.mkv"})
            testing::write_bytes(folder / name, "x");
        fs::create_directories(folder / "album");
    }
    /// "{dir}" in an argument stands for the case's folder.
    Arguments args(std::vector<std::string> list) const {
        // Replaces only the first {dir} in an argument, which is enough for the table's paths; the
        // 5 is the length of that marker.
        for (std::string& arg : list) {
            if (auto at = arg.find("{dir}"); at != std::string::npos)
                arg.replace(at, 5, folder.string());
        }
        return list;
    }
    std::string at(const std::string& name) const { return (folder / name).string(); }
    // Compares commands as JSON with the times taken out, since they differ on every run. The
    // creation time is checked to be positive first; erasing a key that is absent does nothing.
    ordered_json command_for(const Arguments& list) const {
        ordered_json command = command_to_json(build_single_instance_command(list));
        EXPECT_GT(command.at("created_at_ms").get<long long>(), 0);
        command.erase("created_at_ms");
        command.erase("process_start_ms");
        return command;
    }
    fs::path folder;
};

TEST_F(CommandLine, EverySwitchBuildsItsCommand) {
    // The arguments of one start and the command they must produce. ordered_json compares keys in
    // order, so the expected text has to list them in the order the command writes them.
    struct Case {
        std::vector<std::string> arguments;
        const char* expected;  // with {dir} for the folder
    };
    // Repeats follow two rules: with two --play-url the later address wins, but with two
    // --open-file the first decides, so a missing first file gives restore although the second
    // exists. Placeholders such as %1 are dropped, as are unsupported or missing files, and
    // --play-files with nothing left still sends an empty list. The other file switches fall back
    // to restore when their path does not suit them: --edit-tags refuses the video, --queue-file
    // the playlist. CD words give restore too, as CD import is not enabled here.
    const std::vector<Case> cases = {
        {{"--play-url", "http://radio.example/a", "--station-name", "Jazz FM", "--station-category",
          "QuilmoSocial"},
         R"({"action":"play_station","station":{"name":"Jazz FM","category":"QuilmoSocial","stream_url":"http://radio.example/a","source":"Preset"},"player_only":true})"},
        {{"--play-url", " http://radio.example/a "},
         R"({"action":"play_station","station":{"name":"Preset station","category":"Preset","stream_url":"http://radio.example/a","source":"Preset"},"player_only":true})"},
        {{"--play-url", "http://a.example/1", "--full", "--play-url", "http://b.example/2"},
         R"({"action":"play_station","station":{"name":"Preset station","category":"Preset","stream_url":"http://b.example/2","source":"Preset"},"player_only":false})"},
        {{"--play-url"}, R"({"action":"restore"})"},
        {{"--play-most-recent", "--play-url", "http://radio.example/a"}, R"({"action":"restore"})"},
        {{"--player-only"}, R"({"action":"restore"})"},
        {{"--play-files", "{dir}/song.mp3", "%1", "{dir}/notes.txt", "{dir}/missing.mp3",
          "{dir}/clip.mkv"},
         R"({"action":"play_files","paths":["{dir}/song.mp3","{dir}/clip.mkv"],"force_focus":false})"},
        {{"--play-files", " %1 "}, R"({"action":"play_files","paths":[],"force_focus":false})"},
        {{"--show-main-window", "--play-files", "{dir}/song.mp3"},
         R"({"action":"play_files","paths":["{dir}/song.mp3"],"force_focus":true})"},
        {{"--play-folder", "{dir}/album"},
         R"({"action":"play_folder","path":"{dir}/album","force_focus":false})"},
        {{"--play-folder", "{dir}/song.mp3"}, R"({"action":"restore"})"},
        {{"--edit-tags", "{dir}/song.mp3", "--full-mode"},
         R"({"action":"edit_tags","path":"{dir}/song.mp3","force_focus":true})"},
        {{"--edit-tags", "{dir}/clip.mkv"}, R"({"action":"restore"})"},
        {{"--convert-file", "{dir}/song.mp3"},
         R"({"action":"convert_file","path":"{dir}/song.mp3","force_focus":false})"},
        {{"--convert-folder", "{dir}/album"},
         R"({"action":"convert_file","path":"{dir}/album","force_focus":false})"},
        {{"--convert-file", "{dir}/notes.txt", "--convert-folder", "{dir}/album"},
         R"({"action":"restore"})"},
        {{"--audio-converter"}, R"({"action":"open_audio_converter","force_focus":true})"},
        {{"--converter"}, R"({"action":"open_audio_converter","force_focus":true})"},
        {{"--queue-file", "{dir}/song.mp3"},
         R"({"action":"queue_file","path":"{dir}/song.mp3","force_focus":false})"},
        {{"--queue-file", "{dir}/list.m3u"}, R"({"action":"restore"})"},
        {{"--open-file", "{dir}/list.m3u"},
         R"({"action":"open_file","path":"{dir}/list.m3u","force_focus":false})"},
        {{"--open-file", "{dir}/missing.mp3", "--open-file", "{dir}/song.mp3"},
         R"({"action":"restore"})"},
        {{"--open-file"}, R"({"action":"restore"})"},
        {{"--radio"}, R"({"action":"show_task","task":"Radio"})"},
        {{"--podcasts"}, R"({"action":"show_task","task":"Podcasts"})"},
        {{"--podcast"}, R"({"action":"show_task","task":"Podcasts"})"},
        {{"--audio"}, R"({"action":"show_task","task":"Audio and Playlists"})"},
        {{"--playlists"}, R"({"action":"show_task","task":"Audio and Playlists"})"},
        {{"--sound"}, R"({"action":"show_task","task":"Sound Control"})"},
        {{"--sound-control", "--radio"}, R"({"action":"show_task","task":"Radio"})"},
        {{"--task", "Sound_Control"}, R"({"action":"show_task","task":"Sound Control"})"},
        {{"--task", "weather", "--view", "radio"}, R"({"action":"show_task","task":"Radio"})"},
        {{"--view", "--task"}, R"({"action":"restore"})"},
        {{"--cd"}, R"({"action":"restore"})"},
        {{"--task", "cd-import"}, R"({"action":"restore"})"},
        {{"--start-minimized-to-tray"}, R"({"action":"none"})"},
        {{"--restore"}, R"({"action":"restore"})"},
        {{}, R"({"action":"restore"})"},
        {{"--diagnostics", "--detailed-diagnostics", "--PLAY-URL", "x"}, R"({"action":"restore"})"},
        // Earlier rules win over later ones.
        {{"--open-file", "{dir}/song.mp3", "--queue-file", "{dir}/song.mp3", "--play-folder",
          "{dir}/album"},
         R"({"action":"play_folder","path":"{dir}/album","force_focus":false})"},
        {{"--radio", "--play-url", "http://radio.example/a", "--open-file", "{dir}/song.mp3"},
         R"({"action":"play_station","station":{"name":"Preset station","category":"Preset","stream_url":"http://radio.example/a","source":"Preset"},"player_only":true})"},
    };
    for (const Case& c : cases) {
        std::string expected = c.expected;
        // Replaces every {dir}, searching from the start each time, so the folder's own path must
        // not contain that marker or the loop would not end. The path goes into JSON text
        // unescaped, so it must not hold quotes or backslashes either.
        for (auto pos = expected.find("{dir}"); pos != std::string::npos;
             pos = expected.find("{dir}"))
            expected.replace(pos, 5, folder.string());
        const Arguments list = args(c.arguments);
        // Brackets make blanks and empty arguments visible when a case fails.
        std::string shown;
        for (const auto& a : list) shown += "[" + a + "] ";
        EXPECT_EQ(command_for(list), ordered_json::parse(expected)) << shown;
    }
}

TEST_F(CommandLine, PlayFilesFallsBackToTheFileManagerSelection) {
    const fs::path selection = folder / "selection.json";
    // The selection file is a JSON array of paths; the text file in it must be filtered out just
    // as it is on the command line.
    testing::write_bytes(selection, ordered_json::array({at("song.mp3"), at("notes.txt")}).dump());
    ::setenv(FILE_MANAGER_SELECTION_ENV, selection.c_str(), 1);
    // "%*" is an unfilled placeholder and counts as no path, so the selection is used.
    EXPECT_EQ(get_startup_play_files({"--play-files", "%*"}),
              std::vector<std::string>{at("song.mp3")});
    // A usable path on the command line wins, and the selection is not added to it.
    EXPECT_EQ(get_startup_play_files({"--play-files", at("clip.mkv")}),
              std::vector<std::string>{at("clip.mkv")});
    // The variable is still set here, but it only serves --play-files.
    EXPECT_TRUE(get_startup_play_files({"--queue-file", at("song.mp3")}).empty());
    ::unsetenv(FILE_MANAGER_SELECTION_ENV);
}

TEST_F(CommandLine, FlagsAndPlayerOnlyRequest) {
    // Only the presence of the switch counts: a --play-url without an address still asks for the
    // player alone, although it yields no station to play.
    EXPECT_TRUE(startup_player_only_requested({"--play-url"}));
    EXPECT_TRUE(startup_player_only_requested({"--play-folder"}));
    EXPECT_TRUE(startup_player_only_requested({"--play-most-recent"}));
    // Asking for the full window overrides --player-only.
    EXPECT_FALSE(startup_player_only_requested({"--player-only", "--full-mode"}));
    EXPECT_FALSE(startup_player_only_requested({"--open-file", at("song.mp3")}));
    EXPECT_TRUE(has_startup_play_url({"--play-url"}));
    // Switches are matched as whole arguments, so the form with an equals sign is not recognised.
    EXPECT_FALSE(has_startup_play_url({"--play-url=http://x"}));
    EXPECT_TRUE(startup_force_focus_requested({"--full"}));
    EXPECT_TRUE(startup_audio_converter_requested({"--converter"}));
    EXPECT_TRUE(startup_play_files_requested({"--play-files"}));
}

TEST_F(CommandLine, MostRecentStationComesFromTheSettings) {
    // Replaces the whole settings file, so nothing from an earlier step of the test remains.
    auto write_settings = [&](const ordered_json& settings) {
        testing::write_bytes(data_paths().user_data_file, settings.dump());
    };
    write_settings(
        {{"recent_radio_station",
          {{"name", " Jazz "}, {"stream_url", " http://jazz.example/live "}, {"category", ""}}}});
    // The most recent station wins over the address given beside it. Its name and address are
    // trimmed, and the blank category becomes "Most Recent".
    auto station =
        get_startup_station({"--play-most-recent", "--play-url", "http://other.example/"});
    ASSERT_TRUE(station);
    EXPECT_EQ(station->name, "Jazz");
    EXPECT_EQ(station->stream_url, "http://jazz.example/live");
    EXPECT_EQ(station->category, "Most Recent");
    EXPECT_EQ(station->source, "Most Recent");

    // recent_station is read when recent_radio_station is absent, and a missing name gets a
    // default.
    write_settings({{"recent_station", {{"stream_url", "http://old.example/"}}}});
    station = get_startup_station({"--play-most-recent"});
    ASSERT_TRUE(station);
    EXPECT_EQ(station->name, "Most recent station");

    // The last item played was a file, not a station. The result is empty, and the --play-url
    // address is not used in its place.
    write_settings(
        {{"recent_station", {{"stream_url", "/music/a.mp3"}, {"source", "Audio File"}}}});
    EXPECT_FALSE(
        get_startup_station({"--play-most-recent", "--play-url", "http://other.example/"}));
    // A web address is not enough: the source marks this as a podcast episode, so it is no radio
    // station.
    write_settings({{"recent_radio_station",
                     {{"stream_url", "http://p.example/e.mp3"}, {"source", "Podcast"}}}});
    EXPECT_FALSE(get_startup_station({"--play-most-recent"}));
    write_settings({{"recent_radio_station", {{"name", "No address"}}}});
    EXPECT_FALSE(get_startup_station({"--play-most-recent"}));
}

// Case, outer blanks and the choice between hyphen and underscore do not matter, but a blank
// inside the word does: "audio-control" is known and "audio control" is not.
TEST(TaskWords, NormaliseEveryWord) {
    const std::vector<std::pair<std::string, std::string>> words = {
        {"radio", "Radio"},
        {" RADIO ", "Radio"},
        {"podcast", "Podcasts"},
        {"podcasts", "Podcasts"},
        {"audio", "Audio and Playlists"},
        {"playlists", "Audio and Playlists"},
        {"audio_and_playlists", "Audio and Playlists"},
        {"audio-player", "Audio and Playlists"},
        {"sound", "Sound Control"},
        {"sound-control", "Sound Control"},
        {"SoundControl", "Sound Control"},
        {"audio-control", "Sound Control"},
        {"audio_controls", "Sound Control"}};
    for (const auto& [word, task] : words) EXPECT_EQ(normalise_startup_task(word), task) << word;
    for (const char* word : {"", "weather", "cd", "audio control"})
        EXPECT_FALSE(normalise_startup_task(word)) << word;
    // The second argument admits the CD words; without it, "cd" was refused just above.
    for (const char* word : {"cd", "cd-import", "cdimport", "import_cd", "audio-cd"})
        EXPECT_EQ(normalise_startup_task(word, true), "CD Import") << word;
    EXPECT_EQ(get_startup_task({"--cd-import"}, true), "CD Import");
    // The later of the two switches gives the task here, as --sound-control followed by --radio
    // gives Radio in the command table.
    EXPECT_EQ(get_startup_task({"--cd", "--sound"}, true), "Sound Control");
}

TEST(StationConversions, CommandDataRoundTrip) {
    Station station{"Jazz", "Radio", "http://jazz.example/", "Quilmo"};
    const StationCommandData data = station_to_command_data(station);
    EXPECT_EQ(data, (StationCommandData{"Jazz", "Radio", "http://jazz.example/", "Quilmo"}));
    // Compares the text and not the parsed values, which pins the order of the keys as well.
    EXPECT_EQ(
        command_data_to_json(data).dump(),
        R"({"name":"Jazz","category":"Radio","stream_url":"http://jazz.example/","source":"Quilmo"})");
    // The result is an optional, and comparing it with a plain Station is true only when it holds
    // an equal one.
    EXPECT_EQ(station_from_command_data(command_data_to_json(data)), station);

    // A name that is not a string is replaced like a missing one, so 5 becomes "Station"; the
    // address is trimmed.
    auto bare =
        station_from_command_data(ordered_json{{"stream_url", " http://x.example/ "}, {"name", 5}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (Station{"Station", "Radio", "http://x.example/", "Preset"}));
    // Data that is not an object, or whose address is blank, yields no station at all.
    EXPECT_FALSE(station_from_command_data(ordered_json::array({1})));
    EXPECT_FALSE(station_from_command_data(ordered_json{{"name", "x"}, {"stream_url", "  "}}));

    EXPECT_TRUE(is_radio_station(station));
    EXPECT_FALSE(is_radio_station(std::nullopt));
    // The source decides, not the address: the podcast below has an http address and is refused as
    // well.
    EXPECT_FALSE(is_radio_station(Station{"a", "b", "/a.mp3", "Audio File"}));
    EXPECT_FALSE(is_radio_station(Station{"a", "b", "http://a/e.mp3", "Podcast"}));
}

TEST(StationConversions, NameFromStreamUrl) {
    // The name comes from the last part of the path, without query, percent codes and the last
    // extension only, so archive.tar.gz becomes archive.tar. General words such as live or stream,
    // in either case, give way to the host, which is put in lower case without login, port or IPv6
    // brackets. With neither path nor host the name is "Stream".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://user:pw@Radio.Example.com:8000/live", "radio.example.com"},
        {"https://radio.example.com/stream/", "radio.example.com"},
        {"https://radio.example.com/STREAM", "radio.example.com"},
        {"http://radio.example.com/shows/Morning%20Jazz.mp3?x=1", "Morning Jazz"},
        {"http://radio.example.com/archive.tar.gz", "archive.tar"},
        {"http://radio.example.com", "radio.example.com"},
        {"http://[::1]:8000/", "::1"},
        {"", "Stream"},
        {"http://", "Stream"},
        {"just-a-name.pls", "just-a-name"},
    };
    for (const auto& [address, name] : cases)
        EXPECT_EQ(name_from_stream_url(address), name) << address;
}

TEST(StationConversions, CleanTypedMediaLocation) {
    ::setenv("USERPROFILE", "/home/listener", 1);
    ::setenv("QUILMO_TEST_SHOW", "Morning", 1);
    // HOME must be set, because a string cannot be built from a null pointer.
    const std::string home = std::getenv("HOME");
    // Blanks outside the quotes go first, then the quotes, and only then is the variable expanded.
    EXPECT_EQ(clean_typed_media_location(R"(  "%USERPROFILE%/Music/a.mp3"  )"),
              "/home/listener/Music/a.mp3");
    // Single quotes work like double ones, and both the $NAME and the ${NAME} form are expanded.
    EXPECT_EQ(clean_typed_media_location("'$QUILMO_TEST_SHOW/${QUILMO_TEST_SHOW}.mp3'"),
              "Morning/Morning.mp3");
    // A web address is recognised in any case and trimmed inside the quotes, but its percent signs
    // are left alone, as they may belong to the address.
    EXPECT_EQ(clean_typed_media_location("\" HTTPS://x.example/%USERPROFILE% \""),
              "HTTPS://x.example/%USERPROFILE%");
    EXPECT_EQ(clean_typed_media_location("~/Music"), home + "/Music");
    // Only a bare ~ stands for the home folder; another user's is left as typed.
    EXPECT_EQ(clean_typed_media_location("~other/x"), "~other/x");
    EXPECT_EQ(clean_typed_media_location("%NO_SUCH_VARIABLE_X%/$NO_SUCH_VARIABLE_X"),
              "%NO_SUCH_VARIABLE_X%/$NO_SUCH_VARIABLE_X");
    // Quotes are removed only as a matching pair.
    EXPECT_EQ(clean_typed_media_location("\"a.mp3'"), "\"a.mp3'");
    // One quote cannot be both the opening and the closing one, so it stays.
    EXPECT_EQ(clean_typed_media_location("\""), "\"");
}

TEST_F(CommandLine, ResolvedAudioTitleOnlyForUnresolvedLocalFiles) {
    const Station local{"song", "Audio", at("song.mp3"), "Audio File"};
    // The fixture's file carries no tags: nothing to resolve.
    EXPECT_EQ(station_with_resolved_audio_title(local), local);
    // Must come before the call below, so that its log entry lands in the text the test searches.
    const fs::path log = testing::use_test_diagnostics();
    // A real tone with tags, unlike the fixture's one-byte files, so there is an artist and a
    // title to read.
    const fs::path tagged = testing::make_tone(
        folder, "tagged.mp3", 0.2, {"-metadata", "title=Blue", "-metadata", "artist=Nina"});
    Station tagged_station{"tagged", "Audio", tagged.string(), "Audio File"};
    const Station resolved = station_with_resolved_audio_title(tagged_station);
    // The name built from the tags replaces "tagged", the file's own name.
    EXPECT_EQ(resolved.name, "Nina - Blue");
    EXPECT_TRUE(resolved.title_resolved);
    EXPECT_NE(testing::log_text().find("Resolved local audio station title: path=" +
                                       tagged.string() + "; title=Nina - Blue"),
              std::string::npos);
    // Once the flag is set the station comes back unchanged, although its file still has tags that
    // would give another name.
    tagged_station.title_resolved = true;
    EXPECT_EQ(station_with_resolved_audio_title(tagged_station), tagged_station);
    // Not yet resolved either, but its source is not a local audio file, so it is left alone.
    Station radio{"Jazz", "Radio", "http://jazz.example/", "Quilmo"};
    EXPECT_EQ(station_with_resolved_audio_title(radio), radio);
}

}  // namespace
}  // namespace quilmo::media
