// The Audio and Playlists task on the virtual desktop with real mpv: a playlist
// played in order to its end and around again, the block moves with the saved
// file, playlist files of every kind, a DAISY book that resumes where it was
// stopped, the tag editors as ffprobe sees them, and the queue manager.
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/windows.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "mediacentre/dialogs/playback_list_dialog.h"
#include "mediacentre/dialogs/tag_dialogs.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/mpv_player.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/playback_test_support.h"
#include "mediacentre/mainwindow/audio_tasks.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/queue_dialog.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "mediacentre/player/player_frame.h"
#include "shell/command_table.h"
#include "shell/foreground.h"
#include "shell/list_rows.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

using quilmo::shell::testing::last_said;

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using quilmo::media::testing::read_bytes;
using quilmo::media::testing::write_bytes;
using shell::testing::wait_until;

namespace {

// The pointer is kept just so that this initialiser runs and registers the environment before main
// starts. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const audio_tasks_home_env =
    ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome);

using quilmo::media::testing::quiet_speech;

// A copy of a generated tone under the given name.
fs::path tone_as(const fs::path& path, int seconds, int hz = 440) {
    fs::create_directories(path.parent_path());
    fs::copy_file(quilmo::media::testing::tone_file(".mp3", seconds, hz), path,
                  fs::copy_options::overwrite_existing);
    return path;
}

// Asks a separate program for the tag, so a check on a saved tag does not lean on the code that
// wrote it. A tag the file lacks comes back as an empty string.
std::string ffprobe_tag(const fs::path& file, const std::string& tag) {
    const auto result =
        platform::run_and_capture({"ffprobe", "-v", "error", "-show_entries", "format_tags=" + tag,
                                   "-of", "default=noprint_wrappers=1:nokey=1", file.string()},
                                  20s);
    std::string out = result.stdout_text;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Runs the button's handler directly and synchronously, with no need for focus or an active
// window. If the handler opens a modal dialog, click returns only after that dialog has closed, so
// whatever drives the dialog must be set up beforehand.
void click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// SetStringSelection changes the control without sending an event, so the event is built by hand
// and carries the new index for handlers that read it from there.
void choose(wxChoice* choice, const std::string& entry) {
    choice->SetStringSelection(wxString::FromUTF8(entry));
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(choice->GetSelection());
    choice->GetEventHandler()->ProcessEvent(event);
}

template <typename Dialog>
Dialog* open_dialog() {
    // wxTopLevelWindows also holds hidden windows, so the IsShown test keeps a dialog that has
    // closed but is not yet destroyed from being taken for an open one. The pollers below treat a
    // null result as not open yet and try again.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<Dialog*>(window); dialog && dialog->IsShown())
            return dialog;
    return nullptr;
}

// Gives each test its own data and media folders, recorders for speech and prompts, and a clock
// that moves when the test says so. A test writes its settings and playlist files first, then
// calls open(); frame and tasks are unset before that.
class AudioTask : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        folder = quilmo::media::testing::fresh_folder("audio-data");
        media = quilmo::media::testing::fresh_folder("audio-media");
        // Must come before a test builds the window, so that the program looks for its data in the
        // folder where the test prepares its files.
        update_data_paths(folder);
        write_settings({{"maker_server_url", "http://127.0.0.1:9"}});
        write_bytes(folder / "radio_stations.json", "[]");
    }
    // The weak reference is null when no window was opened or it is already gone. wxWidgets
    // deletes a closed top-level window later, from the event loop, so the short pump lets the
    // frame go while the scheduler and speaker it was given still exist.
    void TearDown() override {
        if (frame) {
            frame->force_close = true;
            frame->Close(true);
            shell::testing::pump(50ms);
        }
        set_main_window_tasks_factory(nullptr);
        terminate_media_centre_mpv_processes();
    }

    // Replaces the whole file rather than merging into it, so a test that adds a setting has to
    // repeat the server address from SetUp.
    void write_settings(ordered_json values) {
        write_bytes(folder / "settings.json", values.dump());
    }
    ordered_json saved_settings() const {
        return ordered_json::parse(read_bytes(folder / "settings.json"));
    }

    AudioTasks& open() {
        // The factory has to be in place before the constructor runs, since frame->tasks is read
        // straight after it. The frame is not deleted here because wxWidgets destroys top-level
        // windows itself.
        set_main_window_tasks_factory(make_audio_tasks);
        frame = new MainFrame(false, speaker, scheduler);
        tasks = dynamic_cast<AudioTasks*>(frame->tasks.get());
        frame->show_task("Audio and Playlists");
        frame->Show();
        EXPECT_TRUE(wait_until([&] { return frame->IsActive(); }));
        return *tasks;
    }
    std::string status() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    bool focused(wxWindow* control) {
        return wait_until([control] { return wxWindow::FindFocus() == control; }, 3s);
    }
    // Brings `window` forward with the focus on `control` until the desktop, not only
    // the toolkit, has it there: the toolkit's focus comes first, and keys sent on
    // that alone go to whichever window the desktop last made active.
    bool in_front(wxTopLevelWindow* window, wxWindow* control) {
        return wait_until(
            [&] {
                if (platform::foreground_window() == platform::handle_of(window) &&
                    window->IsActive() && wxWindow::FindFocus() == control)
                    return true;
                shell::force_foreground_window(window, control, shell::ForegroundVariant{});
                return false;
            },
            10s);
    }
    // Searches everything recorded so far, not just the latest sentence, so a test clears said
    // before waiting for a sentence that may have been spoken earlier. A limit of 0ms makes it a
    // plain look, for use inside tick_until.
    bool heard(const std::string& text, std::chrono::milliseconds limit = 3s) {
        return wait_until([&] { return std::find(said.begin(), said.end(), text) != said.end(); },
                          limit);
    }
    PlayerFrame& player() { return *tasks->player_frame; }
    std::string playing_path() const {
        return tasks->player_frame && tasks->player_frame->station
                   ? tasks->player_frame->station->stream_url
                   : "";
    }
    // Real seconds pass for mpv while the player's tick runs on the test's clock;
    // `each` sees every tick.
    bool tick_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s,
                    const std::function<void()>& each = {}) {
        // Two clocks run here: limit counts real time, while each round moves the manual clock on
        // by a second. The callback runs before the condition, so a condition on what it records
        // sees this round's entry at once.
        return wait_until(
            [&] {
                scheduler.advance(1000ms);
                if (each) each();
                return condition();
            },
            limit);
    }

    fs::path folder, media;
    // Declared before speaker because the recording output holds a pointer to it: members are
    // destroyed in reverse order, so the list outlives the speaker that writes to it.
    std::vector<std::string> said;
    shell::ManualScheduler scheduler;
    shell::Speaker speaker{
        quiet_speech(), nullptr, {}, std::make_unique<shell::testing::RecordingOutput>(&said)};
    shell::testing::RecordingPrompts prompts;
    // The reference becomes null by itself when the window is destroyed, which TearDown relies on.
    // The plain tasks pointer below does not: its object belongs to the frame and must not be used
    // once the frame has closed.
    wxWeakRef<MainFrame> frame;
    AudioTasks* tasks = nullptr;
};

