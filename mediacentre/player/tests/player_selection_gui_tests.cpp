// The player's selection editor, status texts and sharing on the virtual desktop
// with real mpv and ffmpeg: marks taken at the player's time by F7 and F8, the
// saved and appended stretches as ffprobe measures them, the preview's stop, the
// refusals and failures as the user hears them, the status report and source
// dialogs, and the hand-off to a QuilmoSocial stand-in at its install path.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/dialogs/info_dialogs.h"
#include "mediacentre/engine/audio_tags.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/media_tools_fixtures.h"
#include "mediacentre/engine/time_texts.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "mediacentre/player/playback_routing.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/tests/help_window_probe.h"
#include "mediacentre/player/tests/player_window_test.h"
#include "mediacentre/player/tests/stream_server.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using quilmo::media::testing::ffprobe_duration;
using quilmo::media::testing::focus_on;
using quilmo::media::testing::fresh_folder;
using quilmo::media::testing::make_tone;
using quilmo::media::testing::read_bytes;
using quilmo::media::testing::StreamServer;
using quilmo::media::testing::write_bytes;
using shell::testing::wait_until;

namespace {

// Drives a real player window. A test loads a file with play_paused, puts the time in place with
// move_to, then acts through hear, which sends keys, or run, which calls an operation by name.
// What was spoken collects in said; results from workers wait in the scheduler until the test runs
// them, so anything made by ffmpeg has to be awaited with hear_eventually.
class Selection : public quilmo::media::testing::PlayerWindowTest {
  protected:
    // The data folder is chosen before open(), so the window starts on this test's own settings.
    void SetUp() override {
        use_data_folder("selection-data");
        media = fresh_folder("selection-media");
        open();
    }
    // The sharing tests set this variable. The environment belongs to the whole process, so it
    // would otherwise reach the tests that run later.
    void TearDown() override {
        ::unsetenv("QUILMO_APPS_DIR");
        PlayerWindowTest::TearDown();
    }

    // Reads a property as a number so that tests can compare it directly: true is 1, false is 0,
    // and anything else, such as a time that is not there yet, is -1.
    double mpv(const char* property) {
        const ordered_json value = player().player->get_property(property);
        return value.is_number()    ? value.get<double>()
               : value.is_boolean() ? value.get<bool>()
                                    : -1;
    }
    // The results of workers reach the window through the test's scheduler.
    bool hear_eventually(const std::string& text, std::chrono::milliseconds limit = 30s) {
        // Posted results run only when the test asks, so every poll has to run them before
        // looking; waiting alone would never hear a worker's answer.
        return wait_until(
            [&] {
                scheduler.run_posted();
                return heard(text);
            },
            limit);
    }
    // The keys go to the focused player window; true once `text` was spoken.
    bool hear(const std::string& keys, const std::string& text) {
        // Cleared first so that an earlier, equal text cannot satisfy the wait. Afterwards said
        // holds what followed these keys, which the tests use to check the "working" text too.
        said.clear();
        shell::testing::send_keys(keys);
        return hear_eventually(text, 5s);
    }
    // Plays `file` and holds it paused, so that every mark sits where the test moved.
    // The file asked for and ready to seek: mpv may answer the time of the file
    // played before, its load not yet run, and refuses a seek while it loads.
    PlayerFrame& play_paused(const fs::path& file) {
        routing->play_audio_file(file.string(), true, true, true, true);
        PlayerFrame& p = player();
        EXPECT_TRUE(wait_until(
            [&] {
                return p.player->get_property("path") == ordered_json(file.string()) &&
                       p.player->get_time() > 0 && p.player->get_property("seekable") == true;
            },
            10s));
        p.pause_player_for_audio_selection();
        // The pause is confirmed from mpv's own property, because the request may return before
        // playback has stopped.
        EXPECT_TRUE(wait_until([&] { return mpv("pause") == 1; }, 5s));
        return p;
    }
    // Paused, exact seeks put the player's time where the mark is to be. mpv's time
    // stands a little before the seek, by the sound output's delay, so the seek is
    // corrected until the time reads right.
    bool move_to(long long ms) {
        // Pausing again lets a test call this while something plays; a running clock would never
        // settle below.
        player().pause_player_for_audio_selection();
        double target = static_cast<double>(ms) / 1000;
        double last = -1;
        for (int attempt = 0; attempt < 8; ++attempt) {
            // An exact seek goes to the asked time instead of the nearest keyframe.
            player().player->command(ordered_json::array({"seek", target, "absolute+exact"}));
            // Differs from the -1 that mpv() gives for a missing time, so the first poll can never
            // count as settled. Two equal readings in a row while paused are needed.
            double before = -2;
            wait_until(
                [&] {
                    const double now = mpv("time-pos");
                    const bool settled = mpv("pause") == 1 && now == before;
                    before = now;
                    return settled;
                },
                5s);
            last = before;
            // The error is added to the last target, not to the wanted time, so corrections build
            // up. For 2000 ms, a reading of 1.95 moves the target from 2.0 to 2.05. Within 10 ms
            // is close enough.
            const double error = static_cast<double>(ms) / 1000 - last;
            if (std::abs(error) < 0.01) return true;
            target += error;
        }
        ADD_FAILURE() << "at " << last << " for " << ms;
        return false;
    }
    // Calls the operation without going through the keyboard and does not wait. Refusals are in
    // said at once, so a test can compare the whole list; worker results are not.
    void run(const char* operation) {
        said.clear();
        player().run_operation(operation);
    }

