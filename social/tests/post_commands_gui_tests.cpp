// The main window's post and user commands on the virtual desktop, against the
// local Bluesky network and the loopback Mastodon server: replies, favourites
// and Post Details on the network, a post queued while its service is gone, the
// refusals that keep what was written, threads, the 404 retry, profiles with
// their relationship, the follow-graph differences, the reaction lines, direct
// messages and the Options round trip, as the user hears them.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "base/url.h"
#include "platform/tests/desk_support.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/wx_scheduler.h"
#include "social/core/constants.h"
#include "social/core/outbox.h"
#include "social/core/post_text.h"
#include "social/core/sound_manager.h"
#include "social/core/storage.h"
#include "social/posting/compose_dialog.h"
#include "social/posting/direct_message_dialog.h"
#include "social/posting/post_details_dialog.h"
#include "social/posting/profile_dialog.h"
#include "social/settings/filters_dialogs.h"
#include "social/settings/lists_dialogs.h"
#include "social/settings/options_dialog.h"
#include "social/settings/outbox_dialogs.h"
#include "social/settings/profile_editors.h"
#include "social/settings/prompt_dialogs.h"
#include "social/tests/post_commands_support.h"
#include "social/tests/social_test_env.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/timeline_items.h"
#include "social/ui/activation.h"
#include "social/ui/speaker.h"
#include "tests/peers/mastodon/mastodon_peer.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using quilmo::shell::testing::DialogScript;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using shell::testing::HeardLog;
using shell::testing::wait_until;

// The suite's own line runs in social_gui_tests.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Conformance);

namespace {

// A path of the peer held until released, or let go after a bound when a window
// waits on it: a test of a window that waits then fails, not hangs.
class HeldPath {
  public:
    // The path is held before the watchdog starts. The watchdog sleeps on changed_ until release()
    // sets released_; if the scaled 8 seconds run out first, it notes that in waited_out_ and lets
    // the path go itself, so a window blocked on the request comes free and the test can report
    // it.
    HeldPath(quilmo::testing::MastodonPeer& peer, std::string path)
        : peer_(peer), path_(std::move(path)) {
        peer_.hold_path(path_);
        watchdog_ = std::thread([this] {
            std::unique_lock held(lock_);
            // wait_for with a predicate returns the predicate's last value. A spurious wake-up
            // goes back to sleep, and a release() that came before this thread got here ends the
            // wait at once, in both cases without setting waited_out_.
            if (!changed_.wait_for(held, platform::testing::scaled(std::chrono::milliseconds(8000)),
                                   [this] { return released_; })) {
                waited_out_ = true;
                peer_.release_path(path_);
            }
        });
    }
    // release() comes before join(): it wakes the watchdog, so the join does not last out the
    // bound. A std::thread that is destroyed while still joinable ends the program, so the join
    // cannot be dropped.
    ~HeldPath() {
        release();
        watchdog_.join();
    }
    // May be called more than once: the tests release by hand and the destructor releases again.
    // The flag is set under the lock, so the watchdog cannot test it, miss the notify and then
    // sleep on.
    void release() {
        {
            std::lock_guard held(lock_);
            released_ = true;
        }
        changed_.notify_all();
        peer_.release_path(path_);
    }
    bool waited_out() const { return waited_out_; }

  private:
    quilmo::testing::MastodonPeer& peer_;
    std::string path_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false;
    // Atomic because the watchdog's thread writes it while the steps of a test read it through
    // waited_out() without taking lock_.
    std::atomic<bool> waited_out_{false};
    std::thread watchdog_;
};

// A test writes its accounts, then calls open() for a window that reads them from data, then
// presses keys or runs commands. What comes of it is read from the recorders kept here (heard,
// prompts), from the window's rows and cache, and from the server. TearDown closes the window
// while those recorders still live.
class SocialPostCommands : public ::testing::Test {
  protected:
    // Settings must be there before write_accounts(), since python3's open() makes a file but not
    // the folder it is in.
    void SetUp() override {
        data = dir.path / "QuilmoSocial";
        fs::create_directories(data / "Settings");
        fs::create_directories(data / "Cache");
    }
    // Close(true) does not let the window refuse. wxWidgets deletes a closed frame some time after
    // the call, so the posted calls are run and up to 5 seconds are given for the last top-level
    // window to go, before the members the window uses are destroyed.
    void TearDown() override {
        if (frame) frame->Close(true);
        frame = nullptr;
        scheduler.run_posted();
        wait_until([] { return wxTopLevelWindows.empty(); }, 5s);
    }

    // The accounts as an older version wrote them, plain tokens, by python3; the
    // first is the active one.
    void write_accounts(const std::vector<Account>& accounts) {
        ordered_json list = ordered_json::array();
        for (const auto& a : accounts)
            list.push_back({{"instance", a.instance},
                            {"client_id", a.client_id},
                            {"client_secret", a.client_secret},
                            {"access_token", a.access_token},
                            {"display_name", a.display_name},
                            {"account_id", a.account_id},
                            {"platform", a.platform}});
        write_all(dir.path / "source.json", list.dump());
        ASSERT_EQ(run_shell("python3 -c \"import json,sys; json.dump(json.load(open(sys.argv[1])), "
                            "open(sys.argv[2],'w'), indent=2)\" " +
                            (dir.path / "source.json").string() + " " +
                            (data / "Settings" / "accounts.json").string()),
                  0);
        // The list must not be empty, as front() is taken for the active account. The same
        // account_key is what the tests compare with active_account_key() and with the account_key
        // of a queued job.
        write_all(data / "Settings" / "settings.json",
                  ordered_json{{"active_account", account_key(accounts.front())}}.dump());
    }

    // With manual_time the window gets the test's own scheduler and clock: its posted calls then
    // wait for settle() or run_next_posted(), and its timed ones for scheduler.advance().
    // Otherwise the shell's scheduler runs them, and settle() is then a plain wait. Needs the
    // accounts written first, and can be called again after a close to act out the next start.
    MainFrame* open(bool manual_time = false) {
        MainFrame::Services services;
        services.data_folder = data;
        services.scheduler =
            manual_time ? static_cast<shell::Scheduler*>(&scheduler) : &shell::ui_scheduler();
        services.speaker = &speaker();
        if (manual_time) services.clock = clock;
        // Answers yes whatever runs on the machine, so the window behaves the same on each
        // desktop.
        services.screen_reader_check = [] { return true; };
        frame = new MainFrame(std::move(services));
        frame->Show();
        return frame;
    }

    // The Mastodon account carol of the loopback server.
    Account start_peer() {
        // The server is started first, because the returned account carries its url and a token
        // issued by it. The call also sets carol_id, which the tests use to post, follow and ask
        // as carol. It has to come before write_accounts().
        peer.start();
        carol_id = peer.add_account("carol", "Carol");
        return {peer.url(), "client", "app-s3cr3t-7781", peer.issue_token(carol_id),
                "carol",    carol_id, "mastodon"};
    }
    // Both arguments are account ids as add_account() returns them, not names. The follow is made
    // over the server's own API with a token issued for the follower, so no window takes part.
    void follow_on_peer(const std::string& who, const std::string& whom) {
        http_json_request(peer.url() + "/api/v1/accounts/" + whom + "/follow", "POST",
                          peer.issue_token(who));
    }

    bool said(const std::string& text) { return heard.wait_heard(text); }
    // Counts exact texts handed to the speaker since the last mark; what the screen reader read
    // out by itself has the kind "read" and is not counted. It does not wait, so it belongs after
    // said() or inside a wait.
    int times_said(const std::string& text) const {
        int n = 0;
        for (const auto& h : heard.since_mark()) n += h.kind == "speak" && h.text == text;
        return n;
    }
    // Waits for a message box with exactly this message and leaves its title aside. The boxes are
    // kept apart from what is heard, so heard.mark() does not hide an earlier box with the same
    // message.
    bool shown(const std::string& text) {
        return wait_until([&] {
            for (const auto& [message, title] : prompts.shown)
                if (message == text) return true;
            return false;
        });
    }
    // Whether a row shows the post now.
    bool shows_id(const std::string& id) const {
        // Looks once and does not wait, unlike row_of_id(), so it can also be used to wait for a
        // post to go. Items that fail is_record() are passed over before they are dereferenced.
        for (const auto& item : frame->current_statuses())
            if (is_record(item) && id_member(*item, "id") == id) return true;
        return false;
    }
    // Searches the rows as they are drawn, for a part of the text, and also looks just once.
    bool shows_text(const std::string& text) const {
        for (unsigned i = 0; i < frame->posts()->GetCount(); ++i)
            if (frame->posts()->GetString(i).utf8_string().find(text) != std::string::npos)
                return true;
        return false;
    }
    // The row whose post has this id, once the list shows it; -1 when it does not.
    int row_of_id(const std::string& id) {
        // Each pass goes through the whole list without stopping, so with two rows of one id the
        // last one wins. The index holds only until the rows change, which is why the tests ask
        // again after a load or a sent post.
        int found = -1;
        wait_until(
            [&] {
                const auto& items = frame->current_statuses();
                for (size_t i = 0; i < items.size(); ++i)
                    if (is_record(items[i]) && id_member(*items[i], "id") == id) found = int(i);
                return found >= 0;
            },
            30s);
        return found;
    }
    // The first row that shows `text`.
    int row_of(const std::string& text) {
        // Looks at the drawn text, where row_of_id() looks at the posts behind the rows. It gives
        // up after 30 seconds with -1, which a caller must check before using the result as an
        // unsigned row or an index.
        int found = -1;
        wait_until(
            [&] {
                for (unsigned i = 0; i < frame->posts()->GetCount(); ++i)
                    if (frame->posts()->GetString(i).utf8_string().find(text) !=
                        std::string::npos) {
                        found = int(i);
                        return true;
                    }
                return false;
            },
            30s);
        return found;
    }
    // With time on the test's scheduler: waits while its posted calls run.
    bool settle(const std::function<bool()>& done) {
        // The posted calls run before done() is asked, so the check sees what they have just
        // changed. Without this a window on the manual scheduler would never get to the end of a
        // background answer, however long the test waited.
        return wait_until(
            [&] {
                scheduler.run_posted();
                return done();
            },
            30s);
    }
    // A sound pack whose sounds are recorded when played.
    std::shared_ptr<PlayedSounds> record_sounds() {
        // The six names get short files of zero bytes, which is silence. The recorder is put in
        // place of the platform's sound and returned, so a test can clear() it before an action
        // and ask played() after it.
        fs::create_directories(data / "Sounds" / "Default");
        for (const char* name : {"send_tweet", "send_reply", "like", "error", "unfollow", "follow"})
            write_pcm_wav(data / "Sounds" / "Default" / (std::string(name) + ".wav"),
                          WavData{1, 1, 8000, 16, std::string(800, '\0')});
        auto sounds = std::make_shared<PlayedSounds>();
        platform::set_sound_for_testing(sounds);
        return sounds;
    }
    // A form can carry one key several times, as with media_ids[], and the values come back in the
    // order sent. A key that is absent gives an empty vector, so comparing with a vector of one
    // value checks that the key is there, that it is there once, and what it says.
    static std::vector<std::string> form_values(
        const quilmo::testing::MastodonPeer::LoggedRequest& r, const std::string& key) {
        std::vector<std::string> values;
        for (const auto& [name, value] : r.form)
            if (name == key) values.push_back(value);
        return values;
    }
    // Other methods on the same path are left out. The result is a copy of the log as it stands,
    // in the order logged, so a vector that a test holds does not grow with later requests;
    // peer.clear_requests() starts the count anew.
    std::vector<quilmo::testing::MastodonPeer::LoggedRequest> posts_sent() {
        std::vector<quilmo::testing::MastodonPeer::LoggedRequest> sent;
        for (const auto& r : peer.requests_to("/api/v1/statuses"))
            if (r.method == "POST") sent.push_back(r);
        return sent;
    }

