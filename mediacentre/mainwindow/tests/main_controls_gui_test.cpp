// The main window's controls: what each task panel offers a screen reader and in
// which order, the start states read from the settings, and the help text each
// control gives.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/accessibility.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/mainwindow/main_controls.h"
#include "mediacentre/mainwindow/main_help.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/help_text.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::media;
using namespace std::chrono_literals;
using quilmo::platform::testing::pump;
using quilmo::shell::testing::wait_until;

namespace {

// Registration has to happen during static initialisation, before the tests run, so the call sits
// in a namespace-scope initialiser. GoogleTest takes ownership of the environment and deletes it,
// so the pointer kept here must never be deleted.
const auto* const main_controls_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// The accessibility check is given nothing but this title, so the frame and the check must use the
// same constant.
constexpr const char* TITLE = "Main Controls Test";

// A frame with the main window's controls, as MainFrame builds them.
struct Window : MainWindowControls {
    // Builds the controls as children of a frame that is not yet shown, and fills the pointers
    // inherited from MainWindowControls through `*this`. Tests that only read state can work on it
    // straight away; those that need focus or a screen reader call show_only first.
    explicit Window(const UserData& settings = default_user_data()) {
        quilmo::shell::testing::print_wx_asserts();
        frame = new wxFrame(nullptr, wxID_ANY, TITLE, wxDefaultPosition, wxSize(1400, 900));
        build_main_controls(frame, settings, *this);
    }
    // wxWidgets puts off deleting a destroyed top-level window until the event loop runs, so the
    // pump gives it the chance to go before the next Window is built. The controls go with their
    // frame, so no control pointer may be used after this.
    ~Window() {
        frame->Destroy();
        pump(20ms);
    }
    // The build leaves every task panel shown, so a panel missing from this list would stay
    // visible beside the one show_only picks. The CD panel belongs here although the task chooser
    // has no entry for it.
    std::vector<wxPanel*> panels() const {
        return {radio_panel, podcast_panel, audio_panel, cd_panel, sound_panel};
    }
    // Shows the frame with one task panel, as a task switch leaves it.
    void show_only(wxPanel* shown) {
        // One pass both hides the others and shows the wanted panel, so the result doesn't depend
        // on which panel was visible before.
        for (wxPanel* panel : panels()) panel->Show(panel == shown);
        // Showing and hiding don't move anything by themselves; the sizer shares out the space
        // again only on a layout.
        main_panel->Layout();
        // Only the first call shows the frame and waits for it to reach the screen. A timeout is
        // recorded as a failure but the test goes on, so later failures in the same test may just
        // follow from this one.
        if (!frame->IsShown()) {
            frame->Show();
            EXPECT_TRUE(wait_until([&] { return frame->IsShownOnScreen(); }, 10s));
        }
        // Needed even when the frame was already up: the panel change still has events to work
        // through before names or focus are read.
        pump(100ms);
    }
    wxFrame* frame = nullptr;
};

// Gives the default settings with one key changed. A null value removes the key instead of storing
// null, so `settings_with("cd_import_folder", nullptr)` stands for a user who never set a folder.
// A stored JSON null can't be expressed this way.
UserData settings_with(const char* key, const nlohmann::ordered_json& value) {
    UserData data = default_user_data();
    if (value.is_null())
        data.erase(key);
    else
        data[key] = value;
    return data;
}

// The accessible names of the focusable controls on screen under `root`, in the
// order the keyboard visits them (the order of creation).
void collect_names(wxWindow* root, std::vector<std::string>& names) {
    // Walks depth first, taking a control before its own children, and appends to the caller's
    // vector so that the recursion builds one flat list.
    for (wxWindow* child : root->GetChildren()) {
        // IsShown tells only the window's own flag, not whether its parents are visible. Leaving
        // out the whole subtree here is what keeps the contents of a hidden panel out of the list.
        if (!child->IsShown()) continue;
        // A panel passes the focus on to its first control.
        if (child->AcceptsFocus() && !dynamic_cast<wxPanel*>(child))
            names.push_back(quilmo::platform::accessible_name(child).utf8_string());
        // Runs for panels too, so their contents appear at the place where the panel itself was
        // left out. The folder playback panel, nested in the audio panel, is reached this way.
        collect_names(child, names);
    }
}

// Equal names are kept, since two controls may share one. The root's own name and visibility are
// not looked at.
std::vector<std::string> focus_names(wxWindow* root) {
    std::vector<std::string> names;
    collect_names(root, names);
    return names;
}

// Text without a line break comes back whole, because find then gives npos and substr stops at the
// end. "A\nB" gives "A".
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// "Search" stands twice because two neighbouring controls carry that name. The 19 entries also set
// the length of the Tab walk: one starting control and 18 key presses.
const std::vector<std::string> RADIO = {"Task",
                                        "Category",
                                        "Search",
                                        "Search",
                                        "Shoutcast categories",
                                        "Stations",
                                        "Play",
                                        "Open stream URL",
                                        "Stop",
                                        "Add favourite",
                                        "Add preset",
                                        "View favourites",
                                        "Move up",
                                        "Move down",
                                        "Most recent",
                                        "Scheduled recordings",
                                        "Show category",
                                        "Options",
                                        "Close"};
// The podcast panel as built: the episode controls are hidden then, and so is their "Close", which
// is why this list ends at "Delete feed".
const std::vector<std::string> PODCAST_FEEDS = {
    "Task", "Podcasts", "Check new episodes", "Add feed", "Search directory", "Delete feed"};
// "Task" is missing here because the task chooser goes away with the feed view controls, unlike in
// the other views.
const std::vector<std::string> PODCAST_EPISODES = {"Search episodes",
                                                   "Find episodes",
                                                   "Episode filter",
                                                   "Podcast episodes",
                                                   "Show notes",
                                                   "Play episode",
                                                   "Save Episode Permanently to File",
                                                   "Save Multiple Episodes",
                                                   "Show notes in browser",
                                                   "Transcribe episode",
                                                   "Close"};
// The order is that of creation, so the buttons that move a track come before "Tracks" itself. The
// folder playback controls don't appear, as their panel starts hidden.
const std::vector<std::string> AUDIO = {"Task",
                                        "Playlists",
                                        "New playlist",
                                        "Delete playlist",
                                        "Add files",
                                        "Add folder",
                                        "Remove track",
                                        "Move up",
                                        "Move down",
                                        "Tracks",
                                        "Playlist order",
                                        "Open media",
                                        "Open folder",
                                        "Play track",
                                        "Play playlist",
                                        "Edit tags",
                                        "Batch tag editor",
                                        "Audio converter",
                                        "Close"};
// "Task" stays because this view hides only children of the audio panel, and the chooser lies
// outside it.
const std::vector<std::string> FOLDER_VIEW = {"Task",          "Folder playback tracks",
                                              "Play selected", "Move up",
                                              "Move down",     "Back to Audio and Playlists"};
// Neither CD list has an entry for the import method, since that choice is built but kept hidden.
const std::vector<std::string> CD_IMPORT = {
    "Task",      "Audio CD drive",   "Refresh",          "Read disc", "CD tracks", "Select all",
    "Clear all", "CD output format", "CD output folder", "Browse",    "Import CD", "Close"};
// The 12 names of CD_IMPORT plus four fields: the album pair falls between "Refresh" and "Read
// disc", the track pair right after "CD tracks". Showing the hidden fields must put them in these
// places and not at the end.
const std::vector<std::string> CD_IMPORT_WITH_FIELDS = {"Task",
                                                        "Audio CD drive",
                                                        "Refresh",
                                                        "Album artist",
                                                        "Album",
                                                        "Read disc",
                                                        "CD tracks",
                                                        "Selected track artist",
                                                        "Selected track title",
                                                        "Select all",
                                                        "Clear all",
                                                        "CD output format",
                                                        "CD output folder",
                                                        "Browse",
                                                        "Import CD",
                                                        "Close"};
// The six names from "Route JAWS Sound Left" to "Toggle Audio Ducking" follow the same order as
// the action texts in the JAWS help test below.
const std::vector<std::string> SOUND = {"Task",
                                        "Output devices, headphones or speakers",
                                        "Set default output",
                                        "Set communications output",
                                        "Application output volumes",
                                        "Selected application output volume",
                                        "Mute application output",
                                        "Unmute application output",
                                        "Quilmo Media Centre output device",
                                        "Apply Quilmo Media Centre output",
                                        "Recording input devices, microphones or line inputs",
                                        "Set default recording input",
                                        "Set communications recording input",
                                        "Selected recording input level",
                                        "Mute recording input",
                                        "Unmute recording input",
                                        "Start loop-back recording",
                                        "Pause loop-back recording",
                                        "Stop loop-back recording",
                                        "Route JAWS Sound Left",
                                        "Route JAWS Sound Right",
                                        "Restore Sound Balance",
                                        "Select Next Sound Card",
                                        "Select Previous Sound Card",
                                        "Toggle Audio Ducking",
                                        "Refresh",
                                        "Close"};

// Sets only the visibility flags and does no layout, so call it before show_only, which lays out
// the window and lets the change settle.
void show_all(const std::vector<wxWindow*>& controls, bool show) {
    for (wxWindow* control : controls) control->Show(show);
}

TEST(MainControlsGui, EachViewOffersItsControlsByNameInKeyboardOrderToTheScreenReader) {
    struct View {
        const char* what;
        // A pointer to member, because the table is made before any Window exists and each case is
        // checked on a window of its own.
        wxPanel* MainWindowControls::*panel;
        std::function<void(Window&)> arrange;  // from the built state into the view
        // A reference is enough, as the name lists live at namespace scope and outlast the table.
        const std::vector<std::string>& names;
    };
    const auto as_built = [](Window&) {};
    // Podcasts, audio and CD each appear twice with the same panel; only the arrange step tells
    // their two views apart.
    const View views[] = {
        {"Radio", &MainWindowControls::radio_panel, as_built, RADIO},
        {"Podcasts feed view", &MainWindowControls::podcast_panel, as_built, PODCAST_FEEDS},
        {"Podcasts episode view", &MainWindowControls::podcast_panel,
         [](Window& w) {
             show_all(w.podcast_feed_view_controls, false);
             show_all(w.podcast_episode_view_controls, true);
         },
         PODCAST_EPISODES},
        {"Audio and Playlists", &MainWindowControls::audio_panel, as_built, AUDIO},
        {"Folder playback view", &MainWindowControls::audio_panel,
         [](Window& w) {
             // Hides the direct children alone. The controls inside the folder panel keep their
             // own shown flags, so showing the panel is enough to bring them all back.
             for (wxWindow* child : w.audio_panel->GetChildren())
                 child->Show(child == w.folder_playback_panel);
         },
         FOLDER_VIEW},
        {"CD Import", &MainWindowControls::cd_panel, as_built, CD_IMPORT},
        {"CD Import with the disc read", &MainWindowControls::cd_panel,
         [](Window& w) {
             // Shows the fields directly, so the test needs neither a drive nor a disc.
             show_all(w.cd_album_metadata_controls, true);
             show_all(w.cd_track_metadata_controls, true);
         },
         CD_IMPORT_WITH_FIELDS},
        {"Sound Control", &MainWindowControls::sound_panel, as_built, SOUND},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.what);
        // A new window for each view keeps what one arrange step hid or showed from leaking into
        // the next case.
        Window w;
        view.arrange(w);
        w.show_only(w.*view.panel);
        // The walk starts at the frame and not at the panel, so it includes the task chooser and
        // would also catch a focusable control left visible elsewhere in the window.
        EXPECT_EQ(focus_names(w.frame), view.names);
        // The line before asks the toolkit from inside the program; this one goes by AT-SPI, the
        // interface Linux screen readers use. The frame must be on screen by then, which show_only
        // has seen to.
        EXPECT_EQ(quilmo::shell::testing::atspi_names_check(TITLE), 0);
    }
}

