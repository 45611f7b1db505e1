// Both windows' keys on the virtual desktop with real mpv: the player's fixed
// keys and configured accelerators reach their commands, the time reports speak
// and copy their texts, Ctrl+Alt+Z shows each control's help with its closing
// line, and Ctrl+Shift+I speaks where the focus is in every task.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/playback_test_support.h"
#include "mediacentre/engine/time_texts.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/main_help.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "mediacentre/player/playback_routing.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/tests/help_window_probe.h"
#include "mediacentre/player/tests/player_window_test.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using quilmo::media::testing::focus_on;
using quilmo::media::testing::help_shown_on;
using shell::testing::wait_until;

namespace {

// The help window's text is a control's own entry followed by this, so the tests append it to
// context_help_text before comparing whole texts.
const char* const FOOTER = "\n\nPress Escape to close this window.";

// Reads the clipboard through a separate xclip process, so it sees what another program would be
// given. A failed run yields a marker text, which makes the comparison fail with a readable
// message.
std::string clipboard_text() {
    const auto result = platform::run_and_capture({"xclip", "-o", "-selection", "clipboard"}, 5s);
    return result.exit_code == 0 ? result.stdout_text : "(no clipboard)";
}

// Drives the windows with key presses and judges them by mpv's properties, the controls' values
// and the texts in `said`. Both press and hear empty `said` first, so after either of them it
// holds only what was spoken since that key.
class WindowKeys : public quilmo::media::testing::PlayerWindowTest {
  protected:
    void SetUp() override {
        use_data_folder("keys-data");
        open();
    }

    // Gives a number as it is and a boolean as 1 or 0, so pause can be compared like speed.
    // Anything else, such as a property with no value, becomes -1, which equals neither pause
    // state.
    double mpv(const char* property) {
        const ordered_json value = player().player->get_property(property);
        return value.is_number()    ? value.get<double>()
               : value.is_boolean() ? value.get<bool>()
                                    : -1;
    }
    // The keys go to the focused window; true once `heard` (when given) was spoken
    // and `check` holds.
    bool press(const std::string& keys, const std::function<bool()>& check,
               const std::string& heard = "") {
        // Emptied before the key goes out, or a text spoken by an earlier step could pass for this
        // one's.
        said.clear();
        shell::testing::send_keys(keys);
        return wait_until(
            [&] {
                // With no `heard` the speech condition counts as met at once, and `check` alone
                // decides.
                const bool spoken =
                    heard.empty() || std::find(said.begin(), said.end(), heard) != said.end();
                return spoken && check();
            },
            5s);
    }
    // A report says its text and changes nothing, so a key the loaded desktop lost
    // before the window saw it (nothing at all said) is pressed once more.
    bool hear(const std::string& keys, const std::string& heard) {
        said.clear();
        shell::testing::send_keys(keys);
        const auto spoken = [&] {
            return std::find(said.begin(), said.end(), heard) != said.end();
        };
        // The first wait is 4 seconds and the second 5, so a failing report can take about 9
        // seconds. Any other speech after the first press means the key did arrive, so it is not
        // repeated and the result is false.
        if (wait_until(spoken, 4s)) return true;
        if (!said.empty()) return false;
        shell::testing::send_keys(keys);
        return wait_until(spoken, 5s);
    }

