// QuilmoMediaCentre's lines of the conformance suite: the main window with its
// task panels and dialogs, and the player window over a short tone.
#include <fstream>

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/mpv_player.h"
#include "mediacentre/engine/tests/playback_test_support.h"
#include "mediacentre/mainwindow/audio_tasks.h"
#include "mediacentre/mainwindow/command_centre_table.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/podcast_directory.h"
#include "mediacentre/mainwindow/radio_task.h"
#include "mediacentre/player/player_frame.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"

namespace {

using namespace quilmo;
using media::MainFrame;
using shell::testing::ConformanceRun;
using shell::testing::ConformanceWindow;
using shell::testing::press;

MainFrame* frame(ConformanceRun& run) { return run.main_as<MainFrame>(); }

media::AudioTasks* audio(ConformanceRun& run) {
    return dynamic_cast<media::AudioTasks*>(frame(run)->tasks.get());
}

using Enter = shell::testing::ConformancePalette::Enter;
using F = shell::PaletteFocus;
using shell::testing::palette_state;
constexpr auto FIELD = shell::EnterSource::Field;
constexpr auto LIST = shell::EnterSource::List;
constexpr auto RUN = shell::EnterChoice::Run;
constexpr auto NONE = shell::EnterChoice::NothingToRun;
constexpr auto IGNORE = shell::EnterChoice::Ignore;

void write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// The data a first start would find, with the maker's server pointed nowhere.
void media_fixture(const std::filesystem::path& data) {
    write(data / "settings.json", R"({"maker_server_url": "http://127.0.0.1:9"})");
    write(data / "playlists.json", R"({"Morning": ["/music/one.mp3", "/music/two.mp3"],
 "Evening": ["/music/three.mp3"]})");
    write(data / "radio_stations.json",
          R"([{"name":"Alpha FM","category":"News","stream_url":"http://a.example/s"},
              {"name":"Beta FM","category":"News","stream_url":"http://b.example/s"},
              {"name":"Gamma FM","category":"News","stream_url":"http://c.example/s"}])");
}

MainFrame* open_media_centre(ConformanceRun& run) {
    media::update_data_paths(run.data_folder);
    // The player's mpv ends with the run, once its windows have gone.
    run.keep.push_back(std::shared_ptr<void>(
        nullptr, [](void*) { media::terminate_media_centre_mpv_processes(); }));
    media::set_main_window_tasks_factory(media::make_audio_tasks);
    std::shared_ptr<shell::Speaker> speaker =
        shell::make_speaker(media::media_centre_variant().speech);
    run.keep.push_back(speaker);
    auto* main = new MainFrame(false, *speaker, run.make<shell::ManualScheduler>());
    // Closing is for good, never to the tray.
    main->force_close = true;
    return main;
}

ConformanceWindow task(std::string name, std::string task_name) {
    return {std::move(name),
            [task_name](ConformanceRun& run) { frame(run)->show_and_focus_task(task_name); }, true};
}

void then_ok(ConformanceRun& run, std::function<void(wxDialog&)> fill) {
    run.in_next_dialog([fill](wxDialog& dialog) {
        if (fill) fill(dialog);
        press(dialog.FindWindow(wxID_OK));
        if (dialog.IsShown()) press(dialog.FindWindow(wxID_CANCEL));
    });
}