TEST_F(AudioTask, SequentialPlaysEachToneInTurnThenFinishesAndRepeatWraps) {
    const std::vector<std::string> tones = {tone_as(media / "one.mp3", 2, 440).string(),
                                            tone_as(media / "two.mp3", 2, 550).string(),
                                            tone_as(media / "three.mp3", 2, 660).string()};
    write_bytes(folder / "playlists.json", ordered_json({{"Tones", tones}}).dump());
    AudioTasks& t = open();
    ASSERT_EQ(t.track_list_labels(), (std::vector<std::string>{"one.mp3", "two.mp3", "three.mp3"}));
    frame->playlist_list->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->playlist_list));
    shell::testing::send_keys("Return");
    ASSERT_TRUE(wait_until([&] { return !playing_path().empty(); }));

    std::vector<std::string> started;
    // Notes a path only when it differs from the last one noted, so a track that spans many ticks
    // counts once: ticks that see one, one, two, two, three give three entries.
    auto follow = [&] {
        const std::string now = playing_path();
        if (started.empty() || started.back() != now) started.push_back(now);
    };
    follow();
    ASSERT_TRUE(tick_until([&] { return heard("Playlist finished.", 0ms); }, 30s, follow));
    EXPECT_EQ(started, tones);
    EXPECT_EQ(status(), "Playlist finished.");
    EXPECT_FALSE(t.has_active_playlist());
    EXPECT_FALSE(player().next_track_button->IsShown());
    t.play_next_playlist_track();
    EXPECT_EQ(last_said(said), "No playlist is playing.");

    // Repeat: the end of the last entry starts the first again, without a word.
    choose(frame->playlist_order_choice, "Repeat");
    EXPECT_EQ(saved_settings()["playlist_order"], "Repeat");
    click(frame->play_playlist_button);
    said.clear();
    started.clear();
    follow();
    // Four starts are needed to show the wrap: the three tones and then the first again. The queue
    // index is back at 0 by then, and said is still empty because Repeat passes the end without
    // the finished message.
    ASSERT_TRUE(tick_until([&] { return started.size() >= 4; }, 30s, follow));
    EXPECT_EQ(started, (std::vector<std::string>{tones[0], tones[1], tones[2], tones[0]}));
    EXPECT_EQ(t.playlist_queue_index, 0);
    EXPECT_TRUE(said.empty());
    // Previous on the first entry wraps to the last under Repeat.
    t.play_previous_playlist_track();
    EXPECT_EQ(playing_path(), tones[2]);
    // The order can change in the middle of playback. Previous has just moved the index from 0 to
    // 2, the last of three entries, so under Sequential the next step is refused and the third
    // tone stays.
    choose(frame->playlist_order_choice, "Sequential");
    t.play_next_playlist_track();
    EXPECT_EQ(last_said(said), "Already at the last track.");
    EXPECT_EQ(playing_path(), tones[2]);
}

TEST_F(AudioTask, MarkedTracksMoveAsABlockAndTheFileFollowsByteForByte) {
    // These files are not created: the test moves and saves names, and nothing in it plays them.
    std::vector<std::string> paths;
    for (const char* name : {"A", "B", "C", "D", "E"})
        paths.push_back((media / (std::string(name) + ".mp3")).string());
    write_bytes(folder / "playlists.json", ordered_json({{"Letters", paths}}).dump());
    AudioTasks& t = open();
    auto order = [&] {
        std::string letters;
        for (const auto& label : t.track_list_labels()) letters += label.substr(0, 1);
        return letters;
    };
    // Builds the exact text expected on disk: two spaces before the playlist, four before each
    // path, a comma after each but the last, and a final newline. Comparing whole texts also
    // catches a change of layout, which parsing the JSON would hide.
    auto saved_file = [&](const std::string& letters) {
        std::string text = "{\n  \"Letters\": [\n";
        for (std::size_t i = 0; i < letters.size(); ++i)
            text += "    \"" + (media / (letters.substr(i, 1) + ".mp3")).string() + "\"" +
                    (i + 1 < letters.size() ? ",\n" : "\n");
        return text + "  ]\n}\n";
    };
    // Marks with the real keys: comma on B, Down twice, comma on D.
    shell::focus_list_row(frame->track_list, 1);
    frame->track_list->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->track_list));
    shell::testing::send_keys("comma Down Down comma");
    ASSERT_TRUE(heard("D.mp3 selected, 2 tracks selected."));
    EXPECT_EQ(said.front(), "B.mp3 selected, 1 track selected.");

    click(frame->move_track_up_button);
    // B and D stand at rows 1 and 3. The first step up closes the gap between them as well as
    // moving them: ABCDE becomes BDACE, with the marked tracks side by side in their old order and
    // the selection on row 0.
    EXPECT_EQ(order(), "BDACE");
    EXPECT_EQ(last_said(said), "Moved 2 tracks up.");
    EXPECT_EQ(frame->track_list->GetSelection(), 0);
    EXPECT_EQ(read_bytes(folder / "playlists.json"), saved_file("BDACE"));
    click(frame->move_track_up_button);
    EXPECT_EQ(last_said(said), "Already at the top.");
    EXPECT_EQ(read_bytes(folder / "playlists.json"), saved_file("BDACE"));

    // Each step carries the block past one unmarked track: BDACE becomes ABDCE, then ACBDE. The
    // second step works on the same two tracks, so the marks must survive the first.
    click(frame->move_track_down_button);
    click(frame->move_track_down_button);
    EXPECT_EQ(order(), "ACBDE");
    EXPECT_EQ(last_said(said), "Moved 2 tracks down.");
    EXPECT_EQ(read_bytes(folder / "playlists.json"), saved_file("ACBDE"));

    // Period clears the marks; then a single track moves with its names.
    frame->track_list->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->track_list));
    said.clear();
    shell::testing::send_keys("period");
    ASSERT_TRUE(heard("Selection cleared."));
    frame->track_list->SetSelection(4);
    // With no marks left the move takes the selected row instead. Row 4 of ACBDE is E, so it
    // changes places with D and the saved order is ACBED.
    click(frame->move_track_up_button);
    EXPECT_EQ(last_said(said), "Moved E.mp3 above D.mp3.");
    EXPECT_EQ(read_bytes(folder / "playlists.json"), saved_file("ACBED"));
}

