// The Podcasts task's feed view against a loopback feed server: subscribing, the
// new-episode check across a restart, the new-feeds view, renaming and deleting.
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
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
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/podcast_episodes_task.h"
#include "mediacentre/mainwindow/podcast_feeds_task.h"
#include "mediacentre/mainwindow/podcast_range_dialog.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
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
using quilmo::media::testing::quiet_speech;
using quilmo::media::testing::when_shown;
using shell::testing::DialogScript;
using shell::testing::wait_until;

namespace {

// Answers the next text prompt with `value`, or cancels it.
std::unique_ptr<shell::testing::Poller> answer_prompt(std::optional<std::string> value) {
    // The callers keep the returned poller in a variable while the prompt is open, since the
    // command that opens the prompt does not return until it is answered.
    return when_shown<TextPromptDialog>([value](TextPromptDialog& dialog) {
        if (!value) return;
        dialog.text->ChangeValue(wxString::FromUTF8(*value));
        dialog.EndModal(wxID_OK);
    });
}

// Opens and closes real main windows over one data folder, so a second open() in a test acts as a
// restart. The server can hold its answers, which lets a test look at the window while a request
// is under way.
class PodcastFeeds : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        folder = quilmo::media::testing::fresh_folder("podcast-feeds");
        update_data_paths(folder);
        // The address names the feed: /loop.xml answers with the channel title "loop Cast", so a
        // test can make up feeds freely. The match keeps upper and lower case apart.
        web.server().Get(R"(/(\w+)\.xml)", [this](const httplib::Request& req,
                                                  httplib::Response& res) {
            std::unique_lock lock(mutex);
            ++fetches;
            // A far server: a held feed answers once the test lets it go.
            if (holding && std::string(req.matches[1]).starts_with("held")) {
                // `held` counts arrivals and `answered` counts departures, so 1 and 0 together
                // mean that one request is waiting right now.
                ++held;
                // The wait gives the mutex up, so the test can read the counters and lift the
                // hold. Fifteen seconds is the limit if it is not lifted.
                let_go.wait_for(lock, 15s, [&] { return !holding; });
                ++answered;
            }
            if (req.matches[1] == "broken") {
                res.status = 500;
                return;
            }
            std::string items;
            // Counts up, so "Episode 1" is row 0 in these tests.
            for (int i = 1; i <= episodes; ++i)
                items += "<item><title>Episode " + std::to_string(i) + "</title><enclosure url=\"" +
                         web.url("/ep" + std::to_string(i) + ".mp3") +
                         "\" type=\"audio/mpeg\"/></item>";
            res.set_content("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" +
                                std::string(req.matches[1]) + " Cast</title>" + items +
                                "</channel></rss>",
                            "application/rss+xml");
        });
        web.server().Get(R"(/ep(\d+)\.mp3)",
                         [this](const httplib::Request&, httplib::Response& res) {
                             std::unique_lock lock(mutex);
                             // Audio is held for any episode, whereas a feed is held just when its
                             // name starts with "held".
                             if (holding) {
                                 ++held;
                                 let_go.wait_for(lock, 15s, [&] { return !holding; });
                                 ++answered;
                             }
                             res.set_content("AUDIO", "audio/mpeg");
                         });
        web.start();
        quilmo::media::testing::write_bytes(
            folder / "settings.json",
            ordered_json{{"maker_server_url", "http://127.0.0.1:9"}}.dump());
        quilmo::media::testing::write_bytes(folder / "radio_stations.json", "[]");
    }
    void TearDown() override {
        // Comes before the close, so that a request still held is answered instead of waiting out
        // its limit.
        release();
        close();
    }
    // Starts a new round with both counters at zero. Requests of the round before should have been
    // answered by then: one that has not woken yet would find `holding` set again and go on
    // waiting.
    void hold() {
        std::lock_guard lock(mutex);
        holding = true;
        held = answered = 0;
    }
    void release() {
        {
            // The flag changes under the mutex so that a handler about to wait cannot miss it.
            // With nothing held the call has no further effect, which is why TearDown() can make
            // it after any test.
            std::lock_guard lock(mutex);
            holding = false;
        }
        let_go.notify_all();
    }
    // Takes a reference so that the value is read after the lock is taken. A parameter passed by
    // value would be read by the caller without it.
    int count(const int& counter) {
        std::lock_guard lock(mutex);
        return counter;
    }
    // Alt+A in the feed list, the address typed into the prompt, and the add's end.
    ::testing::AssertionResult add_feed(const std::string& address) {
        frame->podcast_list->SetFocus();
        if (!shell::testing::wait_focus(frame->podcast_list))
            return ::testing::AssertionFailure() << "the feed list never took the focus";
        // Ready before Alt+A is sent, since it must answer the modal prompt that the key opens.
        shell::testing::DialogScript script({DialogScript::on<TextPromptDialog>(
            [&](TextPromptDialog& prompt) { type_into(prompt, address); })});
        shell::testing::send_keys("alt+a");
        if (!wait_until([&] {
                scheduler.run_posted();
                return script.finished() && !frame->podcasts->adding_podcast();
            }))
            return ::testing::AssertionFailure() << "the add never ended";
        // Success means that the add came to an end, not that a feed was added: a refused address
        // ends here too. The callers check the rows and message boxes.
        return ::testing::AssertionSuccess();
    }
    // The text is set directly, without a text event, but Return is sent as a real key, so the
    // prompt closes the way it does for a user.
    static void type_into(TextPromptDialog& prompt, const std::string& text) {
        EXPECT_TRUE(shell::testing::wait_focus(prompt.text));
        prompt.text->ChangeValue(wxString::FromUTF8(text));
        shell::testing::send_keys("Return");
    }

    // Returns without running posted work, so the check begun at the start is still marked as
    // running when a test gets the window.
    MainFrame& open() {
        frame = new MainFrame(false, speaker, scheduler);
        EXPECT_TRUE(quilmo::media::testing::show_active(*frame));
        return *frame;
    }
    void close() { quilmo::media::testing::close_for_good(frame); }
    // Runs the check's posted end once the worker has delivered it.
    bool check_finished() {
        return wait_until([&] {
            // The flag is cleared by work the worker posts, so it has to be run on each turn
            // before the flag is read.
            scheduler.run_posted();
            return !frame->podcasts->podcast_new_check_in_progress;
        });
    }
    // Runs the posted end of an episode load once the worker has delivered it.
    bool episodes_loaded() {
        return wait_until([&] {
            scheduler.run_posted();
            return !frame->episodes->loading_episodes();
        });
    }
    std::string status() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& row : frame->podcast_list->GetStrings()) out.push_back(row.utf8_string());
        return out;
    }
    ordered_json saved_settings() const {
        return ordered_json::parse(quilmo::media::testing::read_bytes(folder / "settings.json"));
    }
    ordered_json saved_seen() const {
        return ordered_json::parse(
            quilmo::media::testing::read_bytes(folder / "seen_episodes.json"));
    }

    fs::path folder;
    LoopbackServer web;
    std::mutex mutex;
    int episodes = 2;
    int fetches = 0;
    bool holding = false;
    int held = 0;
    int answered = 0;
    // Wakes the held handlers when release() lifts the hold.
    std::condition_variable let_go;
    // Declared before the speaker, whose output keeps its address, so it outlives the speaker.
    std::vector<std::string> said;
    shell::ManualScheduler scheduler;
    shell::Speaker speaker{
        quiet_speech(), nullptr, {}, std::make_unique<shell::testing::RecordingOutput>(&said)};
    shell::testing::RecordingPrompts prompts;
    wxWeakRef<MainFrame> frame;
};

