// The player window with real mpv on generated tones and loopback streams: the
// start from a file with its title and speed, the automatic resume, stream titles,
// the one rebuild of a stream that does not play, the podcast watchdog and link
// help, a file whose chapters cannot be read, volume and per-item volume, routing
// to an outside player, and the window's names and help.
#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/processes.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "base/tests/test_paths.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/record_manual.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "mediacentre/player/playback_routing.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/player_rules.h"
#include "mediacentre/player/tests/help_window_probe.h"
#include "mediacentre/player/tests/player_window_test.h"
#include "mediacentre/player/tests/stream_server.h"
#include "shell/clipboard.h"
#include "shell/context_help.h"
#include "shell/diagnostics.h"
#include "shell/foreground.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"

using quilmo::shell::testing::last_said;

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using quilmo::media::testing::help_shown_on;
using quilmo::media::testing::make_tone;
using quilmo::media::testing::shared_folder;
using quilmo::media::testing::StreamServer;
using shell::testing::wait_until;

namespace {

// Two clocks run in these tests. The player's timers follow the scheduler, which moves only when a
// test advances it, while mpv, the servers and the worker threads run in real time and have to be
// waited for.
class Player : public quilmo::media::testing::PlayerWindowTest {
  protected:
    void SetUp() override { use_data_folder("player-data"); }

    // Writes the whole file anew, so each caller lists everything it needs. It has to come before
    // open(), since the window works from the settings it loaded then.
    void write_settings(ordered_json values) {
        quilmo::media::testing::write_bytes(folder / "settings.json", values.dump());
    }

    // For conditions that only the player's tick can bring about. The limit is real time, but each
    // look moves the scheduler on by a second, so far more scheduler time than that may pass.
    bool tick_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
        return wait_until(
            [&] {
                scheduler.advance(1000ms);
                return condition();
            },
            limit);
    }
    // Without a back-end this is -1, so a wait for a time above 0 goes on instead of following a
    // null pointer.
    long long mpv_time() { return player().player ? player().player->get_time() : -1; }
    // A podcast episode starts once its server has said where it is (on a worker).
    bool podcast_started() {
        return wait_until(
            [&] {
                // Runs what the worker has posted without moving the clock on. The watchdog test
                // relies on this: its 1200 ms are still whole when the episode has started.
                scheduler.run_posted();
                return player().loaded;
            },
            10s);
    }
    // In milliseconds and strictly above, so playing_past(0) means that playback has really begun.
    bool playing_past(long long ms) {
        return wait_until([&] { return mpv_time() > ms; }, 10s);
    }

    // Records message boxes instead of showing them, so a test can check their text and is not
    // held up by one.
    shell::testing::RecordingPrompts prompts;
};

void choose(wxChoice* choice, const std::string& entry) {
    // Setting the selection from code sends no event in wxWidgets. The event a user's choice would
    // cause is built by hand and given to the control's handler, or the player would not learn of
    // the new entry.
    choice->SetStringSelection(wxString::FromUTF8(entry));
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(choice->GetSelection());
    choice->GetEventHandler()->ProcessEvent(event);
}

TEST_F(Player, OpenFilePlaysNamedByItsFileWithSpeedStoredAndTheTickFollowing) {
    const fs::path tone = make_tone(shared_folder() / "six minutes.mp3", 360);
    PlaybackRouting& r = open();
    r.play_audio_file(tone.string(), true, true, true, true);
    ASSERT_TRUE(r.player_exists());
    EXPECT_TRUE(player().IsShown());
    EXPECT_TRUE(r.player_has_loaded());
    EXPECT_EQ(player().GetTitle(), "six minutes - Quilmo Media Player");
    EXPECT_EQ(status(), "Playing six minutes.");
    ASSERT_TRUE(playing_past(0));
    // The player's tick comes once a second, which is why the tests advance the scheduler in steps
    // of 1000 ms.
    EXPECT_EQ(player().timer_interval_ms, 1000);
    // The window is a file's: the equaliser is there and it has grown to take it.
    EXPECT_TRUE(player().bass_slider->IsShown());
    EXPECT_FALSE(player().record_button->IsShown());
    EXPECT_GE(player().GetSize().y, 540);

    // The time text is filled in by the tick, so it needs scheduler time as well as playback. 360
    // s are shown as 6:00.
    ASSERT_TRUE(tick_until([&] {
        return player().time_text->GetLabel().ToStdString().find(" of 6:00.") != std::string::npos;
    }));
    EXPECT_EQ(player().GetTitle(), "six minutes - Quilmo Media Player");
    // An MP3 is made of whole frames, so its length may differ a little from the 360 s asked for.
    EXPECT_NEAR(static_cast<double>(player().last_known_length), 360000.0, 200.0);

    choose(player().speed_choice, "1.25");
    EXPECT_EQ(status(), "1.25 times.");
    // The settings keep the speed as the text of the choice, while mpv has to get it as a number.
    EXPECT_EQ(saved_settings()["audio_playback_speed"], "1.25");
    EXPECT_EQ(player().player->get_property("speed"), ordered_json(1.25));
}