    // Declared first and so destroyed last: the temporary folder outlives the other members, some
    // of which work with files under it.
    TempDir dir;
    fs::path data;
    // Not owned here, since wxWidgets deletes the window after its close. A test that closes the
    // window itself must set this to null, or TearDown would call Close() on a window that is
    // gone.
    MainFrame* frame = nullptr;
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
    shell::ManualScheduler scheduler;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    quilmo::testing::MastodonPeer peer;
    // Empty until start_peer() has run, so the tests that use just the network must not rely on
    // it.
    std::string carol_id;
};

// The dialog of type T that is modal now, or null. A dialog can stay in wxTopLevelWindows for a
// while after it has ended, so the cast alone is not enough: IsShown() and IsModal() keep a poller
// from taking hold of one that is on its way out.
template <typename T>
T* modal_dialog() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<T*>(window);
            dialog && dialog->IsShown() && dialog->IsModal())
            return dialog;
    return nullptr;
}

// bob's post in alice's Home, on the network.
struct FollowedPost {
    NetworkPerson alice, bob;
    // The post as the server returned it to bob; its id is what liked_by() asks about.
    ordered_json post;
};

// alice follows bob before he posts, and the function returns once her own client sees the post in
// Home. A window opened after that can find it on its first load. It throws where a test would
// assert, because gtest's ASSERT macros cannot be used in a function that returns a value.
FollowedPost followed_post(const std::string& text) {
    FollowedPost made{network_person("alice"), network_person("bob"), {}};
    made.alice.client->follow(made.bob.did);
    PostRequest request;
    request.text = text;
    made.post = made.bob.client->post_status(request);
    const std::string id = id_member(made.post, "id");
    if (!network_eventually(
            [&] {
                for (const auto& item : made.alice.client->timeline("Home", 20))
                    if (id_member(item, "id") == id) return true;
                return false;
            },
            20s, platform::testing::pump))
        throw std::runtime_error("bob's post did not reach alice's Home");
    return made;
}

// Asks the server through bob's client, so a mark that exists just in alice's window does not
// pass. The post's id is handed over as the uri, and the likes are searched for the did of the
// person who liked. It polls because the like takes its time to show up there.
bool liked_by(NetworkPerson& bob, const ordered_json& post, const std::string& did) {
    return network_eventually(
        [&] {
            const ordered_json likes = *bob.client->request("app.bsky.feed.getLikes", "GET",
                                                            Form{{"uri", id_member(post, "id")}});
            for (const auto& like : likes["likes"])
                if (like["actor"]["did"] == did) return true;
            return false;
        },
        20s, platform::testing::pump);
}

// Two commands on one post. The reply is checked at bob's side and in the Sent cache, the
// favourite at the server, in the cache file and in the row.
TEST_F(SocialPostCommands, OnTheNetworkCtrlRRepliesToBobAndCtrlShiftFLikesHisPost) {
    FollowedPost made = followed_post("Radio at noon");
    write_accounts({made.alice.account->snapshot()});
    open();
    const int row = row_of("Radio at noon");
    ASSERT_GE(row, 0);

    std::string title, initial;
    // The script is set up before the key is pressed, since the composer is modal and something
    // must already be waiting to answer it.
    DialogScript reply(DialogScript::each<ComposeDialog>({[&](ComposeDialog& d) {
        title = d.base_title();
        initial = d.text_control()->GetValue().utf8_string();
        // The text the composer starts with is kept in front, so the reply that is sent still
        // names bob: "@handle " followed by "Tuned in".
        d.text_control()->SetValue(initial + "Tuned in");
        d.on_ok();
    }}));
    frame->posts()->SetSelection(row);
    heard.mark();
    shell::testing::keys_to(frame, frame->posts(), "ctrl+r");
    ASSERT_TRUE(wait_until([&] { return reply.finished(); }, 30s));
    EXPECT_EQ(title, "Reply");
    EXPECT_EQ(initial, "@" + made.bob.handle + " ");
    EXPECT_TRUE(said("Reply sent"));
    EXPECT_TRUE(network_eventually(
        [&] {
            for (const auto& mention : made.bob.client->timeline("Mentions", 20))
                if (mention.dump().find("Tuned in") != std::string::npos) return true;
            return false;
        },
        20s, platform::testing::pump));
    // Looked at without a wait: once the reply has come round to bob's Mentions, the sending
    // window must already hold it in Sent.
    bool in_sent = false;
    for (const auto& item : frame->cache().timeline_cache()["Sent"])
        in_sent |= item->dump().find("Tuned in") != std::string::npos;
    EXPECT_TRUE(in_sent);

    // The row is looked up again because the sent reply may have joined the list above it and
    // moved its index.
    const int again = row_of("Radio at noon");
    frame->posts()->SetSelection(again);
    // Kept to compare at the end: a favourite changes the record and the cache file, but the row
    // must read the same as before.
    const std::string before = frame->posts()->GetString(unsigned(again)).utf8_string();
    heard.mark();
    shell::testing::keys_to(frame, frame->posts(), "ctrl+shift+f");
    EXPECT_TRUE(said("Post favourited"));
    EXPECT_TRUE(liked_by(made.bob, made.post, made.alice.did));
    // The cache file takes the like once its short delay has passed.
    const fs::path home =
        data / "Cache" / safe_cache_name(frame->active_account_key()) / "Home.json";
    // The blank after the colon is part of the match. nlohmann's indented dump writes
    // "favourited": true, while a compact dump has no blank there and would not be found.
    EXPECT_TRUE(wait_until([&] {
        return fs::exists(home) && read_all(home).find("\"favourited\": true") != std::string::npos;
    }));
    EXPECT_EQ(frame->posts()->GetString(unsigned(again)).utf8_string(), before);
}

// A Bluesky post is plain text: what looks like markup in it is heard as written,
// in its row and in Post Details, and its link is the one its facet names.
TEST_F(SocialPostCommands, OnTheNetworkMarkupInAPostIsHeardAsWrittenInItsRowAndDetails) {
    // Each piece would come out differently if it were taken for HTML: the script element would
    // vanish, <p> would start a new paragraph and &amp; would become a bare &. So the whole string
    // is searched for below, not a part of it.
    const std::string written =
        "Use <script>alert(1)</script> then read this tail, a <p> in the "
        "middle, Tom &amp; Jerry & https://example.test/a";
    FollowedPost made = followed_post(written);
    write_accounts({made.alice.account->snapshot()});
    open();
    const int row = row_of("then read this tail");
    ASSERT_GE(row, 0);
    heard.mark();
    // The Home key goes to the first row, so bob's post has to be there for the reader to speak
    // it.
    shell::testing::keys_to(frame, frame->posts(), "Home");
    EXPECT_TRUE(heard.wait_heard([&](const std::string& text) {
        return text.find(written) != std::string::npos;
    })) << HeardLog::joined(heard.texts());
    EXPECT_NE(frame->posts()->GetString(unsigned(row)).utf8_string().find(written),
              std::string::npos)
        << frame->posts()->GetString(unsigned(row)).utf8_string();

    std::string details;
    DialogScript open_details(DialogScript::each<PostDetailsDialog>({[&](PostDetailsDialog& d) {
        details = d.post_text()->GetValue().utf8_string();
        d.EndModal(wxID_CANCEL);
    }}));
    frame->posts()->SetSelection(row);
    shell::testing::keys_to(frame, frame->posts(), "Return");
    ASSERT_TRUE(wait_until([&] { return open_details.finished(); }, 30s));
    EXPECT_NE(details.find(written), std::string::npos) << details;

    const auto links = extract_external_links(*frame->current_statuses()[size_t(row)]);
    // Exactly one link: neither the tags nor the ampersands in the text may add another.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], Link("https://example.test/a", "https://example.test/a"));
}

// Drives the dialog from a poller instead of a script, because the check needs two moments in one
// open dialog: the press of the button, and the later pass in which its label has turned.
TEST_F(SocialPostCommands, OnTheNetworkEnterOpensPostDetailsWhoseFavouriteLikesThePost) {
    FollowedPost made = followed_post("Details at noon");
    write_accounts({made.alice.account->snapshot()});
    open();
    const int row = row_of("Details at noon");
    ASSERT_GE(row, 0);
    // The stage makes sure that the button is pressed once. The label turns some passes after the
    // press; without the stage each pass before that would press again, and a second press would
    // ask for the opposite.
    int stage = 0;
    std::string relabelled;
    shell::testing::Poller drive(
        [&] {
            PostDetailsDialog* details = modal_dialog<PostDetailsDialog>();
            if (!details) return false;
            if (stage == 0) {
                shell::testing::press(details->favourite_button());
                stage = 1;
            } else if (details->favourite_button()->GetLabel() == "Unfavourite") {
                relabelled = details->favourite_button()->GetLabel().utf8_string();
                details->on_close();
                return true;
            }
            return false;
        },
        [] {
            // Runs when the 60 seconds are over: ending the dialog ends its modal loop, so the
            // test fails with its stage named instead of hanging.
            if (auto* details = modal_dialog<PostDetailsDialog>()) details->EndModal(wxID_CANCEL);
        },
        60s);
    frame->posts()->SetSelection(row);
    heard.mark();
    shell::testing::keys_to(frame, frame->posts(), "Return");
    ASSERT_TRUE(wait_until([&] { return drive.done(); }, 60s));
    EXPECT_FALSE(drive.timed_out()) << "stage " << stage;
    EXPECT_EQ(relabelled, "Unfavourite");
    EXPECT_TRUE(said("Post favourited"));
    EXPECT_TRUE(liked_by(made.bob, made.post, made.alice.did));
}