// The name of the control that has the focus after each Tab, from the first
// control of `names`, as the user meets them.
std::vector<std::string> names_after_tabs(Window& w, wxWindow* first, std::size_t tabs) {
    // Ends with `tabs` + 1 names, because the starting control is recorded before any key is sent.
    std::vector<std::string> seen;
    int tries = 0;
    EXPECT_TRUE(wait_until(
        [&] {
            // `tries` counts only the polls that find the frame inactive, so the foreground is
            // asked for on the first of them and then on every twentieth (0, 20, 40) and not on
            // each poll.
            if (!w.frame->IsActive() && tries++ % 20 == 0)
                quilmo::shell::force_foreground_window(w.frame, first,
                                                       quilmo::shell::ForegroundVariant{});
            // The focus is read before SetFocus is called, so a poll that moves the focus still
            // reports false. Success needs a later poll that finds the focus really there.
            const bool there = quilmo::shell::focused_control_of(w.frame) == first;
            if (w.frame->IsActive() && !there) first->SetFocus();
            return w.frame->IsActive() && there;
        },
        10s));
    wxWindow* focus = first;
    seen.push_back(quilmo::platform::accessible_name(focus).utf8_string());
    for (std::size_t i = 0; i < tabs; ++i) {
        quilmo::shell::testing::send_keys("Tab");
        // Taken from the local variable and not from the live focus, so it doesn't matter if the
        // key has already taken effect by now.
        wxWindow* before = focus;
        // The predicate stores each focus it reads, so `focus` holds the new control once the wait
        // ends. If the focus doesn't move within 5 seconds it still holds the old one, and the
        // same name is recorded twice in a row.
        EXPECT_TRUE(wait_until(
            [&] { return (focus = quilmo::shell::focused_control_of(w.frame)) != before; }, 5s));
        // The focus may briefly be on no control, which also counts as a change. An empty name
        // then marks that step in the result instead of a null pointer being used.
        seen.push_back(focus ? quilmo::platform::accessible_name(focus).utf8_string() : "");
    }
    return seen;
}

