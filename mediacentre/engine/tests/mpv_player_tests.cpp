// The mpv back-end with a real mpv on the virtual desktop's null sinks: every
// effect is read back over the IPC socket or through pactl.
#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>

#include "mediacentre/engine/core_audio.h"
#include "mediacentre/engine/mpv_player.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/playback_test_support.h"

using namespace quilmo::media;
using namespace quilmo::media::testing;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
namespace platform = quilmo::platform;

namespace {

// Cache times have a floor of 0.1 seconds, so 0 and 50 ms read alike. Start times keep six
// significant digits: 1234567 ms becomes "1234.57", not "1234.567".
TEST(MpvTextsTest, NumbersAndVersionsInMpvsForms) {
    const std::vector<std::pair<long long, std::string>> cache{
        {3000, "3"}, {500, "0.5"}, {0, "0.1"}, {50, "0.1"}, {1234, "1.234"}, {60000, "60"}};
    for (const auto& [ms, text] : cache) EXPECT_EQ(mpv_cache_seconds_text(ms), text) << ms;
    const std::vector<std::pair<long long, std::string>> starts{
        {754321, "754.321"}, {1234567, "1234.57"}, {5000, "5"}, {1, "0.001"}};
    for (const auto& [ms, text] : starts) EXPECT_EQ(mpv_start_seconds_text(ms), text) << ms;

    // Only major and minor count; a leading "v", the patch number and a suffix are ignored, and
    // another program's version text gives nothing.
    EXPECT_EQ(parse_mpv_version("mpv 0.35.1 Copyright (c) 2000-2023"), std::make_pair(0, 35));
    EXPECT_EQ(parse_mpv_version("mpv v0.38.0-dirty"), std::make_pair(0, 38));
    EXPECT_EQ(parse_mpv_version("mplayer 1.5"), std::nullopt);
    EXPECT_FALSE(mpv_loadfile_has_index_argument({0, 35}));
    EXPECT_TRUE(mpv_loadfile_has_index_argument({0, 38}));
    // The major number is compared first, so 1.0 counts as newer than 0.38 although its minor
    // number is smaller.
    EXPECT_TRUE(mpv_loadfile_has_index_argument({1, 0}));

    EXPECT_EQ(libvlc_state_name(3), "Playing");
    EXPECT_EQ(libvlc_state_name(2), "Unknown");
}

// The metadata's own order decides, not the order of the wanted keys: the blank ARTIST is passed
// over and Performer comes before album_artist, so "P" wins. Keys match in any case and the value
// is trimmed. Metadata that is not an object gives an empty text.
TEST(MpvTextsTest, MetadataValueTakesTheFirstFilledKeyInMpvsOrder) {
    json metadata =
        json::parse(R"({"ARTIST": "  ", "Performer": " P ", "album_artist": "A", "title": "T"})");
    EXPECT_EQ(MPVBackedPlayer::metadata_value(
                  metadata, {"artist", "album_artist", "albumartist", "performer"}),
              "P");
    EXPECT_EQ(MPVBackedPlayer::metadata_value(metadata, {"icy-title"}), "");
    EXPECT_EQ(MPVBackedPlayer::metadata_value(json::array({"title"}), {"title"}), "");
}

// Skipping in SetUp keeps the test bodies from running where no sound server exists. The
// ten-second tone leaves room for seeking and for the polls in between.
class MpvPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_sound_server()) GTEST_SKIP() << "needs the virtual desktop's sound server";
        tone = tone_file(".mp3", 10);
    }

    /// Waits until the property reads `expected`.
    static bool reads(MPVBackedPlayer& player, const std::string& name, const json& expected) {
        // mpv applies a command on its own time, so a single reading right after the call could
        // still show the old value.
        return eventually([&] { return player.get_property(name) == expected; });
    }

    std::filesystem::path tone;
};

