// Playing and saving podcast episodes against a loopback feed and audio server:
// streaming, temporary copies downloaded once (a second request joins the first),
// keeping a copy with its marks, and saving a range of numbered files.
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/podcast_downloads.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/podcast_episodes_task.h"
#include "mediacentre/mainwindow/podcast_feeds_task.h"
#include "mediacentre/mainwindow/podcast_range_dialog.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "mediacentre/player/media_keys.h"
#include "mediacentre/player/playback_routing.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"

using quilmo::shell::testing::last_said;

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using quilmo::media::testing::LoopbackServer;
using quilmo::media::testing::read_bytes;
using quilmo::media::testing::write_bytes;
using shell::testing::wait_until;

namespace {

// What the main window handed to playback.
struct PlayedItem {
    Station station;
    // True when suppress_next_start_message_once() was called since the play before this one.
    bool silent_start;
};

// Records plays in the fixture's vector instead of starting a player. The factory set in SetUp()
// hands it to the window, so a test reads from `played` which stations were handed over, in what
// order, and whether their start message was held back.
class RecordingPlayback : public PendingMainWindowTasks {
  public:
    explicit RecordingPlayback(std::vector<PlayedItem>* played)
        : PendingMainWindowTasks([](const std::string&) {}, [] {}), played_(played) {}
    bool play_station(const Station& station, bool take_focus) override {
        EXPECT_TRUE(take_focus);
        // The pending flag is stored with the station and then cleared, so one suppress call marks
        // one play and the next play counts as spoken again.
        played_->push_back({station, silent_});
        silent_ = false;
        return true;
    }
    void suppress_next_start_message_once() override { silent_ = true; }

  private:
    // Not owned. It points at the fixture's `played`, which has to outlive the window's tasks.
    std::vector<PlayedItem>* played_;
    bool silent_ = false;
};

// Runs a real main window against a local server and a scheduler the test turns by hand. The
// server's handlers work on other threads and share the mutex-guarded fields with the test, while
// workers' results reach the window when the test runs the posted work.
class EpisodePlay : public ::testing::Test {
  protected:
    // The order matters: the data paths must point at the fresh folder before a file is written or
    // read, and the factory must be in place before open_feed() builds the window.
    void SetUp() override {
        shell::testing::print_wx_asserts();
        folder = quilmo::media::testing::fresh_folder("podcast-play");
        update_data_paths(folder);
        set_main_window_tasks_factory([this](MainFrame&, shell::Scheduler&) {
            return std::make_unique<RecordingPlayback>(&played);
        });
        // Items newest first, as feeds list them.
        web.server().Get("/loop.xml", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            std::string items;
            // Counts down, so with three episodes row 0 of the list is "Episode 3".
            for (int i = episodes; i >= 1; --i)
                items += "<item><title>" + title(i) + "</title><enclosure url=\"" + audio(i) +
                         "\" type=\"audio/mpeg\"/></item>";
            res.set_content(
                "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Loop "
                "Cast</title>" +
                    items + "</channel></rss>",
                "application/rss+xml");
        });
        web.server().Get(R"(/ep(\d+)\.mp3)",
                         [this](const httplib::Request& req, httplib::Response& res) {
                             std::unique_lock lock(mutex);
                             const std::string path = req.path;
                             // Counted and announced before the hold, so a test can wait for the
                             // request to arrive while its answer is still held back.
                             ++hits[path];
                             held.notify_all();
                             // Waiting gives the mutex up, which lets the test change `hold`
                             // meanwhile. The ten seconds bound the wait if a test ends without
                             // releasing it.
                             held.wait_for(lock, 10s, [&] { return !hold; });
                             if (missing.count(std::stoi(req.matches[1]))) {
                                 res.status = 404;
                                 return;
                             }
                             // The body names the path, so a saved file shows which episode it
                             // came from: episode 3 gives "AUDIO /ep3.mp3".
                             res.set_content("AUDIO " + path, "audio/mpeg");
                         });
        web.start();
        write_bytes(folder / "settings.json",
                    ordered_json{{"maker_server_url", "http://127.0.0.1:9"}}.dump());
        write_bytes(folder / "radio_stations.json", "[]");
        // The stored title is "Loop" while the channel calls itself "Loop Cast". The two differ so
        // that the tests can tell which one a row, a station or a folder name uses.
        write_bytes(
            folder / "podcasts.json",
            ordered_json::array({{{"title", "Loop"}, {"url", web.url("/loop.xml")}}}).dump());
    }
    void TearDown() override {
        {
            // A download still held would otherwise keep its handler waiting out its time limit
            // while the window closes.
            std::lock_guard lock(mutex);
            hold = false;
        }
        held.notify_all();
        quilmo::media::testing::close_for_good(frame);
        // The factory captured this fixture by pointer, so it must be gone before the fixture is.
        set_main_window_tasks_factory(nullptr);
    }