TEST_F(AudioTask, PlaylistFilesOfEachKindQueueTheirFiles) {
    const fs::path lists = media / "lists";
    const std::string cafe = tone_as(lists / "Café.mp3", 30).string();
    const std::string plain = tone_as(lists / "plain.mp3", 30).string();
    const std::string nested = tone_as(lists / "sub" / "nested.mp3", 30).string();
    // UTF-8 with a byte-order mark.
    write_bytes(lists / "bom.m3u",
                "\xEF\xBB\xBF#EXTM3U\r\n" + cafe + "\r\nmissing.mp3\r\n" + plain + "\r\n");
    // Latin-1: "Café" with its é as one byte.
    write_bytes(lists / "latin.pls",
                "[playlist]\nFile1=Caf\xE9.mp3\nFile2=sub/nested.mp3\n"
                "NumberOfEntries=2\n");
    // Relative paths from the playlist's own folder.
    write_bytes(lists / "sub" / "relative.m3u8", "nested.mp3\n../plain.mp3\n");
    AudioTasks& t = open();
    struct Case {
        fs::path file;
        std::vector<std::string> queue;
        std::string status;
    };
    // The entry missing.mp3 in bom.m3u does not exist and is left out of the queue. In latin.pls
    // the single byte for é must be converted to UTF-8 before Café.mp3 can be found on disk.
    // relative.m3u8 lies in sub, so ../plain.mp3 leads back up to lists.
    const Case cases[] = {
        {lists / "bom.m3u", {cafe, plain}, "Playing playlist bom."},
        {lists / "latin.pls", {cafe, nested}, "Playing playlist latin."},
        {lists / "sub" / "relative.m3u8", {nested, plain}, "Playing playlist relative."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        t.play_audio_file(c.file.string(), true, false, true, true);
        EXPECT_EQ(t.playlist_queue, c.queue);
        EXPECT_EQ(t.playlist_queue_index, 0);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(playing_path(), c.queue.front());
        ASSERT_EQ(t.visible_tracks.size(), c.queue.size());
        EXPECT_EQ(t.visible_tracks[0].path, c.queue[0]);
    }
    // The second entry follows the first.
    t.play_next_playlist_track();
    EXPECT_EQ(playing_path(), plain);

    // A set of files: repeats, missing and unplayable files left out, natural order.
    const std::string ten = tone_as(lists / "part 10.mp3", 30).string();
    const std::string two = tone_as(lists / "part 2.mp3", 30).string();
    // Five paths go in and two stay: the third is part 10 again, spelled with an extra /./,
    // gone.mp3 does not exist, and bom.m3u is a playlist rather than a playable file. Natural
    // order puts part 2 before part 10, where plain text order would compare 1 with 2 and reverse
    // them.
    t.play_file_list({ten, two, lists.string() + "/./part 10.mp3", (lists / "gone.mp3").string(),
                      (lists / "bom.m3u").string()},
                     true);
    EXPECT_EQ(t.playlist_queue, (std::vector<std::string>{two, ten}));
    EXPECT_EQ(status(), "Playing 2 files.");
    EXPECT_EQ(playing_path(), two);
    t.play_file_list({(lists / "gone.mp3").string()}, true);
    EXPECT_EQ(last_said(said), "No playable files were selected.");
    EXPECT_FALSE(prompts.shown.size());
}

TEST_F(AudioTask, DaisyBookStoppedAndOpenedAgainResumesAtItsPlace) {
    write_settings(
        {{"maker_server_url", "http://127.0.0.1:9"}, {"auto_resume_saved_position", true}});
    const fs::path book = media / "book";
    // The book has three layers: ncc.html holds title and author, master.smil lists the sections
    // in order with their names, and each section file points to its audio. The rows of the list
    // therefore take their names from master.smil and their paths from the section files.
    tone_as(book / "a01.mp3", 60, 440);
    tone_as(book / "a02.mp3", 60, 550);
    write_bytes(book / "ncc.html",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html "
                "xmlns=\"http://www.w3.org/1999/xhtml\"><head>\n"
                "<meta name=\"dc:title\" content=\"The Tides\"/>\n"
                "<meta name=\"dc:creator\" content=\"Ann Writer\"/>\n"
                "</head><body><h1 id=\"h1\">The Tides</h1></body></html>\n");
    write_bytes(book / "master.smil",
                "<?xml version=\"1.0\"?>\n<smil><head/><body>\n"
                "<ref title=\"Chapter 1: Sea\" src=\"s01.smil#p1\"/>\n"
                "<ref title=\"Chapter 2: Shore\" src=\"s02.smil\"/>\n</body></smil>\n");
    for (const char* n : {"01", "02"})
        write_bytes(book / ("s" + std::string(n) + ".smil"),
                    "<?xml version=\"1.0\"?>\n<smil><body><seq><par><text src=\"ncc.html#h1\"/>"
                    "<audio src=\"a" +
                        std::string(n) +
                        ".mp3\" clip-begin=\"npt=0.000s\"/></par></seq></body></smil>\n");
    AudioTasks& t = open();
    prompts.folder = [&](const std::string&, const std::string&) { return book.string(); };

    click(frame->open_folder_button);
    EXPECT_EQ(status(), "Playing The Tides, Ann Writer.");
    EXPECT_TRUE(frame->folder_playback_view_active);
    EXPECT_TRUE(frame->folder_playback_list->IsShown());
    EXPECT_FALSE(frame->track_list->IsShown());
    EXPECT_EQ(frame->folder_playback_list->GetString(0), "Chapter 1: Sea");
    EXPECT_EQ(frame->folder_playback_list->GetString(1), "Chapter 2: Shore");
    frame->Raise();
    EXPECT_EQ(shell::testing::atspi_names_check("Quilmo Media Centre"), 0);
    t.play_next_playlist_track();
    EXPECT_EQ(player().GetTitle(), "Chapter 2: Shore - Quilmo Media Player");
    // Waits until mpv reports a time before seeking, because the track has only just been started.
    // The second wait shows that the seek has landed; stopping sooner could save a position from
    // before it.
    ASSERT_TRUE(wait_until([&] { return player().player->get_time() >= 0; }, 10s));
    player().player->set_time(20000);
    ASSERT_TRUE(wait_until([&] { return player().player->get_time() > 20000; }, 10s));
    player().on_stop();
    // Stopping writes a record for the book under a key made from its folder. The index counts
    // from 0, so 1 is the second chapter. The position is in milliseconds and may differ by 1500,
    // since mpv plays on between seek and stop.
    const auto record = saved_settings()["folder_playback_positions"][folder_playback_key(book)];
    EXPECT_EQ(record["path"], (book / "a02.mp3").string());
    EXPECT_EQ(record["index"], 1);
    EXPECT_NEAR(record["position"].get<double>(), 20000, 1500);
    EXPECT_EQ(record["book_title"], "The Tides, Ann Writer");

    // Back to the playlists, then the folder again. The next track brought the
    // player forward; the main window comes back in front as the user brings it.
    ASSERT_TRUE(in_front(frame, frame->folder_playback_list));
    shell::testing::send_keys("Escape");
    ASSERT_TRUE(wait_until([&] { return !frame->folder_playback_view_active; }));
    EXPECT_EQ(status(), "Audio and Playlists.");
    EXPECT_TRUE(frame->track_list->IsShown());

    // The second opening finds the record, and auto_resume_saved_position is on, so playback
    // starts at index 1 near the saved position and the status says Resuming instead of Playing.
    click(frame->open_folder_button);
    EXPECT_EQ(status(), "Resuming The Tides, Ann Writer.");
    EXPECT_EQ(t.playlist_queue_index, 1);
    EXPECT_EQ(frame->folder_playback_list->GetSelection(), 1);
    ASSERT_TRUE(wait_until([&] { return player().player->get_time() > 0; }, 10s));
    EXPECT_NEAR(static_cast<double>(player().player->get_time()), record["position"].get<double>(),
                1500.0);
    EXPECT_EQ(playing_path(), (book / "a02.mp3").string());

    // The playing track moved up stays current: next now goes to the track below it.
    frame->folder_playback_list->SetSelection(1);
    click(frame->folder_playback_move_up_button);
    EXPECT_EQ(last_said(said), "Moved Chapter 2: Shore above Chapter 1: Sea.");
    // The move changes the order under a playing track, so the queue index has to follow it from 1
    // to 0. With a stale 1 the next step would find no entry after it and a01.mp3 would not play.
    EXPECT_EQ(t.playlist_queue_index, 0);
    EXPECT_EQ(frame->folder_playback_list->GetSelection(), 0);
    click(frame->folder_playback_move_up_button);
    EXPECT_EQ(last_said(said), "Already at the top.");
    t.play_next_playlist_track();
    EXPECT_EQ(playing_path(), (book / "a01.mp3").string());
    EXPECT_EQ(saved_settings()["folder_playback_positions"][folder_playback_key(book)]["position"],
              0);
}

TEST_F(AudioTask, ADaisySectionWhoseAudioIsMissingIsListedAndSaidWhenPlayed) {
    const fs::path book = media / "book";
    tone_as(book / "a01.mp3", 30, 440);
    tone_as(book / "a03.mp3", 30, 660);
    write_bytes(book / "ncc.html",
                "<?xml version=\"1.0\"?>\n<html><head><meta name=\"dc:title\" "
                "content=\"The Tides\"/></head><body/></html>\n");
    write_bytes(book / "master.smil",
                "<?xml version=\"1.0\"?>\n<smil><body>\n"
                "<ref title=\"Chapter 1: Sea\" src=\"s01.smil\"/>\n"
                "<ref title=\"Chapter 2: Shore\" src=\"s02.smil\"/>\n"
                "<ref title=\"Chapter 3: Dunes\" src=\"s03.smil\"/>\n</body></smil>\n");
    for (const char* n : {"01", "02", "03"})
        write_bytes(book / ("s" + std::string(n) + ".smil"),
                    "<?xml version=\"1.0\"?>\n<smil><body><seq><audio src=\"a" + std::string(n) +
                        ".mp3\"/></seq></body></smil>\n");
    open();
    prompts.folder = [&](const std::string&, const std::string&) { return book.string(); };

    ASSERT_TRUE(in_front(frame, frame->track_list));
    shell::testing::send_keys("alt+o");
    ASSERT_TRUE(wait_until([&] { return status() == "Playing The Tides."; }, 10s)) << status();
    // The missing section keeps its row, so chapter 3 stays third and the rows match the book's
    // contents.
    ASSERT_EQ(frame->folder_playback_list->GetCount(), 3u);
    EXPECT_EQ(frame->folder_playback_list->GetString(1), "Chapter 2: Shore");
    EXPECT_EQ(frame->folder_playback_list->GetString(2), "Chapter 3: Dunes");

    ASSERT_TRUE(in_front(frame, frame->folder_playback_list));
    ASSERT_TRUE(wait_until([&] { return frame->folder_playback_list->GetSelection() == 0; }));
    // Cleared so that the wait below is met by what Return causes. Down goes from row 0 to the
    // missing chapter in row 1, and the message is both spoken and shown in one box.
    said.clear();
    shell::testing::send_keys("Down Return");
    const std::string missing = "The audio of Chapter 2: Shore is missing: a02.mp3 was not found.";
    EXPECT_TRUE(heard(missing, 10s)) << ::testing::PrintToString(said);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, missing);
}