TEST_F(MpvPlayerTest, StartsHiddenWithItsOwnSocket) {
    MPVBackedPlayer first(2500, 150);
    MPVBackedPlayer second;
    // The process id and 32 random-looking hex digits keep apart the sockets of two programs and
    // of two players in one program.
    const std::regex name("quilmo-media-centre-mpv-app-" + std::to_string(::getpid()) +
                          "-[0-9a-f]{32}");
    EXPECT_TRUE(std::regex_match(first.pipe_name.filename().string(), name)) << first.pipe_name;
    EXPECT_EQ(first.pipe_name.parent_path(), platform::runtime_folder());
    EXPECT_NE(first.pipe_name, second.pipe_name);
    // The list is compared in order. The constructor's 2500 ms appears as 2.5 cache seconds and
    // its 150 as the volume limit.
    const std::vector<std::string> expected{"--idle=yes",
                                            "--no-video",
                                            "--force-window=no",
                                            "--audio-display=no",
                                            "--keep-open=no",
                                            "--no-resume-playback",
                                            "--input-default-bindings=no",
                                            "--terminal=no",
                                            "--ytdl=no",
                                            "--load-scripts=no",
                                            "--config=no",
                                            "--volume-max=150",
                                            "--cache-secs=2.5",
                                            "--user-agent=Quilmo Media Centre/0.1",
                                            "--input-ipc-server=" + first.pipe_name.string()};
    EXPECT_EQ(first.mpv_arguments(), expected);
    EXPECT_EQ(first.get_property("idle-active"), json(true));
    // Without a medium the time is -1 and the state 5, the same state that stop() leaves, and
    // there is nothing to reload.
    EXPECT_EQ(first.get_time(), -1);
    EXPECT_EQ(first.get_state(), 5);
    EXPECT_FALSE(first.reload_current_at(1000));
    // mpv's refusal reaches the caller with mpv's own text.
    EXPECT_THROW(first.command(json::array({"no-such-command"})), LibVLCError);
    // Unlike a refused command, an unknown property reads as null and does not throw.
    EXPECT_EQ(first.get_property("no-such-property"), json(nullptr));
}

TEST_F(MpvPlayerTest, PlaysAToneAndControlsTakeEffect) {
    MPVBackedPlayer player;
    player.play_file(tone.string(), 70, 1.0, "Speakers");
    // State, length and tags are only meaningful once playback moves, so the checks below wait for
    // the first 300 ms.
    ASSERT_TRUE(eventually([&] { return player.get_time() > 300; }));
    EXPECT_TRUE(player.is_playing());
    EXPECT_EQ(player.get_state(), 3);
    // The 200 ms of tolerance allow for the padding MP3 encoding adds.
    EXPECT_NEAR(static_cast<double>(player.get_length()), 10000.0, 200.0);
    EXPECT_EQ(player.get_now_playing(), "Quilmo - Tone");
    EXPECT_TRUE(reads(player, "volume", json(70.0)));

    player.pause_or_resume();
    ASSERT_TRUE(reads(player, "pause", json(true)));
    EXPECT_EQ(player.get_state(), 4);
    EXPECT_EQ(player.get_state_name(), "Paused");

    player.set_time(6000);  // resumes too
    ASSERT_TRUE(eventually([&] { return player.get_time() >= 6000; }));
    EXPECT_TRUE(reads(player, "pause", json(false)));
    // From just past 6000 this lands near 3000; the bound of 5000 leaves time for playback to run
    // on before the poll sees it.
    player.skip(-3000);
    ASSERT_TRUE(eventually([&] { return player.get_time() < 5000; }));

    player.set_rate(1.5);
    ASSERT_TRUE(eventually([&] { return player.get_rate() == 1.5; }));
    player.set_volume(150);  // above the limit of 100
    EXPECT_TRUE(reads(player, "volume", json(100.0)));
    // Fractions are cut off, not rounded: 40.9 becomes 40.
    player.set_volume(40.9);
    EXPECT_TRUE(reads(player, "volume", json(40.0)));
    // A limit of 0 is raised to 100, both in the player's field and in mpv.
    player.set_volume_max(0);
    EXPECT_EQ(player.volume_max, 100);
    EXPECT_TRUE(reads(player, "volume-max", json(100.0)));
    player.set_mute(true);
    ASSERT_TRUE(eventually([&] { return player.is_muted(); }));
    player.set_mute(false);
    ASSERT_TRUE(eventually([&] { return !player.is_muted(); }));

    // The treble of 12 reaches mpv as a gain of 10. The filter list is searched as text, so the
    // test does not depend on how mpv nests it.
    player.set_equalizer(0, 12);
    ASSERT_TRUE(eventually(
        [&] { return player.get_property("af").dump().find("treble=g=10") != std::string::npos; }));
    // With both values at 0 no filter is left in the chain at all, rather than one with zero gain.
    player.set_equalizer(0, 0);
    ASSERT_TRUE(eventually([&] { return player.get_property("af") == json::array(); }));

    // Stopping forgets the source but keeps mpv running, idle and ready for the next file.
    player.stop();
    EXPECT_EQ(player.get_state(), 5);
    EXPECT_TRUE(player.current_source.empty());
    EXPECT_TRUE(reads(player, "idle-active", json(true)));
}