TEST(MainControlsGui, TabWalksTheRadioPanelAndTheEpisodeViewInOrder) {
    {
        // The inner scope destroys the first window before the second is built, so the two never
        // compete for the foreground and the keyboard.
        Window w;
        w.show_only(w.radio_panel);
        EXPECT_EQ(names_after_tabs(w, w.task_choice, RADIO.size() - 1), RADIO);
    }
    Window w;
    show_all(w.podcast_feed_view_controls, false);
    show_all(w.podcast_episode_view_controls, true);
    w.show_only(w.podcast_panel);
    // Round from the last button to the first control: the hidden chooser is skipped.
    std::vector<std::string> round = PODCAST_EPISODES;
    // Eleven controls and eleven Tabs make twelve names, the last being "Search episodes" again.
    round.push_back(PODCAST_EPISODES.front());
    EXPECT_EQ(names_after_tabs(w, w.episode_search_text, PODCAST_EPISODES.size()), round);
}

TEST(MainControlsGui, StartsAsBuiltWithNothingChosenAndOnlyTheFirstViews) {
    Window w;
    std::vector<std::string> tasks;
    for (const auto& task : w.task_choice->GetStrings()) tasks.push_back(task.utf8_string());
    EXPECT_EQ(tasks, (std::vector<std::string>{"Radio", "Podcasts", "Audio and Playlists",
                                               "Sound Control"}));
    // No task is selected by the build, yet chosen_task answers "Radio" in this state, as the last
    // test checks.
    EXPECT_EQ(w.task_choice->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(w.task_label->GetLabel(), "Task");
    // This is each panel's own flag; the frame is never shown in this test. Picking a single panel
    // is left to the task switch, which show_only imitates.
    for (wxPanel* panel : w.panels()) EXPECT_TRUE(panel->IsShown());
    for (wxWindow* control : w.podcast_episode_view_controls) EXPECT_FALSE(control->IsShown());
    // The task label counts as part of the feed view, so hiding that group takes the label away as
    // well.
    EXPECT_EQ(w.podcast_feed_view_controls.front(), w.task_label);
    EXPECT_EQ(w.episode_filter_choice->GetStringSelection(), "All episodes");
    // The four are those the filter's help text gives keys for: all, played, unplayed and in
    // progress.
    EXPECT_EQ(w.episode_filter_choice->GetCount(), 4u);
    // Hidden but still built and filled, so its selection can be read from the settings like the
    // others.
    EXPECT_FALSE(w.cd_method_choice->IsShown());
    EXPECT_FALSE(w.cd_method_label->IsShown());
    for (wxWindow* control : w.cd_album_metadata_controls) EXPECT_FALSE(control->IsShown());
    for (wxWindow* control : w.cd_track_metadata_controls) EXPECT_FALSE(control->IsShown());
    EXPECT_FALSE(w.folder_playback_panel->IsShown());
    EXPECT_EQ(w.folder_playback_panel->GetParent(), w.audio_panel);
    // Being the last child means being created last, which puts the panel's controls after the
    // rest of the audio panel in keyboard order.
    EXPECT_EQ(w.audio_panel->GetChildren().back(), w.folder_playback_panel);
    EXPECT_EQ(w.search_text->GetHint(), "Type station name or category");
    EXPECT_EQ(w.sound_session_volume_slider->GetValue(), 100);
    EXPECT_EQ(w.sound_recording_volume_slider->GetValue(), 100);
    EXPECT_EQ(w.episode_notes_text->GetMinSize().GetHeight(), 150);
    EXPECT_EQ(w.cd_status_text->GetLabel(), "");
    // An assertion that ends the test, because the loop uses one index for both sequences and
    // would run past the shorter one.
    ASSERT_EQ(w.jaws_sound_buttons.size(), JAWS_SOUND_SCRIPT_ACTIONS.size());
    for (std::size_t i = 0; i < w.jaws_sound_buttons.size(); ++i) {
        EXPECT_EQ(w.jaws_sound_buttons[i]->GetLabel(), JAWS_SOUND_SCRIPT_ACTIONS[i].label);
        EXPECT_EQ(w.jaws_sound_buttons[i]->jaws_script_name,
                  JAWS_SOUND_SCRIPT_ACTIONS[i].script_name);
    }
    // Ends the test on a null status bar, which the next line would otherwise dereference.
    ASSERT_NE(w.frame->GetStatusBar(), nullptr);
    EXPECT_EQ(w.frame->GetStatusBar()->GetFieldsCount(), 1);
}

TEST(MainControlsGui, ChoicesStartFromTheSettingsOrTheirFallBacks) {
    struct Case {
        const char* key;
        nlohmann::ordered_json stored;  // null: the key is missing
        wxChoice* MainWindowControls::*choice;
        const char* shown;
    };
    // A stored value counts only if it matches an entry exactly: "shuffle" in lower case gives
    // "Sequential". A number in place of a string and a missing key also give the fallback instead
    // of an error.
    const Case cases[] = {
        {"playlist_order", "Shuffle", &MainWindowControls::playlist_order_choice, "Shuffle"},
        {"playlist_order", "Repeat", &MainWindowControls::playlist_order_choice, "Repeat"},
        {"playlist_order", "shuffle", &MainWindowControls::playlist_order_choice, "Sequential"},
        {"playlist_order", "Random", &MainWindowControls::playlist_order_choice, "Sequential"},
        {"playlist_order", 2, &MainWindowControls::playlist_order_choice, "Sequential"},
        {"playlist_order", nullptr, &MainWindowControls::playlist_order_choice, "Sequential"},
        {"cd_import_format", "WAV", &MainWindowControls::cd_format_choice, "WAV"},
        {"cd_import_format", "OGG Vorbis 192K", &MainWindowControls::cd_format_choice,
         "OGG Vorbis 192K"},
        {"cd_import_format", "MP3 96K", &MainWindowControls::cd_format_choice, "MP3 192K"},
        {"cd_import_format", nullptr, &MainWindowControls::cd_format_choice, "MP3 192K"},
        {"cd_import_backend", "fre:ac native, experimental", &MainWindowControls::cd_method_choice,
         "iTunes"},
        {"cd_import_backend", nullptr, &MainWindowControls::cd_method_choice, "iTunes"},
    };
    for (const auto& c : cases) {
        // dump writes the value as JSON, so text appears in quotes, the number 2 bare and a
        // missing key as null, which tells the fallback cases apart in a failure message.
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.dump());
        Window w(settings_with(c.key, c.stored));
        // The parentheses are required, because `->` binds tighter than `.*`.
        EXPECT_EQ((w.*c.choice)->GetStringSelection(), c.shown);
    }
    // The full list shows why "MP3 96K" falls back: it isn't an entry. It also shows that the
    // fallback "MP3 192K" is the second entry, so selecting index 0 would not do.
    Window listed;
    std::vector<std::string> formats;
    for (const auto& f : listed.cd_format_choice->GetStrings()) formats.push_back(f.utf8_string());
    EXPECT_EQ(formats, (std::vector<std::string>{"MP3 128K", "MP3 192K", "MP3 320K", "WAV", "FLAC",
                                                 "M4A AAC 192K", "OGG Vorbis 192K"}));
}