    // Gives the override in `titles` if there is one, else "Episode N". The feed handler calls it
    // too, so an override has to be set before the feed is read.
    std::string title(int i) const {
        const auto named = titles.find(i);
        return named != titles.end() ? named->second : "Episode " + std::to_string(i);
    }
    std::string audio(int i) const { return web.url("/ep" + std::to_string(i) + ".mp3"); }
    // An episode that was not requested reads as 0, because the map lookup inserts a zero. It
    // takes the mutex itself, so it must not be called while the test holds that lock.
    int hits_of(int i) {
        std::lock_guard lock(mutex);
        return hits["/ep" + std::to_string(i) + ".mp3"];
    }

    // Opens the window with the start's check done and the feed's episodes shown.
    MainFrame& open_feed(ordered_json settings = ordered_json::object()) {
        // This write replaces the whole settings file from SetUp(), so the local address has to be
        // put in again next to the test's own settings.
        settings["maker_server_url"] = "http://127.0.0.1:9";
        write_bytes(folder / "settings.json", settings.dump());
        // The weak reference does not own the window; it becomes null when the window is
        // destroyed, and close_for_good() ends it.
        frame = new MainFrame(false, speaker, scheduler);
        EXPECT_TRUE(quilmo::media::testing::show_active(*frame));
        frame->show_task("Podcasts");
        // The check's end arrives as posted work, so without running the scheduler here the flag
        // would stay set until the wait times out.
        EXPECT_TRUE(wait_until([&] {
            scheduler.run_posted();
            return !frame->podcasts->podcast_new_check_in_progress;
        }));
        // Drops what the start's check counted, so a count of new episodes seen later in the feed
        // row comes from loading the feed below.
        frame->podcasts->podcast_new_counts.clear();
        frame->podcasts->populate_podcast_feeds();
        frame->podcast_list->SetSelection(0);
        frame->episodes->on_refresh_episodes();
        EXPECT_TRUE(settled([&] { return !frame->episodes->loading_episodes(); }));
        return *frame;
    }
    // Matches the whole row text, so a row that carries a suffix such as ", 30 percent played" is
    // not found by its bare title. wxWidgets sends no selection event for this call.
    void select(const std::string& episode_title) {
        frame->episode_list->SetStringSelection(wxString::FromUTF8(episode_title));
    }
    // Runs the worker's posted results until `done` holds.
    bool settled(const std::function<bool()>& done) {
        // Posted work runs before `done` is asked, so a result that has just come in counts at
        // once. Work with a delay is a separate matter and needs scheduler.advance().
        return wait_until([&] {
            scheduler.run_posted();
            return done();
        });
    }
    std::string status() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    ordered_json saved_settings() const {
        return ordered_json::parse(read_bytes(folder / "settings.json"));
    }
    ordered_json saved_seen() const {
        return ordered_json::parse(read_bytes(folder / "seen_episodes.json"));
    }
    // Named after the stored feed title "Loop", not the channel's "Loop Cast".
    fs::path saved_folder() const { return folder / "Downloads" / "Loop"; }

    fs::path folder;
    LoopbackServer web;
    std::mutex mutex;
    // Used in both directions: a handler signals that a request has come, and the test signals
    // that `hold` was lifted. The waits therefore check a condition instead of trusting a wake-up.
    std::condition_variable held;
    bool hold = false;
    std::map<std::string, int> hits;
    // Numbers of the episodes whose audio is answered with 404.
    std::set<int> missing;
    std::map<int, std::string> titles;
    int episodes = 3;
    std::vector<PlayedItem> played;
    // Declared before the speaker, whose output writes into it, so it is destroyed after the
    // speaker.
    std::vector<std::string> said;
    shell::ManualScheduler scheduler;
    shell::Speaker speaker{quilmo::media::testing::quiet_speech(),
                           nullptr,
                           {},
                           std::make_unique<shell::testing::RecordingOutput>(&said)};
    shell::testing::RecordingPrompts prompts;
    wxWeakRef<MainFrame> frame;
};