// The whole path of a post that finds no service: composer, failed send, outbox job with a time
// for its next try, and the retry that gets it to the network. Time is moved by hand, so the test
// does not wait for the delay.
TEST_F(SocialPostCommands, WithThePdsGoneANewPostIsQueuedSilentlyAndSentOnceItIsBack) {
    const int pds_port = base::split_url(network_pds()).port().value_or(0);
    ASSERT_GT(pds_port, 0);
    // Stands between the window and the server, so that the service can go away and come back at
    // one address while the real server runs on for the other people.
    TcpForwarder forwarder;
    // Port 0 asks for a free port, and the port returned goes into the account's address. The
    // second start() below uses that same number, because the queued job belongs to an account
    // with this address.
    const int port = forwarder.start(0, pds_port);
    NetworkPerson gil = network_person("gil");
    // A copy, changed so that just the window goes through the forwarder. gil.client keeps its
    // direct address and can ask the server what arrived.
    Account account = gil.account->snapshot();
    account.instance = "http://127.0.0.1:" + std::to_string(port);
    write_accounts({account});
    auto sounds = record_sounds();
    // Stopped before the window opens, so the service is gone from the window's first request on.
    forwarder.stop();
    open(true);

    DialogScript compose(DialogScript::each<ComposeDialog>({[](ComposeDialog& d) {
        d.text_control()->SetValue("Written while away");
        // The key takes the same way as a user's, unlike a call of on_ok(). The wait keeps this
        // step from ending while the composer is still modal.
        shell::testing::keys_to(&d, d.text_control(), "alt+o");
        wait_until([&] { return !d.IsModal(); }, 5s);
    }}));
    heard.mark();
    sounds->clear();
    shell::testing::keys_to(frame, frame->posts(), "ctrl+n");
    ASSERT_TRUE(wait_until([&] { return compose.finished(); }, 30s));
    // The spoken message is what tells that the job is in the outbox, so the jobs are read after
    // it. It must have been said once, not repeated by a second way of telling it.
    ASSERT_TRUE(settle([&] { return times_said(OUTBOX_QUEUED_MESSAGE) == 1; }));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText().utf8_string(), OUTBOX_QUEUED_MESSAGE);
    // Queued is told by words alone: neither the sound of a sent post nor the one for an error may
    // be played.
    EXPECT_TRUE(sounds->played().empty()) << ::testing::PrintToString(sounds->played());
    const auto jobs = frame->outbox().jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["post"]["text"], "Written while away");
    EXPECT_EQ(jobs[0]["account_key"], account_key(account));

    forwarder.start(port, pds_port);
    // The window's clock moves on to the post's next try.
    const auto due = std::chrono::seconds(
        (long long)(jobs[0]["next_attempt_at"].get<double>() -
                    std::chrono::duration<double>(clock->now().time_since_epoch()).count()));
    // The clock goes ahead by an hour before the timers run, so that the job is past its time when
    // the outbox looks at it. The scheduler then moves by the whole seconds left to the next try:
    // with the clock at 1000.0 and next_attempt_at at 1030.7, due is 30.
    clock->advance(3600s);
    scheduler.advance(due);
    // One posted call at a time: the loads the same time set going say theirs too.
    ASSERT_TRUE(wait_until(
        [&] {
            // The status is read before each posted call and again after the last one. settle()
            // would run the whole batch in one go, and a load's own status text could replace
            // "Queued post sent." before it was seen.
            do {
                if (frame->GetStatusBar()->GetStatusText().utf8_string() == "Queued post sent.")
                    return true;
            } while (scheduler.run_next_posted());
            return false;
        },
        30s));
    EXPECT_TRUE(frame->outbox().jobs().empty());
    // The job leaving the outbox is not proof enough, so gil's own timeline is asked over the
    // direct client.
    EXPECT_TRUE(network_eventually(
        [&] {
            for (const auto& item : gil.client->user_timeline(gil.handle, 20))
                if (item.value("content", "").find("Written while away") != std::string::npos)
                    return true;
            return false;
        },
        20s, platform::testing::pump));
}

// The server keeps the post and then answers 500: the post is queued, and Retry
// Now from the outbox sends the same request, which the server knows by its key.
TEST_F(SocialPostCommands, OnThePeerAPostKeptButAnswered500IsOnTheServerOnceAfterRetryNow) {
    const Account carol = start_peer();
    write_accounts({carol});
    open(true);
    // Fails one request and stores its post first, so the client has to treat as failed what the
    // server in fact has. The retry is then answered normally.
    peer.fail_once_after_storing("/api/v1/statuses", 500);
    DialogScript compose(DialogScript::each<ComposeDialog>({[](ComposeDialog& d) {
        d.text_control()->SetValue("Said only once");
        shell::testing::keys_to(&d, d.text_control(), "alt+o");
        wait_until([&] { return !d.IsModal(); }, 5s);
    }}));
    heard.mark();
    shell::testing::keys_to(frame, frame->posts(), "ctrl+n");
    ASSERT_TRUE(wait_until([&] { return compose.finished(); }, 30s));
    ASSERT_TRUE(settle([&] { return times_said(OUTBOX_QUEUED_MESSAGE) == 1; }));
    ASSERT_EQ(frame->outbox().jobs().size(), 1u);

    // Two steps, because the manager closes for the try and comes up again after it. The first
    // step presses Retry Now and waits for the close, the second leaves the manager that has
    // returned with Escape.
    DialogScript manager(DialogScript::each<OutboxManagerDialog>(
        {[&](OutboxManagerDialog& d) {
             shell::testing::keys_to(&d, d.jobs_list(), "alt+n");
             wait_until([&] { return !d.IsModal(); }, 5s);
         },
         [](OutboxManagerDialog& d) { shell::testing::keys_to(&d, d.jobs_list(), "Escape"); }}));
    // command_ids() turns a CommandId into the id that this window uses. Stock wxWidgets commands
    // such as wxID_NEW are passed to run_command() as they are.
    frame->run_command(frame->command_ids()[CommandId::ID_OUTBOX_MANAGER]);
    ASSERT_TRUE(wait_until([&] { return manager.finished(); }, 30s));
    // Time on the manual scheduler stands still by itself, so whatever the retry has put on a
    // timer within this second is set going here.
    scheduler.advance(1000ms);
    ASSERT_TRUE(settle([&] {
        return frame->GetStatusBar()->GetStatusText().utf8_string() == OUTBOX_SENT_MESSAGE;
    })) << frame->GetStatusBar()->GetStatusText().utf8_string()
        << " " << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(frame->outbox().jobs().empty());

    const auto sent = posts_sent();
    ASSERT_EQ(sent.size(), 2u);
    // The key must not be empty: two requests without the header would also compare equal in the
    // next check. With one key on both, the server answers the second request with the post it
    // kept, so two requests leave one copy.
    EXPECT_FALSE(sent[0].header("Idempotency-Key").empty());
    EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    // Read from the server itself, as the window's Sent list could show one row while the account
    // held two posts.
    const ordered_json kept = *http_json_request(
        peer.url() + "/api/v1/accounts/" + carol_id + "/statuses", "GET", carol.access_token);
    int copies = 0;
    for (const auto& status : kept)
        copies += status.value("content", "").find("Said only once") != std::string::npos;
    EXPECT_EQ(copies, 1) << kept.dump(1);
}