TEST_F(Player, AFilesTitleIsReadOnAWorkerThatIsDroppedOnceItHasAnswered) {
    const fs::path tagged = folder / "tagged.mp3";
    // Copies the sound as it is and only adds the tags. The result goes into this test's own
    // folder, so the shared tone stays untagged for the tests that expect its file name as the
    // title.
    const auto made = platform::run_and_capture(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-i",
         make_tone(shared_folder() / "six minutes.mp3", 360).string(), "-c", "copy", "-metadata",
         "title=Sea Song", "-metadata", "artist=The Band", tagged.string()},
        60s);
    ASSERT_EQ(made.exit_code, 0) << made.stderr_text;
    PlaybackRouting& r = open();
    // Three starts in a row leave several readers at work at once; the count has to come down to 0
    // for all of them, not just the last.
    for (int i = 0; i < 3; ++i) r.play_audio_file(tagged.string(), true, true, true, true);
    EXPECT_TRUE(wait_until(
        [&] {
            // The workers' answers arrive as posted calls, so nothing is taken in until these are
            // run.
            scheduler.run_posted();
            return r.title_readers_waiting() == 0;
        },
        10s));
    EXPECT_EQ(player().GetTitle(), "The Band - Sea Song - Quilmo Media Player");
}

TEST_F(Player, StoppedAt4MinutesResumesThereWithAutomaticResume) {
    write_settings(
        {{"maker_server_url", "http://127.0.0.1:9"}, {"auto_resume_saved_position", true}});
    const fs::path tone = make_tone(shared_folder() / "six minutes.mp3", 360);
    PlaybackRouting& r = open();
    r.play_audio_file(tone.string(), true, true, true, true);
    ASSERT_TRUE(playing_past(0));
    player().player->set_time(240000);
    // The time has to go beyond 240000 ms, which shows that the seek has landed and that playback
    // goes on from there.
    ASSERT_TRUE(playing_past(240000));
    player().on_stop();
    EXPECT_FALSE(player().loaded);
    EXPECT_EQ(player().time_text->GetLabel(), "Time: Stopped.");
    // The item is still known after a stop, only no longer loaded, so its key can be asked for and
    // Play can start it again.
    const auto key = player().current_media_key();
    ASSERT_TRUE(key);
    const long long saved = saved_settings()["media_positions"][*key].get<long long>();
    // Playback ran on between the seek and the stop, so up to 1.5 s more than the four minutes is
    // expected.
    EXPECT_NEAR(saved, 240000, 1500);

    // Play on a stopped item goes through the start road again.
    player().on_play_pause();
    EXPECT_TRUE(player().loaded);
    EXPECT_TRUE(player().player->last_initial_resume_applied);
    // Built from the stored value, not from 240000, because the text must name the position that
    // was really saved.
    EXPECT_EQ(status(), resumed_at_text(saved));
    ASSERT_TRUE(playing_past(saved));
    EXPECT_NEAR(static_cast<double>(mpv_time()), 240000.0, 1000.0);
    player().on_stop();
    player().on_play_pause();
    // The settings are read again, as the second stop has stored a position of its own.
    EXPECT_EQ(status(),
              resumed_at_text(saved_settings()["media_positions"][*key].get<long long>()));

    // An explicit start of 0 shows neither text.
    frame->SetStatusText("");
    // The 0 given here outranks the automatic resume, although that is switched on and a position
    // is stored.
    player().play_station(*player().station, true, 0);
    EXPECT_EQ(status(), "");
    // Until mpv has opened the file again it still tells the time of the one it ends.
    EXPECT_TRUE(wait_until(
        [&] {
            const long long time = mpv_time();
            // The earlier playback was beyond 240000 ms, so a time under 100000 can only come from
            // the new start.
            return time > 0 && time < 100000;
        },
        10s))
        << "the time is " << mpv_time();
}