TEST_F(PodcastFeeds, AnEpisodePublishedAfterARestartIsTheOneNewEpisodeOfItsFeed) {
    {
        MainFrame& f = open();
        f.show_task("Podcasts");
        // The blanks around the address must be dropped: the seen record below is looked up under
        // the bare address.
        ASSERT_TRUE(add_feed("  " + web.url("/loop.xml") + " "));
        EXPECT_EQ(last_said(said), "Podcast added.");
        EXPECT_EQ(rows(), std::vector<std::string>{"loop Cast"});
        // The first check takes every present episode as seen and counts none.
        f.podcasts->on_check_new_podcasts();
        ASSERT_TRUE(check_finished());
        EXPECT_EQ(last_said(said), "No new podcast episodes found.");
        EXPECT_EQ(saved_seen()[web.url("/loop.xml")],
                  ordered_json::array({web.url("/ep1.mp3"), web.url("/ep2.mp3")}));
        // A second Check new episodes in the same run asks no feed again.
        const int before = fetches;
        f.podcasts->on_check_new_podcasts();
        EXPECT_EQ(fetches, before);
        // The first window is closed inside the block, so its reference cannot be used by mistake
        // once the second one is open.
        close();
    }
    // Published between the two windows: the saved record holds episodes 1 and 2, so the third is
    // the one new episode.
    episodes = 3;
    MainFrame& f = open();
    // The start's own check is running when the user asks.
    ASSERT_TRUE(f.podcasts->podcast_new_check_in_progress);
    said.clear();
    f.podcasts->on_check_new_podcasts();
    EXPECT_EQ(f.current_task(), "Podcasts");
    EXPECT_EQ(last_said(said), "Checking podcast feeds.");
    ASSERT_TRUE(check_finished());
    // The status line and the speech word the result differently, so both are checked.
    EXPECT_EQ(status(), "1 new podcast episodes in 1 feeds.");
    EXPECT_EQ(last_said(said), "1 new episode.");
    EXPECT_EQ(rows(), std::vector<std::string>{"loop Cast, 1 new episode"});
    EXPECT_TRUE(f.podcasts->showing_new_podcast_feeds);
    // Runs the work due within the next second, after which the focus must still be on the feed
    // list.
    scheduler.advance(1000ms);
    EXPECT_EQ(wxWindow::FindFocus(), f.podcast_list);
}