// A post whose send fails only after its window has closed is in the outbox at the
// next start: the send, let go at the close, keeps it itself.
TEST_F(SocialPostCommands, APostThatFailsAfterItsWindowClosedIsInTheOutboxAtTheNextStart) {
    const Account carol = start_peer();
    write_accounts({carol});
    open(true);
    // Held so that the send is still under way when the window closes; the test decides below when
    // and how it is answered.
    peer.hold_path("/api/v1/statuses");
    DialogScript compose(DialogScript::each<ComposeDialog>({[](ComposeDialog& d) {
        d.text_control()->SetValue("Kept after the close");
        shell::testing::keys_to(&d, d.text_control(), "alt+o");
        wait_until([&] { return !d.IsModal(); }, 5s);
    }}));
    shell::testing::keys_to(frame, frame->posts(), "ctrl+n");
    ASSERT_TRUE(wait_until([&] { return compose.finished(); }, 30s));
    // The close must not come before the request has reached the server, or this would test a post
    // that was never sent off.
    ASSERT_TRUE(wait_until([&] { return peer.held_requests() == 1; }, 30s));
    // A weak reference turns null when the window is destroyed, not merely hidden, which a plain
    // pointer could not show.
    wxWeakRef<MainFrame> closing(frame);
    shell::testing::keys_to(frame, frame->posts(), "alt+F4");
    ASSERT_TRUE(wait_until([&] { return !closing; }, 30s)) << "the window did not close";
    frame = nullptr;
    // The failure is set before the path is released. The other way round, the held request could
    // go through and there would be nothing to keep.
    peer.fail_path("/api/v1/statuses", 500);
    peer.release_path("/api/v1/statuses");
    // Searches the regular files under the data folder for the words, so it does not depend on how
    // the outbox names its files. It is a lambda because it is polled: the write happens after the
    // window has gone.
    const auto kept = [&] {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(data, error))
            if (entry.is_regular_file() &&
                read_all(entry.path()).find("Kept after the close") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(wait_until(kept, 30s)) << "the post was kept nowhere";
    // A second window on the same data folder stands for the next start, and its outbox must list
    // the one job.
    open(true);
    const auto jobs = frame->outbox().jobs();
    ASSERT_EQ(jobs.size(), 1u);
}

// A server slow to say its limits holds nothing up: the composer opens at once
// with the default limit and takes the server's when it comes.
TEST_F(SocialPostCommands, OnASlowPeerCtrlNOpensTheComposerAtOnceAndTheServersLimitFollows) {
    const Account carol = start_peer();
    write_accounts({carol});
    peer.set_instance({{"domain", "127.0.0.1"},
                       {"version", "4.5.0"},
                       {"configuration", {{"statuses", {{"max_characters", 1000}}}}}});
    // Held before the window opens, so that no earlier request can bring the limit in and make the
    // first title right by luck.
    peer.hold_path("/api/v2/instance");
    open();
    std::chrono::steady_clock::time_point pressed;
    std::chrono::steady_clock::duration waited{};
    std::string first_title, later_title;
    DialogScript compose(DialogScript::each<ComposeDialog>({[&](ComposeDialog& d) {
        // Measured before anything else in the step, so that the wait for the later title is not
        // counted as time to open.
        waited = std::chrono::steady_clock::now() - pressed;
        first_title = d.GetTitle().utf8_string();
        // Released after the first title has been read, so the limit of 500 in it cannot have come
        // from the server.
        peer.release_path("/api/v2/instance");
        wait_until([&] { return d.GetTitle().utf8_string().ends_with("of 1000 characters"); });
        later_title = d.GetTitle().utf8_string();
        d.EndModal(wxID_CANCEL);
    }}));
    pressed = std::chrono::steady_clock::now();
    shell::testing::keys_to(frame, frame->posts(), "ctrl+n");
    ASSERT_TRUE(wait_until([&] { return compose.finished(); }, 60s));
    peer.release_path("/api/v2/instance");
    // The bound is far below the time a held request would take, as nothing releases the path
    // until the composer is up. A composer that asked first would not open here at all.
    EXPECT_LT(waited, platform::testing::scaled(std::chrono::milliseconds(3000)));
    EXPECT_EQ(first_title, "New Post - 0 of 500 characters");
    EXPECT_EQ(later_title, "New Post - 0 of 1000 characters");
}

// Alt+A in the composer and in Direct Message on a server slow to search: the
// window goes on answering keys while the search is held, and the completion is
// offered when it comes.
TEST_F(SocialPostCommands, OnASlowPeerAltAInTheComposerLeavesItAnsweringAndTheCompletionFollows) {
    const Account carol = start_peer();
    peer.add_account("alice", "Alice Liddell");
    write_accounts({carol});
    open();
    // A row for each window: the key that opens it, how to get its field (null when the dialog is
    // of another kind), what is typed and what the completion makes of it. The composer keeps the
    // words before the name and adds a blank, "Hello @al" to "Hello @alice "; Direct Message takes
    // the bare name, "@al" to "alice".
    const struct {
        const char* opens;
        std::function<wxTextCtrl*(wxDialog&)> field;
        const char* typed;
        const char* completed;
    } cases[] = {
        {"ctrl+n",
         [](wxDialog& d) {
             auto* compose = dynamic_cast<ComposeDialog*>(&d);
             return compose ? compose->text_control() : nullptr;
         },
         "Hello @al", "Hello @alice "},
        {"ctrl+d",
         [](wxDialog& d) {
             auto* message = dynamic_cast<DirectMessageDialog*>(&d);
             return message ? message->username_control() : nullptr;
         },
         "@al", "alice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opens);
        // The log is emptied for each case, so that the count of one search at the end belongs to
        // this window and not to the one before.
        peer.clear_requests();
        HeldPath search(peer, "/api/v2/search");
        std::unique_ptr<shell::testing::Poller> drive;
        std::chrono::steady_clock::time_point pressed;
        std::chrono::steady_clock::duration tab_took{};
        bool tab_answered = false;
        // The script merely picks the dialog and starts the poller, then returns so that the
        // dialog's loop goes on. The poller must live outside it, as the steps below run over many
        // passes while the dialog is open.
        DialogScript script({[&](wxDialog& d) {
            if (!c.field(d)) return false;
            drive = std::make_unique<shell::testing::Poller>(
                [&, dialog = &d, step = 0]() mutable {
                    wxTextCtrl* field = c.field(*dialog);
                    switch (step) {
                        case 0:
                            // Real keys go to whichever window has the focus. The step brings the
                            // dialog forward and tries again on the next pass until its field
                            // really has it.
                            if (!dialog->IsActive() || wxWindow::FindFocus() != field) {
                                force_foreground_window(dialog, field);
                                return false;
                            }
                            field->SetValue(c.typed);
                            field->SetInsertionPointEnd();
                            heard.mark();
                            shell::testing::send_keys("alt+a");
                            step = 1;
                            return false;
                        case 1:
                            // The watchdog had to let the search go, so the window never got as
                            // far as the Tab. Going straight to the menu lets the case come to its
                            // end, and the checks below report the wait.
                            if (search.waited_out()) {
                                step = 3;
                                return false;
                            }
                            // The Tab counts as an answer during the wait only if the search has
                            // already reached the server and is held there.
                            if (peer.held_requests() == 0) return false;
                            pressed = std::chrono::steady_clock::now();
                            shell::testing::send_keys("Tab");
                            step = 2;
                            return false;
                        case 2:
                            // The focus leaving the field proves that the window handled the Tab
                            // while the search was still held. The search is released after that
                            // and not before.
                            if (wxWindow::FindFocus() == field) return false;
                            tab_took = std::chrono::steady_clock::now() - pressed;
                            tab_answered = true;
                            search.release();
                            step = 3;
                            return false;
                        case 3:
                            // The menu is up when the reader reads it.
                            for (const auto& h : heard.since_mark())
                                if (h.kind == "read" && h.event == "focus" &&
                                    h.text.starts_with("menu")) {
                                    shell::testing::send_keys("Down Return");
                                    step = 4;
                                    break;
                                }
                            return false;
                        default:
                            // The menu's choice takes a moment to reach the field. If it never
                            // does, the poller's time limit ends the dialog.
                            if (field->GetValue() != c.completed) return false;
                            dialog->EndModal(wxID_CANCEL);
                            return true;
                    }
                },
                [] { shell::testing::end_every_modal_dialog(); }, 40s);
            return true;
        }});
        shell::testing::keys_to(frame, frame->posts(), c.opens);
        // Longer than the poller's own 40 seconds, so that its time-out comes first and closes the
        // dialogs. drive is null until the script has met its dialog.
        const bool done = wait_until([&] { return drive && drive->done(); }, 60s);
        search.release();
        ASSERT_TRUE(done);
        EXPECT_FALSE(drive->timed_out()) << ::testing::PrintToString(prompts.shown);
        EXPECT_FALSE(search.waited_out()) << "the window waited on the search";
        EXPECT_TRUE(tab_answered);
        EXPECT_LT(tab_took, platform::testing::scaled(std::chrono::milliseconds(2000)));
        EXPECT_TRUE(prompts.shown.empty()) << ::testing::PrintToString(prompts.shown);
        EXPECT_EQ(peer.requests_to("/api/v2/search").size(), 1u);
        // The next case sends its key to the main window, which must be active again or the key
        // would go astray.
        ASSERT_TRUE(wait_until([&] { return frame->IsActive(); }, 10s));
    }
}

// A composer closed while its search is held lets the answer go: nothing is offered
// when it comes, and the window goes on answering keys.
TEST_F(SocialPostCommands, OnASlowPeerAComposerClosedDuringItsSearchLetsTheAnswerGo) {
    const Account carol = start_peer();
    peer.add_account("alice", "Alice Liddell");
    // Two posts give the arrow key at the end a row to move to.
    peer.post_as(carol_id, "First");
    peer.post_as(carol_id, "Second");
    write_accounts({carol});
    HeldPath search(peer, "/api/v2/search");
    open();
    ASSERT_TRUE(wait_until([&] { return frame->posts()->GetCount() >= 2; }, 30s));
    std::unique_ptr<shell::testing::Poller> drive;
    DialogScript compose(DialogScript::each<ComposeDialog>({[&](ComposeDialog& d) {
        drive = std::make_unique<shell::testing::Poller>(
            [&, dialog = wxWeakRef<ComposeDialog>(&d), step = 0]() mutable {
                if (step == 2) return !dialog;
                if (!dialog) return false;
                wxTextCtrl* text = dialog->text_control();
                if (step == 0) {
                    if (!dialog->IsActive() || wxWindow::FindFocus() != text) {
                        force_foreground_window(dialog.get(), text);
                        return false;
                    }
                    text->SetValue("Hello @al");
                    text->SetInsertionPointEnd();
                    shell::testing::send_keys("alt+a");
                    step = 1;
                    return false;
                }
                // Goes on once the search is held, or once the watchdog has given up on it. In the
                // second case Escape still closes the composer, and waited_out() below reports the
                // failure.
                if (peer.held_requests() == 0 && !search.waited_out()) return false;
                shell::testing::send_keys("Escape");
                step = 2;
                return false;
            },
            [] { shell::testing::end_every_modal_dialog(); }, 40s);
    }}));
    shell::testing::keys_to(frame, frame->posts(), "ctrl+n");
    ASSERT_TRUE(wait_until([&] { return drive && drive->done(); }, 60s));
    EXPECT_FALSE(drive->timed_out());
    EXPECT_FALSE(search.waited_out()) << "the composer waited on the search";
    // Marked after the composer has gone and before the answer is let through, so that a menu
    // heard from here on could only come from the late answer.
    heard.mark();
    search.release();
    ASSERT_TRUE(wait_until([&] { return peer.held_requests() == 0; }, 30s));
    const int row = frame->posts()->GetSelection();
    // Down from the first row and Up from another one: with at least two rows there is a neighbour
    // either way, so the selection must change if the window still handles keys.
    shell::testing::keys_to(frame, frame->posts(), row == 0 ? "Down" : "Up");
    EXPECT_TRUE(settle([&] { return frame->posts()->GetSelection() != row; }));
    for (const auto& h : heard.since_mark())
        EXPECT_FALSE(h.kind == "read" && h.text.starts_with("menu")) << h.event << " " << h.text;
    EXPECT_TRUE(prompts.shown.empty()) << ::testing::PrintToString(prompts.shown);
}

// Alt+R in the Lists Manager and the Filters Manager on a server slow to answer:
// the manager goes on answering keys while it is asked and the refresh is heard
// once when it comes; Escape during the wait closes it and the answer is let go.
TEST_F(SocialPostCommands, OnASlowPeerTheManagersRoundsLeaveThemAnsweringAndTheirAnswersFollow) {
    const Account carol = start_peer();
    peer.post_as(carol_id, "First");
    peer.post_as(carol_id, "Second");
    write_accounts({carol});
    open();
    ASSERT_TRUE(wait_until([&] { return frame->posts()->GetCount() >= 2; }, 30s));
    // These two give the list expected to have the focus when the manager opens, or null for a
    // dialog of another kind. They serve both to pick the dialog and to check its focus.
    const auto lists = [](wxDialog& d) -> wxWindow* {
        auto* manager = dynamic_cast<ListsManagerDialog*>(&d);
        return manager ? manager->lists_list() : nullptr;
    };
    const auto filters = [](wxDialog& d) -> wxWindow* {
        auto* manager = dynamic_cast<FiltersManagerDialog*>(&d);
        return manager ? manager->local_list() : nullptr;
    };
    // The Lists Manager is there twice, once leaving the wait with Tab and once with Escape. The
    // Filters Manager starts on its local list, so its keys first turn the page to the server's
    // filters and refresh then.
    const struct {
        const char* opens;
        std::function<wxWindow*(wxDialog&)> first;
        const char* to_refresh;
        const char* path;
        const char* said;
        bool escape;
    } cases[] = {
        {"ctrl+shift+s", lists, "alt+r", "/api/v1/lists", "Lists refreshed", false},
        {"ctrl+shift+s", lists, "alt+r", "/api/v1/lists", "Lists refreshed", true},
        {"alt+o Down Down Down Return", filters, "ctrl+Page_Down alt+r", "/api/v2/filters",
         "Server filters refreshed", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.escape ? ", Escape" : ""));
        // Filled when the manager is up and has the focus, not before. If the path were held from
        // the start, a request made for opening the manager would be caught in place of the
        // refresh.
        std::optional<HeldPath> held;
        std::unique_ptr<shell::testing::Poller> drive;
        std::chrono::steady_clock::time_point pressed;
        std::chrono::steady_clock::duration took{};
        bool answered = false;
        wxWindow* focus = nullptr;
        DialogScript script({[&](wxDialog& d) {
            if (!c.first(d)) return false;
            drive = std::make_unique<shell::testing::Poller>(
                [&, dialog = wxWeakRef<wxDialog>(&d), step = 0]() mutable {
                    // Steps 0 and 1 use the dialog, so its early end ends the poll; held is then
                    // perhaps still empty, which is checked afterwards. From step 2 on the dialog
                    // may rightly be gone, since Escape closes it.
                    if (step < 2 && !dialog) return true;
                    switch (step) {
                        case 0:
                            if (!dialog->IsActive() || wxWindow::FindFocus() != c.first(*dialog)) {
                                force_foreground_window(dialog.get(), c.first(*dialog));
                                return false;
                            }
                            held.emplace(peer, c.path);
                            heard.mark();
                            shell::testing::send_keys(c.to_refresh);
                            step = 1;
                            return false;
                        case 1:
                            if (held->waited_out()) {
                                dialog->EndModal(wxID_CLOSE);
                                return true;
                            }
                            if (peer.held_requests() == 0) return false;
                            pressed = std::chrono::steady_clock::now();
                            // Taken just before the key, as turning the page may have moved the
                            // focus off the first list. A focus that differs from this one later
                            // shows that the Tab was handled.
                            focus = wxWindow::FindFocus();
                            shell::testing::send_keys(c.escape ? "Escape" : "Tab");
                            step = 2;
                            return false;
                        case 2:
                            // Still waiting: after Escape, as long as the dialog exists and is
                            // shown; after Tab, as long as the focus is where it was. The weak
                            // reference is tested first because the dialog may be destroyed
                            // between two passes.
                            if (c.escape ? dialog && dialog->IsShown()
                                         : wxWindow::FindFocus() == focus)
                                return false;
                            took = std::chrono::steady_clock::now() - pressed;
                            answered = true;
                            held->release();
                            step = 3;
                            return false;
                        default:
                            // After Escape there is no more to wait for. After Tab the manager
                            // stays open until the refresh has been said, since closing it earlier
                            // would let the answer go as in the Escape case.
                            if (c.escape || !dialog) return true;
                            if (times_said(c.said) == 0) return false;
                            dialog->EndModal(wxID_CLOSE);
                            return true;
                    }
                },
                [] { shell::testing::end_every_modal_dialog(); }, 40s);
            return true;
        }});
        shell::testing::keys_to(frame, frame->posts(), c.opens);
        ASSERT_TRUE(wait_until([&] { return drive && drive->done(); }, 60s));
        if (held) held->release();
        EXPECT_FALSE(drive->timed_out());
        ASSERT_TRUE(held);
        EXPECT_FALSE(held->waited_out()) << "the manager waited on the server";
        EXPECT_TRUE(answered);
        EXPECT_LT(took, platform::testing::scaled(std::chrono::milliseconds(2000)));
        // The held request must have been answered before the key below is sent, as the point is
        // what the window does after the answer.
        ASSERT_TRUE(
            wait_until([&] { return frame->IsActive() && peer.held_requests() == 0; }, 10s));
        // A key of the window answered after the held answer came.
        const int row = frame->posts()->GetSelection();
        shell::testing::keys_to(frame, frame->posts(), row == 0 ? "Down" : "Up");
        EXPECT_TRUE(settle([&] { return frame->posts()->GetSelection() != row; }));
        // Counted since the mark set just before the refresh: once where the manager stayed open,
        // and not at all where Escape closed it.
        EXPECT_EQ(times_said(c.said), c.escape ? 0 : 1) << HeardLog::joined(heard.texts());
        EXPECT_TRUE(prompts.shown.empty()) << ::testing::PrintToString(prompts.shown);
        held.reset();
    }
}

// Ctrl+Q on a server slow to say whether it takes quote posts: the window goes
// on answering keys while it is asked, and the quote opens once it has said.
TEST_F(SocialPostCommands, OnASlowPeerCtrlQLeavesTheWindowAnsweringAndTheQuoteFollows) {
    const Account carol = start_peer();
    const std::string dave = peer.add_account("dave", "Dave");
    const std::string quoted = id_member(peer.post_as(dave, "Quote me"), "id");
    // A second row for the arrow key to move to while the server is held.
    peer.post_as(dave, "Read past me");
    write_accounts({carol});
    peer.set_instance({{"domain", "127.0.0.1"}, {"version", "4.5.0"}});
    peer.hold_path("/api/v2/instance");
    open();
    const int row = row_of_id(quoted);
    ASSERT_GE(row, 0);
    frame->posts()->SetSelection(row);
    std::string title;
    bool opened_while_asked = false;
    DialogScript quote(DialogScript::each<ComposeDialog>({[&](ComposeDialog& d) {
        // Taken first thing in the step: a request still held at this moment would mean that the
        // composer opened before the server had said what it takes.
        opened_while_asked = peer.held_requests() > 0;
        title = d.GetTitle().utf8_string();
        d.EndModal(wxID_CANCEL);
    }}));
    const auto pressed = std::chrono::steady_clock::now();
    shell::testing::keys_to(frame, frame->posts(), "ctrl+q");
    // The key itself must come back quickly. If the command asked the server on the window's own
    // thread, this call would be stuck as long as the path was held.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed,
              platform::testing::scaled(std::chrono::milliseconds(3000)));
    const std::string other = row == 0 ? "Down" : "Up";
    shell::testing::keys_to(frame, frame->posts(), other);
    // Found out before the path is released, so a true result means that the row changed during
    // the wait. The check of it comes after the release, which leaves nothing held when it fails.
    const bool answered = settle([&] { return frame->posts()->GetSelection() != row; });
    peer.release_path("/api/v2/instance");
    EXPECT_TRUE(answered) << "the window waited on the server";
    ASSERT_TRUE(settle([&] { return quote.finished(); }))
        << ::testing::PrintToString(prompts.shown);
    EXPECT_FALSE(opened_while_asked);
    // rfind with position 0 matches at the very start or not at all, so this asks whether the
    // title begins with "Quote Dave".
    EXPECT_EQ(title.rfind("Quote Dave", 0), 0u) << title;
}