TEST_F(Player, TheEndOfAFileHandsOverToTheQueueOrStaysFinished) {
    const fs::path first = make_tone(shared_folder() / "short one.mp3", 3);
    const fs::path second = make_tone(shared_folder() / "short two.mp3", 4);
    PlaybackRouting& r = open();
    r.play_audio_file(first.string(), true, true, true, true);
    // The result is the number of files taken. The second path does not exist, so one of the two
    // is queued and the status line says so.
    EXPECT_EQ(r.queue_files({second.string(), (shared_folder() / "missing.mp3").string()}), 1);
    EXPECT_EQ(status(), "1 file queued.");
    // The end goes to the play order after the tick: the next file starts.
    ASSERT_TRUE(tick_until([&] { return r.playback_queue.empty(); }, 20s));
    EXPECT_TRUE(player().loaded);
    // Set while an end is being dealt with; the start of the next file has to clear it, or that
    // file's own end would not be handled.
    EXPECT_FALSE(player().playlist_finish_handled);
    EXPECT_EQ(player().GetTitle(), "short two - Quilmo Media Player");
    // A file played to its end is stored with position 0, so a later resume does not land at its
    // last second.
    EXPECT_EQ(saved_settings()["media_positions"][resolved_path_key(first.string())], 0);

    // Nothing follows: the file stays loaded and finished, its position 0, and Play
    // starts it again from the beginning.
    ASSERT_TRUE(tick_until([&] { return player().media_finished; }, 20s));
    EXPECT_TRUE(player().loaded);
    EXPECT_EQ(player().time_text->GetLabel(), "Time: Stopped.");
    EXPECT_EQ(saved_settings()["media_positions"][*player().current_media_key()], 0);
    player().on_play_pause();
    EXPECT_FALSE(player().media_finished);
    EXPECT_TRUE(playing_past(0));
    // The file lasts 4 s: a time below 3 s shows that it began anew and did not carry on at its
    // end.
    EXPECT_LT(mpv_time(), 3000);
}

TEST_F(Player, APodcastFollowedByAQueuedFileIsSavedAsPlayed) {
    const fs::path episode = make_tone(folder / "episode.mp3", 3);
    const fs::path next = make_tone(shared_folder() / "short two.mp3", 4);
    // A progress of 40 is there beforehand, so the 100 checked at the end must have been written
    // when the episode gave way to the next file.
    write_settings({{"maker_server_url", "http://127.0.0.1:9"},
                    {"podcast_progress", {{episode.string(), 40}}}});
    PlaybackRouting& r = open();
    // The episode is a local path with the source "Podcast", so it is treated as an episode
    // without needing a server.
    ASSERT_TRUE(r.play_station({"Short Cast", "Podcasts", episode.string(), "Podcast"}, true));
    EXPECT_EQ(r.queue_files({next.string()}, false), 1);
    ASSERT_TRUE(tick_until([&] { return r.playback_queue.empty(); }, 20s));
    EXPECT_EQ(saved_settings()["podcast_progress"][episode.string()], 100);
}

TEST_F(Player, RadioShowsTheStreamTitleAndFollowsItsChange) {
    StreamServer server;
    PlaybackRouting& r = open();
    Station station{"Loopback FM", "Music", server.url("/icy"), "Direct URL"};
    EXPECT_TRUE(r.play_station(station, true));
    EXPECT_EQ(last_said(said), "Connecting to Loopback FM.");
    EXPECT_EQ(status(), "Playing Loopback FM.");
    // Radio can be recorded but has no speed of its own, so the window swaps the speed choice for
    // the recording buttons.
    EXPECT_TRUE(player().record_button->IsShown());
    EXPECT_FALSE(player().speed_choice->IsShown());
    EXPECT_EQ(*r.current_radio_station, station);
    // The stream's own title takes the place of the station name. It arrives while the stream
    // plays and is picked up by the tick, hence the long wait with the scheduler moving.
    EXPECT_TRUE(
        tick_until([&] { return player().GetTitle() == "First Song - Quilmo Media Player"; }, 20s))
        << player().GetTitle();
    server.set_title("Second Song");
    EXPECT_TRUE(
        tick_until([&] { return player().GetTitle() == "Second Song - Quilmo Media Player"; }, 30s))
        << player().GetTitle();

    // Radio refuses the seekable moves; a radio start leaves the Mute button right.
    player().on_back();
    EXPECT_EQ(status(), "Back is not available for radio.");
    player().reset_speed_to_normal(true);
    EXPECT_EQ(last_said(said), "Radio always plays at normal speed.");
    player().toggle_mute(true);
    // The label names what the button will do next, so a muted player shows Unmute. The ampersand
    // marks the access key.
    EXPECT_EQ(player().mute_button->GetLabel(), "Un&mute");
    // Starting again while muted: the new start has to put the label back as well.
    EXPECT_TRUE(r.play_station(station, true));
    EXPECT_EQ(player().mute_button->GetLabel(), "&Mute");

    // An address mpv would read as its standard input or an option is refused.
    EXPECT_FALSE(r.play_station({"Dash FM", "Music", "-", "Direct URL"}, true));
    const std::string refused = "Refused to play an address that starts with \"-\".";
    EXPECT_EQ(last_said(said), refused);
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back(),
              std::make_pair(refused + "\n\nYou can choose Winamp, Foobar, or VLC in Options.",
                             std::string("Playback error")));
    EXPECT_FALSE(player().loaded);
}

