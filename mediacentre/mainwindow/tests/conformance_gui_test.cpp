// QuilmoMediaCentre's lines of the conformance suite: the main window over three
// stations, feeds and tracks with the dialogs it opens, and the player window over
// a local file with its own.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <nlohmann/json.hpp>

#include "mediacentre/dialogs/audio_note_dialogs.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/id3_chapters.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/playback_test_support.h"
#include "mediacentre/mainwindow/audio_tasks.h"
#include "mediacentre/mainwindow/command_centre_table.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/podcast_directory.h"
#include "mediacentre/mainwindow/podcast_feeds_task.h"
#include "mediacentre/mainwindow/radio_task.h"
#include "mediacentre/mainwindow/schedule_dialogs.h"
#include "mediacentre/player/player_frame.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using nlohmann::ordered_json;
using shell::testing::ConformanceRun;
using shell::testing::press;

using Enter = shell::testing::ConformancePalette::Enter;
using F = shell::PaletteFocus;
using shell::testing::palette_state;
// These short names keep each Enter case of the palette table on one row: where Enter was pressed,
// and what the choice must be.
constexpr auto FIELD = shell::EnterSource::Field;
constexpr auto LIST = shell::EnterSource::List;
// Run comes with the row expected to run. In the first Enter case the query keeps 5 rows and row 2
// is selected, so Enter in the field must run row 2.
constexpr auto RUN = shell::EnterChoice::Run;
// Expected when there is no row to take: no selection although 5 rows are kept, no rows kept, or a
// selection of 4 when just 2 rows are left, an index that went stale as the list shrank.
constexpr auto NONE = shell::EnterChoice::NothingToRun;

// Finds the main window in either conformance line, so that the helpers below serve both. In the
// media centre's line the run's main window is the MainFrame itself; in the player's it is reached
// through the player. The result is null when neither cast fits, and the callers use it without a
// test, so call this once the line's main window is open.
MainFrame* frame(ConformanceRun& run) {
    if (auto* main = run.main_as<MainFrame>()) return main;
    // The player's line: its main window is the player's parent.
    if (auto* player = run.main_as<PlayerFrame>())
        return dynamic_cast<MainFrame*>(player->main_frame.main_window());
    return nullptr;
}
// The reference cast throws std::bad_cast when the window has tasks of another kind. It holds here
// because open_media_centre installs the make_audio_tasks factory before it builds the frame.
AudioTasks& tasks(ConformanceRun& run) { return dynamic_cast<AudioTasks&>(*frame(run)->tasks); }
// Dereferences the player window without a test, so something must have been played first. Code
// that can run without a player, such as shown_player, looks at player_frame itself before it
// comes here.
PlayerFrame& player(ConformanceRun& run) { return *tasks(run).player_frame; }

// True once the player exists and gives a time of zero or more; a negative time counts as not
// known yet.
bool knows_play_time(PlayerFrame& p) {
    try {
        return p.player && p.player->get_time() >= 0;
    } catch (const std::exception&) {
        // A player that throws when asked counts as one that has no time yet, so the waits below
        // go on polling instead of ending the check at the first question.
        return false;
    }
}

// A note or bookmark is for a time of the playing item: the player must know it.
void wait_for_play_time(ConformanceRun& run) {
    // The frame is looked up once and held by reference for the whole wait, so the player window
    // must not be replaced meanwhile.
    PlayerFrame& p = player(run);
    // An expectation, not an assertion: after ten seconds without a time the failure is recorded
    // and the caller still goes on to its own step.
    EXPECT_TRUE(
        shell::testing::wait_until([&] { return knows_play_time(p); }, std::chrono::seconds(10)))
        << "the player never knew its time";
}