// A post must not be lost when both ways out are shut: the server fails the send, and a plain file
// stands where the outbox folder has to go. The words then have to come back in a composer.
TEST_F(SocialPostCommands, OnThePeerAPostThatCanNeitherGoNorBeQueuedOpensTheComposerAgain) {
    const Account carol = start_peer();
    write_accounts({carol});
    open();
    // Something of the user's own stands where the outbox would be made.
    write_all(data / "Outbox", "not a folder");
    // A failure of this kind would normally put the post in the outbox, and that is the step which
    // the file at Outbox makes impossible.
    peer.fail_path("/api/v1/statuses", 503, "5");
    std::string reopened;
    // The first step writes and sends, the second is given the composer that opens again.
    // finished() therefore turns true only if a second composer really came.
    DialogScript compose(DialogScript::each<ComposeDialog>({[](ComposeDialog& d) {
                                                                d.text_control()->SetValue(
                                                                    "Keep every word");
                                                                d.on_ok();
                                                            },
                                                            [&](ComposeDialog& d) {
                                                                reopened = d.get_text();
                                                                d.EndModal(wxID_CANCEL);
                                                            }}));
    shell::testing::keys_to(frame, frame->posts(), "ctrl+n");
    ASSERT_TRUE(wait_until([&] { return compose.finished(); }, 30s))
        << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(reopened, "Keep every word");
    ASSERT_FALSE(prompts.shown.empty());
    const std::string box = prompts.shown.front().first;
    // The box has to speak to the user, so the text of the C++ filesystem exception must not show
    // through in it.
    EXPECT_EQ(box.find("filesystem error"), std::string::npos) << box;
    EXPECT_NE(box.find("could not be kept"), std::string::npos) << box;
    // The user's own file must still be there: making room for the outbox by removing it would be
    // worse than not queueing.
    EXPECT_TRUE(fs::is_regular_file(data / "Outbox"));
}

// The same double failure for a direct message, where both the name and the words have to come
// back.
TEST_F(SocialPostCommands, OnThePeerADirectMessageThatCanNeitherGoNorBeQueuedOpensAgain) {
    const Account carol = start_peer();
    peer.add_account("ann", "Ann");
    write_accounts({carol});
    open();
    write_all(data / "Outbox", "not a folder");
    peer.fail_path("/api/v1/statuses", 503, "5");
    std::string to, text;
    DialogScript message(
        DialogScript::each<DirectMessageDialog>({[](DirectMessageDialog& d) {
                                                     d.username_control()->SetValue("ann");
                                                     d.message_control()->SetValue("Keep this too");
                                                     // Ends the dialog as its OK button would, so the
                                                     // message goes on to be sent.
                                                     shell::end_dialog(&d, wxID_OK);
                                                 },
                                                 [&](DirectMessageDialog& d) {
                                                     to = d.get_username();
                                                     text = d.get_message();
                                                     d.EndModal(wxID_CANCEL);
                                                 }}));
    shell::testing::keys_to(frame, frame->posts(), "ctrl+d");
    ASSERT_TRUE(wait_until([&] { return message.finished(); }, 30s))
        << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(to, "ann");
    EXPECT_EQ(text, "Keep this too");
    ASSERT_FALSE(prompts.shown.empty());
    const std::string box = prompts.shown.front().first;
    // Two parts of one box: that the message was not kept, and that the window opens again with
    // it. The second tells the user why a dialog appears anew.
    EXPECT_NE(box.find("could not be kept"), std::string::npos) << box;
    EXPECT_NE(box.find("opens again with your text"), std::string::npos) << box;
}

