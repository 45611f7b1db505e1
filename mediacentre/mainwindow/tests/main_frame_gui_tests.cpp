// The main window on the virtual desktop: which panel each task shows and what it
// saves, the task keys' focus and speech, the focus keys that must first show a
// hidden panel, the tray, the close and the deferred load.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/shell_links.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/explorer_integration.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/radio_task.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "shell/context_help.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"
#include "shell/tray_icon.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using shell::testing::read_bytes;
using shell::testing::wait_until;
using shell::testing::write_bytes;

namespace {

// Registered while globals are constructed, so it is in place before GoogleTest runs its first
// test. GoogleTest takes ownership of the environment, which is why nothing here deletes it; the
// pointer exists so that the call can be made at namespace scope.
const auto* const main_frame_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

// What the window asked of the tasks; it outlives the window.
struct TaskCalls {
    int register_hotkeys = 0;
    int unregister_hotkeys = 0;
    int feed_checks = 0;
};

// Counts three of the task calls in place of their base versions, so a test can see that the
// window made them. The counters are shared with the fixture, because tests read the unregister
// count after the window, and this object with it, is gone.
class RecordingTasks : public PendingMainWindowTasks {
  public:
    RecordingTasks(MainFrame& frame, std::shared_ptr<TaskCalls> calls)
        : PendingMainWindowTasks([&frame](const std::string& m) { frame.show_error(m); }, [] {}),
          calls_(std::move(calls)) {}
    void register_global_hotkeys() override { ++calls_->register_hotkeys; }
    void unregister_global_hotkeys() override { ++calls_->unregister_hotkeys; }
    void start_podcast_new_check(bool) override { ++calls_->feed_checks; }

  private:
    std::shared_ptr<TaskCalls> calls_;
};

using quilmo::media::testing::quiet_speech;

// Gives each test its own data folder with two stations, News and Music, and a scheduler whose
// time the test moves by hand. Settings have to be written before the window is built, since the
// window reads them as it starts.
class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        folder = shell::testing::TempDir().path();  // removed at once; made again below
        fs::create_directories(folder);
        // Must come before a window is built, so that settings, stations and playlists are read
        // from and saved to this test's folder.
        update_data_paths(folder);
        // A loopback address keeps requests to this server on the test machine. Tests that write
        // their own settings repeat the entry, because write_settings replaces the whole file.
        write_settings({{"maker_server_url", "http://127.0.0.1:9"}});
        write_bytes(folder / "radio_stations.json",
                    R"([{"name":"Alpha FM","category":"News","stream_url":"http://a.example/s"},
                        {"name":"Beta FM","category":"Music","stream_url":"http://b.example/s"}])");
    }
    void TearDown() override {
        // Null when the test itself has already ended the window.
        if (frame) {
            // Set before Close so that the window really ends, where a plain close may only hide
            // it to the tray.
            frame->force_close = true;
            frame->Close(true);
            // wxWidgets deletes a closed top-level window from the event loop, not inside Close.
            // Pumping lets that happen while the folder, speaker and scheduler still exist.
            shell::testing::pump(20ms);
        }
        std::error_code ec;
        // The error_code overload reports a failed removal in ec instead of throwing out of the
        // teardown.
        fs::remove_all(folder, ec);
    }

    void write_settings(ordered_json values) {
        write_bytes(folder / "settings.json", values.dump());
    }
    // Reads the file back from disk, so a passing check proves the save and not just the window's
    // own state. A missing or malformed file makes the parse throw and fails the test.
    ordered_json saved_settings() const {
        return ordered_json::parse(read_bytes(folder / "settings.json"));
    }

    // Builds the window and keeps it in the weak reference. The returned reference dangles once
    // the window closes, so a test that closes it must check frame from then on.
    MainFrame& open(bool fast_start = false, bool show = true) {
        frame = new MainFrame(fast_start, speaker, scheduler);
        // Swapped in after the constructor, so the counts cover only what the window asks of its
        // tasks from here on.
        frame->tasks = std::make_unique<RecordingTasks>(*frame, calls);
        if (show) {
            frame->Show();
            // Keyboard focus goes to controls of the active window, so the focus checks have to
            // wait for activation.
            EXPECT_TRUE(wait_until([&] { return frame->IsActive(); }));
        }
        return *frame;
    }
    std::string status() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    // Polls for up to three seconds, because a focus change can arrive some events after the call
    // that asked for it.
    bool focused(wxWindow* control) {
        return wait_until([control] { return wxWindow::FindFocus() == control; }, 3s);
    }

    fs::path folder;
    // Declared before speaker, whose output holds a pointer to it; members are destroyed in
    // reverse order, so the vector outlives that output.
    std::vector<std::string> said;
    shell::ManualScheduler scheduler;
    shell::Speaker speaker{
        quiet_speech(), nullptr, {}, std::make_unique<shell::testing::RecordingOutput>(&said)};
    shell::testing::RecordingPrompts prompts;
    std::shared_ptr<TaskCalls> calls = std::make_shared<TaskCalls>();
    // Becomes null when wxWidgets destroys the window, which is how tests tell a real end from a
    // mere hide.
    wxWeakRef<MainFrame> frame;
};