// The same once the playing has ended: played again from the start, as Play does.
// Under a slower screen reader the windows checked before outlast the short tracks.
void play_time_again(ConformanceRun& run) {
    PlayerFrame& p = player(run);
    // The two seconds let a track that is still starting report its time. The play key is given
    // just when the time stays unknown that long, so a track already playing is left as it is.
    if (!shell::testing::wait_until([&] { return knows_play_time(p); }, std::chrono::seconds(2)))
        p.on_play_pause();
    // The full wait follows in both cases. It ends at once if the time was known, and otherwise
    // covers the new start of the track.
    wait_for_play_time(run);
}

// The next dialog gets `fill` and then OK, or Cancel when OK leaves it up.
void then_ok(ConformanceRun& run, std::function<void(wxDialog&)> fill) {
    // Call this before the step that opens the dialog, because a modal dialog holds its caller
    // until it closes. The filler is captured by copy, since it runs after this function has
    // returned.
    run.in_next_dialog([fill](wxDialog& dialog) {
        if (fill) fill(dialog);
        press(dialog.FindWindow(wxID_OK));
        // OK can leave the dialog up when it refuses the input. Cancel then ends it, so the run is
        // not left waiting inside a modal loop.
        if (dialog.IsShown()) press(dialog.FindWindow(wxID_CANCEL));
    });
}

// One station record in the form shared by the favourites and the station list. The stream is on
// the loopback, so playing it reaches no outside server. The name goes into the stream address as
// it is, which suits plain words such as Alpha but not names with spaces.
ordered_json station(const std::string& name) {
    return {{"name", name},
            {"category", "Favourites"},
            {"stream_url", "http://127.0.0.1:9/" + name},
            {"source", "Quilmo"}};
}

// Fills an empty data folder with what the windows read when they open: settings, stations, feeds,
// playlists and the audio files themselves. It must run before the main window is built. The order
// inside matters too: the tracks are copied before the bookmarks and chapters that belong to the
// first one.
void media_fixture(const fs::path& data, bool spoken_player = false) {
    const fs::path tone = quilmo::media::testing::tone_file(".mp3", 30);
    ordered_json settings{{"maker_server_url", "http://127.0.0.1:9"},
                          {"last_task", "Audio and Playlists"},
                          {"favourites", {station("Alpha"), station("Beta"), station("Gamma")}},
                          {"recording_schedules", ordered_json::array()}};
    // The key is written just for the line that asks for spoken messages. The other line leaves it
    // out and so runs with the program's own default.
    if (spoken_player) settings["speech_messages"] = true;
    // The id doubles as the month digit of the start time: id 2 starts in the second month. A zero
    // stands before it in the text, so ids must stay single digits. The three starts are a month
    // apart and their half hours never overlap.
    for (const char* id : {"1", "2", "3"})
        settings["recording_schedules"].push_back(
            {{"id", id},
             {"station_name", "Alpha"},
             {"station_category", "Favourites"},
             {"stream_url", "http://127.0.0.1:9/Alpha"},
             {"source", "Quilmo"},
             {"start_time", std::string("2031-0") + id + "-01T09:00"},
             {"duration_minutes", 30},
             {"repeat", "Once"},
             {"completed", false},
             {"suspended", false}});
    // The stream is a temporary, so the file is flushed and closed at the end of the statement.
    // The same file is written again at the end of this function, when the bookmarks have been
    // added, and that writing replaces this one.
    std::ofstream(data / "settings.json") << settings.dump();
    std::ofstream(data / "radio_stations.json")
        << ordered_json::array({station("Alpha"), station("Beta"), station("Gamma")}).dump();
    // Each feed's address is made from the first letter of its title, giving A.xml, B.xml and
    // C.xml. A further title needs a first letter of its own, or two feeds would share one
    // address.
    ordered_json feeds = ordered_json::array();
    for (const char* title : {"Ash Cast", "Birch Cast", "Cedar Cast"})
        feeds.push_back({{"title", title},
                         {"url", std::string("http://127.0.0.1:9/") + title[0] + ".xml"},
                         {"last_seen", ""}});
    std::ofstream(data / "podcasts.json") << feeds.dump();
    std::vector<std::string> tracks;
    for (const char* name : {"one.mp3", "two.mp3", "three.mp3"}) {
        // Three copies of one tone, so the names differ and the sound does not. Overwriting lets
        // the fixture fill a folder that already holds these files without throwing.
        fs::copy_file(tone, data / name, fs::copy_options::overwrite_existing);
        tracks.push_back((data / name).string());
    }
    // An inner list that starts with a string becomes a key and its value, so this is an object
    // with the one playlist Walks. Its name is part of the words expected from Save playlist, and
    // as the only entry it is the one that selection 0 finds.
    std::ofstream(data / "playlists.json") << ordered_json{{"Walks", tracks}}.dump();
    // The first track has bookmarks and chapters for the player's lists.
    const std::string first = fs::weakly_canonical(data / "one.mp3").string();
    // Bookmarks are kept by the path of the track. The key is the path with its links resolved, so
    // as text it can differ from the path the playlist holds for the same file.
    settings["media_bookmarks"][first] = ordered_json::array(
        {{{"name", "Opening"}, {"time", 1000}}, {{"name", "Middle"}, {"time", 15000}}});
    std::ofstream(data / "settings.json") << settings.dump();
    // Written into the copy in the data folder, after the copying above, which would otherwise put
    // the plain tone back over it. The cast drops the result openly; a line that lists chapters
    // sees for itself whether they are there.
    static_cast<void>(write_mp3_chapters(
        data / "one.mp3",
        {{"Intro", 0, "", false}, {"Verse", 10000, "", false}, {"Chorus", 20000, "", false}}));
}