// A refused reply comes back in its composer with its words, its media and whom
// it answers, after the reason is said; sent again from there it is the reply.
TEST_F(SocialPostCommands, OnThePeerA422IsShownNotQueuedAndARefusedQuoteOpensAgainWithItsText) {
    const Account carol = start_peer();
    const std::string dave = peer.add_account("dave", "Dave");
    const std::string quoted = id_member(peer.post_as(dave, "Quote me"), "id");
    write_accounts({carol});
    open();
    ASSERT_GE(row_of("Quote me"), 0);
    const fs::path image = dir.path / "dot.png";
    // The file holds the PNG signature and no picture. The tests that use it look at what becomes
    // of the path and the description, not at an image.
    write_all(image, std::string("\x89PNG\r\n\x1a\n", 8));

    // 422 means that the server understood the request and will not take it. Sending it again
    // unchanged would fail again, so it must come back to the user and not go to the outbox.
    peer.fail_path("/api/v1/statuses", 422);
    std::string again_text, again_media, again_alt, again_title;
    DialogScript refused(DialogScript::each<ComposeDialog>(
        {[&](ComposeDialog& d) {
             d.text_control()->SetValue("Not accepted");
             d.attach_media_box()->SetValue(true);
             // SetValue() on a check box sends no event in wxWidgets, so the handler is called by
             // hand before the media fields are used.
             d.on_attach_media_changed();
             d.media_file_control()->ChangeValue(image.string());
             d.alt_text_control()->ChangeValue("A dot");
             shell::testing::keys_to(&d, d.text_control(), "alt+o");
             wait_until([&] { return !d.IsModal(); }, 5s);
         },
         [&](ComposeDialog& d) {
             again_text = d.text_control()->GetValue().utf8_string();
             again_media = d.media_file_control()->GetValue().utf8_string();
             again_alt = d.alt_text_control()->GetValue().utf8_string();
             again_title = d.GetTitle().utf8_string();
             // The server takes posts again from here, and the composer is sent just as it came
             // back. What arrives therefore shows whether the media and the answered post were
             // kept along with the words.
             peer.stop_failing("/api/v1/statuses");
             shell::testing::keys_to(&d, d.text_control(), "alt+o");
         }}));
    frame->posts()->SetSelection(row_of_id(quoted));
    shell::testing::keys_to(frame, frame->posts(), "ctrl+r");
    ASSERT_TRUE(wait_until([&] { return refused.finished(); }, 30s))
        << refused.done() << " " << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(
        shown("The server could not accept that request. Please check the post and try again."));
    EXPECT_TRUE(frame->outbox().jobs().empty());
    EXPECT_NE(again_text.find("Not accepted"), std::string::npos) << again_text;
    EXPECT_EQ(again_media, image.string());
    EXPECT_EQ(again_alt, "A dot");
    EXPECT_TRUE(again_title.starts_with("Reply - ")) << again_title;
    // The refused request was answered before the server logged it.
    ASSERT_TRUE(wait_until([&] { return posts_sent().size() == 1; }, 30s))
        << HeardLog::joined(heard.texts());
    // The retry still has to be a reply to the same post and to carry its one uploaded file; a
    // composer that restored just its text would lose both.
    EXPECT_EQ(form_values(posts_sent().back(), "in_reply_to_id"), std::vector<std::string>{quoted});
    EXPECT_EQ(form_values(posts_sent().back(), "media_ids[]").size(), 1u);
    ASSERT_TRUE(said("Reply sent"));
    // The number of posts so far. The refused quote below must leave it unchanged, since the
    // program turns it down before anything is sent.
    const size_t sent_before = posts_sent().size();

    std::string second_text, second_media;
    DialogScript quote(DialogScript::each<ComposeDialog>(
        {[&](ComposeDialog& d) {
             d.text_control()->SetValue("Look at this");
             d.attach_media_box()->SetValue(true);
             d.on_attach_media_changed();
             d.media_file_control()->ChangeValue(image.string());
             d.alt_text_control()->ChangeValue("A dot");
             d.on_ok();
         },
         [&](ComposeDialog& d) {
             second_text = d.text_control()->GetValue().utf8_string();
             second_media = d.media_file_control()->GetValue().utf8_string();
             d.EndModal(wxID_CANCEL);
         }}));
    frame->posts()->SetSelection(row_of_id(quoted));
    frame->run_command(frame->command_ids()[CommandId::ID_QUOTE]);
    ASSERT_TRUE(wait_until([&] { return quote.finished(); }, 30s))
        << quote.done() << " " << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(shown("Mastodon quote posts cannot include a media attachment."));
    EXPECT_EQ(second_text, "Look at this");
    EXPECT_EQ(second_media, image.string());
    EXPECT_EQ(posts_sent().size(), sent_before);
}

// Two parts: a thread in which each post answers the one before, then a favourite on a row whose
// id the own server does not know.
TEST_F(SocialPostCommands, OnThePeerAThreadChainsItsPartsAndA404FavouriteGoesByTheFoundId) {
    const Account carol = start_peer();
    const std::string dave = peer.add_account("dave", "Dave");
    const std::string start = id_member(peer.post_as(dave, "Start here"), "id");
    const ordered_json far = peer.post_as(dave, "Far away");
    write_accounts({carol});
    open();
    ASSERT_GE(row_of("Start here"), 0);

    // Builds one step of the script. The text is copied into the returned lambda, which runs long
    // after this call. It is added after what the composer starts with, so the first part becomes
    // "@dave One"; the box ticked before OK is what makes another composer follow.
    const auto part = [](const std::string& text) {
        return [text](ComposeDialog& d) {
            d.text_control()->SetValue(d.text_control()->GetValue() + text);
            d.thread_mode_box()->SetValue(true);
            d.on_ok();
        };
    };
    // Three parts and a fourth composer that is cancelled: the cancel ends the thread, and the
    // three posts already sent stay.
    DialogScript thread(
        DialogScript::each<ComposeDialog>({part("One"), part("Two"), part("Three"),
                                           [](ComposeDialog& d) { d.EndModal(wxID_CANCEL); }}));
    frame->posts()->SetSelection(row_of_id(start));
    heard.mark();
    frame->run_command(frame->command_ids()[CommandId::ID_REPLY]);
    ASSERT_TRUE(wait_until([&] { return thread.finished(); }, 60s))
        << thread.done() << " " << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(said("Thread sent"));
    EXPECT_EQ(times_said("Thread part sent"), 3);
    const auto sent = posts_sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(form_values(sent[0], "status"), std::vector<std::string>{"@dave One"});
    EXPECT_EQ(form_values(sent[0], "in_reply_to_id"), std::vector<std::string>{start});
    // Each later part answers the one before it, found by its text on the server.
    const auto id_of = [&](const std::string& text) {
        // Compares the whole content with the paragraph tags that the server puts round it,
        // "<p>Two</p>", so a post that merely contains the word is not taken. It gives an empty id
        // when nothing matches, and the comparison then fails.
        std::string id;
        for (const auto& item : frame->cache().timeline_cache()["Sent"])
            if (id_member(*item, "content") == "<p>" + text + "</p>") id = id_member(*item, "id");
        return id;
    };
    EXPECT_EQ(form_values(sent[1], "in_reply_to_id"), std::vector<std::string>{id_of("@dave One")});
    EXPECT_EQ(form_values(sent[2], "in_reply_to_id"), std::vector<std::string>{id_of("Two")});

    // A row from another server's timeline: its id is not the own server's.
    const std::string far_id = id_member(far, "id");
    // The same post under an id that the peer has not given out, marked as coming from another
    // server. A favourite by that id gets a 404, and the program has to find the post's id on the
    // own server.
    ordered_json remote = far;
    remote["id"] = "990001";
    remote["_source_instance"] = "other.example";
    ASSERT_GE(row_of_id(far_id), 0);
    TimelineItems items = frame->current_statuses();
    // Kept beside the list: the list shares the item and does not copy it, so the mark set on the
    // row can be read from here afterwards.
    const TimelineItem remote_item = make_item(remote);
    items.push_back(remote_item);
    frame->show_statuses("Home", items, true, false);
    const int remote_row = row_of_id("990001");
    ASSERT_GE(remote_row, 0);
    frame->posts()->SetSelection(remote_row);
    peer.clear_requests();
    heard.mark();
    frame->run_command(frame->command_ids()[CommandId::ID_FAVOURITE]);
    EXPECT_TRUE(said("Post favourited"));
    std::vector<std::string> favourited;
    for (const auto& r : peer.requests())
        if (r.method == "POST" && r.path.find("/favourite") != std::string::npos)
            favourited.push_back(r.path);
    // The order matters: first the id on the row, then the one that was looked up after the 404. A
    // single request would mean that the row's id was never tried or the retry never made.
    EXPECT_EQ(favourited, (std::vector<std::string>{"/api/v1/statuses/990001/favourite",
                                                    "/api/v1/statuses/" + far_id + "/favourite"}));
    // Both ids mark their rows: the one of the other server's and the own server's.
    EXPECT_EQ(remote_item->value("favourited", false), true);
    const int at = row_of_id(far_id);
    ASSERT_GE(at, 0);
    EXPECT_EQ(frame->current_statuses()[size_t(at)]->value("favourited", false), true);
}

// Commands that the program can answer from what it already holds, and a change of account by key.
// The accounts are of both kinds, so the last refusal can depend on the active one.
TEST_F(SocialPostCommands, RefusalsAndOwnAnswersNeedNoServerCallAndAlt2TakesTheSecondAccount) {
    const Account carol = start_peer();
    NetworkPerson alice = network_person("alice");
    const std::string dave = peer.add_account("dave", "Dave");
    const ordered_json own = peer.post_as(carol_id, "Only me");
    // A copy of carol's post under another id with a poll that has expired. It exists in the
    // window's list alone, so a vote that went to the server could not end in the expected
    // message.
    ordered_json own_poll = own;
    own_poll["id"] = "880001";
    own_poll["poll"] = {{"id", "77"},
                        {"expired", true},
                        {"voted", false},
                        {"multiple", false},
                        {"options", ordered_json::array({{{"title", "Yes"}, {"votes_count", 1}}})}};
    // dave's boost of carol's post: the row is his although the post inside it is hers, so Delete
    // must go by the row and refuse.
    const ordered_json boost = peer.boost_as(dave, id_member(own, "id"));
    // The order counts: carol, the first, is active at the start, and alice is the second account
    // that Alt+2 goes to.
    write_accounts({carol, alice.account->snapshot()});
    open();
    ASSERT_GE(row_of_id(id_member(own, "id")), 0);
    TimelineItems items = frame->current_statuses();
    items.push_back(make_item(own_poll));
    frame->show_statuses("Home", items, true, false);
    // Commands work on the selected row, so the row is found by its id and selected each time;
    // showing the list again may have moved it.
    const auto run = [&](const std::string& id, CommandId command) {
        frame->posts()->SetSelection(row_of_id(id));
        frame->run_command(frame->command_ids()[command]);
    };

    run("880001", CommandId::ID_VOTE_POLL);
    EXPECT_TRUE(shown("This poll is closed."));
    frame->posts()->SetSelection(row_of_id(id_member(boost, "id")));
    frame->run_command(wxID_DELETE);
    EXPECT_TRUE(shown("You can only delete posts you have sent."));
    // The refusal comes before the question whether to delete, so nothing may have been asked.
    EXPECT_TRUE(prompts.asked.empty());
    heard.mark();
    run(id_member(own, "id"), CommandId::ID_SPEAK_RELATIONSHIP);
    EXPECT_TRUE(said("Carol is your account."));
    // The own account has no relationship to ask for, so the answer must be given without this
    // request.
    EXPECT_TRUE(peer.requests_to("/api/v1/accounts/relationships").empty());
    heard.mark();
    run(id_member(own, "id"), CommandId::ID_CONVERSATION);
    EXPECT_TRUE(said(NO_CONVERSATION_TEXT));
    // The spoken answer takes the place of the view: a post without a conversation must not switch
    // to an empty one.
    EXPECT_NE(frame->current_area(), "Conversation");

    // Alt+2 makes alice active; her network has no polls.
    shell::testing::keys_to(frame, frame->posts(), "alt+2");
    ASSERT_TRUE(wait_until(
        [&] { return frame->active_account_key() == account_key(alice.account->snapshot()); }));
    frame->run_command(frame->command_ids()[CommandId::ID_VOTE_POLL]);
    EXPECT_TRUE(shown("Polls are not available for Bluesky accounts."));
}