TEST_F(EpisodePlay, SubscribingListsTheFeedsEpisodesAndBothViewsPassTheAccessibilityCheck) {
    // Starts without feeds, so the one row counted later must come from the subscription.
    write_bytes(folder / "podcasts.json", "[]");
    MainFrame& f = open_feed();
    f.podcast_list->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(f.podcast_list));
    // Set up before the key is sent, because the prompt is modal and somebody has to answer it
    // once it opens.
    shell::testing::DialogScript typed(
        {shell::testing::DialogScript::on<TextPromptDialog>([&](TextPromptDialog& d) {
            EXPECT_TRUE(shell::testing::wait_focus(d.text));
            d.text->ChangeValue(wxString::FromUTF8(web.url("/loop.xml")));
            shell::testing::send_keys("Return");
        })});
    shell::testing::send_keys("alt+a");
    // The prompt closing is not the end of the add: the feed is then read on a worker, so both
    // ends are awaited.
    ASSERT_TRUE(settled([&] { return typed.finished() && !f.podcasts->adding_podcast(); }));
    ASSERT_EQ(f.podcast_list->GetCount(), 1u);
    EXPECT_EQ(shell::testing::atspi_names_check("Quilmo Media Centre"), 0);
    f.podcast_list->SetSelection(0);
    f.episodes->on_refresh_episodes();
    ASSERT_TRUE(settled([&] { return !f.episodes->loading_episodes(); }));
    EXPECT_EQ(last_said(said), "3 episodes for Loop Cast.");
    ASSERT_EQ(f.episode_list->GetCount(), 3u);
    EXPECT_EQ(f.episode_list->GetString(0), "Episode 3");
    EXPECT_EQ(shell::testing::atspi_names_check("Quilmo Media Centre"), 0);
    // One Enter in the list plays the selected episode once.
    f.episode_list->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(f.episode_list));
    shell::testing::send_keys("Return");
    ASSERT_TRUE(wait_until([&] { return !played.empty(); }));
    // Leaves time for a second play from the same Enter to show up before the count is checked.
    shell::testing::pump(200ms);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].station.name, "Episode 3");
}