// Builds the event a key hook would receive, for handing straight to on_main_key. For example,
// wxMOD_CONTROL | wxMOD_SHIFT sets Control and Shift and leaves Alt up.
wxKeyEvent key(int code, int modifiers) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.SetAltDown(modifiers & wxMOD_ALT);
    event.SetControlDown(modifiers & wxMOD_CONTROL);
    event.SetShiftDown(modifiers & wxMOD_SHIFT);
    return event;
}

TEST_F(MainWindow, PlainStartRestoresTheSavedTaskWithTheListsLoaded) {
    write_settings({{"maker_server_url", "http://127.0.0.1:9"}, {"last_task", "Sound Control"}});
    MainFrame& f = open();
    // The scheduler has not been run, so the lists were loaded during construction.
    EXPECT_TRUE(f.deferred_startup_loaded);
    EXPECT_EQ(f.stations.size(), 2u);
    EXPECT_TRUE(f.sound_panel->IsShown());
    EXPECT_EQ(f.current_task(), "Sound Control");
    EXPECT_EQ(status(), "2 stations and 0 podcast feeds loaded.");
    EXPECT_EQ(f.GetTitle(), "Quilmo Media Centre");
    EXPECT_TRUE(focused(f.task_choice));
}

TEST_F(MainWindow, AStartThatNamesATaskShowsItInPlaceOfTheSavedOne) {
    write_settings({{"maker_server_url", "http://127.0.0.1:9"}, {"last_task", "Sound Control"}});
    // Built directly because open() passes no task name. The window is not shown here; IsShown on
    // a panel reads the panel's own flag, so the checks below still hold.
    frame = new MainFrame(false, speaker, scheduler, std::string("Podcasts"));
    frame->tasks = std::make_unique<RecordingTasks>(*frame, calls);
    EXPECT_EQ(frame->current_task(), "Podcasts");
    EXPECT_TRUE(frame->podcast_panel->IsShown());
    EXPECT_FALSE(frame->sound_panel->IsShown());
    EXPECT_EQ(saved_settings()["last_task"], "Podcasts");
    // The panels no start shows are filled once the start's own calls have run, or when
    // their task is asked for first; what the start showed stays.
    EXPECT_FALSE(frame->station_list || frame->playlist_list || frame->sound_playback_list);
    // A marker text: if filling the later panels wrote a status of its own, the check below would
    // see it.
    frame->SetStatusText("Podcasts shown.");
    frame->complete_later_panels();
    ASSERT_TRUE(frame->station_list && frame->playlist_list && frame->sound_playback_list &&
                frame->cd_track_list);
    EXPECT_EQ(status(), "Podcasts shown.");
    EXPECT_GT(frame->category_choice->GetCount(), 0u);
    EXPECT_TRUE(frame->sound_control && frame->cd_import);
    // Their handlers are bound: the Radio task works as it does after a full start.
    frame->show_task("Radio");
    frame->category_choice->SetStringSelection("Music");
    // SetStringSelection sends no event, so the handler is called by hand. Of the two stations
    // only Beta FM is in Music, hence one row.
    frame->radio->on_category();
    EXPECT_EQ(frame->station_list->GetCount(), 1u);
}