TEST_F(SocialPostCommands,
       OnTheNetworkAProfileSaysTheRelationshipAndUnfollowCleansHomeAfterItCloses) {
    FollowedPost made = followed_post("Morning from bob");
    write_accounts({made.alice.account->snapshot()});
    open();
    ASSERT_GE(row_of("Morning from bob"), 0);
    frame->posts()->SetSelection(row_of("Morning from bob"));

    std::string profile, label, button;
    int stage = 0;
    // Answers the box that asks for a user, if it is up. With false the poller comes back on a
    // later pass, which is needed as the box opens some time after the key.
    const auto choose = [&](const std::string& name) {
        if (auto* choice = modal_dialog<UserChoiceDialog>()) {
            choice->field()->SetValue(name);
            shell::end_dialog(choice, wxID_OK);
            return true;
        }
        return false;
    };
    shell::testing::Poller unfollow(
        [&] {
            // The stage moves on when the box has been answered, so it is answered once. After
            // that the poller looks for the profile.
            if (stage == 0 && choose(made.bob.handle)) stage = 1;
            ProfileDialog* shown_profile = modal_dialog<ProfileDialog>();
            if (stage != 1 || !shown_profile) return false;
            const std::string text = shown_profile->profile_text()->GetValue().utf8_string();
            // The relationship arrives after the profile has opened. "following you." ends the
            // line both when the other person follows and when not, so finding it means that the
            // answer is in, whichever it is.
            if (text.find("following you.") == std::string::npos) return false;
            profile = text;
            label = shown_profile->profile_label();
            button = shown_profile->follow_button()->GetLabel().utf8_string();
            // Unfollow, and the profile is gone before the server answers.
            shell::testing::press(shown_profile->follow_button());
            shown_profile->on_close();
            return true;
        },
        [] {
            if (auto* d = modal_dialog<ProfileDialog>()) d->EndModal(wxID_CANCEL);
            if (auto* d = modal_dialog<UserChoiceDialog>()) d->EndModal(wxID_CANCEL);
        },
        60s);
    heard.mark();
    shell::testing::keys_to(frame, frame->posts(), "ctrl+shift+p");
    ASSERT_TRUE(wait_until([&] { return unfollow.done(); }, 60s));
    EXPECT_FALSE(unfollow.timed_out());
    // Both directions stand on lines of their own, joined by the \r\n that the text control uses,
    // and name the person by the dialog's own label.
    EXPECT_NE(
        profile.find("You are following " + label + ".\r\n" + label + " is not following you."),
        std::string::npos)
        << profile;
    EXPECT_EQ(button, "Unfollow");
    EXPECT_TRUE(said("User unfollowed"));
    // The dialog was closed before the server answered, so the removal of bob's posts must be done
    // by the main window. The rows are checked first and then the cache behind them, from which
    // the posts could otherwise return.
    EXPECT_TRUE(wait_until([&] { return !shows_text("Morning from bob"); }, 10s));
    for (const auto& item : frame->cache().timeline_cache()["Home"])
        EXPECT_EQ(item->dump().find("Morning from bob"), std::string::npos);
    EXPECT_TRUE(network_eventually(
        [&] { return made.alice.client->account_following(made.alice.did, 100).empty(); }, 20s,
        platform::testing::pump));

    std::string own_text, own_button;
    // Starts the second round from the beginning: choose() has to answer a new box, this time with
    // alice's own handle.
    stage = 0;
    shell::testing::Poller own(
        [&] {
            if (stage == 0 && choose(made.alice.handle)) stage = 1;
            ProfileDialog* shown_profile = modal_dialog<ProfileDialog>();
            // The button's label settles when the program knows whose profile it shows, so the
            // text is read after that.
            if (stage != 1 || !shown_profile ||
                shown_profile->follow_button()->GetLabel() != "Your account")
                return false;
            own_text = shown_profile->profile_text()->GetValue().utf8_string();
            own_button = shown_profile->follow_button()->GetLabel().utf8_string();
            shown_profile->on_close();
            return true;
        },
        [] {
            if (auto* d = modal_dialog<ProfileDialog>()) d->EndModal(wxID_CANCEL);
            if (auto* d = modal_dialog<UserChoiceDialog>()) d->EndModal(wxID_CANCEL);
        },
        60s);
    frame->run_command(frame->command_ids()[CommandId::ID_VIEW_PROFILE]);
    ASSERT_TRUE(wait_until([&] { return own.done(); }, 60s));
    EXPECT_NE(own_text.find("This is your account"), std::string::npos) << own_text;
    EXPECT_EQ(own_button, "Your account");
}

// Users are to be matched by name and server together, while the own account must be known even
// when it is listed with its server.
TEST_F(SocialPostCommands, OnThePeerTheDifferencesKeepASameNamedUserElsewhereButNotTheOwnAccount) {
    const Account carol = start_peer();
    const std::string ann = peer.add_account("ann", "Ann");
    const std::string bob_here = peer.add_account("bob", "Bob");
    const std::string bob_there = peer.add_remote_account("bob", "elsewhere.example");
    // The own account as a record of its own, named with its server.
    const std::string carol_again = peer.add_remote_account("carol", "127.0.0.1");
    follow_on_peer(carol_id, ann);
    follow_on_peer(carol_id, bob_there);
    follow_on_peer(carol_id, carol_again);
    follow_on_peer(ann, carol_id);
    follow_on_peer(bob_here, carol_id);
    write_accounts({carol});
    open();
    // Runs the command, waits for the view with this title and returns its users in row order. The
    // result of the wait is not checked here: if the view does not come, the returned names fail
    // the comparison.
    const auto people = [&](CommandId command, const std::string& title) {
        frame->run_command(frame->command_ids()[command]);
        std::vector<std::string> accts;
        wait_until([&] { return frame->current_area() == title; }, 30s);
        for (const auto& item : frame->current_statuses())
            accts.push_back(id_member((*item)["account"], "acct"));
        return accts;
    };
    EXPECT_EQ(people(CommandId::ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE,
                     "People I Follow Who Don't Follow Me"),
              std::vector<std::string>{"bob@elsewhere.example"});
    EXPECT_EQ(people(CommandId::ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE,
                     "People Who Follow Me That I Don't Follow"),
              std::vector<std::string>{"bob"});
}

// Twenty names are written out and the others become a number, so a popular post does not make a
// text that takes minutes to hear.
TEST_F(SocialPostCommands, OnThePeerBoostedByNamesTwentyOfTwentyFiveAndTheRestAsACount) {
    const Account carol = start_peer();
    const std::string dave = peer.add_account("dave", "Dave");
    const std::string popular = id_member(peer.post_as(dave, "Popular"), "id");
    for (int i = 1; i <= 25; ++i) {
        // Padded to two digits, fan01 to fan25. The display name is left empty, and the list is
        // expected to show the names with @.
        const std::string name = "fan" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        peer.boost_as(peer.add_account(name, ""), popular);
    }
    write_accounts({carol});
    open();
    const int row = row_of_id(popular);
    ASSERT_GE(row, 0);
    std::string info;
    shell::testing::Poller details(
        [&] {
            PostDetailsDialog* shown_details = modal_dialog<PostDetailsDialog>();
            if (!shown_details) return false;
            const std::string text = shown_details->info_text()->GetValue().utf8_string();
            // The names are loaded after the dialog has opened, so the poller passes until the
            // line is there.
            if (text.find("Boosted by:") == std::string::npos) return false;
            info = text;
            shown_details->on_close();
            return true;
        },
        [] {
            if (auto* d = modal_dialog<PostDetailsDialog>()) d->EndModal(wxID_CANCEL);
        },
        30s);
    frame->posts()->SetSelection(row);
    frame->on_view_post();
    ASSERT_TRUE(wait_until([&] { return details.done(); }, 30s));
    // One name to a line, a comma after each but the twentieth: "@fan01," down to "@fan20, and 5
    // more", where 5 is 25 less the 20 named.
    std::string expected = "Boosted by:";
    for (int i = 1; i <= 20; ++i)
        expected += "\r\n@fan" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                    (i < 20 ? "," : ", and 5 more");
    EXPECT_NE(info.find(expected), std::string::npos) << info;
}

// On Mastodon a direct message is an ordinary post with the visibility "direct" that mentions its
// receiver, so the test reads it from the posts sent.
TEST_F(SocialPostCommands, OnThePeerADirectMessageGoesDirectAndIsSaid) {
    const Account carol = start_peer();
    const std::string ann = peer.add_account("ann", "Ann");
    const std::string hello = id_member(peer.post_as(ann, "Hello"), "id");
    write_accounts({carol});
    open();
    frame->posts()->SetSelection(row_of_id(hello));
    std::string offered;
    DialogScript message(DialogScript::each<DirectMessageDialog>({[&](DirectMessageDialog& d) {
        // Read before the field is written over: the name offered comes from the selected post's
        // author.
        offered = d.username_control()->GetValue().utf8_string();
        d.username_control()->SetValue("ann");
        d.message_control()->SetValue("hi");
        shell::end_dialog(&d, wxID_OK);
    }}));
    heard.mark();
    frame->run_command(frame->command_ids()[CommandId::ID_DIRECT_MESSAGE]);
    ASSERT_TRUE(wait_until([&] { return message.finished(); }, 30s));
    EXPECT_NE(offered.find("ann"), std::string::npos) << offered;
    EXPECT_TRUE(said("Direct message sent"));
    const auto sent = posts_sent();
    ASSERT_EQ(sent.size(), 1u);
    // The program puts the receiver's name before the words. Without the mention a direct post
    // would reach nobody but its writer.
    EXPECT_EQ(form_values(sent[0], "status"), std::vector<std::string>{"@ann hi"});
    EXPECT_EQ(form_values(sent[0], "visibility"), std::vector<std::string>{"direct"});
}