TEST_F(PodcastFeeds, TheFeedListsKeysRenameDeleteAndLeaveTheNewFeedsView) {
    quilmo::media::testing::write_bytes(
        folder / "podcasts.json",
        ordered_json::array({{{"title", "Alpha"}, {"url", web.url("/alpha.xml")}},
                             {{"title", "Broken"}, {"url", web.url("/broken.xml")}}})
            .dump());
    MainFrame& f = open();
    f.show_task("Podcasts");
    // The start's check: one feed fails, the other is met for the first time.
    ASSERT_TRUE(check_finished());
    // Set by hand, because the check has just met Alpha for the first time and counted nothing as
    // new. The counts are kept by feed address.
    f.podcasts->podcast_new_counts = {{web.url("/alpha.xml"), 3}};
    f.podcasts->showing_new_podcast_feeds = true;
    f.podcasts->populate_podcast_feeds();
    // Broken has no count, so the view of new feeds leaves it out.
    EXPECT_EQ(rows(), std::vector<std::string>{"Alpha, 3 new episodes"});
    f.podcast_list->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(f.podcast_list));
    shell::testing::send_keys("Escape");
    ASSERT_TRUE(
        wait_until([&] { return !said.empty() && last_said(said) == "All podcast feeds."; }));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha, 3 new episodes", "Broken"}));

    // No `typed` value cancels the prompt, and an empty `error` means that no message box may
    // appear.
    struct Rename {
        std::optional<std::string> typed;
        std::string error;
    };
    // A blank name is refused with a message, while the unchanged name and a cancel end quietly.
    // The feed is still called Broken after the three rounds.
    for (const Rename& r : std::vector<Rename>{{"   ", "The podcast feed name cannot be blank."},
                                               {"Broken", ""},
                                               {std::nullopt, ""}}) {
        f.podcast_list->SetSelection(1);
        const std::size_t shown = prompts.shown.size();
        auto typed = answer_prompt(r.typed);
        EXPECT_TRUE(f.podcasts->on_podcast_key(WXK_F2));
        // Can be checked at once, since the key's call returns after the prompt and a possible
        // message box are done.
        EXPECT_EQ(prompts.shown.size(), shown + (r.error.empty() ? 0 : 1));
        if (!r.error.empty()) {
            EXPECT_EQ(prompts.shown.back().first, r.error);
        }
    }
    f.podcast_list->SetSelection(1);
    auto typed = answer_prompt("Aardvark");
    f.podcasts->on_rename_podcast();
    // The renamed feed sorts before Alpha, so it moves from row 1 to row 0, and the selection must
    // follow it there.
    EXPECT_EQ(rows(), (std::vector<std::string>{"Aardvark", "Alpha, 3 new episodes"}));
    EXPECT_EQ(f.podcast_list->GetSelection(), 0);
    EXPECT_EQ(status(), "Podcast feed renamed to Aardvark.");

    // Answers yes to the question that the delete asks below.
    prompts.answer_all(true);
    f.podcast_list->SetSelection(1);
    EXPECT_TRUE(f.podcasts->on_podcast_key(WXK_DELETE));
    EXPECT_EQ(prompts.asked.back(),
              std::make_pair(std::string("Delete Alpha?"), std::string("Delete Podcast")));
    EXPECT_EQ(rows(), std::vector<std::string>{"Aardvark"});
    EXPECT_EQ(last_said(said), "Podcast deleted.");
    const auto stored =
        ordered_json::parse(quilmo::media::testing::read_bytes(folder / "podcasts.json"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["title"], "Aardvark");
    // The deleted feed's seen record stays for a later subscription.
    EXPECT_TRUE(saved_seen().contains(web.url("/alpha.xml")));

    // Upper-case schemes are refused; the same address in other letters replaces the feed.
    ASSERT_TRUE(add_feed("HTTP://example.org/feed"));
    EXPECT_EQ(prompts.shown.back().first, "The podcast feed URL must begin with http or https.");
    // The server fails the lower-case name alone, so this spelling gets a proper feed. It replaces
    // the feed stored as /broken.xml, together with the name Aardvark.
    ASSERT_TRUE(add_feed(web.url("/BROKEN.xml")));
    EXPECT_EQ(rows(), std::vector<std::string>{"BROKEN Cast"});
}