TEST_F(MainWindow, StartWritesTheMostRecentAndPresetLaunchersInBothPresetFolders) {
    // The data folder is not the default one, so the default Presets folder gets copies.
    write_settings({{"maker_server_url", "http://127.0.0.1:9"},
                    {"presets",
                     {{"7",
                       {{"name", "Alpha FM"},
                        {"category", "News"},
                        {"stream_url", "http://a.example/s"},
                        {"source", "Quilmo"}}}}}});
    open();
    // Preset key "7" in the settings becomes Preset7.lnk, and it must be found in the data
    // folder's preset directory as well as in the default one.
    for (const fs::path& dir : {data_paths().preset_dir, default_preset_dir()}) {
        SCOPED_TRACE(dir.string());
        const auto recent =
            platform::read_shell_link(platform::shell_link_path(dir, "MostRecent.lnk"));
        ASSERT_TRUE(recent);
        EXPECT_EQ(recent->arguments,
                  (std::vector<std::string>{"--player-only", "--play-most-recent"}));
        EXPECT_TRUE(platform::read_shell_link(platform::shell_link_path(dir, "Preset7.lnk")));
    }
}

TEST_F(MainWindow, ShowTaskShowsOnePanelAndSavesTheTask) {
    MainFrame& f = open();
    struct Row {
        std::string task;
        // A pointer to member, so each row can name its panel and the loop can compare it with all
        // five.
        wxPanel* MainFrame::*panel;
        std::string chooser, last_task, status;
    };
    // The order matters. Each row starts from a different panel than the one it expects, so a
    // request that changed nothing would fail; the second Podcasts row is there to leave Radio
    // before the unknown name must bring it back.
    const std::vector<Row> rows = {
        {"Podcasts", &MainFrame::podcast_panel, "Podcasts", "Podcasts", "0 podcast feeds."},
        // The older name of the audio task.
        {"Audio Player", &MainFrame::audio_panel, "Audio and Playlists", "Audio and Playlists",
         "0 playlists."},
        {"Sound Control", &MainFrame::sound_panel, "Sound Control", "Sound Control",
         "Sound Control."},
        // The hidden CD task is not shown on request: Radio is.
        {"CD Import", &MainFrame::radio_panel, "Radio", "Radio", "2 radio stations loaded."},
        {"Podcasts", &MainFrame::podcast_panel, "Podcasts", "Podcasts", "0 podcast feeds."},
        {"Something else", &MainFrame::radio_panel, "Radio", "Radio", "2 radio stations loaded."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.task);
        f.show_task(row.task);
        for (wxPanel* p :
             {f.radio_panel, f.podcast_panel, f.audio_panel, f.sound_panel, f.cd_panel})
            EXPECT_EQ(p->IsShown(), p == f.*row.panel);
        EXPECT_EQ(f.current_task(), row.chooser);
        EXPECT_EQ(saved_settings()["last_task"], row.last_task);
        EXPECT_EQ(status(), row.status);
    }
    // Allowed, the hidden CD panel shows while the chooser and last_task keep theirs.
    f.show_task("Audio and Playlists");
    f.show_task("CD Import", true);
    EXPECT_TRUE(f.cd_panel->IsShown());
    EXPECT_FALSE(f.audio_panel->IsShown());
    EXPECT_EQ(f.current_task(), "Audio and Playlists");
    EXPECT_EQ(saved_settings()["last_task"], "Audio and Playlists");
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(MainWindow, TaskKeysFocusTheTasksListAndSpeakItsName) {
    MainFrame& f = open();
    struct Row {
        int code, modifiers;
        wxWindow* focus;
        std::string spoken, chooser;
        std::string before = "";  // spoken ahead of the task's name
    };
    // Also order dependent: the CD row follows Radio, so the chooser has a known task to stay on,
    // and Escape is then pressed from the CD panel. The numpad 4 row shows that numpad digits
    // count like the top row.
    const std::vector<Row> rows = {
        {'2', wxMOD_ALT, f.podcast_list, "Podcasts.", "Podcasts"},
        {'3', wxMOD_ALT, f.playlist_list, "Audio and Playlists.", "Audio and Playlists"},
        {WXK_NUMPAD4, wxMOD_ALT, f.sound_playback_list, "Sound Control.", "Sound Control"},
        {'1', wxMOD_ALT, f.category_choice, "Radio.", "Radio"},
        // The hidden CD task: its panel, the chooser left on Radio.
        // No drive known yet: the first showing looks for drives and says what it found.
        {'5', wxMOD_CONTROL | wxMOD_SHIFT, f.cd_drive_choice, "CD Import.", "Radio",
         "No audio CD was found in the drives or the listed disc images. Put a disc in, then "
         "press Refresh."},
        {WXK_ESCAPE, 0, f.task_choice, "", "Radio"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.spoken);
        said.clear();
        // True means the window used the key; false, as in the two checks after the loop, lets it
        // travel on to the focused control.
        EXPECT_TRUE(f.on_main_key(key(row.code, row.modifiers)));
        EXPECT_TRUE(focused(row.focus));
        std::vector<std::string> expected;
        if (!row.before.empty()) expected.push_back(row.before);
        if (!row.spoken.empty()) expected.push_back(row.spoken);
        EXPECT_EQ(said, expected);
        EXPECT_EQ(f.current_task(), row.chooser);
    }
    // Passed on: Alt+5 while the CD task is hidden, and Ctrl+1 outside the episode view.
    EXPECT_FALSE(f.on_main_key(key('5', wxMOD_ALT)));
    EXPECT_FALSE(f.on_main_key(key('1', wxMOD_CONTROL)));

    // The real key reaches the window's key hook from a focused list.
    said.clear();
    shell::testing::send_keys("alt+2");
    EXPECT_TRUE(focused(f.podcast_list));
    // The key goes through the system's event queue, so the speech has to be waited for, unlike
    // after the direct calls above.
    EXPECT_TRUE(wait_until([&] { return said == std::vector<std::string>{"Podcasts."}; }));
    EXPECT_EQ(saved_settings()["last_task"], "Podcasts");
}

TEST_F(MainWindow, FocusKeysFirstShowThePanelTheirControlIsOn) {
    MainFrame& f = open();
    // The hidden CD panel keeps the chooser on Radio: Find aims at Radio's search field.
    f.on_main_key(key('5', wxMOD_CONTROL | wxMOD_SHIFT));
    ASSERT_TRUE(f.cd_panel->IsShown());
    // ChangeValue, unlike SetValue, sends no text event, so filling the field does not set off its
    // handler.
    f.search_text->ChangeValue("jazz");
    f.on_find_shortcut();
    EXPECT_TRUE(f.radio_panel->IsShown());
    EXPECT_FALSE(f.cd_panel->IsShown());
    EXPECT_TRUE(focused(f.search_text));
    // The old text is selected, so typing a new search replaces it.
    EXPECT_EQ(f.search_text->GetStringSelection(), "jazz");

    // Sound Control counts as Radio for the station list key.
    f.show_task("Sound Control");
    f.on_station_list_shortcut();
    EXPECT_TRUE(f.radio_panel->IsShown());
    EXPECT_TRUE(focused(f.station_list));

    // The feed list key from another task switches to Podcasts first.
    f.on_podcast_feed_list_shortcut();
    EXPECT_TRUE(f.podcast_panel->IsShown());
    EXPECT_TRUE(focused(f.podcast_list));
    f.on_playlist_list_shortcut();
    EXPECT_TRUE(f.audio_panel->IsShown());
    EXPECT_TRUE(focused(f.playlist_list));
}

TEST_F(MainWindow, CloseWithTheTraySettingHidesAndRestoreBringsItBack) {
    write_settings(
        {{"maker_server_url", "http://127.0.0.1:9"}, {"minimize_to_tray_on_exit", true}});
    MainFrame& f = open();
    f.show_and_focus_task("Podcasts");
    f.Close();
    // Time for a destruction to happen if the close had asked for one; the window still being
    // there afterwards shows that it was only hidden.
    shell::testing::pump(50ms);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(f.IsShown());
    ASSERT_TRUE(f.taskbar_icon);
    std::vector<std::string> labels;
    const auto menu = f.taskbar_icon->make_menu();
    for (wxMenuItem* item : menu->GetMenuItems())
        labels.push_back(item->GetItemLabelText().utf8_string());
    EXPECT_EQ(labels, (std::vector<std::string>{"Restore", "Exit"}));
    // Hiding is not a teardown, so the hotkeys have not been given up.
    EXPECT_EQ(calls->unregister_hotkeys, 0);

    f.restore_from_tray();
    EXPECT_TRUE(f.IsShown());
    EXPECT_TRUE(f.podcast_panel->IsShown());
    // The Podcasts panel is kept, but focus goes to the task chooser and not back to the panel's
    // list.
    EXPECT_TRUE(focused(f.task_choice));
    EXPECT_TRUE(f.taskbar_icon);  // stays after a restore

    said.clear();
    f.toggle_tray_visibility();
    EXPECT_FALSE(f.IsShown());
    f.toggle_tray_visibility();
    EXPECT_TRUE(f.IsShown());
    EXPECT_EQ(said, (std::vector<std::string>{"Media Centre minimized to system tray.",
                                              "Media Centre restored."}));

    // The tray's Exit really ends the window, with the teardown.
    f.exit_from_tray();
    // The tray setting is still on, so this exit has to get past the hiding that Close did above.
    EXPECT_TRUE(wait_until([&] { return !frame; }));
    EXPECT_EQ(calls->unregister_hotkeys, 1);
}

TEST_F(MainWindow, CloseSavesUnsavedPlaylistsOnly) {
    {
        // Scoped so that this reference, dangling once the window is gone, cannot be used for the
        // second window.
        MainFrame& f = open();
        f.Close();
        EXPECT_TRUE(wait_until([&] { return !frame; }));
        EXPECT_FALSE(fs::exists(folder / "playlists.json"));
    }
    MainFrame& f = open();
    f.playlists = {{"Morning", {"/music/a.mp3"}}};
    // The flag is what asks for the save; the first window closed without it and wrote no file.
    f.playlist_dirty = true;
    wxCommandEvent press(wxEVT_BUTTON, f.sound_close_button->GetId());
    press.SetEventObject(f.sound_close_button);
    // The event carries the button's id and object and is sent through the button, so it reaches
    // the bound handler the way a press does.
    f.sound_close_button->ProcessWindowEvent(press);  // like closing the window
    EXPECT_TRUE(wait_until([&] { return !frame; }));
    const auto saved = ordered_json::parse(read_bytes(folder / "playlists.json"));
    EXPECT_EQ(saved, ordered_json::parse(R"({"Morning":["/music/a.mp3"]})"));
}

TEST_F(MainWindow, FailedSettingsSaveIsShownAsAnError) {
    MainFrame& f = open();
    // A folder in the settings file's place: the save cannot replace it.
    fs::remove(folder / "settings.json");
    fs::create_directories(folder / "settings.json" / "in the way");
    said.clear();
    f.show_task("Podcasts");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].second, "Error");
    EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Error);
    // One message reaches the user three ways: the prompt, speech and the status bar.
    EXPECT_EQ(said, std::vector<std::string>{prompts.shown[0].first});
    EXPECT_EQ(status(), prompts.shown[0].first);
}