    // Boxes and file choosers are recorded, never shown modally.
    shell::testing::RecordingPrompts prompts;
};

TEST_F(WindowKeys, PlayerKeysReachTheirCommandsAndTheTimeReportsSpeakAndCopy) {
    const fs::path tone = quilmo::media::testing::tone_file(".mp3", 60);
    // Playback has to be started before player() is used, since the window is reached through the
    // routing; the assertion after it stops the test if there is none.
    routing->play_audio_file(tone.string(), true, true, true, true);
    ASSERT_TRUE(routing->player_exists());
    PlayerFrame& p = player();
    // mpv loads the file on its own time. A position above zero shows that it is really playing,
    // so seeks and the length have something to work on.
    ASSERT_TRUE(wait_until([&] { return p.player->get_time() > 0; }, 10s));
    // The button leaves letters, digits and arrows to the window, unlike a choice or slider, which
    // has its own use for some of them.
    ASSERT_TRUE(focus_on(&p, p.play_pause_button));

    EXPECT_TRUE(press("c", [&] { return mpv("pause") == 1; }));
    EXPECT_TRUE(press("ctrl+space", [&] { return mpv("pause") == 0; }));
    // A move resumes playback; paused again near half way, every report has one text.
    ASSERT_TRUE(press("5", [&] { return std::abs(mpv("time-pos") - 30.0) < 1.0; }));
    // Time and length are read once below and used for every expected text, so playback must stand
    // still while the reports are gone through.
    ASSERT_TRUE(press("c", [&] { return mpv("pause") == 1; }));
    const long long time = p.player->get_time();
    const long long length = p.player->get_length();
    // At normal speed the remaining time and the listening time are the same, so one text serves
    // both rows.
    const std::string left = format_spoken_milliseconds(length - time);
    const struct {
        const char* keys;
        std::string heard;
    } reports[] = {
        {"alt+shift+t", "Elapsed " + format_spoken_milliseconds(time) + "."},  // a global row
        {"ctrl+shift+t", "Remaining " + left + "."},
        {"alt+t", "Total length 1 minute."},
        {"ctrl+alt+t", "Listening time remaining " + left + "."},
        {"F12", "Time copied."},
        {"F6", "No audio notes for this file."},
        {"F7", "Selection begins at " + format_spoken_milliseconds(time) + "."},
        {"ctrl+shift+g", "No bookmarks for this file."},
        {"ctrl+h", "No song history."},
        {"ctrl+alt+r", "No recent stations."},
    };
    for (const auto& report : reports) {
        EXPECT_TRUE(hear(report.keys, report.heard))
            << report.keys << ::testing::PrintToString(said);
        // F12 speaks only that the time was copied, not the time itself, so the copied text is
        // checked on the clipboard and in the status bar.
        if (std::string(report.keys) == "F12") {
            EXPECT_EQ(clipboard_text(), *format_clipboard_time(time));
            EXPECT_EQ(frame->GetStatusBar()->GetStatusText(),
                      "Copied " + *format_clipboard_time(time) + ".");
        }
    }
    p.speed_choice->SetStringSelection("1.5");
    // SetStringSelection changes a wx choice without sending an event, so the handler is called by
    // hand.
    p.on_speed();
    ASSERT_TRUE(wait_until([&] { return mpv("speed") == 1.5; }, 5s));
    // Listening time is the remaining time divided by the speed: with about 30000 ms left at 1.5,
    // about 20000 ms. It is rounded to whole milliseconds before formatting.
    EXPECT_TRUE(hear("ctrl+alt+t", "Listening time remaining " +
                                       format_spoken_milliseconds(
                                           std::llround(static_cast<double>(length - time) / 1.5)) +
                                       " at 1.5 times speed."))
        << ::testing::PrintToString(said);

    // Position, speed, skip amount and volume keys.
    EXPECT_TRUE(press("x", [&] { return mpv("time-pos") < 1.5; }));
    // Each move starts where the last one ended: from the start, Right lands near 30 seconds, and
    // Left by the same skip amount comes back to the start.
    EXPECT_TRUE(press("Right", [&] { return std::abs(mpv("time-pos") - 30.0) < 1.5; }));
    EXPECT_TRUE(press("Left", [&] { return mpv("time-pos") < 1.5; }));
    // A digit goes to that many tenths of the file: 3 on a 60 second tone is 18 seconds, as 5 was
    // 30.
    EXPECT_TRUE(press("3", [&] { return std::abs(mpv("time-pos") - 18.0) < 0.5; }));
    // The speed is still 1.5 from the report above. It must be back at 1.0 first, because the
    // bracket keys are judged by leaving 1.0 and returning to it.
    EXPECT_TRUE(press("ctrl+0", [&] { return mpv("speed") == 1.0; }));
    EXPECT_TRUE(press("bracketright", [&] { return mpv("speed") > 1.0; }));
    EXPECT_TRUE(press("bracketleft", [&] { return mpv("speed") == 1.0; }));
    // Only a change and the way back are checked, so the test does not depend on which skip
    // amounts the choice offers.
    const std::string skip = p.skip_choice->GetStringSelection().utf8_string();
    EXPECT_TRUE(press("braceright", [&] { return p.skip_choice->GetStringSelection() != skip; }));
    EXPECT_TRUE(press("braceleft", [&] { return p.skip_choice->GetStringSelection() == skip; }));
    const int volume = p.volume_slider->GetValue();
    // The window's volume step is 5, and plain Down and Ctrl+Up both use it, so the second key
    // restores the value read before the first.
    EXPECT_TRUE(press("Down", [&] { return p.volume_slider->GetValue() == volume - 5; }));
    EXPECT_TRUE(press("ctrl+Up", [&] { return p.volume_slider->GetValue() == volume; }));
    // On a choice, Up and Down are the choice's own.
    ASSERT_TRUE(focus_on(&p, p.skip_choice));
    EXPECT_TRUE(press("Down", [&] { return p.skip_choice->GetStringSelection() != skip; }));
    // An unchanged volume shows that the window did not act on the Down key as well as the choice.
    EXPECT_EQ(p.volume_slider->GetValue(), volume);
    // The check reads the frame after Escape, so it counts on the window being hidden and not
    // destroyed.
    EXPECT_TRUE(press("Escape", [&] { return !p.IsShown(); }));
}

TEST_F(WindowKeys, AKilledPlayerIsToldAndANewOneOffersThePositionItHad) {
    const fs::path tone = quilmo::media::testing::tone_file(".mp3", 300);
    routing->play_audio_file(tone.string(), true, true, true, true);
    PlayerFrame& p = player();
    ASSERT_TRUE(wait_until([&] { return p.player->get_time() > 0; }, 10s));
    ASSERT_TRUE(focus_on(&p, p.play_pause_button));
    // Half of 300 seconds is 150, far enough from the start that a position kept by mistake as
    // zero could not pass.
    ASSERT_TRUE(press("5", [&] { return std::abs(mpv("time-pos") - 150.0) < 1.0; }));
    scheduler.advance(1000ms);  // the tick learns the time

    const int killed = p.player->process_id();
    // kill takes 0 as the caller's whole process group and negative numbers as wider groups, so an
    // id that is not positive must never reach it.
    ASSERT_GT(killed, 0);
    said.clear();
    // SIGKILL cannot be caught, so mpv gets no chance to close down in order or report its
    // position.
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    const auto told = [&] {
        return std::find_if(said.begin(), said.end(), [](const std::string& text) {
                   // rfind with position 0 can match only at the start, which makes this a test
                   // for a prefix.
                   return text.rfind("The player stopped unexpectedly", 0) == 0;
               }) != said.end();
    };
    ASSERT_TRUE(wait_until(
        [&] {
            // Every poll moves the scheduler on by a second, so the player's ticks continue while
            // real time passes for the process to end.
            scheduler.advance(1000ms);
            return told();
        },
        10s))
        << ::testing::PrintToString(said);
    const auto key = p.current_media_key();
    ASSERT_TRUE(key);
    const long long kept = saved_settings()["media_positions"][*key].get<long long>();
    // Positions are saved in milliseconds. The margin of 1500 covers the one second allowed for
    // the seek and a little playing before the kill.
    EXPECT_NEAR(static_cast<double>(kept), 150000.0, 1500.0);
    // Exactly one message may name the stop together with the saved position in its spoken form; a
    // notice repeated on later ticks would raise the count.
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [&](const std::string& text) {
                                return text.find("stopped unexpectedly") != std::string::npos &&
                                       text.find(format_spoken_milliseconds(kept)) !=
                                           std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(said);
    // A new player plays the item, and the resume key takes it back to where it was.
    ASSERT_NE(p.player->process_id(), killed);
    EXPECT_TRUE(p.loaded);
    ASSERT_TRUE(wait_until([&] { return p.player->get_time() > 0; }, 10s));
    EXPECT_TRUE(press("ctrl+shift+k", [&] {
        // `kept` is in milliseconds and time-pos in seconds, hence the division by 1000.
        return std::abs(mpv("time-pos") - static_cast<double>(kept) / 1000.0) < 1.5;
    }));
    scheduler.advance(1000ms);
    // press emptied `said`, so this counts from the resume key on: the new player must not be
    // reported as stopped by a later tick.
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& text) {
                                return text.find("stopped unexpectedly") != std::string::npos;
                            }),
              0);
}