TEST_F(Player, ClosingThePlayerEndsAManualRecordingSilentlyWhileTheTrayKeepsIt) {
    const fs::path recordings = folder / "recordings";
    fs::create_directories(recordings);
    write_settings({{"maker_server_url", "http://127.0.0.1:9"},
                    {"recording_folder", recordings.string()},
                    {"recording_format", "WAV"}});
    StreamServer server;
    PlaybackRouting& r = open();
    ASSERT_TRUE(r.play_station({"Loopback FM", "Music", server.url("/icy"), "Direct URL"}, true));

    // Hidden to the tray, the recording goes on.
    frame->user_data["minimize_to_tray_on_exit"] = true;
    player().on_toggle_recording();
    ASSERT_TRUE(player().is_recording()) << status();
    // Called without an event, as if the window were being closed. With the tray setting on, it is
    // only hidden.
    player().on_close(nullptr);
    EXPECT_FALSE(player().IsShown());
    EXPECT_TRUE(player().is_recording());

    // A close ends it (the recorder has gone when the stop returns) without speech, with
    // the status line.
    frame->user_data["minimize_to_tray_on_exit"] = false;
    // Emptied so that only what is said during the real close counts.
    said.clear();
    player().on_close(nullptr);
    EXPECT_FALSE(player().is_recording());
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(recordings)) files.push_back(entry.path());
    // An ASSERT, because the next check takes the first entry. The status line has to give the
    // full path of that one file.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(status(), "Recording saved to " + files[0].string() + ".");
    EXPECT_FALSE(heard("Recording saved."));
    EXPECT_FALSE(player().stop_recording_button->IsEnabled());
}