TEST(MainControlsGui, TheOutputFolderIsTheSettingElseTheImportsFolderUnderMusic) {
    {
        // The stored path must reach the field unchanged.
        Window w(settings_with("cd_import_folder", "/srv/music/cds"));
        EXPECT_EQ(w.cd_output_folder_text->GetValue(), "/srv/music/cds");
    }
    Window w(settings_with("cd_import_folder", nullptr));
    const std::string folder = w.cd_output_folder_text->GetValue().utf8_string();
    // The expected path is put together from HOME at run time, so it holds for whichever home
    // directory the tests are given. With HOME at /tmp/h it is /tmp/h/Music/Quilmo CD Imports.
    EXPECT_EQ(folder,
              (std::filesystem::path(getenv("HOME")) / "Music" / "Quilmo CD Imports").string());
}

TEST(MainControlsGui, TenThousandRowsFillAListAtOnce) {
    Window w;
    // The list has to be on screen first, so that the time measured includes the work a visible
    // list causes.
    w.show_only(w.radio_panel);
    wxArrayString rows;
    // The strings are made before the clock starts, so formatting them isn't counted.
    for (int i = 0; i < 10000; ++i) rows.Add(wxString::Format("Station %d - Category", i));
    const auto start = std::chrono::steady_clock::now();
    w.station_list->Set(rows);
    // Lies inside the measured time on purpose: work that Set leaves to the event loop is counted
    // too, at the price of the pump's own 20 ms or so.
    pump(20ms);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // The type of count() varies between platforms, so it is cast to match %lld.
    fprintf(stderr, "10,000 rows into the station list: %lld ms\n", static_cast<long long>(ms));
    EXPECT_EQ(w.station_list->GetCount(), 10000u);
    // Unloaded here: about 750 ms, 300 ms of it GTK's own row inserts and the rest
    // the accessibility bridge announcing each row; the bound leaves room for load.
    EXPECT_LT(ms, 4000);
}