// The windows' scheduler of the run now open.
shell::ManualScheduler* run_scheduler = nullptr;

// While keys are pressed the windows' clock runs with the desktop's, as a program's
// event loop runs it, so that an answer given a moment after a key (the position
// after a skip, a track's start) comes within the check's wait.
class ClockWithTheDesktop : public wxTimer {
  public:
    // The timer starts with the object and stops when the object is destroyed, so its lifetime is
    // the time the clock runs. The scheduler is held by reference and must live at least as long.
    explicit ClockWithTheDesktop(shell::ManualScheduler& scheduler) : scheduler_(scheduler) {
        Start(STEP_MS);
    }

  private:
    // Used both as the timer's interval and as the step of each tick, so the scheduler's time
    // keeps pace with real time: 50 ticks of 20 ms make one second on both. Two different numbers
    // would make the windows' delays run fast or slow.
    static constexpr int STEP_MS = 20;
    // Called from the desktop's event loop, so the work that falls due runs on the windows' own
    // thread, between other events.
    void Notify() override { scheduler_.advance(std::chrono::milliseconds(STEP_MS)); }
    shell::ManualScheduler& scheduler_;
};

// Builds the main window for both conformance lines and leaves it with the first playlist selected
// and its tracks listed. The data paths and the tasks factory are set first, because the frame's
// constructor reads its data and makes its tasks.
MainFrame* open_media_centre(ConformanceRun& run) {
    update_data_paths(run.data_folder);
    set_main_window_tasks_factory(make_audio_tasks);
    std::shared_ptr<shell::Speaker> speaker = shell::make_speaker(media_centre_variant().speech);
    // The frame gets the speaker by reference, so the run keeps the shared pointer. Held by this
    // function alone, the speaker would be gone as soon as it returned.
    run.keep.push_back(speaker);
    auto& scheduler = run.make<shell::ManualScheduler>();
    // Remembered for key_start, which has the run but no other way to the scheduler these windows
    // were given. Each opening overwrites it with the scheduler of the new run.
    run_scheduler = &scheduler;
    // A plain new without a delete: wxWidgets deletes a top-level window itself when it is
    // destroyed.
    auto* main = new MainFrame(false, *speaker, scheduler);
    main->Show();
    scheduler.run_posted();  // the start's notices, as the event loop runs them
    // Setting a selection from code sends no selection event in wxWidgets, so the track list would
    // stay as it was. The refresh on the next line does what a user's choice would have set off.
    main->playlist_list->SetSelection(0);
    dynamic_cast<AudioTasks&>(*main->tasks).refresh_tracks_for_selected_playlist();
    return main;
}