// Ctrl+R on a station whose recording folder is on a disk that fills: the full disk is
// told once (not "Trying again" at each restart that cannot write) and no empty part
// is kept.
TEST_F(Player, CtrlRRecordingOntoAFullDiskIsToldOnceAndKeepsNoEmptyPart) {
    const fs::path recordings = folder / "recordings";
    fs::create_directories(recordings);
    // A second of WAV is 176 kB: the disk is full within two.
    if (::mount("tmpfs", recordings.c_str(), "tmpfs", 0, "size=300k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
    // The destructor also runs when an ASSERT leaves the test early. MNT_DETACH takes the disk out
    // of the folder tree at once, even if a file on it is still open.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{recordings};
    write_settings({{"maker_server_url", "http://127.0.0.1:9"},
                    {"recording_folder", recordings.string()},
                    {"recording_format", "WAV"}});
    StreamServer server;
    PlaybackRouting& r = open();
    ASSERT_TRUE(r.play_station({"Loopback FM", "Music", server.url("/icy"), "Direct URL"}, true));
    player().focus_player_window();
    // The shortcut is sent as a real key press, so the player window needs the focus before it.
    ASSERT_TRUE(shell::testing::wait_focus(player().play_pause_button));
    said.clear();
    shell::testing::send_keys("ctrl+r");
    ASSERT_TRUE(wait_until([&] { return player().is_recording(); }, 5s)) << status();
    // ffmpeg ends at the full disk within seconds; the checks then come at their times.
    ManualRecording& recording = *player().manual_recording;
    // ffmpeg meets the full disk in real time, so its end is waited for before the scheduler is
    // moved. Advanced earlier, the checks would find it still running.
    ASSERT_TRUE(wait_until([&] { return !recording.recording_process->running(); }, 20s))
        << "ffmpeg went on recording on a full disk";
    scheduler.advance(1500ms);
    scheduler.advance(15000ms);
    // With the two steps above this makes 1.5 + 15 + 240 = 256.5 s of scheduler time, enough for
    // repeated checks, none of which may tell of the full disk again.
    for (int i = 0; i < 8; ++i) scheduler.advance(30000ms);
    shell::testing::pump(300ms);
    const std::string full = "The disk is full, so the recording stopped.";
    EXPECT_EQ(std::count(said.begin(), said.end(), full), 1) << ::testing::PrintToString(said);
    for (const std::string& words : said)
        EXPECT_EQ(words.find("Trying again"), std::string::npos) << ::testing::PrintToString(said);
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(recordings)) {
        kept.push_back(entry.path().filename().string());
        // A plain WAV header takes 44 bytes, so a file has to be larger than that to hold any
        // sound.
        EXPECT_GT(fs::file_size(entry.path()), 44u) << entry.path();
    }
    // One file in all: the part recorded before the disk was full. Later attempts must leave
    // nothing behind.
    EXPECT_EQ(kept.size(), 1u) << ::testing::PrintToString(kept);
}

TEST_F(Player, AStreamThatDoesNotPlayIsRebuiltOnceAndASecondFailureIsLeftAlone) {
    StreamServer server;
    PlaybackRouting& r = open();
    // 403 first: the rebuild finds the stream playing.
    EXPECT_TRUE(
        r.play_station({"Gate FM", "Music", server.url("/forbidden-once"), "Direct URL"}, true));
    // Kept only to be compared with the new pointer. The rebuild replaces the object, so it must
    // not be used after the next line.
    LibVLCPlayer* first = player().player.get();
    // The check on a live stream comes 1.5 s after its start. The server has refused the first
    // request by its rule, so nothing is playing and the back-end is built anew.
    scheduler.advance(1500ms);
    EXPECT_TRUE(player().live_playback_retry_done);
    EXPECT_NE(player().player.get(), first);
    EXPECT_TRUE(wait_until([&] { return player().player->is_playing(); }, 15s));
    // One request was refused and one came from the rebuilt player; a third would mean a second
    // rebuild.
    EXPECT_EQ(server.requests("/forbidden-once"), 2);

    // A stream that stalls: rebuilt once, then left alone with nothing said or shown.
    EXPECT_TRUE(r.play_station({"Stall FM", "Music", server.url("/stall"), "Direct URL"}, true));
    // The mark belongs to a single start: the retry used up by the station before must not cost
    // this one its own.
    EXPECT_FALSE(player().live_playback_retry_done);
    // Counted after the start has said its words, so whatever is added later would come from the
    // retry or the ticks.
    const std::size_t said_before = said.size();
    scheduler.advance(1500ms);
    EXPECT_TRUE(player().live_playback_retry_done);
    EXPECT_TRUE(wait_until([&] { return server.requests("/stall") == 2; }, 10s));
    LibVLCPlayer* rebuilt = player().player.get();
    for (int i = 0; i < 5; ++i) scheduler.advance(1000ms);
    player().stabilise_live_playback();  // a second check finds the retry made
    // Real time for a wrong further request to arrive at the server before the counts are
    // compared.
    shell::testing::pump(1500ms);
    EXPECT_EQ(player().player.get(), rebuilt);
    EXPECT_EQ(server.requests("/stall"), 2);
    EXPECT_EQ(said.size(), said_before);
    // A stream that still stalls after its retry brings up no message box either.
    EXPECT_TRUE(prompts.shown.empty());
    // The rebuilt back-end keeps the player's ceiling.
    EXPECT_EQ(rebuilt->volume_max, player().max_volume());
}

TEST_F(Player, APodcastNotPlayingIsForcedByItsOwnStartsWatchdogOnly) {
    StreamServer server;
    PlaybackRouting& r = open();
    auto paused = [&] { return player().player->get_property("pause") == ordered_json(true); };
    // Left paused at another volume: the watchdog plays it at the slider's volume.
    const Station stalled{"Slow Cast", "Podcasts", server.url("/stall"), "Podcast"};
    EXPECT_TRUE(r.play_station(stalled, true));
    ASSERT_TRUE(podcast_started());
    // Setting the slider from code sends no event, so mpv is not told. It gets 7 below, and only
    // the watchdog can bring it to the slider's 45.
    player().volume_slider->SetValue(45);
    player().player->set_property("pause", true);
    player().player->set_volume(7);
    // One millisecond short of the watchdog's 1200, then the last one: the pause has to hold until
    // exactly then.
    scheduler.advance(1199ms);
    EXPECT_TRUE(paused());
    scheduler.advance(1ms);
    EXPECT_FALSE(paused());
    EXPECT_EQ(player().player->get_property("volume"), ordered_json(45.0));
    EXPECT_TRUE(player().loaded);

    // A second start before the first one's watchdog fires: only its own runs.
    EXPECT_TRUE(r.play_station(stalled, true));
    ASSERT_TRUE(podcast_started());
    // The second start comes 600 ms after the first. At 1200 ms the first watchdog is due but its
    // start is over, so the pause stays; the second one is due at 1800 ms and lifts it.
    scheduler.advance(600ms);
    EXPECT_TRUE(r.play_station({"Slow Cast 2", "Podcasts", server.url("/stall"), "Podcast"}, true));
    ASSERT_TRUE(podcast_started());
    player().player->set_property("pause", true);
    scheduler.advance(600ms);  // the first start's 1200 ms
    EXPECT_TRUE(paused());
    scheduler.advance(600ms);  // the second start's
    EXPECT_FALSE(paused());

    // One that has played past a second is left alone.
    EXPECT_TRUE(r.play_station({"Live Cast", "Podcasts", server.url("/icy"), "Podcast"}, true));
    ASSERT_TRUE(podcast_started());
    // The waiting is for mpv's own time to pass 1000 ms, which tells the watchdog that the episode
    // had been playing before it was paused.
    ASSERT_TRUE(playing_past(1000));
    player().player->set_property("pause", true);
    // Well beyond the 1200 ms, so the watchdog's time has come and gone without lifting the pause.
    scheduler.advance(2800ms);
    EXPECT_TRUE(paused());
}

TEST_F(Player, APodcastsAddressIsResolvedWhileTheWindowAnswersAndThenPlays) {
    const std::string mp3 =
        quilmo::media::testing::read_bytes(make_tone(shared_folder() / "six minutes.mp3", 360));
    // Atomic, because the server's handler reads it on another thread while the test sets it.
    std::atomic<bool> released{false};
    quilmo::media::testing::LoopbackServer web;
    // The address's first answer is slow to come, as a far server's is.
    web.server().Get("/episode.mp3", [&](const httplib::Request& req, httplib::Response& res) {
        // Holds back HEAD requests only, and for 500 times 20 ms, or 10 s, at most, so a failing
        // test still comes to an end.
        for (int i = 0; req.method == "HEAD" && !released && i < 500; ++i)
            std::this_thread::sleep_for(20ms);
        res.set_redirect("/stored/episode.mp3");
    });
    web.server().Get("/stored/episode.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(mp3, "audio/mpeg");
    });
    web.start();
    PlaybackRouting& r = open();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(r.play_station({"Far Cast", "Podcasts", web.url("/episode.mp3"), "Podcast"}, true));
    // While the answer is held back the call has to return at once. Waiting for the server here
    // would take up to the full 10 s, far above this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s) << "the window waited on the network";
    // Let go only after the time has been taken, otherwise a quick answer could hide a window that
    // waits.
    released = true;
    ASSERT_TRUE(wait_until(
        [&] {
            scheduler.run_posted();
            return player().loaded && mpv_time() > 0;
        },
        20s));
    // The back-end is given the address the redirect leads to, not the one the episode was listed
    // under.
    EXPECT_EQ(player().player->current_source, web.url("/stored/episode.mp3"));
}