TEST_F(WindowKeys, TheFocusedSlidersKeysComeBeforeTheWindowsKeys) {
    const fs::path tone = quilmo::media::testing::tone_file(".mp3", 60);
    routing->play_audio_file(tone.string(), true, true, true, true);
    PlayerFrame& p = player();
    const int volume = p.volume_slider->GetValue();
    ASSERT_TRUE(focus_on(&p, p.bass_slider));
    const struct {
        const char* keys;
        int bass;
    } steps[] = {
        {"ctrl+Up", 1}, {"ctrl+Down", 0}, {"ctrl+Home", 10}, {"ctrl+End", -10}, {"Prior", -8}};
    // The steps build on each other from bass 0: up to 1, back to 0, then the top at 10, the
    // bottom at -10, and Page Up adds 2 to give -8. Changing their order changes the expected
    // values.
    for (const auto& step : steps) {
        EXPECT_TRUE(press(step.keys, [&] { return p.bass_slider->GetValue() == step.bass; }))
            << step.keys << ": " << p.bass_slider->GetValue();
    }
    // Ctrl+Up and Ctrl+Down are also the window's volume keys, so an unchanged volume shows that
    // the slider kept them to itself.
    EXPECT_EQ(p.volume_slider->GetValue(), volume);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Bass minus 8, treble 0.");

    // On the volume slider Ctrl passes the arrows on to the window's volume step.
    ASSERT_TRUE(focus_on(&p, p.volume_slider));
    EXPECT_TRUE(press("Up", [&] { return p.volume_slider->GetValue() == volume + 1; }));
    // The slider's own Up adds 1 and the window's step takes away 5, so the volume ends 4 below
    // where it began.
    EXPECT_TRUE(press("ctrl+Down", [&] { return p.volume_slider->GetValue() == volume - 4; }));
}