// Moves the data folder through the Options dialog, as a user does: the handler is set first, then
// the dialog is opened and the handler types the path and presses OK.
void move_data(ConformanceRun& run, const std::string& typed) {
    then_ok(run, [typed](wxDialog& dialog) {
        // The field is looked up by its accessible name. If no text control has that name nothing
        // is typed, and OK is pressed with the folder unchanged.
        if (auto* field =
                dynamic_cast<wxTextCtrl*>(shell::testing::control_named(&dialog, "Data location")))
            field->SetValue(wxString::FromUTF8(typed));
    });
    // On the Data page: the field is found among the controls shown.
    frame(run)->on_options(5);
}

// The player window playing the first playlist, started again when a key stopped or
// closed it.
PlayerFrame* shown_player(ConformanceRun& run) {
    AudioTasks& t = tasks(run);
    // A player window can exist and still be of no use to a key: a check may have closed it, or
    // stopped it so that nothing is loaded. Each of these starts the playlist again. The null test
    // stands first because the others look into the window.
    if (!t.player_frame || !t.player_frame->IsShown() || !t.player_frame->loaded) {
        frame(run)->show_task("Audio and Playlists");
        // The same selection and refresh as when the window was opened, since earlier keys may
        // have moved the selection or changed the screen. on_play_playlist then plays the first
        // playlist.
        frame(run)->playlist_list->SetSelection(0);
        t.refresh_tracks_for_selected_playlist();
        t.on_play_playlist();
        // The wait goes through player(), which needs the window to exist. If playing brought up
        // no window, this is skipped and the null pointer returned below tells the caller.
        if (t.player_frame) wait_for_play_time(run);
    }
    return t.player_frame;
}