TEST_F(PodcastFeeds, AddDeleteAndRenameThatCannotBeSavedAreShownAndChangeNothing) {
    const ordered_json stored =
        ordered_json::array({{{"title", "Alpha"}, {"url", web.url("/alpha.xml")}}});
    quilmo::media::testing::write_bytes(folder / "podcasts.json", stored.dump());
    MainFrame& f = open();
    f.show_task("Podcasts");
    ASSERT_TRUE(check_finished());
    // A folder where the file is rewritten: every save of the feeds fails.
    fs::rename(folder / "podcasts.json", folder / "kept.json");
    fs::create_directories(folder / "podcasts.json" / "inside");
    prompts.answer_all(true);
    // Each entry pairs a command with the success phrase that must not be heard when its save
    // fails.
    const std::vector<std::pair<std::string, std::function<void()>>> commands = {
        {"Podcast added.", [&] { ASSERT_TRUE(add_feed(web.url("/beta.xml"))); }},
        {"Podcast deleted.", [&] { f.podcasts->on_delete_podcast(); }},
        {"Podcast renamed.",
         [&] {
             auto typed = answer_prompt("Aardvark");
             f.podcasts->on_rename_podcast();
         }},
    };
    // One box for the file; each later failure is the status line, said once in a few words.
    const std::size_t boxes = prompts.shown.size();
    std::vector<std::string> heard;
    for (const auto& [success, run] : commands) {
        SCOPED_TRACE(success);
        f.podcast_list->SetSelection(0);
        said.clear();
        EXPECT_NO_THROW(run());
        ASSERT_EQ(prompts.shown.size(), boxes + 1);
        // Compares the beginning alone, because the reason that follows depends on the system.
        EXPECT_EQ(prompts.shown.back().first.rfind("Could not save podcasts.json.", 0), 0u)
            << prompts.shown.back().first;
        EXPECT_EQ(status().rfind("Could not save podcasts.json.", 0), 0u) << status();
        EXPECT_EQ(std::count(said.begin(), said.end(), success), 0);
        // `said` is emptied in each round, so the phrases are gathered here to be counted over all
        // three commands.
        heard.insert(heard.end(), said.begin(), said.end());
        // A failed save must be undone in the list as well as in the stored feeds, or the window
        // would show something that is gone after a restart.
        EXPECT_EQ(rows(), std::vector<std::string>{"Alpha"});
        ASSERT_EQ(f.podcast_feeds.size(), 1u);
        EXPECT_EQ(f.podcast_feeds[0].title, "Alpha");
    }
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "podcasts.json still could not be saved."), 1);
}