    fs::path media;
    // Answers file requests through the callbacks a test sets and keeps the requests and message
    // boxes, so no real dialog stops the test.
    shell::testing::RecordingPrompts prompts;
};

// One selection, 2 to 5 seconds, runs through all the steps, and each builds on the one before:
// the file saved by F10 is what Ctrl+F10 proposes, and F9 plays the same marks at the end.
TEST_F(Selection, F7AndF8MarkThePlayersTimeAndF10AndCtrlF10SaveAndAppendThatStretch) {
    const fs::path talk = make_tone(media, "Talk.mp3", 20);
    const fs::path other = make_tone(media, "Other.mp3", 4);
    PlayerFrame& p = play_paused(talk);
    // Keys go to whatever has the focus, so without this the marks might never reach the player.
    ASSERT_TRUE(focus_on(&p, p.play_pause_button));

    ASSERT_TRUE(move_to(2000));
    EXPECT_TRUE(hear("F7", "Selection begins at 2 seconds.")) << ::testing::PrintToString(said);
    EXPECT_EQ(status(), "Selection begins at 2 seconds.");
    ASSERT_TRUE(move_to(5000));
    EXPECT_TRUE(hear("F8", "Selection ends at 5 seconds. Selected 3 seconds."))
        << ::testing::PrintToString(said);
    // Ends the test if there is no selection, since the bounds are dereferenced from here on.
    ASSERT_TRUE(p.audio_selection_bounds());
    // Each mark may be off by up to 10 ms after move_to, so the length can be off by 20; 50 leaves
    // room.
    EXPECT_NEAR(static_cast<double>(p.audio_selection_bounds()->length_ms()), 3000.0, 50.0);

    // F10: the proposed name beside the source, the source's type first.
    prompts.save_file = [](const shell::FileRequest& r) {
        return (fs::path(r.folder) / r.file_name).string();
    };
    EXPECT_TRUE(hear("F10", "Selected audio saved to Talk selection.mp3."))
        << ::testing::PrintToString(said);
    EXPECT_TRUE(heard("Creating selected audio file."));
    ASSERT_EQ(prompts.save_requests.size(), 1u);
    EXPECT_EQ(prompts.save_requests[0].title, "Create Audio File");
    EXPECT_EQ(fs::path(prompts.save_requests[0].folder), media);
    EXPECT_EQ(prompts.save_requests[0].file_name, "Talk selection.mp3");
    EXPECT_EQ(prompts.save_requests[0].wildcard,
              ".MP3 audio files (*.mp3)|*.mp3|All files (*.*)|*.*");
    const fs::path saved = media / "Talk selection.mp3";
    // MP3 audio comes in whole frames, so the saved length cannot match the marks to the
    // millisecond.
    EXPECT_NEAR(ffprobe_duration(saved), 3.0, 0.05);
    EXPECT_EQ(status(), "Selected audio saved to Talk selection.mp3.");

    // Ctrl+F10 proposes the file just made; appending to another adds the stretch.
    const double before = ffprobe_duration(other);
    // Ignores the proposed file and chooses another, so the proposal and the target can be checked
    // apart.
    prompts.open_files = [&](const shell::FileRequest&) {
        return std::vector<std::string>{other.string()};
    };
    EXPECT_TRUE(hear("ctrl+F10", "Selected audio appended to Other.mp3."))
        << ::testing::PrintToString(said);
    EXPECT_TRUE(heard("Appending selected audio."));
    ASSERT_EQ(prompts.open_requests.size(), 1u);
    EXPECT_EQ(prompts.open_requests[0].title, "Append Selected Audio");
    EXPECT_EQ(prompts.open_requests[0].file_name, "Talk selection.mp3");
    EXPECT_EQ(prompts.open_requests[0].wildcard, ".MP3 audio files (*.mp3)|*.mp3");
    // Compares the growth, not the total, so the target's own encoded length does not matter.
    EXPECT_NEAR(ffprobe_duration(other) - before, 3.0, 0.05);
    // The append target replaces the file saved before it as the last selection file.
    EXPECT_EQ(p.last_audio_selection_file, other);
    // The file being played is never changed.
    EXPECT_NEAR(ffprobe_duration(talk), 20.0, 0.05);

    // F9 plays the stretch from its start at the 100 ms tick and pauses at its end.
    EXPECT_TRUE(hear("F9", "Playing selection, 3 seconds.")) << ::testing::PrintToString(said);
    EXPECT_EQ(p.timer_interval_ms, 100);
    // The player seeks on its own time: until it has, it tells the old place, the
    // stretch's end.
    EXPECT_TRUE(wait_until([&] {
        // The selection starts near 2.0, so 1.9 allows for the sound delay, and staying below 4.9
        // rules out the old place at 5.0.
        const double at = mpv("time-pos");
        return at >= 1.9 && at < 4.9;
    })) << mpv("time-pos");
    // A seek inside the stretch keeps the preview's tick.
    p.seek_to_time(p.audio_selection_bounds()->start_ms + 500, false);
    EXPECT_EQ(p.timer_interval_ms, 100);
    // Two clocks run here: mpv plays in real time, while the window's timer moves only through
    // advance. Each poll gives it one 100 ms tick in which to notice that the end was reached.
    EXPECT_TRUE(wait_until(
        [&] {
            scheduler.advance(100ms);
            return status() == "Selection complete.";
        },
        15s));
    EXPECT_EQ(mpv("pause"), 1);
    const double end = static_cast<double>(p.audio_selection_bounds()->end_ms) / 1000;
    // The end is noticed at a tick, so the pause can come late, and mpv's time can read a little
    // early. With an end at 5.0 this accepts 4.85 to 5.4.
    EXPECT_GT(mpv("time-pos"), end - 0.15);
    EXPECT_LT(mpv("time-pos"), end + 0.4);
    // After the preview the timer goes back to its one-second tick.
    EXPECT_EQ(p.timer_interval_ms, 1000);
    const auto key = p.current_media_key();
    ASSERT_TRUE(key);
    // Read from disk to show the position was really stored. It is the end mark itself, not the
    // slightly different time at which mpv paused.
    const ordered_json saved_settings = ordered_json::parse(read_bytes(folder / "settings.json"));
    EXPECT_EQ(saved_settings["media_positions"][*key], p.audio_selection_bounds()->end_ms);
}

// The checks come in the order in which an edit can fail: the file's type, the selection, the
// chosen target, and last ffmpeg itself. The first three are answered at once, the last by a
// worker.
TEST_F(Selection, RefusalsAreSpokenAndFailedEditsAreReportedWithNothingSpokenAsSuccess) {
    const char* const all[] = {"mark_audio_selection_start", "mark_audio_selection_end",
                               "play_audio_selection", "save_audio_selection",
                               "append_audio_selection"};
    // A file of a type the editor does not take.
    play_paused(make_tone(media, "Video.mp4", 3, {"-c:a", "aac"}));
    for (const char* operation : all) {
        run(operation);
        // Comparing the whole list also proves that nothing else was spoken.
        EXPECT_EQ(said, (std::vector<std::string>{AUDIO_EDIT_UNAVAILABLE_MESSAGE})) << operation;
    }

    const fs::path talk = make_tone(media, "Talk.wav", 6);
    PlayerFrame& p = play_paused(talk);
    ASSERT_TRUE(move_to(1000));
    run("mark_audio_selection_start");
    // Only 400 ms after the start, which is too short to count as a selection. The end mark is
    // still announced, with 1.4 spoken as 1 second, but no selected length follows.
    ASSERT_TRUE(move_to(1400));
    run("mark_audio_selection_end");
    EXPECT_EQ(said, (std::vector<std::string>{"Selection ends at 1 second."}));
    for (const char* operation :
         {"play_audio_selection", "save_audio_selection", "append_audio_selection"}) {
        run(operation);
        EXPECT_EQ(said, (std::vector<std::string>{AUDIO_SELECTION_MISSING_MESSAGE})) << operation;
    }
    // A missing selection is refused before any file is asked for.
    EXPECT_TRUE(prompts.save_requests.empty());
    EXPECT_TRUE(prompts.open_requests.empty());

    // The start mark at 1 second is still held, so moving only the end gives a valid selection of
    // about 2 seconds.
    ASSERT_TRUE(move_to(3000));
    run("mark_audio_selection_end");
    const fs::path mp3 = make_tone(media, "Other.mp3", 2);
    // The extension matches the source, so this file passes the format check and fails only when
    // ffmpeg reads it.
    write_bytes(media / "broken.wav", "not audio");
    const struct {
        const char* operation;
        fs::path chosen;
        std::string answer;
    } refusals[] = {
        {"save_audio_selection", talk, "Choose a different file name for the new file."},
        {"append_audio_selection", mp3, "Choose a file in the same format."},
        {"append_audio_selection", talk, "Choose a different file from the one currently playing."},
    };
    for (const auto& r : refusals) {
        // The callbacks refer to the current row, so both are set anew on each pass.
        prompts.save_file = [&](const shell::FileRequest&) { return r.chosen.string(); };
        prompts.open_files = [&](const shell::FileRequest&) {
            return std::vector<std::string>{r.chosen.string()};
        };
        run(r.operation);
        EXPECT_EQ(said, (std::vector<std::string>{r.answer})) << r.operation;
    }

    // ffmpeg's failures: the summary shown, spoken and boxed with ffmpeg's text.
    const struct {
        const char* operation;
        fs::path chosen;
        std::string summary, working, success;
    } failures[] = {
        {"save_audio_selection", media / "clip.unknownformat",
         "Could not create the selected audio file.", "Creating selected audio file.",
         "Selected audio saved to clip.unknownformat."},
        {"append_audio_selection", media / "broken.wav", "Could not append the selected audio.",
         "Appending selected audio.", "Selected audio appended to broken.wav."},
    };
    // The first row fails because ffmpeg picks the output format from the extension and has none
    // for this one; the second because the target holds text, not sound.
    for (const auto& f : failures) {
        prompts.save_file = [&](const shell::FileRequest&) { return f.chosen.string(); };
        prompts.open_files = [&](const shell::FileRequest&) {
            return std::vector<std::string>{f.chosen.string()};
        };
        // Emptied on each pass so that the count below covers this failure alone.
        prompts.shown.clear();
        run(f.operation);
        EXPECT_TRUE(hear_eventually(f.summary)) << ::testing::PrintToString(said);
        // Exactly two texts: the start of the work and its failure, with no success between or
        // after them.
        EXPECT_EQ(said, (std::vector<std::string>{f.working, f.summary}));
        EXPECT_FALSE(heard(f.success));
        EXPECT_EQ(status(), f.summary);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].second, "Audio Editing");
        EXPECT_TRUE(prompts.shown[0].first.starts_with(f.summary + "\n\n"));
        // The summary and the blank line take size + 2 characters, so anything longer means that
        // ffmpeg's own text is there.
        EXPECT_GT(prompts.shown[0].first.size(), f.summary.size() + 2);
        EXPECT_EQ(prompts.shown_kinds.back(), shell::MessageKind::Error);
    }
    // A failed append leaves the target's bytes as they were, a failed save leaves no partial
    // file, and neither becomes the last selection file.
    EXPECT_EQ(read_bytes(media / "broken.wav"), "not audio");
    EXPECT_FALSE(fs::exists(media / "clip.unknownformat"));
    EXPECT_EQ(p.last_audio_selection_file, std::nullopt);
}