TEST_F(Player, APodcastThatFailsBeforeItPlaysOffersItsSecureLinkAndDoesNotMoveOn) {
    StreamServer server;
    const fs::path next = make_tone(shared_folder() / "short one.mp3", 3);
    PlaybackRouting& r = open();
    const std::string secure = server.url("/episode.mp3", "https");
    EXPECT_TRUE(r.play_station({"Locked Cast", "Podcasts", secure, "Podcast"}, true));
    // Queued so that there is something to move on to; without it, staying on the failed episode
    // would prove nothing.
    EXPECT_EQ(r.queue_files({next.string()}, false), 1);
    ASSERT_TRUE(tick_until([&] { return player().podcast_certificate_help_shown; }, 20s));
    // Shows that the secure address was really tried, so the help follows from a failed connection
    // and not from the look of the link.
    EXPECT_GE(server.requests("tls"), 1);
    EXPECT_EQ(status(), "Podcast link copied for external playback check.");
    EXPECT_EQ(last_said(said), "Podcast link copied. Open it in an external player or browser.");
    EXPECT_EQ(shell::read_clipboard_text(), secure);
    // Many ticks may have passed since the failure, yet the box has come up once.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown.back().second, "Podcast playback");
    EXPECT_EQ(prompts.shown.back().first.substr(0, 46),
              "This podcast stopped before playback began. Th");
    // It does not move on: the queued file waits and the episode stays, finished.
    EXPECT_EQ(r.playback_queue.size(), 1u);
    EXPECT_TRUE(player().loaded);
    EXPECT_TRUE(player().media_finished);
    EXPECT_EQ(player().time_text->GetLabel(), "Time: Stopped.");

    // The same failure on a plain link offers nothing and hands over to the queue.
    EXPECT_TRUE(
        r.play_station({"Plain Cast", "Podcasts", server.url("/missing.mp3"), "Podcast"}, true));
    // Without https the failure counts as an ordinary end, so the file queued in the first half is
    // started now.
    ASSERT_TRUE(tick_until([&] { return r.playback_queue.empty(); }, 20s));
    // Cleared by the new start; the count of boxes below is still the one from the secure link.
    EXPECT_FALSE(player().podcast_certificate_help_shown);
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(player().GetTitle(), "short one - Quilmo Media Player");
}