// One window goes through all the stages, so the counts run on: `played` grows from 1 to 4 and
// then stays there, and episode 3 is requested once for its copy and once more after the copy was
// emptied.
TEST_F(EpisodePlay, PlayingStreamsOrPlaysATemporaryCopyThatIsDownloadedOnce) {
    // Only the first episode was seen before: the others are new once the feed opens.
    MainFrame& f = open_feed({{"seen_episodes", {{web.url("/loop.xml"), {audio(1)}}}}});
    // Three episodes less the one already seen gives two new ones.
    EXPECT_EQ(f.podcast_list->GetString(0), "Loop, 2 new episodes");

    // Streaming: the address goes to playback as it is, and the episode is seen.
    select("Episode 2");
    f.episodes->on_episode_key(WXK_NUMPAD_ENTER, 0);
    // Checked without waiting: a streamed episode is handed over within the key's own call.
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].station, (Station{"Episode 2", "Loop Cast", audio(2), "Podcast"}));
    EXPECT_FALSE(played[0].silent_start);
    // The record given in settings.json is read back from seen_episodes.json, with the newly
    // played address after the older one.
    EXPECT_EQ(saved_seen()[web.url("/loop.xml")], ordered_json::array({audio(1), audio(2)}));
    EXPECT_EQ(f.podcast_list->GetString(0), "Loop, 1 new episode");
    EXPECT_EQ(f.episodes->get_selected_episode()->title, "Episode 2");

    // From a copy: a second request while the first download runs joins it.
    f.user_data["podcast_download_before_playing"] = true;
    {
        // Held so that the first download is certainly unfinished when the second request is made.
        std::lock_guard lock(mutex);
        hold = true;
    }
    select("Episode 3");
    f.episodes->on_play_episode();
    EXPECT_EQ(status(), "Preparing Episode 3 for playback.");
    EXPECT_EQ(last_said(said), "Preparing podcast for playback.");
    {
        std::unique_lock lock(mutex);
        // Reads the map directly because the lock is already held here; hits_of() would try to
        // take the same mutex again.
        ASSERT_TRUE(held.wait_for(lock, 5s, [&] { return hits["/ep3.mp3"] == 1; }));
    }
    // The second request takes another route, the main play command, and must still end up in the
    // download already running.
    f.run_main_operation("on_play", "Play selected item");
    {
        std::lock_guard lock(mutex);
        hold = false;
    }
    held.notify_all();
    // Two requests lead to one more play, from 1 to 2, and the hit count below shows that they
    // shared one download.
    ASSERT_TRUE(settled([&] { return played.size() == 2; }));
    const fs::path copy = podcast_cache_destination(*f.episodes->get_selected_episode());
    EXPECT_EQ(played[1].station, (Station{"Episode 3", "Loop Cast", copy.string(), "Podcast"}));
    // Unlike the streamed play above, this one had its start message held back; the preparing
    // message was already spoken.
    EXPECT_TRUE(played[1].silent_start);
    EXPECT_EQ(read_bytes(copy), "AUDIO /ep3.mp3");
    EXPECT_EQ(status(), "Playing Episode 3.");
    EXPECT_EQ(hits_of(3), 1);
    EXPECT_TRUE(f.episodes->pending_copy_plays.empty());
    EXPECT_EQ(f.podcast_list->GetString(0), "Loop");

    // Played again within the week it starts at once from the copy; an empty copy
    // is fetched again.
    f.episodes->on_play_episode();
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(hits_of(3), 1);
    // An empty file must not count as a usable copy, so the hits go from 1 to 2.
    write_bytes(copy, "");
    f.episodes->on_play_episode();
    ASSERT_TRUE(settled([&] { return played.size() == 4; }));
    EXPECT_EQ(hits_of(3), 2);

    // The player files the copy's marks under the episode's own key.
    auto routing = make_playback_routing(f, scheduler);
    // A cast to a reference throws if the routing is of another type, so the test would stop here
    // rather than use a null host.
    auto& host = dynamic_cast<PlaybackRouting&>(*routing);
    const SourceUrlLookup lookup = [&](const std::string& key) {
        return host.podcast_cache_source_url(key);
    };
    // The station holds a path to a local file, but the lookup leads back to the episode's
    // address, so marks made on the copy and on the stream share one key.
    EXPECT_EQ(current_bookmark_key(played[1].station, lookup),
              PodcastEpisodesTask::episode_media_position_key(*f.episodes->get_selected_episode()));
    // Progress the player saves reaches the list through the same host.
    host.update_podcast_progress_display(audio(3), 30);
    EXPECT_EQ(f.episode_list->GetStringSelection(), "Episode 3, 30 percent played");

    // A failed copy download plays nothing and leaves no partial file.
    missing = {1};
    select("Episode 1");
    f.episodes->on_play_episode();
    ASSERT_TRUE(settled([&] { return !prompts.shown.empty(); }));
    EXPECT_TRUE(prompts.shown.back().first.starts_with("Could not prepare podcast for playback. "))
        << prompts.shown.back().first;
    EXPECT_EQ(played.size(), 4u);
    EXPECT_FALSE(fs::exists(podcast_cache_destination(*f.episodes->get_selected_episode())));

    // A copy that arrives after the window has closed for good is not played.
    missing.clear();
    {
        std::lock_guard lock(mutex);
        hold = true;
    }
    f.episodes->on_play_episode();
    {
        std::unique_lock lock(mutex);
        // The failed attempt above was the first hit, so this request is the second.
        ASSERT_TRUE(held.wait_for(lock, 5s, [&] { return hits["/ep1.mp3"] == 2; }));
        // The flag is lifted here but the handler is notified after the close, so that the audio
        // arrives when the window has gone.
        hold = false;
    }
    // The routing was built on this window, so it goes first.
    routing.reset();
    quilmo::media::testing::close_for_good(frame);
    held.notify_all();
    // The window can no longer supply the selected episode. Title and address are enough to work
    // out the same cache path.
    const fs::path late =
        podcast_cache_destination(PodcastEpisode{.title = "Episode 1", .audio_url = audio(1)});
    ASSERT_TRUE(wait_until([&] { return fs::exists(late); }));
    // Runs whatever the finished download posted; none of it may start a play.
    scheduler.run_posted();
    EXPECT_EQ(played.size(), 4u);
}