// Mute, volume and pause are read back after the resume, since starting in the middle must not
// leave the sound off, at another level or paused.
TEST_F(MpvPlayerTest, InitialResumeStartsAtThePositionWithAudioRestored) {
    MPVBackedPlayer player;
    player.set_mute(false);
    player.play_file(tone.string(), 60, 1.0, "", "Shell title", 5500, true);
    EXPECT_TRUE(player.last_initial_resume_requested);
    // Read without polling: play_file has to have settled the resume by the time it returns.
    EXPECT_TRUE(player.last_initial_resume_applied);
    ASSERT_TRUE(eventually([&] { return player.get_time() >= 5500; }));
    // Three seconds of slack for playback that runs on while the test polls.
    EXPECT_LT(player.get_time(), 8500);
    EXPECT_TRUE(reads(player, "mute", json(false)));
    EXPECT_TRUE(reads(player, "volume", json(60.0)));
    EXPECT_TRUE(reads(player, "pause", json(false)));
    EXPECT_EQ(player.current_file_shell_title, "Shell title");
    // Tags with title and artist win over a known shell title.
    EXPECT_EQ(player.get_now_playing(), "Quilmo - Tone");

    // A start of 0 is a plain start.
    player.play_file(tone.string(), 60, 1.0, "", "", 0, true);
    EXPECT_FALSE(player.last_initial_resume_requested);
    // A time below 3000 shows that the earlier resume position did not carry over to this start.
    ASSERT_TRUE(eventually([&] { return player.get_time() >= 0 && player.get_time() < 3000; }));
}

TEST_F(MpvPlayerTest, MovingPlaybackToTheSecondSinkShowsInPactl) {
    MPVBackedPlayer player;
    player.play_file(tone.string(), 50, 1.0, "Speakers");
    // Playback must first be seen on Speakers, or finding it on Headphones later would not prove a
    // move.
    ASSERT_TRUE(
        eventually([&] { return sink_of_process(player.process_id()) == sink_index("Speakers"); }));
    player.set_output_device("Headphones");
    EXPECT_TRUE(eventually(
        [&] { return sink_of_process(player.process_id()) == sink_index("Headphones"); }));
    EXPECT_TRUE(reads(player, "audio-device", json("pulse/Headphones")));
    // An empty choice follows the system's default output.
    player.set_output_device("");
    // The default sink differs between machines, so the expected name comes from the same
    // resolver.
    EXPECT_TRUE(
        reads(player, "audio-device", json("pulse/" + resolve_playback_output_device_id(""))));
}

TEST_F(MpvPlayerTest, AnMpvKilledFromOutsideIsReplacedOnTheNextCall) {
    MPVBackedPlayer player;
    player.play_file(tone.string());
    ASSERT_TRUE(eventually([&] { return player.get_time() > 0; }));
    // Kept to tell the replacement from the killed process.
    const int first = player.process_id();
    ASSERT_EQ(platform::run_and_capture({"kill", "-9", std::to_string(first)}, 5s).exit_code, 0);
    // Once mpv has fully gone (its threads may take a moment), the next read
    // starts a fresh idle mpv, which knows no medium.
    long long time = 0;
    ASSERT_TRUE(eventually(
        [&] {
            // Stored on each poll, so the value checked below comes from the very call after which
            // the process id had changed.
            time = player.get_time();
            return player.process_id() != first;
        },
        15s));
    EXPECT_EQ(time, -1);
    // The replacement does not pick up the old file by itself; a new play_file is needed and must
    // work.
    player.play_file(tone.string());
    EXPECT_TRUE(eventually([&] { return player.get_time() > 300; }));
}