// ---- context help --------------------------------------------------------------

TEST(MainHelpGui, EachControlGivesItsOwnText) {
    // The frame is never shown, since the help is looked up by the control's pointer and needs no
    // real focus.
    Window w;
    // Some controls share a text on purpose, such as the CD artist and album fields, or the start
    // and stop buttons for loop-back recording.
    const std::pair<wxWindow*, const char*> cases[] = {
        {w.task_choice, "This is the Task combo box."},
        {w.category_choice, "This is the Radio category list."},
        {w.search_text,
         "This is the Radio search field. Type part of a station name and press "
         "Enter to search Quilmo recommended stations and online directories. "
         "Press Control+F to return to Find."},
        {w.station_list, "This is the Radio station list."},
        {w.open_stream_url_button,
         "This is the Open stream URL button. Press Enter or Space to "
         "type or paste a direct radio stream URL and play it "
         "temporarily. The stream is not added to favourites or the "
         "station directory."},
        {w.check_new_podcasts_button,
         "This button checks podcast feeds for new episodes. Press "
         "Enter or Space to start the check. When feeds with new "
         "episodes are found, focus moves to that list."},
        {w.podcast_list, "This is the Podcast feeds list."},
        {w.episode_search_text,
         "This is the Search episodes field. Type text to find episodes "
         "in the current feed, then press Enter. The matching episodes "
         "appear in the episode list."},
        {w.episode_filter_choice, "This is the Episode filter combo box."},
        {w.episode_list, "This is the Podcast episodes list."},
        {w.episode_notes_text, "This is the Show notes edit field."},
        {w.play_episode_button,
         "This is the Play episode button. Press Enter or Space to play "
         "the selected podcast episode."},
        {w.download_episode_button,
         "This is the Save Episode Permanently to File button. Press "
         "Enter or Space to save the selected podcast episode in "
         "your saved podcast folder."},
        {w.download_episode_range_button,
         "This is the Save Multiple Episodes button. Press Enter "
         "or Space to choose a range of episodes from this feed "
         "to save permanently. Results appear in an edit field "
         "in the save dialog."},
        {w.transcribe_episode_button,
         "This is the Transcribe episode button. Press Enter or "
         "Space to send the selected podcast episode to the "
         "transcription service. Progress is announced while the "
         "transcript is being prepared. When it is ready, the "
         "transcript opens in a read only edit field."},
        {w.playlist_list, "This is the Playlists list."},
        {w.track_list, "This is the Tracks list."},
        {w.folder_playback_list, "This is the folder playback track list."},
        {w.folder_playback_back_button, "This is the Back to Audio and Playlists button."},
        {w.playlist_order_choice,
         "This is the Playlist order combo box. Choose Sequential, "
         "Shuffle, or Repeat. The setting controls how tracks advance "
         "while playing a playlist."},
        {w.cd_method_choice, "This is the CD import method control."},
        {w.cd_drive_choice, "This is the Audio CD drive control."},
        {w.cd_artist_text, "This field is used for folder naming and final audio tags."},
        {w.cd_album_text, "This field is used for folder naming and final audio tags."},
        {w.cd_track_list, "This is the CD tracks list."},
        {w.cd_track_artist_text, "This field edits the currently selected CD track."},
        {w.cd_track_title_text, "This field edits the currently selected CD track."},
        {w.cd_format_choice, "This is the CD output format control."},
        {w.cd_output_folder_text, "This is the CD output folder field."},
        {w.cd_import_button, "This is the Import CD button."},
        {w.sound_playback_list, "This is the Sound Control output devices list."},
        {w.sound_session_list, "This is the Application output volumes list."},
        {w.sound_session_volume_slider, "This is the selected application output volume."},
        {w.sound_media_output_choice,
         "This combo box chooses the output device used by Quilmo Media Centre."},
        {w.sound_recording_list, "This is the Sound Control recording input devices list."},
        {w.sound_recording_volume_slider, "This is the selected recording input level."},
        {w.sound_start_loopback_button, "These controls manage loop-back recording."},
        {w.sound_stop_loopback_button, "These controls manage loop-back recording."},
        {w.play_button, "This is the Play button."},
        {w.recording_schedules_button, "This is the Scheduled recordings button."},
        {w.cd_close_button, "This is the Close button."},
    };
    for (const auto& [control, line] : cases) {
        // "Radio" is passed for every control, even those of other tasks. The first line must
        // therefore come from the control and not from the task.
        const std::string help = context_help_text(w, control, "Radio", false);
        // Only the first line is compared, but the whole text is printed on failure.
        EXPECT_EQ(first_line(help), line) << help;
    }
    // Whole texts where the lines after the first differ by control.
    EXPECT_EQ(context_help_text(w, w.folder_playback_move_up_button, "Audio and Playlists", false),
              "This is the Move up button.\n\nPress Enter or Space to activate it.\n"
              "Escape returns to the main Audio and Playlists area.");
    // The plain form of a button's help: its name, a blank line and how to press it. The folder
    // view's button above adds a line on Escape to this same form.
    EXPECT_EQ(context_help_text(w, w.stop_button, "Radio", false),
              "This is the Stop button.\n\nPress Enter or Space to activate it.");
    EXPECT_EQ(context_help_text(w, w.episode_filter_choice, "Podcasts", false),
              "This is the Episode filter combo box.\n"
              "It changes which episodes are shown for the open podcast feed.\n\n"
              "Up Arrow moves to the previous filter.\nDown Arrow moves to the next filter.\n"
              "Control+1 shows all episodes.\nControl+2 shows played episodes.\n"
              "Control+3 shows unplayed episodes.\nControl+4 shows episodes in progress.");
}