// Where a key of the table acts: a task's keys on that task's screen, in the list
// they act on; the player's in the player window; the window's own from the first
// focus, on whichever screen is up.
wxWindow* key_start(ConformanceRun& run, const shell::CommandDefinition& command) {
    // One clock serves all keys of a run. The run owns it and this is just a weak reference, so
    // the clock ends with the run; the next run finds it expired and makes one on its own
    // scheduler. A static owner would keep the timer ticking on a scheduler that is gone.
    static std::weak_ptr<ClockWithTheDesktop> clock;
    if (clock.expired()) {
        auto made = std::make_shared<ClockWithTheDesktop>(*run_scheduler);
        clock = made;
        // This copy of the pointer is the one that keeps the clock alive. Without it the clock
        // would be destroyed, and its timer stopped, at the end of this block.
        run.keep.push_back(made);
    }
    // From a command's name to the task whose screen it needs and the list it acts on. The lists
    // are pointers to members, because the table is built once while each run has a frame of its
    // own. The names must match the command table letter for letter; a command not found here is
    // pressed without a list to start from.
    static const std::map<std::string, std::pair<const char*, wxListBox* MainFrame::*>> screens = {
        {"Play selected item", {"Radio", &MainFrame::station_list}},
        {"Radio category list", {"Radio", &MainFrame::station_list}},
        {"Add favourite or add files", {"Radio", &MainFrame::station_list}},
        {"Add preset", {"Radio", &MainFrame::station_list}},
        {"View favourites", {"Radio", &MainFrame::station_list}},
        {"Move favourite up", {"Radio", &MainFrame::station_list}},
        {"Move favourite down", {"Radio", &MainFrame::station_list}},
        {"Most recent station", {"Radio", &MainFrame::station_list}},
        {"Recent stations", {"Radio", &MainFrame::station_list}},
        {"Song history", {"Radio", &MainFrame::station_list}},
        {"Scheduled recordings", {"Radio", &MainFrame::station_list}},
        {"Show category stations", {"Radio", &MainFrame::station_list}},
        {"Check new podcast episodes", {"Podcasts", &MainFrame::podcast_list}},
        {"Add podcast feed", {"Podcasts", &MainFrame::podcast_list}},
        {"Search podcast directory", {"Podcasts", &MainFrame::podcast_list}},
        {"Delete podcast feed", {"Podcasts", &MainFrame::podcast_list}},
        {"Refresh podcast episodes", {"Podcasts", &MainFrame::podcast_list}},
        {"Find podcast episodes", {"Podcasts", &MainFrame::podcast_list}},
        {"Play podcast episode", {"Podcasts", &MainFrame::podcast_list}},
        {"Save episode permanently", {"Podcasts", &MainFrame::podcast_list}},
        {"Show podcast notes in browser", {"Podcasts", &MainFrame::podcast_list}},
        {"Copy podcast episode title", {"Podcasts", &MainFrame::podcast_list}},
        {"New Playlist", {"Audio and Playlists", &MainFrame::playlist_list}},
        {"Delete playlist", {"Audio and Playlists", &MainFrame::playlist_list}},
        {"Add files to playlist", {"Audio and Playlists", &MainFrame::playlist_list}},
        {"Add folder to playlist", {"Audio and Playlists", &MainFrame::playlist_list}},
        {"Open media", {"Audio and Playlists", &MainFrame::playlist_list}},
        {"Open folder", {"Audio and Playlists", &MainFrame::playlist_list}},
        {"Play playlist", {"Audio and Playlists", &MainFrame::playlist_list}},
        {"Batch Tag Editor", {"Audio and Playlists", &MainFrame::playlist_list}},
        {"Audio Converter", {"Audio and Playlists", &MainFrame::playlist_list}},
        {"Remove track from playlist", {"Audio and Playlists", &MainFrame::track_list}},
        {"Move track up", {"Audio and Playlists", &MainFrame::track_list}},
        {"Move track down", {"Audio and Playlists", &MainFrame::track_list}},
        {"Play track", {"Audio and Playlists", &MainFrame::track_list}},
        {"Playlist list", {"Audio and Playlists", &MainFrame::track_list}},
        {"Edit selected playlist track tags", {"Audio and Playlists", &MainFrame::track_list}},
        {"Paste files into playlist", {"Audio and Playlists", &MainFrame::track_list}},
        {"Save playlist", {"Audio and Playlists", &MainFrame::track_list}},
    };
    // rfind with position 0 tests for a beginning. The space in the prefix matters: Player stop
    // matches, while Playlist list and Play track do not and are looked up in the table above.
    // Queue Manager acts in the player window too but lacks the prefix, so it is named.
    if (command.name.rfind("Player ", 0) == 0 || command.name == "Queue Manager") {
        PlayerFrame* p = shown_player(run);
        // Any control of the player window would bring the focus there; the play button is the one
        // used. Null here means the player could not be started.
        return p ? p->play_pause_button : nullptr;
    }
    const auto found = screens.find(command.name);
    // No entry means the key belongs to the window as a whole, so no control is named for it.
    if (found == screens.end()) return nullptr;
    MainFrame& f = *frame(run);
    // The task is changed only when another one is up, so a key for the screen already shown meets
    // it as the last key left it.
    if (f.current_task() != found->second.first) f.show_task(found->second.first);
    return f.*(found->second.second);
}