TEST_F(AudioTask, EditTagsAndTheBatchEditorChangeWhatFfprobeReads) {
    const std::string first = tone_as(media / "first.mp3", 2).string();
    // The second file on a disk of its own, made read-only later (root writes any mode).
    const fs::path disk = media / "disk";
    fs::create_directories(disk);
    // Mounting needs privileges that an ordinary account lacks, so the test is skipped there
    // instead of failing. The second file is copied in after the mount; copied earlier, it would
    // be hidden beneath the mounted disk.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
    // The destructor unmounts on each way out, including an ASSERT that returns early. MNT_DETACH
    // takes the disk out of the folder tree even while a file on it is still open.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string second = tone_as(disk / "second.mp3", 2).string();
    write_bytes(folder / "playlists.json", ordered_json({{"Tagged", {first, second}}}).dump());
    AudioTasks& t = open();
    frame->track_list->SetSelection(0);

    // The dialog is modal and runs its own event loop, so the poller that works it is set up
    // before the key is sent. Its function is called repeatedly: false means the dialog is not
    // there yet, true means the work is done.
    shell::testing::Poller edit(
        [&] {
            auto* dialog = open_dialog<EditAudioTagsDialog>();
            if (!dialog) return false;
            dialog->field("title")->ChangeValue("New Title");
            click(dialog->save_button);
            return true;
        },
        [] {});
    // The tag editor's key on the track list.
    ASSERT_TRUE(in_front(frame, frame->track_list));
    shell::testing::send_keys("ctrl+shift+e");
    ASSERT_TRUE(
        wait_until([&] { return edit.done() && !open_dialog<EditAudioTagsDialog>(); }, 20s));
    EXPECT_EQ(last_said(said), "Tags saved.");
    EXPECT_EQ(ffprobe_tag(first, "title"), "New Title");
    EXPECT_EQ(ffprobe_tag(first, "artist"), "Quilmo");

    prompts.answer_all(true);
    // The poller's function can run several times before it is finished; the flag makes sure the
    // edit is applied once, and afterwards shows that the dialog was reached at all.
    bool applied = false;
    shell::testing::Poller batch(
        [&] {
            auto* dialog = open_dialog<BatchTagEditorDialog>();
            if (!dialog) return false;
            // Loading starts when nothing is loaded or loading, and later rounds wait for it to
            // finish. Both files must be listed before SelectAll, or the edit would miss one.
            if (dialog->entries().empty() && !dialog->loading())
                dialog->load_paths({first, second});
            if (dialog->loading() || dialog->entries().size() < 2) return false;
            if (!applied) {
                dialog->file_list->SelectAll();
                dialog->field("artist")->ChangeValue("Both Artists");
                dialog->apply_field_to_selected("artist");
                applied = true;
            }
            // Cancel does not undo the edit: apply_field_to_selected has already written the
            // files, as ffprobe confirms below for both of them.
            dialog->EndModal(wxID_CANCEL);
            return true;
        },
        [] {}, 20s);
    click(frame->batch_tag_editor_button);
    EXPECT_TRUE(applied);
    EXPECT_EQ(ffprobe_tag(first, "artist"), "Both Artists");
    EXPECT_EQ(ffprobe_tag(second, "artist"), "Both Artists");
    EXPECT_EQ(ffprobe_tag(first, "title"), "New Title");

    // A save that fails keeps the dialog open with what was typed, and says why.
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=4m"), 0)
        << std::strerror(errno);
    frame->track_list->SetSelection(1);
    std::string typed_after_failure;
    bool open_after_failure = false;
    shell::testing::Poller failed(
        [&] {
            auto* dialog = open_dialog<EditAudioTagsDialog>();
            if (!dialog) return false;
            dialog->field("title")->ChangeValue("Kept Title");
            click(dialog->save_button);
            // Taken inside the poller because the dialog is gone by the time the test body
            // continues. click has run the save handler to its end, so a dialog still shown and
            // modal here was kept open by the failure.
            open_after_failure = dialog->IsShown() && dialog->IsModal();
            typed_after_failure = dialog->field("title")->GetValue().utf8_string();
            if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
            return true;
        },
        [] {});
    prompts.shown.clear();
    ASSERT_TRUE(in_front(frame, frame->track_list));
    shell::testing::send_keys("ctrl+shift+e");
    ASSERT_TRUE(
        wait_until([&] { return failed.done() && !open_dialog<EditAudioTagsDialog>(); }, 20s));
    EXPECT_TRUE(open_after_failure);
    EXPECT_EQ(typed_after_failure, "Kept Title");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first.rfind("Could not save tags. ", 0), 0u)
        << prompts.shown[0].first;
    EXPECT_NE(last_said(said), "Tags saved.");

    // A batch edit that cannot write one of its files says which and why, and marks
    // that row as not saved rather than unreadable.
    std::string row_state;
    shell::testing::Poller partly(
        [&] {
            auto* dialog = open_dialog<BatchTagEditorDialog>();
            if (!dialog) return false;
            if (dialog->entries().empty() && !dialog->loading())
                dialog->load_paths({first, second});
            if (dialog->loading() || dialog->entries().size() < 2) return false;
            dialog->file_list->SelectAll();
            dialog->field("album")->ChangeValue("One Album");
            dialog->apply_field_to_selected("album");
            // Reads the last column of the second row, where the outcome of the write is shown,
            // before the dialog closes. The first file is on the ordinary disk and succeeds, so
            // the summary counts one updated and one not written.
            row_state = dialog->file_list->GetTextValue(1, dialog->file_list->GetColumnCount() - 1)
                            .utf8_string();
            dialog->EndModal(wxID_CANCEL);
            return true;
        },
        [] {}, 20s);
    said.clear();
    click(frame->batch_tag_editor_button);
    EXPECT_EQ(ffprobe_tag(first, "album"), "One Album");
    EXPECT_NE(std::find(said.begin(), said.end(),
                        "1 files updated. 1 file could not be written: Could not save the tags "
                        "of second.mp3: the file is read-only."),
              said.end())
        << ::testing::PrintToString(said);
    EXPECT_EQ(row_state, "Not saved");

    // Files that cannot carry tags are told apart before any dialog.
    const fs::path wav = quilmo::media::testing::tone_file(".wav", 1);
    t.edit_tags_for_path(wav.string(), false);
    EXPECT_EQ(last_said(said), "Tag editing is available for MP3, M4A, FLAC, OGG, and Opus files.");
}