TEST_F(EpisodePlay, AnEpisodePlayedFromATemporaryCopyAndSavedKeepsItsBookmarks) {
    // Holds a colon, a slash and a question mark, each of which becomes an underscore in the file
    // name checked below.
    titles[1] = "Why: now/how?";
    MainFrame& f = open_feed({{"podcast_download_before_playing", true}});
    select(titles[1]);
    const PodcastEpisode episode = *f.episodes->get_selected_episode();
    f.episodes->on_play_episode();
    ASSERT_TRUE(settled([&] { return played.size() == 1; }));
    // What the player keeps for the copy, under the keys it reads.
    const std::string episode_key = PodcastEpisodesTask::episode_media_position_key(episode);
    const ordered_json marks = ordered_json::array({{{"name", "Guest"}, {"time", 61000}}});
    const ordered_json notes =
        ordered_json::array({{{"id", "a1"}, {"name", "Quote"}, {"text", "x"}, {"time", 9}}});
    f.user_data["media_bookmarks"][episode_key] = marks;
    // The notes are filed under the copy's own file key, the bookmarks and position under the
    // episode's key. Saving has to gather the marks from both.
    f.user_data["media_notes"]
               [PodcastEpisodesTask::episode_local_file_key(played[0].station.stream_url)] = notes;
    f.user_data["media_positions"][episode_key] = 75000;

    f.episodes->run_episode_status_entry("Save Episode Permanently");
    const fs::path saved = saved_folder() / "Why_ now_how_.mp3";
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(read_bytes(saved), "AUDIO /ep1.mp3");
    // Still one request: the saved file was made from the temporary copy, not downloaded again.
    EXPECT_EQ(hits_of(1), 1);
    scheduler.advance(200ms);
    EXPECT_EQ(last_said(said), "Podcast episode saved.");
    // Played later as a file, the player looks under this key.
    const auto file_key = current_bookmark_key(Station{"", "", saved.string(), "Audio File"}, {});
    ASSERT_TRUE(file_key);
    const ordered_json stored = saved_settings();
    EXPECT_EQ(stored["media_bookmarks"][*file_key], marks);
    EXPECT_EQ(stored["media_notes"][*file_key], notes);
    EXPECT_EQ(stored["media_positions"][*file_key], 75000);

    // Saving again gives a second file; a settings file that cannot be written is
    // reported, not called a success.
    f.run_main_operation("on_download_episode", "Save episode permanently");
    // The name is taken by the first save, so a number is added and the earlier file is kept.
    EXPECT_TRUE(fs::exists(saved_folder() / "Why_ now_how_ 2.mp3"));
    fs::remove(folder / "settings.json");
    // A folder with something in it now has the settings file's name, so writing the settings
    // fails.
    fs::create_directories(folder / "settings.json" / "blocked");
    // Lets the delayed success message of the save before be spoken now; otherwise it could land
    // after the clear and be mistaken for this save's.
    scheduler.advance(200ms);
    said.clear();
    f.episodes->on_download_episode();
    scheduler.advance(200ms);
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_TRUE(prompts.shown.back().first.starts_with("Could not save podcast episode. "))
        << prompts.shown.back().first;
    EXPECT_TRUE(std::find(said.begin(), said.end(), "Podcast episode saved.") == said.end());
    fs::remove_all(folder / "settings.json");

    // Without a copy the episode is downloaded straight to its place (on a worker, Alt+F
    // in the list), or the failure shown.
    const auto save_with_keys = [&](const std::string& episode) {
        select(episode);
        f.episode_list->SetFocus();
        ASSERT_TRUE(shell::testing::wait_focus(f.episode_list));
        // Speech and message boxes are counted together, so the wait below ends on success and on
        // failure alike. It asks for at least two new entries: from 5 it waits for 7.
        const std::size_t before = said.size() + prompts.shown.size();
        shell::testing::send_keys("alt+f");
        ASSERT_TRUE(settled([&] {
            return said.size() + prompts.shown.size() > before + 1 &&
                   !f.episodes->saving_episodes();
        }));
    };
    save_with_keys("Episode 2");
    EXPECT_EQ(last_said(said), "Episode saved.");
    EXPECT_EQ(status(), "Saved to " + (saved_folder() / "Episode 2.mp3").string() + ".");
    missing = {3};
    save_with_keys("Episode 3");
    EXPECT_TRUE(prompts.shown.back().first.starts_with("Could not save episode. "))
        << prompts.shown.back().first;
    EXPECT_FALSE(fs::exists(saved_folder() / "Episode 3.mp3"));
}

