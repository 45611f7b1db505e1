/*
 * Checks how settings.json is loaded, repaired, written back and saved, together with the
 * seen-episodes file that belongs to it. The largest test feeds a table of stored files to
 * load_user_data and compares the file it writes, byte for byte, with what a Python script writes
 * for the same settings. The other tests take one promise each: when a file is rewritten, what
 * happens to a damaged one, and how a failed save shows itself. They work in a fresh data folder,
 * except for the closing test of a plain number helper.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/shortcut_actions.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/media_tools_fixtures.h"
#include "mediacentre/engine/user_data.h"
#include "shell/diagnostics.h"
#include "shell/variant.h"

namespace quilmo::media {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace quilmo::media::testing;

// One row of the table. The members after bytes have defaults, so a row names only what it needs,
// in this order. The expectation starts from the file's own content; expect replaces single keys,
// and py is for changes that need a loop or a value from the test's environment.
struct LoadCase {
    const char* name;
    std::optional<std::string> bytes;  // the file as written; none: no file
    json expect = json::object();      // keys whose loaded value differs from the file's
    std::string py{};                  // more expectations, as Python
    bool kept_as_backup = false;       // the file was damaged and is kept aside
    std::optional<std::string> python_file = std::nullopt;  // the file as Python should read it
};

// Entry 5 is a word and is dropped, which leaves 599 numbers. Only the last 500 are kept, so
// /music/100 is the first to survive. Values run up to 299 and are capped at 200.
std::string many_volume_overrides() {
    json file = json::object();
    json overrides = json::object();
    for (int i = 0; i < 600; ++i) overrides["/music/" + std::to_string(i) + ".mp3"] = i % 300;
    overrides["/music/5.mp3"] = "loud";
    file["media_volume_overrides"] = overrides;
    return file.dump();
}

// Rows are grouped by the setting they test. For the volumes, 250.7 is capped at 200 and a radio
// volume of null then takes that 200, while the text " 150 " is read as 150. A named equalizer
// preset overrules stored gains; only Custom keeps them, within its range. An unsupported speed
// such as 4.0 falls back to 1.0, and a bad podcast speed takes the playback speed.
std::vector<LoadCase> load_cases() {
    // In the folder positions row, f1 is kept with its index raised from -3 to 0, its position
    // read from text and its unknown key removed. f2 has no path, f3 is no record and the index of
    // f4 is not a number, so these three go. f5 stays, since an empty index and a null position
    // both read as 0. Rows marked as damaged have bytes that do not parse, or parse to something
    // other than an object.
    std::vector<LoadCase> cases = {
        {"missing file", std::nullopt},
        {"empty object", "{}"},
        {"unknown keys kept in their order",
         R"({"zeta": "é ü 日本", "settings_version": 7, "volume": 250, "alpha": {"n": [1, 2.5, null, true, 1e100]},
             "player": "Winamp", "cd_import_folder": "/cd"})",
         {{"volume", 200}}},
        {"integers beyond 64 bits keep their digits",
         R"({"counter": 123456789012345678901234567890, "volume": 100000000000000000000000,
             "volume_step": -100000000000000000000000})",
         {{"volume", 200}, {"volume_step", 1}}},
        {"volumes",
         R"({"volume": "loud", "radio_volume": "x", "podcast_volume": 120, "audio_volume": " 150 ",
                        "volume_step": 0, "allow_volume_boost": 1})",
         {{"volume", 80},
          {"radio_volume", 80},
          {"podcast_volume", 120},
          {"audio_volume", 150},
          {"volume_step", 1},
          {"allow_volume_boost", false}}},
        {"volume taken by the per-kind volumes",
         R"({"volume": 250.7, "radio_volume": null, "volume_step": 25})",
         {{"volume", 200}, {"radio_volume", 200}, {"volume_step", 20}}},
        {"preset gains",
         R"({"equalizer_preset": "Warm", "equalizer_bass": 9})",
         {{"equalizer_bass", 3}, {"equalizer_treble", -1}}},
        {"custom gains",
         R"({"equalizer_preset": "Custom", "equalizer_bass": 9, "equalizer_treble": 15})",
         {{"equalizer_treble", 10}}},
        {"unknown preset",
         R"({"equalizer_preset": "Loud", "equalizer_bass": -4})",
         {{"equalizer_preset", "Off"}, {"equalizer_bass", 0}}},
        {"podcast speed follows playback speed",
         R"({"playback_speed": "1.5"})",
         {{"podcast_playback_speed", "1.5"}}},
        {"speeds checked",
         R"({"playback_speed": "4.0", "podcast_playback_speed": "2.5", "audio_playback_speed": 1.25})",
         {{"playback_speed", "1.0"}, {"audio_playback_speed", "1.25"}}},
        {"bad podcast speed",
         R"({"playback_speed": 2.0, "podcast_playback_speed": "9"})",
         {{"playback_speed", "2.0"}, {"podcast_playback_speed", "2.0"}}},
        {"legacy cd import",
         R"({"cd_import_backend": "fre:ac native, experimental"})",
         {{"cd_import_backend", "iTunes"}}},
        {"unknown cd import",
         R"({"cd_import_backend": "Other"})",
         {{"cd_import_backend", "iTunes"}}},
        {"volume overrides cleaned and capped", many_volume_overrides(), json::object(),
         "m = [(k, min(v, 200)) for k, v in f['media_volume_overrides'].items() if isinstance(v, "
         "int)]\n"
         "d['media_volume_overrides'] = dict(m[-500:])\n"},
        {"speed overrides",
         R"({"media_speed_overrides": {"a": " 1.5 ", "b": "7", "c": 2.0, "d": 2, "e": true}})",
         {{"media_speed_overrides", {{"a", "1.5"}, {"c", "2.0"}}}}},
        {"folder positions",
         R"({"folder_playback_positions": {
              "f1": {"folder": " /m ", "path": "/m/a.mp3", "index": -3, "position": "1200", "book_title": " B ",
                     "updated": "2026-08-12T14:05:09", "extra": 1},
              "f2": {"folder": "/m", "index": 1},
              "f3": "x",
              "f4": {"folder": "/m", "path": "/m/b", "index": "two"},
              "f5": {"folder": "/m", "path": "/m/c", "index": "", "position": null}}})",
         {{"folder_playback_positions",
           {{"f1",
             {{"folder", "/m"},
              {"path", "/m/a.mp3"},
              {"index", 0},
              {"position", 1200},
              {"book_title", "B"},
              {"updated", "2026-08-12T14:05:09"}}},
            {"f5",
             {{"folder", "/m"},
              {"path", "/m/c"},
              {"index", 0},
              {"position", 0},
              {"book_title", ""},
              {"updated", ""}}}}}}},
        {"types and choices",
         R"({"player_only_mode": true, "minimize_to_tray_on_exit": 1, "favourites": {}, "presets": [],
             "podcast_episode_order": "Oldest", "auto_resume_minimum_length": "15 minutes", "cart_file_path": 5,
             "audio_output_device_name": "", "audio_output_device_id": null, "recording_folder": "   ",
             "player": "Quilmo", "recording_format": "WAV", "audio_converter_format": "MP3 96K",
             "skip_amount": "2 seconds", "last_task": "Nonsense", "song_history": "none",
             "speech_messages": "yes", "media_notes": [], "recent_station": {"name": "R"}})",
         {{"player_only_mode", false},
          {"minimize_to_tray_on_exit", false},
          {"favourites", json::array()},
          {"presets", json::object()},
          {"podcast_episode_order", "Newest first"},
          {"cart_file_path", ""},
          {"audio_output_device_name", "Windows default"},
          {"audio_output_device_id", ""},
          {"player", "Quilmo Media Player"},
          {"audio_converter_format", "WAV"},
          {"skip_amount", "30 seconds"},
          {"song_history", json::array()},
          {"speech_messages", false},
          {"media_notes", json::object()}},
         "d['recording_folder'] = env['music']\n"},
        {"a version that is not a number reads as 0",
         R"({"settings_version": "9", "shortcuts": {"global_mute": {"shortcut": "", "global": false}}})",
         {{"settings_version", 8}}},
        {"version 3 imports the legacy global hotkeys",
         R"({"settings_version": 3, "global_hotkeys": {"stop": "Ctrl+Alt+S"}})", json::object(),
         "for a, t in env['default_global_hotkeys'].items():\n"
         "    d['shortcuts']['global_' + a] = {'shortcut': t, 'global': True}\n"
         "d['shortcuts']['global_stop']['shortcut'] = 'Ctrl+Alt+S'\n"},
        {"version 5 with every old shortcut",
         R"({"settings_version": 5, "shortcuts": {
              "player_set_bookmark": {"shortcut": "Ctrl+B", "global": false},
              "player_resume_position": {"shortcut": "ctrl+k", "global": false},
              "find": {"shortcut": "Ctrl+B", "global": false},
              "global_show_hide": {"shortcut": "Ctrl+Alt+Win+T", "global": true},
              "global_copy_track": {"shortcut": "Ctrl+Alt+Win+C", "global": true},
              "global_next_track": {"shortcut": "", "global": false},
              "global_resume_position": {"shortcut": "Alt+Win+K", "global": false},
              "player_share_to_quilmo_social": {"shortcut": "Ctrl+Alt+S"},
              "recent_stations": {"shortcut": "Ctrl+Alt+L", "global": false},
              "player_clear_item_volume": {"shortcut": "Ctrl+Alt+Shift+V", "global": false},
              "player_clear_item_speed": {"shortcut": "Ctrl+Alt+Shift+Y", "global": false},
              "global_mute": {"shortcut": "", "global": false},
              "no_such_action": {"shortcut": "F2", "global": false}}})",
         json::object(), "d['shortcuts']['find'] = {'shortcut': 'Ctrl+B', 'global': False}\n"},
        {"a newer version is not lowered", R"({"settings_version": 9})"},
        {"a byte-order mark is skipped", "\xEF\xBB\xBF{\"volume\": 90}", json::object(), "", false,
         std::string(R"({"volume": 90})")},
        {"not JSON", "{not json", json::object(), "", true},
        {"a JSON list", "[1, 2]", json::object(), "", true},
        {"an empty file", "", json::object(), "", true},
        {"a JSON text", "\"settings\"", json::object(), "", true},
        {"not UTF-8", "{\"name\": \"\xff\xfe\"}", json::object(), "", true, std::string("null")},
    };
    // Network caching: numbers, texts and words.
    const std::pair<const char*, long long> caching[] = {
        {"70000", 60000},   {"-5", 0},        {"\"word\"", 3000},
        {"\"5000\"", 5000}, {"2500.9", 2500}, {"null", 3000},
    };
    // The stored text is pasted into the file as it is, so the quotes in it decide whether the
    // loader sees a number or a text. Values beyond the range go to its nearer end, and what
    // cannot be read becomes 3000.
    for (const auto& [stored, loaded] : caching)
        cases.push_back({"network caching",
                         std::string(R"({"vlc_network_caching_ms": )") + stored + "}",
                         {{"vlc_network_caching_ms", loaded}}});
    return cases;
}

// The first line where two texts differ, for a readable failure.
std::string first_difference(const std::string& got, const std::string& want) {
    std::size_t line = 1, start = 0;
    // Stops at the end of the shorter text; a difference in length alone is handled after the
    // loop.
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        if (got[i] != want[i]) {
            auto end_of = [](const std::string& s, std::size_t from) {
                // On the last line find gives npos. The count is then huge, and substr cuts it to
                // what is left.
                return s.substr(from, s.find('\n', from) - from);
            };
            return "line " + std::to_string(line) + ": got \"" + end_of(got, start) +
                   "\", want \"" + end_of(want, start) + "\"";
        }
        // Up to this point both texts are equal, so one line start serves for both.
        if (got[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    return got.size() == want.size() ? "" : "lengths differ after line " + std::to_string(line);
}

// Gives each test an empty data folder and makes it the engine's current one before anything is
// loaded.
class UserDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fresh_folder("settings");
        update_data_paths(folder_);
    }
    fs::path settings() const { return folder_ / "settings.json"; }
    /// The settings files set aside as unreadable.
    std::vector<fs::path> set_aside_settings() const {
        std::vector<fs::path> found;
        // A reverse search from position 0 can match only at the start of the name, so this is a
        // test for the prefix.
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().filename().string().rfind("settings.json.unreadable-", 0) == 0)
                found.push_back(entry.path());
        return found;
    }
    fs::path folder_;
};

// The cases go to Python in a single run and come back as a list of file texts in the same order.
// Each case is then loaded here, and the text on disk has to match: key order, number style and
// spacing count as well as the values.
TEST_F(UserDataTest, LoadWritesWhatPythonWritesForTheSameMap) {
    const auto cases = load_cases();
    json request = json::object();
    // Defaults that depend on the machine or on the engine's own tables are passed along, so both
    // sides start from the same ones. HOME has to be set for this test.
    request["env"] = {{"home", std::getenv("HOME")},
                      {"music", std::string(std::getenv("HOME")) + "/Music"},
                      {"data", folder_.string()},
                      {"shortcuts", default_shortcut_settings()},
                      {"default_global_hotkeys", default_global_hotkeys()}};
    request["cases"] = json::array();
    for (const auto& c : cases) {
        json py_case = {{"expect", c.expect}, {"py", c.py}};
        // Null tells the script that there is no usable file. The raw bytes of a row that are not
        // UTF-8 must stay out of the request, because dump() throws on them; for the same reason
        // that row has a python_file.
        if (c.kept_as_backup && !c.python_file)
            py_case["file"] = nullptr;
        else if (c.python_file)
            py_case["file"] = *c.python_file;
        else
            py_case["file"] = c.bytes ? json(*c.bytes) : json();
        request["cases"].push_back(py_case);
    }
    const json expected =
        json::parse(run_python(test_script("expected_settings.py"), request.dump()));
    // Fatal on purpose: the loop below uses one index for both lists.
    ASSERT_EQ(expected.size(), cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const LoadCase& c = cases[i];
        SCOPED_TRACE(c.name);
        // Removes the whole folder, with the files set aside by the case before, so the count of
        // kept files starts at zero. In the missing file case load_user_data therefore has to make
        // the folder itself.
        fs::remove_all(folder_);
        if (c.bytes) write_bytes(settings(), *c.bytes);

        std::string notice;
        const UserData loaded = load_user_data(&notice);
        const std::string written = read_bytes(settings());
        const std::string want = expected[i].get<std::string>();
        // Compared as a plain truth so that a failure prints the first differing line instead of
        // two whole files.
        EXPECT_TRUE(written == want) << first_difference(written, want);
        EXPECT_EQ(base::parse_json(written), loaded);  // the program's own reader
        const std::vector<fs::path> kept = set_aside_settings();
        EXPECT_EQ(kept.size(), c.kept_as_backup ? 1u : 0u);
        EXPECT_EQ(notice.empty(), !c.kept_as_backup) << notice;
        // The count above is not a fatal check, so the list may still be empty here and kept[0]
        // needs this guard.
        if (c.kept_as_backup && !kept.empty()) {
            // The damaged file is kept byte for byte, and the notice names the very file it went
            // to.
            EXPECT_EQ(read_bytes(kept[0]), *c.bytes);
            EXPECT_EQ(notice, "settings.json could not be read. It was kept as " +
                                  kept[0].filename().string() + ".");
        }
    }
}

TEST_F(UserDataTest, DefaultsHoldEveryKeyOnceInFileOrder) {
    const UserData d = default_user_data();
    // The count has to be raised whenever a default setting is added.
    EXPECT_EQ(d.size(), 53u);
    EXPECT_EQ(d.begin().key(), "settings_version");
    EXPECT_EQ(d["podcast_download_folder"], (folder_ / "Downloads").string());
    EXPECT_EQ(d["global_hotkeys"], default_global_hotkeys());
    EXPECT_EQ(d["global_hotkeys"].begin().key(), "play_pause");
    // Fresh copies: changing one map leaves the next defaults alone.
    UserData changed = default_user_data();
    // The change is made two levels down, where a shared inner object would let it through to the
    // next caller.
    changed["shortcuts"]["options"]["shortcut"] = "F2";
    EXPECT_EQ(default_user_data()["shortcuts"]["options"]["shortcut"], "Ctrl+,");
}

// The seen record an older settings file holds moves to its own file at the load; a
// feed that file already has keeps the file's record, the newer. The settings are
// written without it, and a settings save writes none of it again.
TEST_F(UserDataTest, SeenEpisodesInTheSettingsMoveToTheirOwnFile) {
    json file = json::object();
    file["settings_version"] = CURRENT_SETTINGS_VERSION;
    // Feed a is in both files with different episodes, feed b only in the settings. That shows the
    // two outcomes of the move in one load.
    file["seen_episodes"] = {{"http://a/feed", {"http://a/1", "http://a/2"}},
                             {"http://b/feed", {"http://b/1"}}};
    write_bytes(settings(), file.dump());
    write_bytes(seen_episodes_file(), json{{"http://a/feed", {"http://a/3"}}}.dump());
    UserData loaded = load_user_data();
    EXPECT_FALSE(loaded.contains("seen_episodes"));
    EXPECT_FALSE(base::parse_json(read_bytes(settings())).contains("seen_episodes"));
    // The records are not merged: for feed a only episode 3 remains, and 1 and 2 from the settings
    // are gone. Feed b is added as it was.
    const json moved = {{"http://a/feed", {"http://a/3"}}, {"http://b/feed", {"http://b/1"}}};
    EXPECT_EQ(load_seen_episodes(), moved);
    EXPECT_EQ(base::parse_json(read_bytes(seen_episodes_file())), moved);
    loaded["volume"] = 40;
    save_user_data(loaded);
    EXPECT_FALSE(base::parse_json(read_bytes(settings())).contains("seen_episodes"));
}

TEST_F(UserDataTest, CurrentFileWithEveryFlagIsNotWritten) {
    json file = json::object();
    file["settings_version"] = 8;
    // The version alone is not enough to describe a finished file; the repairs have flags of their
    // own, and each is set here so that none has work left to do.
    for (auto flag : shortcut_repair_flags()) file[std::string(flag)] = true;
    file["volume"] = 55;
    const std::string bytes = file.dump();  // compact: a rewrite would show
    write_bytes(settings(), bytes);
    const UserData loaded = load_user_data();
    EXPECT_EQ(loaded["volume"], 55);
    // Although it lacks most keys, the file is left exactly as it was; a missing setting is no
    // reason to write.
    EXPECT_EQ(read_bytes(settings()), bytes);
}

TEST_F(UserDataTest, ASecondLoadOfOurOwnFileWritesNothing) {
    load_user_data();
    // The time is moved back an hour because two writes close together could carry the same time
    // stamp. A second write would now be plain to see.
    const auto old_time = fs::last_write_time(settings()) - std::chrono::hours(1);
    fs::last_write_time(settings(), old_time);
    load_user_data();
    EXPECT_EQ(fs::last_write_time(settings()), old_time);
}

TEST_F(UserDataTest, SavingTurnsTheDiagnosticsSwitchAtOnce) {
    // Comes first, so that the switch read below belongs to diagnostics set up for this folder.
    shell::configure_diagnostics(quilmo::media::media_centre_variant().diagnostics, folder_);
    UserData data = load_user_data();
    EXPECT_FALSE(shell::diagnostics().detailed_diagnostics_enabled());
    data["detailed_diagnostics"] = true;
    // The save itself passes the new value on; no second load or configure call is needed.
    save_user_data(data);
    EXPECT_TRUE(shell::diagnostics().detailed_diagnostics_enabled());
}

TEST_F(UserDataTest, DamagedFilesAreSetAsideUnderNamesOfTheirOwn) {
    // An older backup under another name, there to show that setting files aside does not
    // overwrite it.
    write_bytes(folder_ / "settings.json.bak1", "older");
    write_bytes(settings(), "{broken");
    load_user_data();
    // The first load left a good file behind, so it has to be damaged again. Both loads run within
    // moments, and the second kept file must not replace the first.
    write_bytes(settings(), "{broken again");
    load_user_data();
    EXPECT_EQ(read_bytes(folder_ / "settings.json.bak1"), "older");
    std::vector<std::string> kept;
    for (const fs::path& file : set_aside_settings()) kept.push_back(read_bytes(file));
    // A directory is listed in no fixed order, so the contents are sorted before they are
    // compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"{broken", "{broken again"}));
    // After the second failure there is once more a readable settings object in place.
    EXPECT_TRUE(json::parse(read_bytes(settings())).is_object());
}

TEST_F(UserDataTest, StoredListsKeepOnlyTheirRecordsAndCountTheRest) {
    // Has to come before the load, whose messages are read back at the end of the test.
    use_test_diagnostics();
    const json schedule = {{"id", "1"}, {"station_name", "Talk"}};
    // Of the five schedules only the object is a record; the number, the text, the null and the
    // inner list make the four that are counted as skipped. A value that is no list at all, as in
    // song_history, becomes an empty one.
    write_bytes(settings(), json{{"recording_schedules", {1, "x", schedule, nullptr, {1, 2}}},
                                 {"favourites", {{{"name", "A"}}, 7}},
                                 {"recent_radio_stations", {{{"name", "R"}}, {{"name", "S"}}}},
                                 {"song_history", "not a list"}}
                                .dump());
    const UserData data = load_user_data();
    EXPECT_EQ(data["recording_schedules"], json::array({schedule}));
    EXPECT_EQ(data["favourites"], json::array({{{"name", "A"}}}));
    EXPECT_EQ(data["song_history"], json::array());
    // A list of records only is kept whole.
    EXPECT_EQ(data["recent_radio_stations"], json::array({{{"name", "R"}}, {{"name", "S"}}}));
    EXPECT_THAT(log_text(),
                ::testing::HasSubstr("4 entries of recording_schedules skipped: not records."));
    EXPECT_THAT(log_text(), ::testing::HasSubstr("1 entries of favourites skipped: not records."));
}

TEST_F(UserDataTest, SaveIsWholeAndAFailedSaveReachesTheCaller) {
    UserData data = load_user_data();
    data["favourites"].push_back({{"name", "Radio é"}, {"stream_url", "https://r"}});
    save_user_data(data);
    EXPECT_EQ(json::parse(read_bytes(settings())), data);
    // The accented letter is stored as UTF-8 and not as an escape sequence.
    EXPECT_NE(read_bytes(settings()).find("Radio é"), std::string::npos);
    // No temporary file may be left beside the settings once the save is done.
    for (const auto& e : fs::directory_iterator(folder_))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

    // A folder where the file should be: the rename cannot replace it.
    fs::remove(settings());
    fs::create_directories(settings() / "inside");
    // This check proves that the save throws. The block after it only looks at the message and
    // would pass in silence if nothing were thrown.
    EXPECT_THROW(save_user_data(data), SettingsSaveError);
    try {
        save_user_data(data);
    } catch (const SettingsSaveError& e) {
        // Only the opening words are fixed; what follows them may vary with the cause.
        EXPECT_EQ(std::string(e.what()).rfind("Could not save settings. ", 0), 0u) << e.what();
    }
}

TEST_F(UserDataTest, ADataFolderThatCannotBeMadeFailsTheLoad) {
    write_bytes(folder_ / "blocker", "file");
    // The new data folder would lie beneath a plain file, so it cannot be created. The load has to
    // pass the error on and not return defaults that could never be stored.
    update_data_paths(folder_ / "blocker" / "MediaCentre");
    EXPECT_THROW(load_user_data(), std::exception);
}

// The number 2500.9 loses its fraction, but the text 50.5 is not a whole number and gives the
// default 3000. A JSON true is not taken as 1; like null, it gives the default.
TEST(NetworkCaching, ClampedWholeMilliseconds) {
    EXPECT_EQ(clamp_vlc_network_caching(json(70000)), 60000);
    EXPECT_EQ(clamp_vlc_network_caching(json(-5)), 0);
    EXPECT_EQ(clamp_vlc_network_caching(json("word")), 3000);
    EXPECT_EQ(clamp_vlc_network_caching(json("5000")), 5000);
    EXPECT_EQ(clamp_vlc_network_caching(json("50.5")), 3000);
    EXPECT_EQ(clamp_vlc_network_caching(json(2500.9)), 2500);
    EXPECT_EQ(clamp_vlc_network_caching(json(true)), 3000);
    EXPECT_EQ(clamp_vlc_network_caching(json()), 3000);
}

}  // namespace
}  // namespace quilmo::media