TEST_F(AudioTask, QueueManagerEditsACopyThatNeverBringsBackWhatPlayedMeanwhile) {
    const std::string a = tone_as(media / "qa.mp3", 30).string();
    const std::string b = tone_as(media / "qb.mp3", 30).string();
    const std::string c = tone_as(media / "qc.mp3", 30).string();
    AudioTasks& t = open();
    t.open_queue_manager();
    EXPECT_EQ(last_said(said), "No songs in queue.");
    t.play_audio_file(a, true, true, true, true);
    // The playing file may be queued as well: a is already playing, yet all three paths are taken.
    ASSERT_EQ(t.queue_files({b, c, a}), 3);

    int checked = -1;
    shell::testing::Poller manage(
        [&] {
            auto* dialog = open_dialog<PlaybackQueueDialog>();
            if (!dialog || !dialog->IsActive() || wxWindow::FindFocus() != dialog->list)
                return false;
            if (checked < 0) {
                checked = shell::testing::atspi_names_check("Playback Queue");
                EXPECT_EQ(dialog->list->GetSelection(), 0);
                // The current item ends while the dialog is open: b plays from the queue.
                t.on_player_finished();
                // Move the last entry up, then close with the real Escape.
                dialog->list->SetSelection(2);
                // Queue and dialog now differ: b has left the queue, which is c, a, while the
                // dialog still holds b, c, a. Row 2 is therefore a, and moving it up gives b, a,
                // c. On closing, b has to be left out, which gives a, c; copying the dialog's list
                // back unchanged would queue b again.
                click(dialog->up_button);
                EXPECT_EQ(status(), "Moved qa.mp3 above qc.mp3.");
                shell::testing::send_keys("Escape");
            }
            return !dialog->IsShown();
        },
        [] {
            if (auto* dialog = open_dialog<PlaybackQueueDialog>()) dialog->EndModal(wxID_CANCEL);
        },
        20s);
    player().queue_button->SetFocus();
    click(player().queue_button);
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(playing_path(), b);
    // b was played meanwhile: the dialog's copy does not queue it again.
    EXPECT_EQ(t.playback_queue, (std::vector<std::string>{a, c}));
    EXPECT_EQ(status(), "2 queued.");

    // The folder view and the rest of the panel pass the checker as well.
    EXPECT_EQ(shell::testing::atspi_names_check("Quilmo Media Centre"), 0);
}