TEST_F(EpisodePlay, ARangeOfTwentyFiveEpisodesSavesNumberedFilesWithSafeNames) {
    // Twenty-five episodes give two full ranges of ten and a last one of five.
    episodes = 25;
    titles[3] = "Part 3: A/B?";
    missing = {22};
    MainFrame& f = open_feed();

    // Saves the range in row `row` inside the modal dialog, then closes it.
    std::vector<std::string> labels, results;
    // The dialog is modal and blocks the code that opened it, so a poller does the work from
    // inside its event loop. Returning false asks for another turn, and true ends the polling.
    auto save_range = [&](int row) {
        bool started = false;
        // After five seconds the poller goes on without the focus, and the check on the focus
        // below reports it instead of the poll running to its limit.
        const auto focus_deadline = std::chrono::steady_clock::now() + 5s;
        auto poller = std::make_unique<shell::testing::Poller>(
            [&, row] {
                // The program creates the dialog itself, so it is looked up among the open
                // windows.
                for (wxWindow* window : wxTopLevelWindows) {
                    auto* d = dynamic_cast<PodcastEpisodeRangeDownloadDialog*>(window);
                    if (!d || !d->IsModal()) continue;
                    // The focus lands a moment after the dialog is up on a loaded desktop.
                    if (!started && wxWindow::FindFocus() != d->range_list &&
                        std::chrono::steady_clock::now() < focus_deadline)
                        return false;
                    if (!started) {
                        labels.clear();
                        for (const auto& l : d->range_list->GetStrings())
                            labels.push_back(l.utf8_string());
                        EXPECT_EQ(wxWindow::FindFocus(), d->range_list);
                        EXPECT_EQ(shell::testing::atspi_names_check("Save Podcast Episodes"), 0);
                        d->range_list->SetSelection(row);
                        // Selecting a row in code sends no event, so the handler is called by hand
                        // to take over the range.
                        d->on_range_selected();
                        d->on_download();
                        started = true;
                        // Escape and Close keep the dialog while saving.
                        EXPECT_TRUE(d->on_key(WXK_ESCAPE, 0));
                        d->on_close();
                        d->Close();
                        EXPECT_TRUE(d->IsModal());
                        EXPECT_EQ(last_said(said), "Episodes are still being saved.");
                        return false;
                    }
                    // The save reports through posted work, which has to be run from here while
                    // the dialog's loop is active, or `downloading` would not be seen to end.
                    scheduler.run_posted();
                    if (d->downloading) return false;
                    results = base::split_lines(d->results_text->GetValue().utf8_string());
                    // The window's own close request ends it once the save is over.
                    d->Close();
                    EXPECT_FALSE(d->IsModal());
                    return true;
                }
                return false;
            },
            [] {}, 30s);
        f.run_main_operation("on_download_episode_range", "Save multiple episodes");
        // The episodes are read on a worker; the dialog opens when they come.
        EXPECT_TRUE(settled([&] { return poller->done(); }));
        EXPECT_FALSE(poller->timed_out());
    };

    save_range(0);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Episodes 1 to 10, Episode 1 through to Episode 10",
                                        "Episodes 11 to 20, Episode 11 through to Episode 20",
                                        "Episodes 21 to 25, Episode 21 through to Episode 25"}));
    // The preview stays above the results.
    ASSERT_GE(results.size(), 12u);
    EXPECT_EQ(results[0], "Selected episodes:");
    EXPECT_EQ(results[3], "03. Part 3: A/B?");
    EXPECT_EQ(results[11], "Saving episodes 1 to 10.") << base::join(results, "\n");
    EXPECT_EQ(results.back(), "10 episodes saved. 0 failed.") << base::join(results, "\n");
    EXPECT_EQ(last_said(said), "10 episodes saved. 0 failed.");
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(saved_folder()))
        files.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected;
    // Numbers have two digits, as in "01 - Episode 1.mp3" and "10 - Episode 10.mp3".
    for (int i = 1; i <= 10; ++i)
        expected.push_back((i < 10 ? "0" : "") + std::to_string(i) + " - " +
                           (i == 3 ? std::string("Part 3_ A_B_") : title(i)) + ".mp3");
    EXPECT_EQ(files, expected);
    EXPECT_EQ(read_bytes(saved_folder() / "07 - Episode 7.mp3"), "AUDIO /ep7.mp3");

    // A failure is listed with its reason and the rest are still saved.
    save_range(2);
    EXPECT_TRUE(std::find(results.begin(), results.end(),
                          "Saved 21, Episode 21. Saved as 21 - Episode 21.mp3.") != results.end());
    EXPECT_TRUE(std::any_of(results.begin(), results.end(), [](const std::string& line) {
        return line.starts_with("Failed 22, Episode 22. ");
    }));
    EXPECT_EQ(results.back(), "4 episodes saved. 1 failed.");
    EXPECT_TRUE(fs::exists(saved_folder() / "25 - Episode 25.mp3"));
    EXPECT_FALSE(fs::exists(saved_folder() / "22 - Episode 22.mp3"));
}

}  // namespace