// Describes the main window to the conformance suite: how to fill its data, open it, bring up each
// dialog, make each kind of save and press its keys. The object is built at the first call and
// then shared. Its lambdas run later, each with the run it is given, so they must not hold on to
// windows of an earlier run.
const shell::testing::ConformanceLine& media_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoMediaCentre",
        .record = &media_centre_variant(),
        // The player's transport keys answer in sound; with its spoken messages on,
        // as a user who wants them has it, in words the checks hear.
        .fixture = [](const fs::path& data) { media_fixture(data, true); },
        .open_main = [](ConformanceRun& run) -> wxTopLevelWindow* {
            return open_media_centre(run);
        },
        .windows =
            {
                {"Recording Schedules",
                 [](ConformanceRun& run) { frame(run)->on_recording_schedules(); }},
                {.name = "Recording Schedule",
                 .open =
                     [](ConformanceRun& run) {
                         // The editor is built here directly, not by way of the schedules list, so
                         // it opens for a new schedule without a row having to be chosen first.
                         MainFrame& f = *frame(run);
                         // A scheduler apart from the windows' one, made by the run so that it
                         // outlives the editor that refers to it.
                         auto& scheduler = run.make<shell::ManualScheduler>();
                         RecordingScheduleEditDialog editor(&f, f.radio->favourite_stations(),
                                                            "/tmp", nullptr, scheduler);
                         // The editor is on the stack. ShowModal returns when the dialog has been
                         // closed, and just then is the editor destroyed.
                         editor.ShowModal();
                     },
                 // Twelve focus moves and six lists.
                 .orca_in_halves = true},
                {"Add Podcast Feed",
                 [](ConformanceRun& run) { frame(run)->podcasts->on_add_podcast(); }},
                {"Open Stream URL",
                 [](ConformanceRun& run) { frame(run)->radio->on_open_stream_url(); }},
                {"Options", [](ConformanceRun& run) { frame(run)->on_options(); }},
                {"Command Centre", [](ConformanceRun& run) { frame(run)->on_command_centre(); }},
                {"Add Private Stream",
                 [](ConformanceRun& run) { frame(run)->radio->on_add_private_stream(); }},
                {"Podcast Search",
                 [](ConformanceRun& run) {
                     frame(run)->podcast_directory->on_search_podcast_directory();
                 }},
                {"Open Media", [](ConformanceRun& run) { tasks(run).on_open_media(); }},
                {"Audio Converter", [](ConformanceRun& run) { tasks(run).on_audio_converter(); }},
            },
        .saves =
            {
                {"Save playlist",
                 [](ConformanceRun& run) {
                     // Nothing in this entry edits the playlist, so it is marked as changed by
                     // hand to give the save something to do.
                     frame(run)->playlist_dirty = true;
                     tasks(run).on_save_playlist();
                 },
                 {"Playlist Walks saved."}},
                {"New playlist",
                 [](ConformanceRun& run) {
                     // Answers the question for a name in place of a dialog. Runs is not a name
                     // from the fixture, so the playlist is a new one. The replacement stays in
                     // force for the rest of the run.
                     tasks(run).ask_text = [](const std::string&, const std::string&) {
                         return std::optional<std::string>("Runs");
                     };
                     tasks(run).on_new_playlist();
                 },
                 {"Playlist created."}},
                {"Delete playlist",
                 [](ConformanceRun& run) { tasks(run).on_delete_playlist(); },
                 {"Playlist deleted."},
                 // The one playlist is gone: the file's next change is a new one.
                 [](ConformanceRun& run) {
                     // The answer is set here as well, because this entry must not depend on New
                     // playlist having run before it.
                     tasks(run).ask_text = [](const std::string&, const std::string&) {
                         return std::optional<std::string>("Runs");
                     };
                     tasks(run).on_new_playlist();
                 }},
                {"Rename podcast feed",
                 [](ConformanceRun& run) {
                     // Renaming takes no argument and works on the list's selection, so a row is
                     // chosen first.
                     frame(run)->podcast_list->SetSelection(0);
                     then_ok(run, [](wxDialog& dialog) {
                         // The reference cast throws if some other dialog came up, so the new name
                         // cannot end up in the wrong one. then_ok presses OK afterwards.
                         dynamic_cast<TextPromptDialog&>(dialog).text->SetValue("Oak Cast");
                     });
                     frame(run)->podcasts->on_rename_podcast();
                 },
                 {"Podcast renamed."}},
                {"Delete podcast feed",
                 [](ConformanceRun& run) {
                     frame(run)->podcast_list->SetSelection(0);
                     frame(run)->podcasts->on_delete_podcast();
                 },
                 {"Podcast deleted."}},
                {"Recording schedules",
                 [](ConformanceRun& run) {
                     // OK alone is enough: the words expected below come although no schedule was
                     // edited. There is no Cancel to fall back on as in then_ok, so OK has to
                     // close this dialog.
                     run.in_next_dialog(
                         [](wxDialog& dialog) { press(dialog.FindWindow(wxID_OK)); });
                     frame(run)->on_recording_schedules();
                 },
                 {"Recording schedules saved."}},
            },
        .failed_saves_told_once = true,
        .failed_saves_kept = true,
        .data_files = {"settings.json", "podcasts.json", "playlists.json"},
        .move_data = move_data,
        .palette =
            shell::testing::ConformancePalette{
                .spec = []() -> const shell::CommandCentreSpec& {
                    // The rows expected below are commands of this table together with their keys,
                    // as the palette shows them. A command renamed or given another key has to be
                    // changed there too.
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
        .keys_not_pressed =
            {
                {"Player share listening status to QuilmoSocial",
                 "it starts QuilmoSocial, a program of its own, which takes the desktop's "
                 "focus"},
                {"Copy podcast episode title", "it copies without a word, by design"},
                {"Player stop", "it stops without a word; the time details read \"Stopped.\""},
                {"Player previous chapter",
                 "without chapters it answers in the status bar only, by design"},
                {"Player next chapter",
                 "without chapters it answers in the status bar only, by design"},
                {"Player skip forward",
                 "the line's track is shorter than a skip, and past its end there is no "
                 "time to tell"},
                {"Player skip back",
                 "the line's short track may have ended when the key comes, and then there is "
                 "no time to tell"},
                {"Player back to start",
                 "a file's start is sought without a word, by design (a stream restarts)"},
                {"Player previous track", "the track reached is told by the player's title only"},
                {"Player next track", "the track reached is told by the player's title only"},
                {"Player 10 percent",
                 "it seeks without a word and shows the percentage "
                 "in the status bar, by design"},
                {"Player 20 percent",
                 "it seeks without a word and shows the percentage "
                 "in the status bar, by design"},
                {"Player 30 percent",
                 "it seeks without a word and shows the percentage "
                 "in the status bar, by design"},
                {"Player 40 percent",
                 "it seeks without a word and shows the percentage "
                 "in the status bar, by design"},
                {"Player 50 percent",
                 "it seeks without a word and shows the percentage "
                 "in the status bar, by design"},
                {"Player 60 percent",
                 "it seeks without a word and shows the percentage "
                 "in the status bar, by design"},
                {"Player 70 percent",
                 "it seeks without a word and shows the percentage "
                 "in the status bar, by design"},
                {"Player 80 percent",
                 "it seeks without a word and shows the percentage "
                 "in the status bar, by design"},
                {"Player 90 percent",
                 "it seeks without a word and shows the percentage "
                 "in the status bar, by design"},
            },
        .key_start = key_start,
        // "&Convert" and "&Close", as the converter has always marked them.
        .shared_keys = {{"Audio Converter", {"Alt+C"}}},
    };
    // The same object at each call, so references to it stay valid until the program ends.
    return line;
}

