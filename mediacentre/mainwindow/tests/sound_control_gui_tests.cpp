// The Sound Control task on the virtual desktop's PulseAudio: defaults, an
// application's volume and mute, and loop-back recording of what a sink plays,
// each read back outside the program (pactl, ffmpeg).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/tests/playback_test_support.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/sound_control_task.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

using quilmo::shell::testing::last_said;

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace quilmo::media::testing;
using namespace std::chrono_literals;
using shell::testing::wait_until;

namespace {

// GoogleTest takes ownership of the environment. It is registered while statics are initialised,
// so its set-up runs before the first fixture's.
const auto* const sound_control_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

using quilmo::media::testing::quiet_speech;

// Each test gets its own data folder and main window and calls the task's methods directly. The
// default sink belongs to the server, not to the window, so it is noted at the start and put back
// at the end.
class SoundControl : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp leaves out the test body, but TearDown still runs and has to cope with a
        // null frame and an empty default_sink.
        if (!have_sound_server()) GTEST_SKIP() << "needs the virtual desktop's sound server";
        shell::testing::print_wx_asserts();
        folder = shell::testing::TempDir().path();
        fs::create_directories(folder / "rec");
        // The data paths and both JSON files are in place before the frame is built, so what it
        // loads at start comes from this folder.
        update_data_paths(folder);
        shell::testing::write_bytes(
            folder / "settings.json",
            nlohmann::ordered_json{{"maker_server_url", "http://127.0.0.1:9"},
                                   {"recording_folder", (folder / "rec").string()}}
                .dump());
        shell::testing::write_bytes(
            folder / "radio_stations.json",
            R"([{"name":"Alpha FM","category":"News","stream_url":"http://a.example/s"}])");
        default_sink = pactl({"get-default-sink"});
        frame = new MainFrame(false, speaker, scheduler);
        frame->Show();
        frame->show_task("Sound Control");
        task = frame->sound_control.get();
    }
    void TearDown() override {
        player.reset();
        if (frame) {
            frame->force_close = true;
            frame->Close(true);
            shell::testing::pump(20ms);
        }
        // pactl ends its answer with a newline, which would otherwise be passed back as part of
        // the sink name.
        if (!default_sink.empty()) {
            while (!default_sink.empty() && default_sink.back() == '\n') default_sink.pop_back();
            pactl({"set-default-sink", default_sink});
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // A tone played by paplay: one sink input of the default sink.
    void play_tone() {
        const fs::path tone = folder / "tone.wav";
        // The tone lasts 120 seconds, longer than the 10 and 20 second waits in these tests.
        platform::run_and_capture({"sox", "-n", "-r", "44100", "-c", "2", tone.string(), "synth",
                                   "120", "sine", "440", "vol", "0.5"},
                                  30s);
        player = std::make_unique<platform::ChildProcess>(
            std::vector<std::string>{"paplay", tone.string()});
        // paplay needs a moment to reach the server, so every poll refreshes the session list
        // before looking for the player's process id in it.
        ASSERT_TRUE(wait_until(
            [&] {
                task->refresh_sound_control();
                for (const auto& s : task->sound_sessions)
                    if (s.process_id == player->pid()) return true;
                return false;
            },
            10s));
    }

    fs::path folder;
    std::string default_sink;
    // Declared ahead of the speaker, whose output holds a pointer to it: members are destroyed in
    // reverse order, so the list outlives its writer.
    std::vector<std::string> said;
    shell::ManualScheduler scheduler;
    shell::Speaker speaker{
        quiet_speech(), nullptr, {}, std::make_unique<shell::testing::RecordingOutput>(&said)};
    shell::testing::RecordingPrompts prompts;
    MainFrame* frame = nullptr;
    // Owned by the frame, so it has to be fetched again whenever the frame is replaced.
    SoundControlTask* task = nullptr;
    std::unique_ptr<platform::ChildProcess> player;
};

// The tasks of a main window whose player is playing: the output device moves
// it to are recorded.
struct OutputRecordingTasks : PendingMainWindowTasks {
    explicit OutputRecordingTasks(std::vector<std::string>* moved)
        : PendingMainWindowTasks([](const std::string&) {}, [] {}), moved_to(moved) {}
    void switch_player_output_device(const std::string& device_id) override {
        moved_to->push_back(device_id);
    }
    std::vector<std::string>* moved_to;
};

// Returns the listing from the "Sink Input #" heading down to the process id of `pid`, or an empty
// string when that process has no sink input. pactl prints the mute and volume lines between the
// two, so a search in the result cannot hit another stream.
std::string sink_input_block(int pid) {
    const std::string listing = pactl({"list", "sink-inputs"});
    // The closing quote matters: without it process 12 would also match 123.
    const std::string wanted = "application.process.id = \"" + std::to_string(pid) + "\"";
    std::size_t at = listing.find(wanted);
    if (at == std::string::npos) return "";
    const std::size_t start = listing.rfind("Sink Input #", at);
    return listing.substr(start, at - start);
}

TEST_F(SoundControl, ApplyingTheOwnOutputStoresItAndMovesThePlayerAtOnce) {
    std::vector<std::string> moved_to;
    // The window from SetUp was built without the recording tasks. wx destroys a closed frame from
    // the event loop, so the loop is pumped before the next frame is made.
    frame->force_close = true;
    frame->Close(true);
    shell::testing::pump(20ms);
    set_main_window_tasks_factory([&](MainFrame&, shell::Scheduler&) {
        return std::make_unique<OutputRecordingTasks>(&moved_to);
    });
    frame = new MainFrame(false, speaker, scheduler);
    // The factory captures the local moved_to by reference, so it must not stay set for frames
    // that later tests build.
    set_main_window_tasks_factory(nullptr);
    frame->Show();
    frame->show_task("Sound Control");
    task = frame->sound_control.get();
    ASSERT_GE(task->sound_playback_devices.size(), 2u);
    const auto& second = task->sound_playback_devices[1];
    // Row 0 is the system default, so device i stands at row i + 1: row 2 picks
    // sound_playback_devices[1].
    frame->sound_media_output_choice->SetSelection(2);
    task->apply_media_output();
    EXPECT_EQ(frame->user_data["audio_output_device_id"], second.device_id);
    EXPECT_EQ(frame->user_data["audio_output_device_name"], second.name);
    EXPECT_EQ(moved_to, std::vector<std::string>{second.device_id});
    EXPECT_EQ(last_said(said), "Quilmo Media Centre output set to " + second.name + ".");
    frame->sound_media_output_choice->SetSelection(0);
    task->apply_media_output();
    EXPECT_EQ(moved_to.back(), "");
    EXPECT_EQ(last_said(said), "Quilmo Media Centre output set to Windows default.");
}

TEST_F(SoundControl, SetDefaultOnTheSecondSinkReadsBackThroughPactl) {
    ASSERT_GE(task->sound_playback_devices.size(), 2u);
    EXPECT_TRUE(task->sound_playback_devices[0].is_default);
    // A copy, not a reference: set_default reorders the devices, and index 1 then holds another
    // one.
    const std::string second = task->sound_playback_devices[1].device_id;
    frame->sound_playback_list->SetSelection(1);
    task->set_default(true, false);
    EXPECT_EQ(pactl({"get-default-sink"}), second + "\n");
    EXPECT_EQ(last_said(said), task->sound_playback_devices[0].name + " set as default output.");
    // The default device is listed first, so the chosen one moves from row 1 to row 0 and the
    // selection has to follow it.
    EXPECT_EQ(frame->sound_playback_list->GetSelection(), 0);
    EXPECT_EQ(task->sound_playback_devices[0].device_id, second);
    EXPECT_EQ(frame->sound_playback_list->GetString(0),
              "Output, " + task->sound_playback_devices[0].name + " default");
    EXPECT_EQ(shell::testing::atspi_names_check("Quilmo Media Centre"), 0);
}

TEST_F(SoundControl, ApplicationVolumeAndMuteReadBackThroughSinkInputs) {
    play_tone();
    int row = -1;
    for (std::size_t i = 0; i < task->sound_sessions.size(); ++i)
        if (task->sound_sessions[i].process_id == player->pid()) row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    frame->sound_session_list->SetSelection(row);
    task->set_session_volume_to(40);
    // pactl pads the percentage to three places, hence the two spaces before 40. The slashes keep
    // the match on a whole volume field.
    EXPECT_NE(sink_input_block(player->pid()).find("/  40% /"), std::string::npos)
        << sink_input_block(player->pid());
    EXPECT_EQ(frame->sound_session_volume_slider->GetValue(), 40);
    task->adjust_session_volume(5);
    EXPECT_NE(sink_input_block(player->pid()).find("/  45% /"), std::string::npos);
    task->toggle_session_mute();
    EXPECT_NE(sink_input_block(player->pid()).find("Mute: yes"), std::string::npos);
    EXPECT_EQ(last_said(said), "Muted.");
    EXPECT_TRUE(frame->sound_unmute_button->IsEnabled());
    EXPECT_FALSE(frame->sound_mute_button->IsEnabled());
    task->set_session_mute(false);
    EXPECT_NE(sink_input_block(player->pid()).find("Mute: no"), std::string::npos);
}

TEST_F(SoundControl, LoopBackRecordingOfAPlayingToneIsAboveSilence) {
    play_tone();
    frame->sound_playback_list->SetSelection(0);  // the default sink, where the tone plays
    task->start_loopback_recording();
    ASSERT_TRUE(task->loopback_recording_path) << frame->GetStatusBar()->GetStatusText();
    const fs::path path = *task->loopback_recording_path;
    EXPECT_EQ(path.parent_path(), folder / "rec");
    EXPECT_EQ(path.extension(), ".mp3");
    EXPECT_TRUE(frame->sound_stop_loopback_button->IsEnabled());
    EXPECT_TRUE(wait_until(
        [&] {
            std::error_code ec;
            // On failure file_size returns the largest value of its type, which is above 4000, so
            // a file that does not exist yet is ruled out only by the error code.
            return fs::file_size(path, ec) > 4000 && !ec;
        },
        20s));
    task->stop_loopback_recording(true);
    EXPECT_EQ(last_said(said), "Loop-back recording stopped.");
    EXPECT_FALSE(frame->sound_stop_loopback_button->IsEnabled());
    // volumedetect reports on stderr, and the null output throws the decoded audio away.
    const auto probe = platform::run_and_capture(
        {"ffmpeg", "-hide_banner", "-i", path.string(), "-af", "volumedetect", "-f", "null", "-"},
        30s);
    const auto at = probe.stderr_text.find("mean_volume: ");
    ASSERT_NE(at, std::string::npos) << probe.stderr_text;
    // "mean_volume: " is 13 characters long, so the number starts at at + 13, and stod stops at
    // the " dB" after it. A sine at half amplitude averages about -9 dB, far above the limit
    // unless the sink is turned well down.
    EXPECT_GT(std::stod(probe.stderr_text.substr(at + 13)), -40.0) << probe.stderr_text;
    task->stop_loopback_recording(true);
    EXPECT_EQ(last_said(said), "No loop-back recording is running.");
}

}  // namespace