TEST_F(PodcastFeeds, AddingAnAddressStoredTwiceInOtherLettersKeepsOneFeed) {
    // The two stored addresses differ from each other, and from the one added below, in upper and
    // lower case alone.
    quilmo::media::testing::write_bytes(
        folder / "podcasts.json",
        ordered_json::array({{{"title", "One"}, {"url", web.url("/LOOP.xml")}},
                             {{"title", "Two"}, {"url", web.url("/Loop.xml")}}})
            .dump());
    MainFrame& f = open();
    f.show_task("Podcasts");
    ASSERT_TRUE(check_finished());
    ASSERT_TRUE(add_feed(web.url("/loop.xml")));
    EXPECT_EQ(rows(), std::vector<std::string>{"loop Cast"});
    const auto saved =
        ordered_json::parse(quilmo::media::testing::read_bytes(folder / "podcasts.json"));
    ASSERT_EQ(saved.size(), 1u);
    // The address just typed is the one kept, not either of the older spellings.
    EXPECT_EQ(saved[0]["url"], web.url("/loop.xml"));
}

// A feed read for Add feed or for Save Multiple Episodes, and an episode saved, come
// from a far server: the window answers its keys while the answer is held, the result
// is heard once, and a close while a feed is read lets it go.
TEST_F(PodcastFeeds, AFeedOrEpisodeFromAFarServerIsAwaitedWhileTheWindowAnswersItsKeys) {
    quilmo::media::testing::write_bytes(
        folder / "podcasts.json",
        ordered_json::array({{{"title", "Held"}, {"url", web.url("/held.xml")}}}).dump());
    MainFrame& f = open();
    f.show_task("Podcasts");
    ASSERT_TRUE(check_finished());
    struct Case {
        std::string name;
        std::function<void()> begin;  // presses the keys that read the feed
        std::string heard;            // once, when the feed has come
        // Tells when the action is over; it is asked after posted work has run.
        std::function<bool()> ended;
    };
    std::size_t ranges = 0;
    // Kept outside the cases because a dialog may open after `begin` has returned, and its script
    // must still exist then.
    std::unique_ptr<DialogScript> script;
    // The order counts: the second case opens the episode list of the feed "Held", and the third
    // saves an episode from that list.
    const std::vector<Case> cases = {
        {"Add feed",
         [&] {
             f.podcast_list->SetFocus();
             ASSERT_TRUE(shell::testing::wait_focus(f.podcast_list));
             script = std::make_unique<DialogScript>(
                 std::vector<DialogScript::Step>{DialogScript::on<TextPromptDialog>(
                     [&](TextPromptDialog& d) { type_into(d, web.url("/heldnew.xml")); })});
             shell::testing::send_keys("alt+a");
         },
         "Podcast added.", [&] { return !f.podcasts->adding_podcast() && script->finished(); }},
        {"Save Multiple Episodes",
         [&] {
             // Opening the feed reads it as well, so the hold set by the loop is lifted for that
             // step.
             release();
             f.podcast_list->SetFocus();
             ASSERT_TRUE(shell::testing::wait_focus(f.podcast_list));
             f.podcast_list->SetStringSelection("Held");
             shell::testing::send_keys("Return");
             ASSERT_TRUE(wait_until([&] {
                 scheduler.run_posted();
                 return wxWindow::FindFocus() == f.episode_list;
             }));
             // Held again for the read that Alt+M starts. This also sets the counters back to
             // zero, so the loop's wait for one held request means that read.
             hold();
             said.clear();
             script = std::make_unique<DialogScript>(std::vector<DialogScript::Step>{
                 DialogScript::on<PodcastEpisodeRangeDownloadDialog>(
                     [&](PodcastEpisodeRangeDownloadDialog& d) {
                         // The feed has two episodes, which fit in one range, so the dialog should
                         // list a single row.
                         ranges = d.range_list->GetCount();
                         EXPECT_TRUE(shell::testing::wait_focus(d.range_list));
                         shell::testing::send_keys("Escape");
                     })});
             shell::testing::send_keys("alt+m");
         },
         "Loading episodes.", [&] { return script->finished(); }},
        {"Save Episode Permanently",
         [&] {
             f.episode_list->SetFocus();
             ASSERT_TRUE(shell::testing::wait_focus(f.episode_list));
             shell::testing::send_keys("alt+f");
         },
         "Episode saved.", [&] { return !f.episodes->saving_episodes(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hold();
        said.clear();
        c.begin();
        // Posted work runs during the wait because a request may need it before it reaches the
        // server.
        ASSERT_TRUE(wait_until([&] {
            scheduler.run_posted();
            return count(held) == 1;
        }));
        // The answer is still held: the window takes the next key all the same.
        EXPECT_EQ(count(answered), 0) << "the window waited on the network";
        // A window blocked on the network could not handle Tab, so a moved focus while `answered`
        // is still 0 shows that the request runs elsewhere.
        wxWindow* before = wxWindow::FindFocus();
        shell::testing::send_keys("Tab");
        EXPECT_TRUE(wait_until([&] { return wxWindow::FindFocus() != before; }, 5s));
        EXPECT_EQ(count(answered), 0) << "the window waited on the network";
        release();
        ASSERT_TRUE(wait_until([&] {
            scheduler.run_posted();
            return c.ended();
        }));
        // Counted rather than looked up, because a result spoken twice would be wrong too.
        EXPECT_EQ(std::count(said.begin(), said.end(), c.heard), 1) << base::join(said, "\n");
    }
    EXPECT_EQ(rows(), (std::vector<std::string>{"Held", "heldnew Cast"}));
    EXPECT_EQ(ranges, 1u);
    const std::string saved = f.GetStatusBar()->GetStatusText().utf8_string();
    ASSERT_TRUE(saved.starts_with("Saved to ")) << saved;
    // Cuts the path out of "Saved to <path>.": nine characters go in front and one full stop
    // behind, so the path is ten shorter than the text.
    EXPECT_EQ(quilmo::media::testing::read_bytes(saved.substr(9, saved.size() - 10)), "AUDIO");

    // Closed while a feed is read: the read is let go and nothing is added.
    hold();
    f.podcast_list->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(f.podcast_list));
    DialogScript late({DialogScript::on<TextPromptDialog>(
        [&](TextPromptDialog& d) { type_into(d, web.url("/heldlate.xml")); })});
    shell::testing::send_keys("alt+a");
    ASSERT_TRUE(wait_until([&] { return count(held) == 1; }));
    // The close comes before the release, so the window is gone while the server still owes its
    // answer.
    close();
    release();
    // Waits until the handler has moved on, so the checks below are not made while the request is
    // still held.
    ASSERT_TRUE(wait_until([&] { return count(answered) == 1; }));
    scheduler.run_posted();
    const auto stored =
        ordered_json::parse(quilmo::media::testing::read_bytes(folder / "podcasts.json"));
    // Held and heldnew are the two feeds stored; a third would mean that the late one was added
    // after the close.
    EXPECT_EQ(stored.size(), 2u) << stored.dump();
}

TEST_F(PodcastFeeds, EnterOpensAFeedsEpisodesAndCtrlDigitsFilterThem) {
    episodes = 3;
    // Progress of 100 makes episode 2 played, 40 puts episode 3 in progress, and episode 1 has
    // none, so each of the filters below finds exactly one episode.
    quilmo::media::testing::write_bytes(
        folder / "settings.json",
        ordered_json{{"maker_server_url", "http://127.0.0.1:9"},
                     {"podcast_progress", {{web.url("/ep2.mp3"), 100}, {web.url("/ep3.mp3"), 40}}}}
            .dump());
    quilmo::media::testing::write_bytes(
        folder / "podcasts.json",
        ordered_json::array({{{"title", "Loop"}, {"url", web.url("/loop.xml")}}}).dump());
    MainFrame& f = open();
    f.show_task("Podcasts");
    ASSERT_TRUE(check_finished());
    f.podcast_list->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(f.podcast_list));
    shell::testing::send_keys("Return");
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return status() == "3 episodes for loop Cast.";
    })) << status();
    EXPECT_TRUE(f.podcast_episode_view_active);
    EXPECT_FALSE(f.podcast_list->IsShown());
    EXPECT_TRUE(f.episode_list->IsShown());
    EXPECT_TRUE(shell::testing::wait_focus(f.episode_list));
    ASSERT_EQ(f.episode_list->GetCount(), 3u);
    EXPECT_EQ(f.episode_list->GetString(1), "Episode 2, played");
    EXPECT_EQ(f.episode_notes_text->GetValue(), "No show notes available.");
    // The key is the address with "podcast:" in front, case-folded, so spellings that differ in
    // case share one saved position.
    EXPECT_EQ(f.episodes->episode_media_position_key(f.episodes->get_selected_episode()),
              base::casefold("podcast:" + web.url("/ep1.mp3")));

    // Ctrl+2 keeps the selected episode only when it passes; here row 0 falls back.
    said.clear();
    // Sent as a real key to cover the way from the keyboard; the other digits go straight to the
    // handler.
    shell::testing::send_keys("ctrl+2");
    ASSERT_TRUE(wait_until([&] { return !said.empty(); }));
    EXPECT_EQ(last_said(said), "Played episodes. 1 episode.");
    EXPECT_EQ(f.episode_list->GetString(0), "Episode 2, played");
    EXPECT_TRUE(f.episodes->on_episode_key('4', wxMOD_CONTROL));
    EXPECT_EQ(last_said(said), "In progress episodes. 1 episode.");
    // The digits of the number pad must work like those of the main row.
    EXPECT_TRUE(f.episodes->on_episode_key(WXK_NUMPAD3, wxMOD_CONTROL));
    EXPECT_EQ(last_said(said), "Unplayed episodes. 1 episode.");
    // With Shift added the combination is not a filter key, and false reports it as not handled.
    EXPECT_FALSE(f.episodes->on_episode_key('2', wxMOD_CONTROL | wxMOD_SHIFT));
    EXPECT_EQ(shell::testing::atspi_names_check("Quilmo Media Centre"), 0);

    // Escape leaves the view: the feeds come back and the loaded episodes are gone.
    shell::testing::send_keys("Escape");
    ASSERT_TRUE(wait_until([&] { return status() == "Podcast feeds."; })) << status();
    EXPECT_FALSE(f.podcast_episode_view_active);
    EXPECT_TRUE(f.podcast_list->IsShown());
    EXPECT_TRUE(f.episodes->all_visible_episodes.empty());
    EXPECT_EQ(f.episode_list->GetCount(), 0u);
}