TEST_F(MainWindow, FastStartLoadsTheListsOnceOnAWorker) {
    MainFrame& f = open(true);
    EXPECT_FALSE(f.deferred_startup_loaded);
    EXPECT_TRUE(f.stations.empty());
    EXPECT_TRUE(f.audio_panel->IsShown());
    EXPECT_EQ(status(), "Starting audio file.");

    StartupRequest request;
    StartupPlan plan;
    plan.deferred_load = true;
    f.run_startup_plan(plan, request);
    scheduler.run_posted();
    EXPECT_EQ(calls->register_hotkeys, 1);
    // The load is timed for 750 ms: nothing at 749, started with the one millisecond more.
    scheduler.advance(749ms);
    EXPECT_FALSE(f.deferred_startup_loading);
    scheduler.advance(1ms);
    EXPECT_TRUE(f.deferred_startup_loading);
    f.finish_deferred_startup();  // a second call starts nothing
    ASSERT_TRUE(wait_until([&] {
        // The worker's result comes back as a posted call, so the loop has to keep running posted
        // calls or the loaded flag would stay false.
        scheduler.run_posted();
        return f.deferred_startup_loaded;
    }));
    EXPECT_FALSE(f.deferred_startup_loading);
    EXPECT_EQ(f.stations.size(), 2u);
    EXPECT_EQ(status(), "2 stations and 0 podcast feeds loaded.");
    EXPECT_TRUE(f.audio_panel->IsShown());
}