TEST_F(Player, AFileWhoseChaptersCannotBeReadIsLoggedAndStillTried) {
    // A socket file exists, but no one can open it for reading, root included.
    const fs::path unreadable = folder / "book.mp3";
    // Binding a Unix socket to a path leaves a socket file there. It passes a test for existence,
    // but opening it as a file fails.
    const auto made = platform::run_and_capture(
        {"/usr/bin/python3", "-c",
         "import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])",
         unreadable.string()},
        30s);
    ASSERT_EQ(made.exit_code, 0) << made.stderr_text;
    // Sends the log to this test's folder before the window opens, so the line about the chapters
    // can be read back at the end.
    shell::configure_diagnostics(media_centre_variant().diagnostics, folder, {});
    PlaybackRouting& r = open();
    EXPECT_TRUE(r.play_station({"book", "", unreadable.string(), "Audio File"}, true));
    EXPECT_TRUE(player().loaded);
    EXPECT_TRUE(player().chapters.empty());
    // The failure is for the log only: the item counts as loaded, has no chapters and brings up no
    // box.
    EXPECT_TRUE(prompts.shown.empty());
    const std::string log = quilmo::media::testing::read_bytes(shell::diagnostics().log_path());
    EXPECT_NE(log.find("Chapter read failed for " + unreadable.string()), std::string::npos) << log;
}

TEST_F(Player, VolumeStopsAtTheCeilingAndAPinnedVolumeSurvivesARestartForItsItemOnly) {
    const fs::path a = make_tone(shared_folder() / "quiet book.mp3", 30);
    const fs::path b = make_tone(shared_folder() / "other.mp3", 31);
    PlaybackRouting& r = open();
    r.play_audio_file(a.string(), true, true, true, true);
    player().volume_slider->SetValue(95);
    // 95 plus 10 would be 105 and stops at 100. Another step up from there changes nothing.
    player().adjust_volume(+10);
    EXPECT_EQ(player().volume_slider->GetValue(), 100);
    EXPECT_EQ(status(), "100 percent.");
    player().adjust_volume(+5);
    EXPECT_EQ(player().volume_slider->GetValue(), 100);
    EXPECT_EQ(saved_settings()["audio_volume"], 100);
    EXPECT_EQ(saved_settings()["volume"], 100);
    // 100 less 40 gives 60, which becomes the general volume that the other file is expected to
    // have after the restart.
    player().adjust_volume(-40);
    EXPECT_EQ(player().volume_slider->GetMax(), 100);
    // mpv takes the new volume in its own time, so the value is waited for.
    EXPECT_TRUE(
        wait_until([&] { return player().player->get_property("volume") == ordered_json(60.0); }));

    // Set on the slider only, then remembered for this item. The general volume stays at 60, which
    // keeps the two apart in the checks below.
    player().volume_slider->SetValue(35);
    player().on_remember_item_volume();
    EXPECT_EQ(last_said(said), "Volume 35 percent remembered for this item.");
    player().on_remember_item_speed();
    EXPECT_EQ(last_said(said), "Speed 1 times remembered for this item.");
    close();

    PlaybackRouting& again = open();
    again.play_audio_file(a.string(), true, true, true, true);
    EXPECT_EQ(player().volume_slider->GetValue(), 35);
    again.play_audio_file(b.string(), true, true, true, true);
    EXPECT_EQ(player().volume_slider->GetValue(), 60);
    // The second file has no volume of its own, so there is nothing to clear and the first file's
    // entry stays.
    player().on_clear_item_volume();
    EXPECT_EQ(last_said(said), "No remembered volume for this item.");
    again.play_audio_file(a.string(), true, true, true, true);
    player().on_clear_item_volume();
    EXPECT_EQ(last_said(said), "Remembered volume cleared for this item.");
    // The entry itself is gone from the settings, so the item follows the general volume again.
    EXPECT_FALSE(
        saved_settings()["media_volume_overrides"].contains(*player().current_media_key()));
}