// Destroyed by the window's thread, a player does not wait there for its mpv's exit,
// however the mpv answers (one started again after a kill, one that has hung), and
// the mpv still ends.
TEST_F(MpvPlayerTest, DestroyingAPlayerLeavesItsMpvsExitToAThreadOfItsOwn) {
    // Signal 0 only asks whether the process exists. A child that has ended but was not yet waited
    // for still exists, so ESRCH also proves that its exit was collected.
    const auto gone = [](int pid) {
        return eventually([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 15s);
    };
    for (const bool hung : {false, true}) {
        SCOPED_TRACE(hung ? "hung" : "started again");
        // Held by pointer so that the destructor runs at a chosen moment and can be timed.
        auto player = std::make_unique<MPVBackedPlayer>();
        player->play_file(tone.string());
        ASSERT_TRUE(eventually([&] { return player->get_time() > 0; }));
        const int first = player->process_id();
        ASSERT_EQ(::kill(first, SIGKILL), 0);
        // The next call starts a fresh mpv in its place, as the window meets it.
        ASSERT_TRUE(eventually(
            [&] {
                player->get_time();
                return player->process_id() != first;
            },
            15s));
        player->play_file(tone.string());
        ASSERT_TRUE(eventually([&] { return player->get_time() > 0; }));
        const int second = player->process_id();
        if (hung) {
            // A stopped process answers nothing on its socket and cannot act on a request to quit;
            // SIGKILL still ends it.
            ASSERT_EQ(::kill(second, SIGSTOP), 0);
        }
        const auto began = std::chrono::steady_clock::now();
        player.reset();
        // The bound covers the destructor alone. The process itself gets up to 15 seconds to go.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 250ms);
        EXPECT_TRUE(gone(second));
    }
}

// Folder and name must both match: the user's mpv has its socket in our runtime folder under
// another name, and the third has our kind of name in /tmp. Both must survive, while the earlier
// run's mpv and the live player's own are ended.
TEST_F(MpvPlayerTest, LeftoverCleanUpEndsOnlyOurMpvs) {
    MPVBackedPlayer ours;
    const auto runtime = platform::runtime_folder();
    // An mpv of an earlier run of ours, and the user's own mpv with its own socket.
    platform::ChildProcess earlier(
        {"mpv", "--idle=yes", "--no-video", "--terminal=no",
         "--input-ipc-server=" + (runtime / "quilmo-media-centre-mpv-app-1-0123").string()});
    platform::ChildProcess users({"mpv", "--idle=yes", "--no-video", "--terminal=no",
                                  "--input-ipc-server=" + (runtime / "users-own-mpv").string()});
    platform::ChildProcess elsewhere(
        {"mpv", "--idle=yes", "--no-video", "--terminal=no",
         "--input-ipc-server=/tmp/quilmo-media-centre-mpv-app-2-elsewhere"});
    // Clean-up can only find processes that are already listed, so all three must show up first.
    ASSERT_TRUE(eventually([&] {
        int seen = 0;
        for (const auto& info : platform::list_processes())
            seen +=
                info.pid == users.pid() || info.pid == earlier.pid() || info.pid == elsewhere.pid();
        return seen == 3;
    }));
    const int our_pid = ours.process_id();
    std::optional<platform::ProcessInfo> our_info;
    for (const auto& info : platform::list_processes())
        if (info.pid == our_pid) our_info = info;
    ASSERT_TRUE(our_info.has_value());
    EXPECT_TRUE(is_media_centre_mpv_process(*our_info, true));
    // Our mpv is shown under the application's name, the user's under its own.
    EXPECT_EQ(process_name_from_pid(our_pid), "Quilmo Media Centre");
    EXPECT_EQ(process_name_from_pid(users.pid()), "mpv");

    terminate_media_centre_mpv_processes();
    EXPECT_TRUE(earlier.wait(3000ms).has_value());
    // The player owns this process, so the test has no handle to wait on and polls until its image
    // path is empty.
    EXPECT_TRUE(eventually([&] { return platform::process_image_path(our_pid).empty(); }));
    // No value means still running after the wait. These 500 ms cover the third process too, which
    // is why its own wait is short.
    EXPECT_FALSE(users.wait(500ms).has_value());
    EXPECT_FALSE(elsewhere.wait(10ms).has_value());
    users.terminate();
    elsewhere.terminate();
}

// An empty folder as PATH hides mpv, so the constructor itself has to throw.
TEST_F(MpvPlayerTest, MissingMpvIsReportedInTheBackEndsWords) {
    // Copied into a string because the pointer from getenv may not outlive the setenv below. PATH
    // is put back at the end, as other tests find mpv and kill through it.
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", fresh_folder("empty-path").c_str(), 1);
    try {
        MPVBackedPlayer player;
        // Records the failure without leaving the test, so PATH is still restored.
        ADD_FAILURE() << "started without mpv";
    } catch (const LibVLCError& error) {
        EXPECT_STREQ(
            error.what(),
            "MPV components were not found. This MPV test build needs mpv.exe in the mpv folder.");
    }
    ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