TEST_F(PodcastFeeds, AnEpisodeMarkedPlayedShowsItInTheListAfterARestart) {
    episodes = 2;
    // Episode 2 starts at 40 percent, and episode 1 has a saved position but no progress, so it
    // still counts as unplayed.
    quilmo::media::testing::write_bytes(
        folder / "settings.json",
        ordered_json{
            {"maker_server_url", "http://127.0.0.1:9"},
            {"podcast_progress", {{web.url("/ep2.mp3"), 40}}},
            {"media_positions", {{base::casefold("podcast:" + web.url("/ep1.mp3")), 5000}}}}
            .dump());
    quilmo::media::testing::write_bytes(
        folder / "podcasts.json",
        ordered_json::array({{{"title", "Loop"}, {"url", web.url("/loop.xml")}}}).dump());
    using Entries = std::vector<std::string>;
    // Called on the class, so the menu entries can be checked before a window exists.
    EXPECT_EQ(PodcastEpisodesTask::episode_status_menu_entries(0),
              (Entries{"Mark as played", "Save Episode Permanently", "Clear saved position"}));
    EXPECT_EQ(PodcastEpisodesTask::episode_status_menu_entries(100),
              (Entries{"Mark as unplayed", "Save Episode Permanently", "Clear saved position"}));
    // A partly played episode gets one entry more than the three of the cases above.
    EXPECT_EQ(PodcastEpisodesTask::episode_status_menu_entries(40).size(), 4u);
    {
        MainFrame& f = open();
        f.show_task("Podcasts");
        ASSERT_TRUE(check_finished());
        f.episodes->on_refresh_episodes();
        ASSERT_TRUE(episodes_loaded());
        f.episodes->set_episode_filter("Unplayed episodes", false, false);
        // Episode 2 is at 40 percent, which leaves episode 1 alone in this filter.
        ASSERT_EQ(f.episode_list->GetCount(), 1u);
        f.episodes->run_episode_status_entry("Mark as played");
        // It leaves the unplayed list; its saved position is gone too.
        EXPECT_EQ(f.episode_list->GetCount(), 0u);
        EXPECT_EQ(status(), "Episode 1 marked as played.");
        // The spoken message comes with a delay, while the status line is set at once.
        scheduler.advance(200ms);
        EXPECT_EQ(last_said(said), "Episode 1 marked as played.");
        const ordered_json saved = saved_settings();
        EXPECT_EQ(saved["podcast_progress"][web.url("/ep1.mp3")], 100);
        EXPECT_TRUE(saved["media_positions"].empty());
        // The next window has to get the mark from the saved files, not from memory.
        close();
    }
    MainFrame& f = open();
    f.show_task("Podcasts");
    ASSERT_TRUE(check_finished());
    f.episodes->on_refresh_episodes();
    ASSERT_TRUE(episodes_loaded());
    ASSERT_EQ(f.episode_list->GetCount(), 2u);
    EXPECT_EQ(f.episode_list->GetString(0), "Episode 1, played");
    EXPECT_EQ(f.episode_list->GetString(1), "Episode 2, 40 percent played");
    f.episode_list->SetSelection(1);
    f.episodes->run_episode_status_entry("Mark as unplayed");
    EXPECT_EQ(f.episode_list->GetString(1), "Episode 2");
    f.episodes->clear_selected_episode_saved_position();
    EXPECT_EQ(status(), "No saved position for Episode 2.");
    // Progress saved for an episode of another feed leaves the list alone.
    f.episodes->update_podcast_progress_display("http://elsewhere/ep.mp3", 50);
    // The same call with an address from the loaded feed changes its row, and the selection must
    // survive the new row text.
    f.episodes->update_podcast_progress_display(web.url("/ep2.mp3"), 60);
    EXPECT_EQ(f.episode_list->GetString(1), "Episode 2, 60 percent played");
    EXPECT_EQ(f.episode_list->GetSelection(), 1);
}

TEST_F(PodcastFeeds, ThePromptPassesTheAccessibilityCheck) {
    MainFrame& f = open();
    TextPromptDialog dialog(&f, "Type the new podcast feed name.", "Rename Podcast Feed", "A");
    // The check runs while the dialog is modal, since its controls must be on screen to be found.
    shell::testing::show_modal(
        dialog, [&] { EXPECT_EQ(shell::testing::atspi_names_check("Rename Podcast Feed"), 0); });
}

}  // namespace