TEST_F(AudioTask, PlaybackListOpensOnThePlayingEntryAndEnterPlaysAnotherWhileItStaysOpen) {
    const std::vector<std::string> tones = {tone_as(media / "la.mp3", 30, 440).string(),
                                            tone_as(media / "lb.mp3", 30, 550).string(),
                                            tone_as(media / "lc.mp3", 30, 660).string()};
    write_bytes(folder / "playlists.json", ordered_json({{"Tones", tones}}).dump());
    AudioTasks& t = open();
    click(frame->play_playlist_button);
    ASSERT_TRUE(wait_until([&] { return playing_path() == tones[0]; }));
    t.play_next_playlist_track();
    ASSERT_EQ(playing_path(), tones[1]);

    int opened_on = -1;
    bool played_while_open = false;
    shell::testing::Poller choose_entry(
        [&] {
            auto* dialog = open_dialog<PlaybackListDialog>();
            if (!dialog || !dialog->IsActive() || wxWindow::FindFocus() != dialog->list())
                return false;
            // The poller works in stages, each kept from repeating by its own variable: note the
            // opening row and send Down and Return, wait until the third tone plays, note that the
            // dialog is still there, then send Escape and wait until it is hidden.
            if (opened_on < 0) {
                opened_on = dialog->list()->GetSelection();
                shell::testing::send_keys("Down Return");
            }
            if (!played_while_open) {
                if (playing_path() != tones[2]) return false;
                played_while_open = dialog->IsShown();
                shell::testing::send_keys("Escape");
            }
            return !dialog->IsShown();
        },
        [] {
            if (auto* dialog = open_dialog<PlaybackListDialog>()) dialog->EndModal(wxID_CANCEL);
        },
        20s);
    player().on_playback_list();
    EXPECT_EQ(opened_on, 1);
    EXPECT_TRUE(played_while_open);
    EXPECT_EQ(playing_path(), tones[2]);
    // The status counts from 1 while the remembered selection counts from 0, so the third entry
    // appears as 3 here and as 2 on the next line.
    EXPECT_EQ(status(), "Playing 3. lc.mp3.");
    EXPECT_EQ(player().playback_list_last_selection, 2);
}

TEST_F(AudioTask, KeysAndTheCommandCentreReachTheBuiltTasksCommands) {
    AudioTasks& t = open();
    (void)t;
    // Matches the ending of the sentence, so the command's own name in front of it does not
    // matter. The test asks no more than that each command avoids this answer; what the command
    // does is not checked in the loop.
    auto unavailable = [&] {
        return std::any_of(said.begin(), said.end(), [](const std::string& text) {
            return text.ends_with("is not available in this version.");
        });
    };
    // Each runs without a modal window; the prompts answer Cancel.
    const std::vector<std::pair<std::string, std::string>> built = {
        {"Radio", "on_alt_a_shortcut"},
        {"Audio and Playlists", "on_save_playlist"},
        {"Audio and Playlists", "on_move_track_up"},
        {"Radio", "on_most_recent"},
        {"Radio", "on_all_stations"},
        {"Radio", "on_song_history"},
        {"Podcasts", "on_check_new_podcasts"},
    };
    for (const auto& [task, operation] : built) {
        frame->show_task(task);
        said.clear();
        frame->run_main_operation(operation, "Command");
        shell::testing::pump(50ms);
        EXPECT_FALSE(unavailable()) << operation << ": " << (said.empty() ? "" : last_said(said));
    }
    said.clear();
    frame->run_main_operation("on_share_to_quilmo_social", "Share");
    EXPECT_EQ(said, (std::vector<std::string>{"No player window is open."}));
}

TEST_F(AudioTask, QueueDialogAddsOnlyPlayableFilesAndItsEditsKeepASelection) {
    const std::string a = tone_as(media / "da.mp3", 1).string();
    const std::string b = tone_as(media / "db.mp3", 1).string();
    write_bytes(media / "notes.txt", "x");
    open();
    std::vector<std::string> statuses;
    // The dialog reaches the rest of the program through these callbacks, so the test can stand in
    // for it: played paths and status texts both land in statuses, in the order they occur.
    PlaybackQueueOwner owner;
    owner.speaker = &speaker;
    owner.set_status_text = [&](const std::string& text) { statuses.push_back(text); };
    owner.play_queued_file_now = [&](const std::string& path) {
        statuses.push_back("play " + path);
    };
    auto* dialog = new PlaybackQueueDialog(frame, owner, {});
    EXPECT_EQ(dialog->list->GetSelection(), wxNOT_FOUND);

    dialog->add_files({a, (media / "notes.txt").string(), b});
    EXPECT_EQ(last_said(said), "2 files queued.");
    EXPECT_EQ(dialog->queue_items, (std::vector<std::string>{a, b}));
    EXPECT_EQ(dialog->list->GetSelection(), 1);
    said.clear();
    dialog->add_files({(media / "notes.txt").string()});
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(dialog->list->GetSelection(), 1);

    // Move down on the last entry and up on the first say nothing.
    click(dialog->down_button);
    dialog->list->SetSelection(0);
    click(dialog->up_button);
    EXPECT_TRUE(said.empty());

    // Play on the last entry takes it out and selects the new last one.
    dialog->list->SetSelection(1);
    click(dialog->play_button);
    EXPECT_EQ(statuses.back(), "play " + b);
    // Taking out row 1 of two leaves row 0 as the last, so the selection moves there rather than
    // vanishing; after the next removal the list is empty and there is none.
    EXPECT_EQ(dialog->queue_items, (std::vector<std::string>{a}));
    EXPECT_EQ(dialog->list->GetSelection(), 0);
    click(dialog->remove_button);
    EXPECT_EQ(statuses.back(), "da.mp3 removed from queue.");
    EXPECT_EQ(dialog->list->GetSelection(), wxNOT_FOUND);
    click(dialog->clear_button);
    EXPECT_TRUE(prompts.asked.empty());
    dialog->add_files({a, b});
    prompts.answer_all(true);
    click(dialog->clear_button);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0], std::make_pair(std::string("Clear the playback queue?"),
                                               std::string("Playback Queue")));
    EXPECT_TRUE(dialog->queue_items.empty());
    dialog->Destroy();
}

// Each move through the Playlists list refills the Tracks list beside it in place:
// the screen reader must still hear the playlist, and its place, on every row.
TEST_F(AudioTask, ArrowingThroughThePlaylistsListIsHeardAsEachPlaylistAndItsPlace) {
    // Each file name contains track and no playlist name does, so the word in anything heard gives
    // away a row read from the Tracks list.
    const std::string one = tone_as(media / "track1.mp3", 1).string();
    const std::string two = tone_as(media / "track2.mp3", 1).string();
    // straße and STRASSE are the same name once case is folded, but they are two playlists and
    // must keep a row each; the count asserted below shows it.
    const std::vector<std::string> names = {"Alpha", "Beta", "straße", "STRASSE", "Gamma"};
    ordered_json lists = ordered_json::object();
    // Odd and even rows start with different files, so each step down really changes the Tracks
    // list beside it.
    for (size_t i = 0; i < names.size(); ++i) lists[names[i]] = {i % 2 ? two : one, one};
    write_bytes(folder / "playlists.json", lists.dump());
    open();
    ASSERT_EQ(frame->playlist_list->GetCount(), names.size());
    frame->playlist_list->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->playlist_list));
    shell::testing::send_keys("Home");
    ASSERT_TRUE(wait_until([&] { return frame->playlist_list->GetSelection() == 0; }));
    shell::testing::HeardLog heard;
    // Starts at 1 because Home has already put the selection on row 0. The mark at the top of each
    // round limits the checks to what this one key press causes.
    for (size_t row = 1; row < names.size(); ++row) {
        heard.mark();
        shell::testing::send_keys("Down");
        // Row numbers start at 0 and the spoken place at 1: for row 1 this is Beta, 2 of 5.
        const std::string place = frame->playlist_list->GetString(row).utf8_string() + ", " +
                                  std::to_string(row + 1) + " of " + std::to_string(names.size());
        const bool read = wait_until([&] {
            for (const auto& h : heard.since_mark())
                if (h.kind == "read" && h.text.find(place) != std::string::npos) return true;
            return false;
        });
        std::string got;
        for (const auto& h : heard.since_mark()) got += "\n  " + h.kind + ": " + h.text;
        ASSERT_TRUE(read) << "Down to " << place << " was heard as" << got;
        for (const auto& h : heard.since_mark())
            EXPECT_EQ(h.text.find("track"), std::string::npos)
                << "a track of the list beside it was read: " << h.text;
    }
}