TEST_F(Player, OutsidePlayersGetTheirArgumentsOrTheFailureText) {
    const fs::path shims = quilmo::media::testing::fresh_folder("shims");
    const fs::path log = shims / "vlc-argv.txt";
    // Stands in for the real program: it writes each argument it gets on a line of its own, so an
    // address split at a space would show as two lines.
    quilmo::media::testing::write_bytes(
        shims / "vlc",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.string() + "'\n");
    fs::permissions(shims / "vlc", fs::perms::owner_all);
    // The search path belongs to the whole test process, so the old one is kept and put back at
    // the end.
    const std::string old_path = ::getenv("PATH");
    ::setenv("PATH", (shims.string() + ":" + old_path).c_str(), 1);

    write_settings({{"maker_server_url", "http://127.0.0.1:9"}, {"player", "VLC"}});
    PlaybackRouting& r = open();
    // The space, the semicolon and the dollar sign would mean something to a shell. They have to
    // arrive unchanged as one argument, which shows that no shell reads the command.
    const Station radio{"Space FM", "Music", "http://radio.example/a b;$(x)", "Direct URL"};
    EXPECT_TRUE(r.play_station(radio, true));
    // An outside player takes over completely: no player window is made for it.
    EXPECT_FALSE(r.player_exists());
    EXPECT_EQ(last_said(said), "Connecting to Space FM.");
    EXPECT_EQ(status(), "Opened stream in VLC.");
    // The script runs as a process of its own, so its log turns up some time after the call has
    // returned.
    EXPECT_TRUE(wait_until([&] { return fs::exists(log) && fs::file_size(log) > 0; }, 5s));
    EXPECT_EQ(quilmo::media::testing::read_bytes(log),
              "--one-instance\n--no-playlist-enqueue\nhttp://radio.example/a b;$(x)\n");

    // An address that reads like an option never reaches the player.
    fs::remove(log);
    r.play_station({"Odd", "Music", "--play-and-exit", "Direct URL"}, true);
    EXPECT_FALSE(fs::exists(log));
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first, "Could not start VLC. It was not found.");

    // Changed in the running program: the choice of player is looked up at each start. No such
    // program is found here, so the failure text names it.
    r.user_data()["player"] = "Winamp";
    r.play_station(radio, true);
    EXPECT_EQ(prompts.shown.back(),
              std::make_pair(std::string("Could not start Winamp. It was not found."),
                             std::string("Error")));
    ::setenv("PATH", old_path.c_str(), 1);
}

// ---- names and help ----

TEST_F(Player, EveryControlIsNamedAndAnswersTheHelpKey) {
    const fs::path tone = make_tone(shared_folder() / "help tone.mp3", 30);
    PlaybackRouting& r = open();
    r.play_audio_file(tone.string(), true, true, true, true);
    PlayerFrame& p = player();
    EXPECT_EQ(shell::testing::atspi_names_check("help tone - Quilmo Media Player"), 0);
    const std::vector<std::pair<wxWindow*, std::string>> controls = {
        {p.play_pause_button, "Play/Pause"},
        {p.stop_button, "Stop"},
        {p.mute_button, "Mute"},
        {p.back_button, "Back"},
        {p.forward_button, "Forward"},
        {p.near_end_button, "Near end"},
        {p.sleep_timer_button, "Sleep timer"},
        {p.queue_button, "Queue"},
        {p.bookmarks_button, "Bookmarks"},
        {p.skip_choice, "Skip amount"},
        {p.volume_slider, "Volume"},
        {p.speed_choice, "Speed"},
        {p.equalizer_choice, "Equaliser preset"},
        {p.bass_slider, "Bass"},
        {p.treble_slider, "Treble"},
    };
    for (const auto& [control, name] : controls) {
        // Adds the control's name to any failure in the loop, which would otherwise not tell which
        // control it was about.
        SCOPED_TRACE(name);
        EXPECT_TRUE(control->IsShown());
        EXPECT_EQ(platform::accessible_name(control).utf8_string(), name);
        const std::string expected = p.context_help_text(control);
        const std::string shown = help_shown_on(&p, control);
        // The window's text has to begin with the control's own help and may go on after it. If
        // the focus did not arrive, help_shown_on() gives "(no focus)", which fails here too.
        EXPECT_EQ(shown.substr(0, expected.size()), expected);
    }
    // The slider is described with its value, 80 percent, as nothing in this test has changed the
    // volume. The queue button is described with its count instead.
    EXPECT_EQ(p.where_am_i_text(p.volume_slider),
              "Player, help tone - Quilmo Media Player, Volume, 80 percent.");
    EXPECT_EQ(p.where_am_i_text(p.queue_button),
              "Player, help tone - Quilmo Media Player, Queue button, 0 queued.");
    // Without a control there is still an answer, with a general phrase in place of the name.
    EXPECT_EQ(p.where_am_i_text(nullptr),
              "Player, help tone - Quilmo Media Player, current control.");

    // Radio shows the recording buttons, named and with their own help.
    StreamServer server;
    r.play_station({"Loopback FM", "Music", server.url("/icy"), "Direct URL"}, true);
    EXPECT_EQ(shell::testing::atspi_names_check("Loopback FM - Quilmo Media Player"), 0);
    const std::string record = help_shown_on(&p, p.record_button);
    EXPECT_EQ(record.substr(0, 34), "This is the Record control for rad");
    // Mute has no help text of its own here, so it gets the one for the whole window.
    EXPECT_EQ(p.context_help_text(p.mute_button).substr(0, 39),
              "This is the Quilmo Media Player window.");

    // Closing hides the window and clears the loaded item: Play starts it again.
    p.on_close(nullptr);
    EXPECT_FALSE(p.IsShown());
    EXPECT_FALSE(p.loaded);
    // The window object lives on while hidden, so a later start can use it again.
    EXPECT_TRUE(r.player_exists());
}

}  // namespace