// Three rounds through Options on one window: cancelled, saved with a new column order, and saved
// with a new data folder, each checked for what it may touch.
TEST_F(SocialPostCommands, OptionsRebuildRowsForAColumnOrderCancelChangesNothingAndAMoveIsRead) {
    const Account carol = start_peer();
    peer.add_statuses(carol_id, 3);
    write_accounts({carol});
    open();
    ASSERT_TRUE(wait_until([&] { return frame->posts_count() == 3; }, 30s));
    // The other timelines are fetched once after the start; then the server is quiet.
    ASSERT_TRUE(wait_until(
        [&] {
            for (const auto& area : preload_timelines())
                if (!frame->cache().timeline_cache().count(area) || frame->is_loading(area))
                    return false;
            return true;
        },
        30s));
    frame->posts()->SetSelection(1);
    // The post's identity is kept because the row's text is about to change; after the rebuild it
    // shows that the selection is still on the same post.
    const std::string identity = timeline_item_identity(*frame->current_statuses()[1]);

    // Cancel after changing the limits leaves the settings as they were.
    DialogScript cancelled(DialogScript::each<OptionsDialog>({[](OptionsDialog& d) {
        d.timeline_limit_choice->SetSelection(d.timeline_limit_choice->GetCount() - 1);
        shell::testing::press(d.cancel_button);
    }}));
    frame->run_command(wxID_PREFERENCES);
    ASSERT_TRUE(wait_until([&] { return cancelled.finished(); }, 30s));
    // The key is absent, not merely unchanged: a cancelled dialog must not even write the default.
    EXPECT_FALSE(frame->settings().contains("timeline_limit"));

    // The column order alone: the rows are rebuilt from what is held, no request.
    const std::string first_before = frame->posts()->GetString(1).utf8_string();
    // Emptied after the loads of the start are over, so that a timeline request found below can
    // only come from saving the options.
    peer.clear_requests();
    std::vector<std::string> chosen_columns;
    DialogScript columns(DialogScript::each<OptionsDialog>({[&](OptionsDialog& d) {
        d.columns_list->SetSelection(1);
        // Moves the second column one place up, so that it changes places with the first and the
        // rows must read differently.
        d.on_move_column(-1);
        chosen_columns = d.get_post_columns();
        shell::testing::press(d.ok_button);
    }}));
    heard.mark();
    frame->run_command(wxID_PREFERENCES);
    ASSERT_TRUE(wait_until([&] { return columns.finished(); }, 30s));
    EXPECT_TRUE(said("Options saved"));
    EXPECT_NE(frame->posts()->GetString(1).utf8_string(), first_before)
        << ::testing::PrintToString(frame->post_columns())
        << ::testing::PrintToString(chosen_columns);
    EXPECT_EQ(frame->actual_selected_post_index(), 1);
    EXPECT_EQ(timeline_item_identity(*frame->current_statuses()[1]), identity);
    for (const auto& r : peer.requests())
        EXPECT_EQ(r.path.find("/api/v1/timelines"), std::string::npos)
            << r.path << " " << ::testing::PrintToString(r.query);
    const auto columns_saved = frame->post_columns();

    // A move answered Yes: the data copied, the pointer written, the new folder read next.
    prompts.answer_all(true);
    const fs::path chosen = dir.path / "Elsewhere";
    fs::create_directories(chosen);
    fs::path moved_to;
    DialogScript move(DialogScript::each<OptionsDialog>({[&](OptionsDialog& d) {
        d.data_location_text->ChangeValue(chosen.string());
        // The dialog works out the folder that will be used from the place typed in. It is asked
        // before OK is pressed, while the dialog is still open.
        moved_to = d.get_data_folder();
        shell::testing::press(d.ok_button);
    }}));
    heard.mark();
    frame->run_command(wxID_PREFERENCES);
    ASSERT_TRUE(wait_until([&] { return move.finished(); }, 30s));
    EXPECT_TRUE(said("Data location changed"));
    ASSERT_FALSE(moved_to.empty());
    EXPECT_NE(moved_to, data);
    EXPECT_TRUE(fs::exists(moved_to / "Settings" / "accounts.json"));
    // The pointer is what the next start reads to find its data, so it must name the new folder by
    // now.
    EXPECT_EQ(read_data_folder(), moved_to);
    frame->Close(true);
    frame = nullptr;
    wait_until([] { return wxTopLevelWindows.empty(); }, 5s);
    // Opens as a new start would, by the folder the pointer names. The saved columns and the
    // account then prove that the copy is complete enough to run on.
    data = read_data_folder();
    open();
    EXPECT_EQ(frame->post_columns(), columns_saved);
    EXPECT_EQ(frame->accounts().size(), 1u);
    // The pointer lies outside this test's members and would go on naming a folder that is deleted
    // with dir, so it is reset for whoever reads it next.
    save_data_folder_pointer({});
}

// Two reasons for which a post goes back to its composer before anything is sent: the file is not
// there, and the user does not want to send an image without a description.
TEST_F(SocialPostCommands,
       OnThePeerAMissingFileOrAnImageSentWithoutDescriptionOpensTheComposerAgain) {
    const Account carol = start_peer();
    write_accounts({carol});
    open();
    const fs::path image = dir.path / "dot.png";
    write_all(image, std::string("\x89PNG\r\n\x1a\n", 8));
    std::vector<std::string> texts, media;
    const auto attach = [](ComposeDialog& d, const std::string& path) {
        d.attach_media_box()->SetValue(true);
        d.on_attach_media_changed();
        d.media_file_control()->ChangeValue(path);
    };
    // Notes what each returned composer holds. The media field may not be there when nothing is
    // attached, and an empty string is noted for it then.
    const auto kept = [&](ComposeDialog& d) {
        texts.push_back(d.text_control()->GetValue().utf8_string());
        media.push_back(d.media_file_control() ? d.media_file_control()->GetValue().utf8_string()
                                               : "");
    };
    // The first step attaches a path that does not exist; the second finds it kept and puts in a
    // real image without a description; the third finds that kept too and gives up. The question
    // about the description must have been answered No for the third to open.
    DialogScript compose(
        DialogScript::each<ComposeDialog>({[&](ComposeDialog& d) {
                                               d.text_control()->SetValue("With a picture");
                                               attach(d, (dir.path / "gone.png").string());
                                               d.on_ok();
                                           },
                                           [&](ComposeDialog& d) {
                                               kept(d);
                                               attach(d, image.string());
                                               d.on_ok();
                                           },
                                           [&](ComposeDialog& d) {
                                               kept(d);
                                               d.EndModal(wxID_CANCEL);
                                           }}));
    frame->run_command(wxID_NEW);
    ASSERT_TRUE(wait_until([&] { return compose.finished(); }, 30s)) << compose.done();
    EXPECT_TRUE(shown("Media file could not be found."));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0],
              (std::pair<std::string, std::string>{
                  "This image has no alternative text. Send it anyway?", "Alternative Text"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"With a picture", "With a picture"}));
    EXPECT_EQ(media, (std::vector<std::string>{(dir.path / "gone.png").string(), image.string()}));
    // Neither try may have got as far as the server, which is why the words and the path could be
    // given back unchanged.
    EXPECT_TRUE(posts_sent().empty());
}

// Follows one field from the editor to the form that the server receives, and then checks that the
// account in the window is still the same.
TEST_F(SocialPostCommands, OnThePeerEditMyProfileSendsTheEditorsUpdateAndSaysIt) {
    const Account carol = start_peer();
    write_accounts({carol});
    open();
    DialogScript edit(DialogScript::each<EditProfileDialog>({[](EditProfileDialog& d) {
        d.display_name_field()->SetValue("Carol Writes");
        d.on_save();
    }}));
    heard.mark();
    frame->run_command(frame->command_ids()[CommandId::ID_EDIT_PROFILE]);
    ASSERT_TRUE(wait_until([&] { return edit.finished(); }, 30s));
    EXPECT_TRUE(said("Profile updated"));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText().utf8_string(), "Profile updated.");
    const auto updates = peer.requests_to("/api/v1/accounts/update_credentials");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(form_values(updates[0], "display_name"), std::vector<std::string>{"Carol Writes"});
    // Saving takes the server's answer into the held account; its id has to stay, as it tells
    // which posts are carol's own.
    EXPECT_EQ(frame->accounts().front().account_id, carol_id);
}

// Both commands take a person or a post from the selected row or a box and answer by speech. The
// mute is told by words alone.
TEST_F(SocialPostCommands, OnThePeerSpeakContextSaysTheAnsweredPostAndMuteByNameIsSilent) {
    const Account carol = start_peer();
    const std::string ann = peer.add_account("ann", "Ann");
    const std::string question = id_member(peer.post_as(ann, "Tea or coffee?"), "id");
    // The reply is made over the API before the window opens, so the list has both posts and no
    // composer is needed.
    const Form reply{{"status", "Tea"}, {"in_reply_to_id", question}};
    const std::string answer = id_member(
        *http_json(peer.url() + "/api/v1/statuses", "POST", carol.access_token, &reply), "id");
    write_accounts({carol});
    auto sounds = record_sounds();
    open();
    heard.mark();
    frame->posts()->SetSelection(row_of_id(answer));
    frame->run_command(frame->command_ids()[CommandId::ID_SPEAK_REFERENCE_POST]);
    // The name of the answered post's author, a blank line, then its text. The command is run on
    // the reply, but what is said is the question.
    EXPECT_TRUE(said("Ann\r\n\r\nTea or coffee?"));
    frame->posts()->SetSelection(row_of_id(question));
    frame->run_command(frame->command_ids()[CommandId::ID_SPEAK_REFERENCE_POST]);
    EXPECT_TRUE(said("This post is not a reply"));

    DialogScript mute(DialogScript::each<UserChoiceDialog>({[](UserChoiceDialog& d) {
        d.field()->SetValue("ann");
        shell::end_dialog(&d, wxID_OK);
    }}));
    // Cleared just before the mute, so that sounds of the start do not count against it.
    sounds->clear();
    frame->run_command(frame->command_ids()[CommandId::ID_MUTE_USER]);
    ASSERT_TRUE(wait_until([&] { return mute.finished(); }, 30s));
    EXPECT_TRUE(said("User muted"));
    EXPECT_EQ(peer.requests_to("/api/v1/accounts/" + ann + "/mute").size(), 1u);
    EXPECT_TRUE(sounds->played().empty()) << ::testing::PrintToString(sounds->played());
}

// Bookmarks is filled in the cache while Home is shown, then opened, and a removal there has to
// take the row away without a new load.
TEST_F(SocialPostCommands, OnThePeerABookmarkJoinsBookmarksAndRemovingItThereDropsItsRow) {
    const Account carol = start_peer();
    const std::string dave = peer.add_account("dave", "Dave");
    const std::string kept = id_member(peer.post_as(dave, "Keep this"), "id");
    const std::string other = id_member(peer.post_as(dave, "And this"), "id");
    write_accounts({carol});
    open();
    // The rows are found by id each time round, and the mark is set anew, so that the second "Post
    // bookmarked" is not taken from the first.
    for (const std::string& id : {kept, other}) {
        frame->posts()->SetSelection(row_of_id(id));
        heard.mark();
        frame->run_command(frame->command_ids()[CommandId::ID_BOOKMARK]);
        ASSERT_TRUE(said("Post bookmarked")) << id;
    }
    std::vector<std::string> marked;
    for (const auto& item : frame->cache().timeline_cache()["Bookmarks"])
        marked.push_back(id_member(*item, "id"));
    // The latest bookmark comes first, so the order is the reverse of the one in which they were
    // made.
    EXPECT_EQ(marked, (std::vector<std::string>{other, kept}));

    const auto& order = frame->timeline_order();
    // select_timeline() takes a position, so the name is looked up in the window's own order and
    // no fixed number is needed.
    frame->select_timeline(int(std::find(order.begin(), order.end(), "Bookmarks") - order.begin()));
    // The switch's own load first: its answer predates the removal (a race noted apart).
    ASSERT_TRUE(wait_until(
        [&] { return frame->current_area() == "Bookmarks" && !frame->is_loading("Bookmarks"); }));
    const int row = row_of_id(other);
    ASSERT_GE(row, 0);
    frame->posts()->SetSelection(row);
    heard.mark();
    frame->run_command(frame->command_ids()[CommandId::ID_UNBOOKMARK]);
    EXPECT_TRUE(said("Bookmark removed"));
    EXPECT_TRUE(wait_until([&] { return !shows_id(other); }, 5s));
    EXPECT_TRUE(shows_id(kept));
    // The selection stays on the same row number, or goes to the new last row when there is none.
    // With row 1 of 2 removed this is min(1, 0), which is 0.
    EXPECT_EQ(frame->actual_selected_post_index(), std::min(row, frame->posts_count() - 1));
}

}  // namespace