TEST(MainHelpGui, JawsButtonsTellWhatTheirScriptDoes) {
    Window w;
    // Matched to the buttons by index, so a new or moved JAWS action needs its sentence at the
    // same position here.
    const char* const actions[] = {
        "route JAWS speech toward the left audio channel.",
        "route JAWS speech toward the right audio channel.",
        "restore normal centred JAWS sound balance.",
        "move JAWS output to the next available sound card.",
        "move JAWS output to the previous available sound card.",
        "change whether JAWS lowers other audio while speaking.",
    };
    for (std::size_t i = 0; i < w.jaws_sound_buttons.size(); ++i)
        EXPECT_EQ(context_help_text(w, w.jaws_sound_buttons[i], "Sound Control", false),
                  std::string("This is the ") + JAWS_SOUND_SCRIPT_ACTIONS[i].label +
                      " button.\n\nPress Enter or Space to " + actions[i]);
}

TEST(MainHelpGui, TheStationListSaysWhenFavouritesAreShown) {
    Window w;
    const std::string plain = context_help_text(w, w.station_list, "Radio", false);
    // Takes the text after the last line break. Were there none, rfind would give npos, which
    // wraps to 0 when 1 is added, and the whole text would be compared.
    EXPECT_EQ(plain.substr(plain.rfind('\n') + 1), "Alt+C returns to categories.");
    // The last argument says that favourites are on show. The result is then compared with the
    // plain text plus both additions, which fixes their order: the favourites note first, the
    // closing line after it.
    const std::string shown = quilmo::shell::with_help_footer(
        context_help_text(w, w.station_list, "Radio", true), media_help());
    EXPECT_EQ(shown, plain +
                         "\n\nYou are currently viewing favourites.\n\n"
                         "Press Escape to close this window.");
}