TEST_F(MainWindow, DeferredLoadFailureLeavesTheListsEmpty) {
    fs::remove(folder / "radio_stations.json");  // no download, no copy
    MainFrame& f = open(true);
    f.finish_deferred_startup();
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        // Waits for the loading flag to clear, because after a failure the loaded flag does not
        // turn true.
        return !f.deferred_startup_loading;
    }));
    EXPECT_FALSE(f.deferred_startup_loaded);
    EXPECT_TRUE(f.stations.empty());
    EXPECT_EQ(status(), "Starting audio file.");
}

TEST_F(MainWindow, SlowStartWithoutAStationListFailsWithoutAWindow) {
    fs::remove(folder / "radio_stations.json");  // no download, no copy
    const auto windows = wxTopLevelWindows.GetCount();
    EXPECT_THROW(MainFrame(false, speaker, scheduler), std::exception);
    // The constructor threw, so the half-built window must also have left wxWidgets' list of
    // top-level windows.
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windows);
}

TEST_F(MainWindow, CallsTimedForAClosedWindowAreDropped) {
    MainFrame& f = open(true);
    StartupRequest request;
    request.station = Station{"Alpha FM", "News", "http://a.example/s", "Quilmo"};
    // Queues the startup calls without running them; the window closes while they are still
    // waiting.
    f.run_startup_plan(plan_startup(request, false), request);
    f.force_close = true;
    f.Close(true);
    ASSERT_TRUE(wait_until([&] { return !frame; }));
    // Well past the 750 ms of the deferred load, so the timed calls have come due. In the fast
    // start test the same step registers the hotkeys once; here the count stays 0.
    scheduler.advance(2s);
    scheduler.run_posted();
    EXPECT_EQ(calls->register_hotkeys, 0);
    EXPECT_TRUE(prompts.shown.empty());  // the station's play call never ran
}