TEST_F(AudioTask, PlaylistsAreCreatedDeletedAndPastedInto) {
    const std::string a = tone_as(media / "pa.mp3", 1).string();
    const std::string b = tone_as(media / "pb.mp3", 1).string();
    write_bytes(folder / "playlists.json", ordered_json({{"Zed", {a}}}).dump());
    AudioTasks& t = open();
    // The answer has spaces around it on purpose; the playlist must be created as Alpha, with both
    // ends trimmed.
    t.ask_text = [](const std::string&, const std::string&) { return std::string("  Alpha "); };
    click(frame->new_playlist_button);
    EXPECT_EQ(last_said(said), "Playlist created.");
    // Created in this run: listed after the loaded ones; saved in name order.
    EXPECT_EQ(frame->playlist_list->GetString(1), "Alpha");
    EXPECT_EQ(*t.get_selected_playlist_name(), "Alpha");
    EXPECT_EQ(read_bytes(folder / "playlists.json"),
              "{\n  \"Alpha\": [],\n  \"Zed\": [\n    \"" + a + "\"\n  ]\n}\n");
    click(frame->new_playlist_button);
    EXPECT_EQ(frame->playlist_list->GetCount(), 2u);
    EXPECT_EQ(last_said(said), "Playlist created.");

    // Paste adds playable files only, and only once; the file waits for Save.
    EXPECT_EQ(
        t.add_paths_to_selected_playlist({b, (media / "x.txt").string(), b}, false, std::nullopt),
        1);
    EXPECT_TRUE(frame->playlist_dirty);
    // One of three paths was counted above: x.txt is not playable and the second b is a repeat.
    // Now b is already in the playlist, so the count is 0.
    EXPECT_EQ(t.add_paths_to_selected_playlist({b}, false, std::nullopt), 0);
    frame->track_list->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->track_list));
    shell::testing::send_keys("ctrl+s");
    ASSERT_TRUE(heard("Playlist Alpha saved."));
    EXPECT_FALSE(frame->playlist_dirty);
    EXPECT_NE(read_bytes(folder / "playlists.json").find(b), std::string::npos);

    prompts.answer_all(true);
    // Each deletion acts on the selected playlist: Alpha goes first, as the first question shows,
    // and the second click then finds Zed selected, which leaves the file an empty object.
    for (int i = 0; i < 2; ++i) click(frame->delete_playlist_button);
    EXPECT_EQ(frame->playlist_list->GetCount(), 0u);
    EXPECT_EQ(frame->track_list->GetCount(), 0u);
    EXPECT_EQ(prompts.asked[0].first, "Delete playlist Alpha?");
    EXPECT_EQ(read_bytes(folder / "playlists.json"), "{}\n");
    click(frame->delete_playlist_button);
    EXPECT_EQ(last_said(said), "No playlist selected.");
    click(frame->play_playlist_button);
    EXPECT_EQ(last_said(said), "No tracks in playlist.");
}

TEST_F(AudioTask, ClosingThePlayerPutsTheFocusOnTheListTheItemCameFrom) {
    const std::string tone = tone_as(media / "walk.mp3", 30).string();
    AudioTasks& t = open();
    struct Case {
        Station station;
        bool folder_book;
        std::string task;
        wxWindow* list;
    };
    // Each case pairs an origin with the task and list that belong to it. The second and third use
    // the same station data; the folder_book flag alone decides between the track list and the
    // folder list.
    const std::vector<Case> cases = {
        {{"Loop FM", "Music", tone, "Direct URL"}, false, "Radio", frame->station_list},
        {{"walk", "", tone, "Audio File"}, false, "Audio and Playlists", frame->track_list},
        {{"walk", "", tone, "Audio File"},
         true,
         "Audio and Playlists",
         frame->folder_playback_list},
        {{"Cast", "Podcasts", tone, "Podcast"}, false, "Podcasts", frame->podcast_list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task + " " + c.station.source);
        if (c.folder_book)
            t.play_folder_paths(media.string(), {tone});
        else
            ASSERT_TRUE(t.play_station(c.station, true));
        // The item came from elsewhere than the current task; a podcast's window is hidden.
        frame->show_task(c.task == "Radio" ? "Sound Control" : "Radio");
        if (c.station.source == "Podcast") frame->Hide();
        player().on_close(nullptr);
        // Runs what closing has scheduled without a delay; the manual clock does nothing until it
        // is advanced.
        scheduler.advance(0ms);
        EXPECT_TRUE(frame->IsShown());
        EXPECT_EQ(frame->current_task(), c.task);
        EXPECT_TRUE(focused(c.list));
    }
}

TEST_F(AudioTask, CtrlNFromAnotherTaskCreatesThePlaylistOnTheShownAudioTask) {
    AudioTasks& t = open();
    int n = 0;
    t.ask_text = [&](const std::string&, const std::string&) {
        return "List " + std::to_string(++n);
    };
    for (const std::string task : {"Radio", "Podcasts", "Sound Control"}) {
        SCOPED_TRACE(task);
        frame->show_task(task);
        ASSERT_TRUE(shell::testing::wait_focus(frame->task_choice));
        said.clear();
        shell::testing::send_keys("ctrl+n");
        ASSERT_TRUE(heard("Playlist created."));
        EXPECT_EQ(frame->current_task(), "Audio and Playlists");
        EXPECT_TRUE(frame->audio_panel->IsShown());
        // IsShownOnScreen also looks at the parents, so a list inside a hidden panel would fail
        // here although its own flag says shown.
        EXPECT_TRUE(frame->playlist_list->IsShownOnScreen());
        EXPECT_EQ(*t.get_selected_playlist_name(), "List " + std::to_string(n));
    }
}