TEST(MainHelpGui, AnythingElseGivesTheTaskText) {
    Window w;
    // "CD Import" has its own area text although the task chooser doesn't list it, so the name is
    // passed in directly.
    const std::pair<const char*, const char*> tasks[] = {
        {"Podcasts", "This is the Podcasts area."},
        {"Audio and Playlists", "This is the Audio and Playlists area."},
        {"Sound Control",
         "This is Sound Control. It gives accessible controls for output devices, application "
         "volumes, Media Centre output routing, recording input devices, loop-back recording, "
         "and JAWS sound controls."},
        {"CD Import", "This is the CD Import area."},
        {"Radio", "This is the Radio area."},
    };
    for (const auto& [task, line] : tasks) {
        SCOPED_TRACE(task);
        // No focus at all, a label, a panel and a status text: none has help of its own. The sound
        // panel is tried under every task, which shows that the task name decides and not the
        // panel holding the focus.
        const std::vector<wxWindow*> unlisted = {nullptr, w.feeds_label, w.sound_panel,
                                                 w.cd_status_text};
        for (wxWindow* focus : unlisted)
            EXPECT_EQ(first_line(context_help_text(w, focus, task, false)), line);
    }
    // With nothing selected the answer is the first task, not an empty name.
    EXPECT_EQ(chosen_task(w), "Radio");
    // Index 3 is the fourth entry. Setting a wxChoice from code sends no selection event, so
    // chosen_task must read the chooser itself and can't rely on a handler having run.
    w.task_choice->SetSelection(3);
    EXPECT_EQ(chosen_task(w), "Sound Control");
}

}  // namespace