// Describes the player window as a main window of its own. The media centre's frame is still
// opened beneath it, since the player belongs to that frame's tasks. This line has no palette and
// no key table; those are checked in the media centre's line.
const shell::testing::ConformanceLine& player_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoMediaPlayer",
        .record = &media_centre_variant(),
        .fixture = [](const fs::path& data) { media_fixture(data); },
        .open_main = [](ConformanceRun& run) -> wxTopLevelWindow* {
            // The frame comes first, as it makes the tasks that create the player. frame() later
            // finds it again by way of the player window.
            MainFrame* main = open_media_centre(run);
            AudioTasks& t = dynamic_cast<AudioTasks&>(*main->tasks);
            // A playlist for the playback list, and files queued after it for the queue.
            t.on_play_playlist();
            // Without a player window there is nothing to queue after, and the null pointer tells
            // the suite that the main window did not open.
            if (!t.player_frame) return nullptr;
            // Two of the fixture's own tracks, added after the playlist has started, so the queue
            // window has rows while the playback list still shows the playlist.
            t.queue_files(
                {(run.data_folder / "two.mp3").string(), (run.data_folder / "three.mp3").string()},
                false);
            return t.player_frame;
        },
        .windows =
            {
                {"Sleep Timer", [](ConformanceRun& run) { player(run).on_sleep_timer(); }},
                {"Bookmarks", [](ConformanceRun& run) { player(run).on_go_bookmark(); }},
                {"Chapters", [](ConformanceRun& run) { player(run).on_chapter_list(); }},
                {"Create Audio Note",
                 [](ConformanceRun& run) {
                     play_time_again(run);
                     player(run).on_create_audio_note();
                 }},
                {"Queue", [](ConformanceRun& run) { player(run).on_queue(); }},
                {"Jump to time", [](ConformanceRun& run) { player(run).on_jump_to_time(); }},
                {"Playback list", [](ConformanceRun& run) { player(run).on_playback_list(); }},
                {"Command Centre",
                 [](ConformanceRun& run) {
                     // Opened through the player's link to its main frame, the way a user in the
                     // player reaches it, whereas the media centre's line calls the frame's own
                     // method.
                     player(run).main_frame.open_command_centre_from_player();
                 }},
            },
        .saves =
            {
                {"Remember item volume",
                 [](ConformanceRun& run) { player(run).on_remember_item_volume(); },
                 {"remembered"}},
                {"Create audio note",
                 [](ConformanceRun& run) {
                     wait_for_play_time(run);
                     then_ok(run, [](wxDialog& dialog) {
                         // The name typed here returns in the words expected below, so the two
                         // must change together. Chorus is also a chapter title in the fixture,
                         // but the note does not depend on that.
                         dynamic_cast<AudioNoteDialog&>(dialog).name_field()->SetValue("Chorus");
                     });
                     player(run).on_create_audio_note();
                 },
                 {"Audio note Chorus set."}},
                {"Set bookmark",
                 [](ConformanceRun& run) {
                     wait_for_play_time(run);
                     // The bookmark's name is asked for through the run's prompts and not in a
                     // dialog of its own, so an answer is set here instead of a call to then_ok.
                     run.prompts.text = [](const std::string&) { return std::string("Here"); };
                     player(run).on_set_bookmark();
                 },
                 {"Bookmark Here set."}},
                // Only a position mpv knows is saved.
                {"Stop",
                 [](ConformanceRun& run) {
                     wait_for_play_time(run);
                     // Stopping saves the position but speaks nothing, so the list of expected
                     // words is empty.
                     player(run).on_stop();
                 },
                 {},
                 // Stopped, the item is played again so that there is a position to save.
                 [](ConformanceRun& run) {
                     // The first stop ended the playing, so waiting alone would never find a time.
                     // This starts the item again when needed and then waits.
                     play_time_again(run);
                     player(run).on_stop();
                 }},
            },
        .failed_saves_told_once = true,
        .move_data = move_data,
    };
    return line;
}

}  // namespace

// The functions that describe the lines are in the unnamed namespace, so these two registrations
// have to stay in this source.
QUILMO_CONFORMANCE_LINE(QuilmoMediaCentre, media_line());
// Both lines use the same variant record; what tells them apart is the program name, the main
// window and the checks listed.
QUILMO_CONFORMANCE_LINE(QuilmoMediaPlayer, player_line());