TEST_F(WindowKeys, HelpKeyShowsTheEntryWithItsClosingLineAndWhereAmISpeaksEachTask) {
    MainFrame& f = *frame;
    f.Show();
    // The main window's catalogue through the real key, for a control of each kind.
    for (wxWindow* control : std::initializer_list<wxWindow*>{f.task_choice, f.category_choice}) {
        // The expected text comes from the catalogue itself, so this checks that the key finds the
        // right control's entry and adds the closing line, not how the entry is worded.
        const std::string expected =
            context_help_text(f, control, f.current_task(), false) + FOOTER;
        EXPECT_EQ(help_shown_on(&f, control), expected);
    }
    // The controls are given as functions so that each is looked up after show_task has switched
    // to its task. The sentences are written out in full, so a change of wording in the window
    // must be made here too.
    const struct {
        const char* task;
        std::function<wxWindow*()> control;
        const char* sentence;
    } places[] = {
        {"Radio", [&] { return f.task_choice; }, "Main window, Task, Radio."},
        {"Radio", [&] { return f.category_choice; },
         "Radio, Category, Public Community and Speech."},
        {"Radio", [&] { return f.search_text; }, "Radio, Search, blank."},
        {"Podcasts", [&] { return f.podcast_list; }, "Podcast feeds, no item selected."},
        {"Audio and Playlists", [&] { return f.playlist_list; }, "Playlists, no item selected."},
        {"Sound Control", [&] { return f.sound_playback_list; },
         "Sound Control output devices, Output, Null Output default, 1 of 2."},
        {"Sound Control", [&] { return f.sound_session_volume_slider; },
         "Main window, Sound Control, Selected application output volume."},
    };
    for (const auto& place : places) {
        // The task must be showing before its control can take the focus, and the report describes
        // whatever has the focus.
        f.show_task(place.task);
        ASSERT_TRUE(focus_on(&f, place.control())) << place.sentence;
        EXPECT_TRUE(hear("ctrl+shift+i", place.sentence))
            << place.sentence << ::testing::PrintToString(said);
    }
    // The rows go straight into the list box with no playlists behind them. Index 1 is spoken as 2
    // of 2, because positions are counted from one for the listener.
    f.playlist_list->Append("Walks");
    f.playlist_list->Append("Drives");
    f.playlist_list->SetSelection(1);
    EXPECT_EQ(f.where_am_i_text(f.playlist_list), "Playlists, Drives, 2 of 2.");

    // The player window: its help entries with the closing line, its where-am-I.
    const fs::path tone = quilmo::media::testing::tone_file(".mp3", 60);
    routing->play_audio_file(tone.string(), true, true, true, true);
    PlayerFrame& p = player();
    for (wxWindow* control :
         std::initializer_list<wxWindow*>{p.play_pause_button, p.volume_slider, p.speed_choice})
        EXPECT_EQ(help_shown_on(&p, control), p.context_help_text(control) + FOOTER);
    ASSERT_TRUE(focus_on(&p, p.volume_slider));
    // The expected text is asked of the player window, so the same shortcut must be answered there
    // and not by the main window, which is also open.
    EXPECT_TRUE(hear("ctrl+shift+i", p.where_am_i_text(p.volume_slider)));
}