// The text of the information dialog that `keys` open, closed again.
std::string info_dialog_text(const std::string& keys) {
    // Stays as it is when no dialog opens, so the caller's comparison fails with a readable text.
    std::string text = "(no dialog)";
    // Set up before the keys are sent: a modal dialog runs its own event loop, and the test's code
    // might not go on until something inside that loop closes it.
    shell::testing::Poller poller(
        [&] {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<InfoDialog*>(window);
                // EndModal is valid only once the dialog runs modally, so one that is still being
                // set up is left for the next poll.
                if (!dialog || !dialog->IsModal()) continue;
                text = dialog->text_field->GetValue().utf8_string();
                dialog->EndModal(wxID_CANCEL);
                return true;
            }
            return false;
        },
        [] {});
    shell::testing::send_keys(keys);
    // The poller writes to the local text, so the result is returned only after it has finished or
    // the time is up.
    wait_until([&] { return poller.done(); }, 15s);
    return text;
}

// The position is set to 2.5 seconds of 6 so that the report's rounding shows.
TEST_F(Selection, StatusQueryAndTagKeyShowTheReportAndTheSource) {
    const fs::path talk = make_tone(media, "Talk.wav", 6);
    PlayerFrame& p = play_paused(talk);
    ASSERT_TRUE(move_to(2500));
    ASSERT_TRUE(focus_on(&p, p.play_pause_button));
    const std::string report = info_dialog_text("ctrl+i");
    // Times are cut to whole seconds, each on its own: 2.5 reads 0:02 and the remaining 3.5 reads
    // 0:03, so the two do not add up to 0:06. The lines are searched for one by one, so the report
    // may hold others.
    for (const char* line :
         {"Title: Talk", "Playback position: 0:02", "Total duration: 0:06", "Time remaining: 0:03",
          "Playback speed: 1", "Source type: Local file", "Saved permanently: Not applicable",
          "Bookmarks: 0", "Audio notes: 0", "Resume playback enabled: No"})
        EXPECT_NE(report.find(line), std::string::npos) << line << " in " << report;

    said.clear();
    EXPECT_EQ(info_dialog_text("ctrl+e"), "File path: " + talk.string());
    // The spoken message is checked after the dialog has closed; said was cleared before the keys,
    // so it belongs to them.
    EXPECT_TRUE(heard(TAG_EDITING_FILE_MESSAGE)) << ::testing::PrintToString(said);
}