// Every control a user can reach on each panel answers the help key with a text of its own.
TEST_F(MainWindow, HelpKeyGivesEveryReachableControlItsText) {
    MainFrame& f = open();
    const shell::HelpProvider help = shell::context_help_provider(&f);
    ASSERT_TRUE(help);
    const std::string none = media_centre_variant().context_help.empty_text;
    // A std::function, because the lambda has to call itself by name to walk down the window tree.
    std::function<void(wxWindow*)> check = [&](wxWindow* parent) {
        for (wxWindow* child : parent->GetChildren()) {
            // Skips the children too, so the panels of other tasks are left out until their own
            // turn.
            if (!child->IsShownOnScreen()) continue;
            // A panel is a container and needs no text itself, but its children are still visited
            // below.
            if (child->IsFocusable() && !dynamic_cast<wxPanel*>(child)) {
                child->SetFocus();
                // The help provider takes no argument, so the control has to hold the focus before
                // it is asked.
                EXPECT_TRUE(focused(child)) << child->GetLabel();
                const std::string text = help();
                EXPECT_FALSE(text.empty()) << child->GetLabel();
                EXPECT_NE(text, none) << child->GetLabel();
            }
            check(child);
        }
    };
    for (const char* task :
         {"Radio", "Podcasts", "Audio and Playlists", "Sound Control", "CD Import"}) {
        SCOPED_TRACE(task);
        // True allows the hidden CD task; without it CD Import would show Radio again and the CD
        // controls would go unchecked.
        f.show_task(task, true);
        check(&f);
    }
}

TEST_F(MainWindow, MainWindowPassesTheAccessibilityCheck) {
    open();
    // The check finds the window by its title, so it needs the shown window that open() leaves; 0
    // is the passing result.
    EXPECT_EQ(shell::testing::atspi_names_check("Quilmo Media Centre"), 0);
}

}  // namespace