TEST_F(AudioTask, EveryCommandCentreRowRunsItsOperationOnEveryTask) {
    open();
    // Whatever a command opens is answered with Cancel or closed again.
    struct Canceller : wxTimer {
        // Timer events are still handled inside a modal dialog's own loop, which is what lets this
        // end a dialog while the command that opened it is waiting. EndModal does not destroy the
        // window there and then.
        void Notify() override {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
                    dialog->EndModal(wxID_CANCEL);
        }
    } canceller;
    canceller.Start(20);
    auto unavailable = [](const std::string& text) {
        return text.ends_with("is not available in this version.");
    };
    for (const std::string task : {"Radio", "Podcasts", "Audio and Playlists", "Sound Control"}) {
        for (const auto& command : frame->command_centre_commands()) {
            if (command.name.starts_with("Global ")) continue;
            // Set again for each command, since the one before may have switched the task. The
            // status text is cleared too, because the message is looked for there as well as in
            // the speech.
            frame->show_task(task);
            said.clear();
            frame->SetStatusText("");
            command.handler();
            shell::testing::pump(10ms);
            EXPECT_FALSE(std::any_of(said.begin(), said.end(), unavailable) ||
                         unavailable(status()))
                << task << ": " << command.name;
            // Closing a window can take it out of wxTopLevelWindows, so the loop walks a copy. The
            // main window and the player stay for the next command, and dialogs are left to the
            // timer.
            for (wxWindow* window :
                 std::vector<wxWindow*>(wxTopLevelWindows.begin(), wxTopLevelWindows.end()))
                if (window != frame && (!tasks->player_frame || window != tasks->player_frame) &&
                    !dynamic_cast<wxDialog*>(window))
                    window->Close(true);
        }
    }
}

TEST_F(AudioTask, AFolderHandedOverWithNothingPlayableSaysSo) {
    AudioTasks& t = open();
    const fs::path empty = media / "empty folder";
    fs::create_directories(empty);
    write_bytes(empty / "notes.txt", "not audio");
    t.play_folder_from_explorer(empty.string(), false, false);
    EXPECT_TRUE(heard("No playable files were found in that folder."));
    EXPECT_EQ(status(), "No playable files were found in that folder.");
    EXPECT_FALSE(t.player_has_loaded());
}

TEST_F(AudioTask, FolderBooksAndFileSetsTellFilesApartByTheirExactPaths) {
    const fs::path book = media / "case book";
    const std::string upper = tone_as(book / "Track.mp3", 20, 440).string();
    const std::string lower = tone_as(book / "track.mp3", 20, 550).string();
    ordered_json settings{{"maker_server_url", "http://127.0.0.1:9"},
                          {"auto_resume_saved_position", true}};
    // The record's index and path disagree on purpose: index 0 is Track.mp3 in the list handed
    // over below, while the path names track.mp3 in row 1. Playing the lower-case file shows that
    // the path decides, compared letter for letter.
    settings["folder_playback_positions"][folder_playback_key(book)] = ordered_json{
        {"folder", book.string()}, {"path", lower},        {"index", 0},
        {"position", 5000},        {"book_title", "Case"}, {"updated", "2026-12-01T10:00:00"}};
    write_settings(settings);
    AudioTasks& t = open();
    t.play_folder_paths(book.string(), {upper, lower});
    EXPECT_EQ(playing_path(), lower);
    EXPECT_EQ(t.playlist_queue.size(), 2u);

    // Three paths go in and two are counted: the repeated track.mp3 is dropped, while Track.mp3
    // counts as a file of its own.
    t.play_file_list({upper, lower, lower}, true);
    EXPECT_EQ(status(), "Playing 2 files.");
}

TEST_F(AudioTask, AFailedPlaylistSaveIsShownKeepsTheUnsavedMarkAndSpeaksNoSuccess) {
    const std::string a = tone_as(media / "wa.mp3", 1).string();
    const std::string b = tone_as(media / "wb.mp3", 1).string();
    write_bytes(folder / "playlists.json", ordered_json({{"Walks", {a}}}).dump());
    AudioTasks& t = open();
    frame->playlist_list->SetSelection(0);
    // SetSelection sends no event, so the refill that a user's choice would cause is called by
    // hand.
    t.refresh_tracks_for_selected_playlist();
    ASSERT_EQ(t.add_paths_to_selected_playlist({b}, false, std::nullopt), 1);
    // A folder where the file is rewritten: the save cannot replace it.
    fs::remove(folder / "playlists.json");
    // A file cannot be renamed over a folder that has something in it, whoever runs the test, so
    // the save fails here even for root.
    fs::create_directories(folder / "playlists.json" / "inside");
    frame->track_list->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(frame->track_list));
    said.clear();
    const std::size_t boxes = prompts.shown.size();
    shell::testing::send_keys("ctrl+s");
    ASSERT_TRUE(wait_until([&] { return prompts.shown.size() > boxes; }));
    EXPECT_EQ(prompts.shown.back().first.rfind("Could not save playlists.json.", 0), 0u)
        << prompts.shown.back().first;
    EXPECT_FALSE(heard("Playlist Walks saved.", 200ms));
    EXPECT_TRUE(frame->playlist_dirty);
    // A move that cannot be saved says nothing of success either.
    frame->track_list->SetSelection(1);
    said.clear();
    // The second track can move up, so nothing but the failed save keeps the word Moved from being
    // spoken.
    t.move_track(-1);
    EXPECT_TRUE(std::none_of(said.begin(), said.end(),
                             [](const std::string& s) { return s.starts_with("Moved"); }));
    EXPECT_TRUE(frame->playlist_dirty);

    // Once the file can be written, the save goes through.
    fs::remove_all(folder / "playlists.json");
    shell::testing::send_keys("ctrl+s");
    ASSERT_TRUE(heard("Playlist Walks saved."));
    EXPECT_FALSE(frame->playlist_dirty);
    EXPECT_NE(read_bytes(folder / "playlists.json").find(b), std::string::npos);
}

TEST_F(AudioTask, AnUnreadablePlaylistsFileIsSetAsideAndSaidBeforeAnythingWritesOverIt) {
    // The comma before the closing brace makes this invalid JSON, though it still looks like a
    // playlist a person would want back.
    const std::string damaged = R"({"Walks": ["/music/a.mp3"],})";
    write_bytes(folder / "playlists.json", damaged);
    AudioTasks& t = open();
    // The notice is posted to the scheduler, and the manual clock holds it until it is run.
    scheduler.run_posted();
    fs::path kept;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("playlists.json.unreadable-"))
            kept = entry.path();
    ASSERT_FALSE(kept.empty());
    const std::string notice =
        "playlists.json could not be read. It was kept as " + kept.filename().string() + ".";
    EXPECT_TRUE(heard(notice));
    // The check above would also be satisfied by a repeated notice; the count holds it to one.
    EXPECT_EQ(std::count(said.begin(), said.end(), notice), 1);
    EXPECT_EQ(frame->playlist_list->GetCount(), 0u);
    t.ask_text = [](const std::string&, const std::string&) { return std::string("Fresh"); };
    t.on_new_playlist();
    EXPECT_EQ(read_bytes(kept), damaged);
    EXPECT_EQ(read_bytes(folder / "playlists.json"), "{\n  \"Fresh\": []\n}\n");
}

}  // namespace