// A QuilmoSocial at its install path that records its folder and arguments in the
// file returned.
fs::path install_quilmo_social_stand_in(const fs::path& apps) {
    const fs::path program = apps / "QuilmoSocial" / "QuilmoSocial";
    const fs::path log = apps / "argv.txt";
    // Writes to a .part file and then renames it. The tests wait for the log to exist, and a
    // rename within one folder makes it appear complete, never half written. The lines are the
    // working folder, the number of arguments, then each argument.
    write_bytes(program, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$#\" \"$@\" > '" + log.string() +
                             ".part'\nmv '" + log.string() + ".part' '" + log.string() + "'\n");
    // The script needs the execute right before it can be started as a program.
    fs::permissions(program, fs::perms::owner_all);
    return log;
}

TEST_F(Selection, ShareHandsTheListeningStatusToQuilmoSocialAtItsInstallPath) {
    const fs::path apps = fresh_folder("selection-apps");
    ::setenv("QUILMO_APPS_DIR", apps.c_str(), 1);
    const fs::path temp = platform::data_root() / "QuilmoSocial" / "Temp";
    // Files from an earlier run would spoil the counts below.
    fs::remove_all(temp);
    // Uses the error code form, so a folder that does not exist yet counts as empty instead of
    // throwing.
    const auto handoff_files = [&] {
        std::vector<fs::path> files;
        std::error_code ec;
        for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec))
            files.push_back(it->path());
        return files;
    };

    // No player window yet.
    said.clear();
    // Goes through the main window, since there is no player window yet to take the key.
    frame->run_main_operation("on_share_to_quilmo_social", "Share");
    EXPECT_EQ(said, (std::vector<std::string>{"No player window is open."}));

    PlayerFrame& p = play_paused(make_tone(media, "Morning Talk.mp3", 6));
    ASSERT_TRUE(focus_on(&p, p.play_pause_button));
    EXPECT_TRUE(hear("ctrl+shift+s", "QuilmoSocial was not found."));
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back(), (std::pair<std::string, std::string>{
                                        "QuilmoSocial was not found.", "Quilmo Media Centre"}));
    EXPECT_TRUE(handoff_files().empty());

    const fs::path log = install_quilmo_social_stand_in(apps);
    EXPECT_TRUE(hear("ctrl+shift+s", "Sent listening status to QuilmoSocial."))
        << ::testing::PrintToString(said);
    // Speaking the success does not mean that the started program has run, so its log is awaited
    // separately.
    ASSERT_TRUE(wait_until([&] { return fs::exists(log); }, 10s));
    const auto files = handoff_files();
    ASSERT_EQ(files.size(), 1u);
    // The name is built from eight digits, six digits and eight hex digits, and ends in .txt.
    EXPECT_TRUE(
        std::regex_match(files[0].filename().string(),
                         std::regex(R"(QuilmoMediaCentrePost-\d{8}-\d{6}-[0-9a-f]{8}\.txt)")))
        << files[0];
    EXPECT_EQ(read_bytes(files[0]), "I am listening to Morning Talk.");
    // The program starts in its own folder and gets two arguments, the switch and the path. The
    // text itself travels in the file, not on the command line.
    EXPECT_EQ(read_bytes(log), (apps / "QuilmoSocial").string() + "\n2\n--compose-from-file\n" +
                                   files[0].string() + "\n");
}