// Another X client holding Ctrl+Alt+Win+P until it is ended.
const char* const HOLD_PLAY_PAUSE = R"(
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                       ctypes.c_int, ctypes.c_int, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
code = x.XKeysymToKeycode(d, x.XStringToKeysym(b"p"))
x.XGrabKey(d, code, (1 << 2) | (1 << 3) | (1 << 6), x.XDefaultRootWindow(d), 1, 1, 1)
x.XSync(d, 0)
print("held", flush=True)
sys.stdin.read()
)";

// Holds one key combination from a separate process, registers the hotkeys, then frees it and
// registers again. It has to be another X client, because a client's second grab of the same key
// simply replaces its own first one.
TEST_F(WindowKeys, AKeyAnotherProgramHoldsFailsAloneAndTheStatusBarSaysSo) {
    MainFrame& f = *frame;
    platform::SpawnOptions options;
    options.stdout_mode = platform::StdioMode::Pipe;
    // The script waits for its input to end, so the open pipe is what keeps it alive and holding
    // the key.
    options.stdin_mode = platform::StdioMode::Pipe;
    auto holder = std::make_unique<platform::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", "-c", HOLD_PLAY_PAUSE}, options);
    std::string line;
    // Output may arrive in pieces, so it is gathered up to the newline, for at most 100 reads of
    // 100 ms. The script prints only after XSync, so once the line is here the server has dealt
    // with the grab.
    for (int i = 0; i < 100 && line.find('\n') == std::string::npos; ++i)
        line += holder->read_some(platform::ChildStream::Stdout, 100ms).value_or("");
    ASSERT_EQ(line, "held\n");

    f.register_global_hotkeys();
    EXPECT_EQ(f.GetStatusBar()->GetStatusText(), "Some global hotkeys could not be registered.");
    EXPECT_EQ(f.hotkey_actions_by_id.size(), 11u);
    EXPECT_EQ(f.next_hotkey_id, 5012);
    // With 11 entries and this action missing, the one refused key has not kept the others from
    // being registered.
    for (const auto& [id, key] : f.hotkey_actions_by_id) EXPECT_NE(key, "global_play_pause");

    // Once the other program lets go, the next registration takes every key anew.
    holder->terminate();
    holder.reset();
    // Emptied so that the earlier failure message cannot linger; text found here afterwards would
    // come from the second registration.
    f.SetStatusText("");
    f.register_global_hotkeys();
    EXPECT_EQ(f.GetStatusBar()->GetStatusText(), "");
    EXPECT_EQ(f.hotkey_actions_by_id.size(), 12u);
    // Ids are not reused: the second round takes 5012 to 5023 for its 12 keys and leaves 5024 as
    // the next. The old entries are gone, since the lowest id is now 5012.
    EXPECT_EQ(f.hotkey_actions_by_id.begin()->first, 5012);
    EXPECT_EQ(f.next_hotkey_id, 5024);

    // A row with a command of its own, marked global, runs that command in its window.
    set_shortcut_entry(f.user_data, "task_sound", "Ctrl+Alt+Win+G", true);
    // The changed shortcut takes effect as a global key only through a new registration.
    f.register_global_hotkeys();
    f.Show();
    said.clear();
    shell::testing::send_keys("ctrl+alt+super+g");
    EXPECT_TRUE(wait_until(
        [&] {
            // Work posted to the scheduler is run on each poll, so a command handed over that way
            // can finish while the test waits.
            scheduler.run_posted();
            return std::find(said.begin(), said.end(), "Sound Control.") != said.end();
        },
        10s));
    // The spoken name alone could come from elsewhere, so the task itself is checked too.
    EXPECT_EQ(f.current_task(), "Sound Control");
}

}  // namespace