const shell::testing::ConformanceLine& media_centre_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoMediaCentre",
        .record = &media::media_centre_variant(),
        .fixture = media_fixture,
        .open_main = [](ConformanceRun& run) -> wxTopLevelWindow* {
            MainFrame* main = open_media_centre(run);
            main->Show();
            return main;
        },
        .windows =
            {
                task("Radio", "radio"),
                task("Podcasts", "podcasts"),
                task("Audio and Playlists", "audio"),
                task("Sound Control", "sound"),
                {"Options", [](ConformanceRun& run) { frame(run)->on_options(); }},
                {"Command Centre", [](ConformanceRun& run) { frame(run)->on_command_centre(); }},
                {"Recording Schedules",
                 [](ConformanceRun& run) { frame(run)->on_recording_schedules(); }},
                {"Open Stream URL",
                 [](ConformanceRun& run) { frame(run)->radio->on_open_stream_url(); }},
                {"Add Private Stream",
                 [](ConformanceRun& run) { frame(run)->radio->on_add_private_stream(); }},
                {"Podcast Search",
                 [](ConformanceRun& run) {
                     frame(run)->podcast_directory->on_search_podcast_directory();
                 }},
                {"Open Media", [](ConformanceRun& run) { audio(run)->on_open_media(); }},
                {"Audio Converter", [](ConformanceRun& run) { audio(run)->on_audio_converter(); }},
            },
        .saves =
            {
                {"Options",
                 [](ConformanceRun& run) {
                     then_ok(run, {});
                     frame(run)->on_options();
                 },
                 {"Options saved"}},
                {"New playlist",
                 [](ConformanceRun& run) {
                     run.prompts.text = [](const std::string&) { return std::string("Walks"); };
                     frame(run)->show_and_focus_task("audio");
                     audio(run)->on_new_playlist();
                 },
                 {"Playlist created."}},
                {"Save playlist",
                 [](ConformanceRun& run) {
                     frame(run)->show_and_focus_task("audio");
                     audio(run)->on_save_playlist();
                 },
                 {"saved."}},
            },
        .data_files = {"settings.json", "playlists.json", "podcasts.json"},
        .move_data =
            [](ConformanceRun& run, const std::string& typed) {
                then_ok(run, [typed](wxDialog& dialog) {
                    if (auto* field = dynamic_cast<wxTextCtrl*>(
                            shell::testing::control_named(&dialog, "Data location")))
                        field->SetValue(wxString::FromUTF8(typed));
                });
                frame(run)->on_options();
            },
        .palette =
            shell::testing::ConformancePalette{
                .spec = []() -> const shell::CommandCentreSpec& {
                    return media::media_command_centre_spec();
                },
                .table = [](ConformanceRun& run) { return frame(run)->command_centre_commands(); },
                .matches =
                    {
                        {"fav up", {"Move favourite up, Alt+U"}},
                        {"global stop", {"Global Stop, Ctrl+Alt+Win+S"}},
                        {"winamp", {"Player play or pause, C"}},
                        {"control+comma",
                         {"Options, Control+Comma", "Player options, Control+Comma"}},
                    },
                .enters =
                    {
                        {"the field takes the selected row", FIELD, "play", 5, 2, RUN, 2},
                        {"no selection", FIELD, "play", 5, std::nullopt, NONE},
                        {"nothing kept", FIELD, "zzz", 0, std::nullopt, NONE},
                        {"a selection beyond the kept rows", LIST, "", 2, 4, NONE},
                    },
                .where_am_i =
                    {
                        {palette_state(F::Field, " fav up ", 1),
                         "Quilmo Command Centre, Command, fav up, 1 matching commands."},
                        {palette_state(F::Field, "", 135),
                         "Quilmo Command Centre, Command, 135 commands."},
                        {palette_state(F::List, "", 5, 1, "Play podcast episode"),
                         "Quilmo Command Centre, Matching commands, Play podcast episode, 2 of 5."},
                        {palette_state(F::List, "zzz", 0),
                         "Quilmo Command Centre, Matching commands, no command selected."},
                        {palette_state(F::Button, "", 5, 0, "", "", "OK"),
                         "Quilmo Command Centre, OK."},
                        {palette_state(F::Other, "", 5), "Quilmo Command Centre, dialog."},
                    },
            },
        .pending =
            {
                {"AccessKeys/main window",
                 "the task buttons share Alt+S (Search, Stop), Alt+P (Play, Add preset) and Alt+C "
                 "(Show category, Close)"},
                {"AccessKeys/Radio", "the task buttons share Alt+S, Alt+P and Alt+C"},
                {"AccessKeys/Podcasts", "the task buttons share Alt+S, Alt+P and Alt+C"},
                {"AccessKeys/Audio and Playlists", "the task buttons share Alt+S, Alt+P and Alt+C"},
                {"AccessKeys/Sound Control", "the task buttons share Alt+S, Alt+P and Alt+C"},
                {"AccessKeys/Options", "Alt+C is the Cart page's and Cancel's"},
                {"AccessKeys/Audio Converter", "Alt+C is Convert's and Close's"},
                {"UnreadableFile", "a damaged data file is set aside without a word to the user"},
            },
    };
    return line;
}

const shell::testing::ConformanceLine& media_player_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoMediaPlayer",
        .record = &media::media_centre_variant(),
        .fixture = media_fixture,
        .open_main = [](ConformanceRun& run) -> wxTopLevelWindow* {
            MainFrame* main = open_media_centre(run);
            const auto tone = media::testing::tone_file(".mp3", 30);
            main->tasks->play_audio_file(tone.string(), true, true, true, true);
            wxTopLevelWindow* player = nullptr;
            shell::testing::wait_until(
                [&] {
                    for (wxWindow* w : wxTopLevelWindows)
                        if (auto* p = dynamic_cast<media::PlayerFrame*>(w); p && p->IsShown())
                            player = p;
                    return player != nullptr;
                },
                std::chrono::seconds(20));
            return player;
        },
        .pending = {{"AccessKeys/main window", "Alt+B is Back's and Bookmarks'"}},
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoMediaCentre, media_centre_line());
QUILMO_CONFORMANCE_LINE(QuilmoMediaPlayer, media_player_line());