// Radio has no file to edit or describe, so those commands answer with a refusal, while sharing
// still works and names both song and station.
TEST_F(Selection, RadioRefusesTheFileCommandsAndSharesItsSongOnTheStation) {
    StreamServer server;
    const fs::path apps = fresh_folder("selection-radio-apps");
    ::setenv("QUILMO_APPS_DIR", apps.c_str(), 1);
    const fs::path log = install_quilmo_social_stand_in(apps);
    ASSERT_TRUE(
        routing->play_station({"Loopback FM", "Music", server.url("/icy"), "Direct URL"}, true));
    ASSERT_TRUE(wait_until(
        [&] {
            // The song title reaches the window on its timer, which moves only when the test
            // advances the scheduler. Sharing before this wait could miss the song.
            scheduler.advance(1000ms);
            return player().GetTitle() == "First Song - Quilmo Media Player";
        },
        20s));
    const struct {
        const char* operation;
        std::string answer;
    } refusals[] = {
        {"edit_tags", "Source URL is not available for radio streams."},
        {"status_query", "Status information is not available for radio streams."},
        {"mark_audio_selection_start", AUDIO_EDIT_UNAVAILABLE_MESSAGE},
        {"save_audio_selection", AUDIO_EDIT_UNAVAILABLE_MESSAGE},
    };
    for (const auto& r : refusals) {
        run(r.operation);
        EXPECT_EQ(said, (std::vector<std::string>{r.answer})) << r.operation;
    }
    run("share_to_quilmo_social");
    EXPECT_EQ(said, (std::vector<std::string>{"Sent listening status to QuilmoSocial."}));
    ASSERT_TRUE(wait_until([&] { return fs::exists(log); }, 10s));
    const std::vector<std::string> lines = base::split(read_bytes(log), '\n');
    // Four lines of log plus the empty piece after the last newline. The path of the hand-off file
    // is the fourth, at index 3.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(read_bytes(lines[3]), "I am listening to First Song on Loopback FM.");
}

}  // namespace
