// The main window's discovery commands and managers as the user meets them, on
// the local Bluesky network and the loopback Mastodon server: a search opened
// as its own timeline and closed again, hashtags followed and unfollowed, the
// Lists Manager's follow rule, the local filters and the nicknames.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include <quilmo/platform/sound.h>

#include "base/tests/test_paths.h"
#include "shell/tests/conformance.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/wx_scheduler.h"
#include "social/core/bluesky_client.h"
#include "social/core/constants.h"
#include "social/core/http_layer.h"
#include "social/core/mastodon_client.h"
#include "social/core/sound_manager.h"
#include "social/settings/filters_dialogs.h"
#include "social/settings/lists_dialogs.h"
#include "social/settings/nicknames_dialogs.h"
#include "social/settings/prompt_dialogs.h"
#include "social/tests/bluesky_network.h"
#include "social/tests/plain_accounts.h"
#include "social/tests/social_test_env.h"
#include "social/timeline/main_frame.h"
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

namespace {

// The pack's sounds, told apart by their length, since what is played is a
// copy at the pack's volume under a name of its own.
const std::map<std::string, std::size_t> discovery_sound_bytes = {{"search", 800}, {"close", 1600}};

// Plays nothing: notes each sound asked for.
class DiscoverySounds : public platform::SoundBackend {
  public:
    // Refused and not noted: a sound counts in these tests only when it comes through
    // play_blocking.
    bool play_async(const fs::path&) override { return false; }
    void stop() override {}
    bool playing() override { return false; }
    bool play_blocking(const fs::path& file) override {
        // The file is read before the lock is taken, so a test polling played() doesn't wait for
        // the disk. An unreadable file or an unlisted length is passed over without a note.
        const auto data = read_pcm_wav(file);
        std::lock_guard lock(mutex_);
        for (const auto& [event, bytes] : discovery_sound_bytes)
            if (data && data->frames.size() == bytes) played_.push_back(event);
        return true;
    }
    bool played(const std::string& event) {
        std::lock_guard lock(mutex_);
        return std::find(played_.begin(), played_.end(), event) != played_.end();
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> played_;
};

class SocialDiscovery : public ::testing::Test {
  protected:
    // The folders and the sound pack have to be on disk before open() hands the data folder to the
    // window. The derived fixture calls this first for the same reason, since its sign_in writes
    // into the folder made here.
    void SetUp() override {
        data = dir.path / "QuilmoSocial";
        fs::create_directories(data / "Settings");
        fs::create_directories(data / "Sounds" / "Default");
        // The lengths come from the table that play_blocking compares with, so the two cannot
        // drift apart. They must differ from one another for the sounds to be told apart.
        for (const auto& [event, bytes] : discovery_sound_bytes)
            write_pcm_wav(data / "Sounds" / "Default" / (event + ".wav"),
                          WavData{1, 1, 8000, 16, std::string(bytes, '\0')});
        platform::set_sound_for_testing(sounds);
    }
    // Closing a top-level window only queues its destruction, which happens in the event loop. The
    // wait lets that finish while the prompts, the sounds and the temporary folder still exist.
    // The frame stays null in a test that fails before open().
    void TearDown() override {
        if (frame) frame->Close(true);
        wait_until([] { return wxTopLevelWindows.empty(); }, 5s);
        platform::set_sound_for_testing(nullptr);
    }
    // Plain tokens as an older version wrote them, the first account active.
    void sign_in(const std::vector<Account>& accounts) {
        // The list must not be empty, since its first account is taken as the active one.
        write_plain_accounts(data, accounts, accounts.front());
    }
    // Call after sign_in, which writes the accounts the window reads. The frame is a plain pointer
    // because wxWidgets owns top-level windows and deletes them after Close.
    void open() {
        MainFrame::Services services;
        services.data_folder = data;
        services.scheduler = &shell::ui_scheduler();
        services.speaker = &speaker();
        services.screen_reader_check = [] { return true; };
        frame = new MainFrame(std::move(services));
        frame->Show();
    }
    // Commands get their numbers at run time, so the number is looked up in the frame's own table.
    // A command that shows a modal dialog does not return until it has ended, which is why a test
    // creates its DialogScript before calling this.
    void run(CommandId command) { frame->run_command(frame->command_ids()[command]); }
    std::string status() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    // Looks for a message box whose text is exactly this; a longer message that merely contains it
    // doesn't count.
    bool shown(const std::string& text) const {
        return std::any_of(prompts.shown.begin(), prompts.shown.end(),
                           [&](const auto& box) { return box.first == text; });
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (unsigned i = 0; i < frame->posts()->GetCount(); ++i)
            out.push_back(frame->posts()->GetString(i).utf8_string());
        return out;
    }
    bool row_with(const std::string& part) const {
        const auto all = rows();
        return std::any_of(all.begin(), all.end(),
                           [&](const auto& row) { return row.find(part) != std::string::npos; });
    }
    // Reads the settings file afresh on each call, so a check sees what was saved and not what the
    // window holds in memory. An account without a block gives a null value.
    ordered_json stored_block(const Account& account) const {
        return ordered_json::parse(
            read_all(data / "Settings" / "settings.json"))["accounts"][account_key(account)];
    }

    TempDir dir;
    fs::path data;
    MainFrame* frame = nullptr;
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
    std::shared_ptr<DiscoverySounds> sounds = std::make_shared<DiscoverySounds>();
};

TEST_F(SocialDiscovery, ASearchOnTheBlueskyNetworkIsATimelineOfItsOwnAndClosingItReturnsHome) {
    // Her own person: the post she makes here reaches no other test's Home.
    const Account alice = network_person("alice").account->snapshot();
    // The post is told from others about lunch by a word of its own.
    const std::string marker = "table" + std::to_string(::getpid());
    auto client = create_client(std::make_shared<SharedAccount>(alice));
    PostRequest post;
    post.text = "Who wants lunch at " + marker + " today?";
    // The AppView learns of the new account, then of its post, a moment after the PDS.
    bool posted = false;
    ASSERT_TRUE(wait_until(
        [&] {
            try {
                // The flag is set only after the post went through. A refused post is tried again
                // on the next round, while a search that fails or finds nothing yet does not post
                // a second copy.
                if (!posted) client->post_status(post);
                posted = true;
                for (const auto& row : client->search("lunch", "statuses", 40))
                    if (row.value("content", "").find(marker) != std::string::npos) return true;
                return false;
            } catch (const HttpStatusError&) {
                return false;
            }
        },
        20s));
    sign_in({alice});
    open();
    ASSERT_EQ(frame->current_area(), "Home");

    // The script must stand ready before the command runs, since the dialog holds the command up.
    // Kind 0 is the choice "All", seen again in the status text and in the stored label.
    DialogScript search({DialogScript::on<SearchDialog>([&](SearchDialog& dialog) {
        dialog.field()->SetValue("lunch");
        dialog.kind()->SetSelection(0);
        dialog.EndModal(wxID_OK);
    })});
    run(CommandId::ID_SEARCH);
    EXPECT_TRUE(search.finished());
    EXPECT_EQ(search.titles(), std::vector<std::string>{"Search"});
    // Said, and the sound played, before any result can have come.
    EXPECT_EQ(status(), "Searching all.");
    EXPECT_TRUE(heard.wait_heard("Searching all."));
    ASSERT_TRUE(wait_until([&] { return sounds->played("search"); }, 5s));
    const std::string name = "Search: lunch";
    // The area takes its name before the results are in, and other people's posts may match
    // "lunch" as well, so both the name and the marked row are waited for.
    ASSERT_TRUE(wait_until([&] { return frame->current_area() == name && row_with(marker); }, 20s))
        << frame->current_area();
    const auto& order = frame->timeline_order();
    ASSERT_NE(std::find(order.begin(), order.end(), name), order.end());
    // This entry is what describes the timeline in the settings. Its source_area is Home because
    // the search was started there, and closing returns to that area.
    const ordered_json config = stored_block(alice)["dynamic_timelines"][name];
    EXPECT_EQ(config.value("kind", ""), "search");
    EXPECT_EQ(config.value("value", ""), "lunch");
    EXPECT_EQ(config.value("label", ""), "All");
    EXPECT_EQ(config.value("source_area", ""), "Home");

    // Escape in quick navigation asks to close it too; No keeps it.
    run(CommandId::ID_TOGGLE_QUICK_NAVIGATION);
    // Quick navigation has to be on for Escape to reach the closing question. The prompts have not
    // yet been told to answer yes, so the question is recorded and the timeline stays.
    ASSERT_TRUE(frame->quick_navigation_enabled());
    shell::testing::keys_to(frame, frame->posts(), "Escape");
    ASSERT_TRUE(wait_until([&] { return prompts.asked.size() == 1; }));
    EXPECT_EQ(frame->current_area(), name);

    // Closing asks first, then goes back where the search was opened from.
    prompts.answer_all(true);
    run(CommandId::ID_CLOSE_TIMELINE);
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1],
              std::make_pair("Close the " + name + " timeline?", std::string("Close Timeline")));
    EXPECT_EQ(frame->current_area(), "Home");
    EXPECT_EQ(frame->areas()->GetStringSelection().utf8_string(), "Home");
    EXPECT_EQ(std::find(frame->timeline_order().begin(), frame->timeline_order().end(), name),
              frame->timeline_order().end());
    // Closing removes the timeline from three places: the current area, the order and the stored
    // settings. An entry left in the settings would keep a closed timeline on record.
    EXPECT_FALSE(stored_block(alice)["dynamic_timelines"].contains(name));
    EXPECT_TRUE(wait_until([&] { return sounds->played("close"); }, 5s));

    // Home is built in: it stays, with the error, and Escape's quiet form says nothing.
    run(CommandId::ID_CLOSE_TIMELINE);
    EXPECT_TRUE(shown("Built-in timelines cannot be closed."));
    // The boxes are counted after the command has shown its error, so the comparison below
    // concerns Escape alone. Likewise the mark leaves out speech from before the key, and settling
    // gives late speech time to arrive.
    const auto boxes = prompts.shown.size();
    heard.mark();
    shell::testing::keys_to(frame, frame->posts(), "Escape");
    heard.settle();
    EXPECT_EQ(frame->current_area(), "Home");
    EXPECT_EQ(prompts.shown.size(), boxes);
    EXPECT_EQ(prompts.asked.size(), 2u);
    EXPECT_FALSE(heard.heard("speak", ""));
}

class SocialDiscoveryMastodon : public SocialDiscovery {
  protected:
    // The order matters: the base makes the folders, the server must run before its address is
    // asked for, and carol needs her id before a token can be issued for it. Signing in comes
    // last, once her account is complete.
    void SetUp() override {
        SocialDiscovery::SetUp();
        peer.start();
        carol_id = peer.add_account("carol", "Carol");
        carol = {peer.url(), "client", "app-s3cr3t-7781", peer.issue_token(carol_id),
                 "carol",    carol_id, "mastodon"};
        bob_id = peer.add_account("bob", "Bob");
        sign_in({carol});
    }
    // Counts the requests to the path made with this method; each comparison adds 0 or 1.
    int requests(const std::string& method, const std::string& path) const {
        int n = 0;
        for (const auto& r : peer.requests_to(path)) n += r.method == method;
        return n;
    }
    quilmo::testing::MastodonPeer peer;
    std::string carol_id, bob_id;
    Account carol;
};

TEST_F(SocialDiscoveryMastodon,
       HashtagsAreFollowedAfterTheQuestionAndAFollowedRowTogglesToUnfollow) {
    // The dialog takes the tag with its sign and the area's name keeps it, but the request path
    // carries plain "lunch". The area changes at once while the posts load afterwards, so the
    // request is waited for.
    open();
    // A hashtag timeline: its tag is the one followed, without asking for one.
    DialogScript open_tag({DialogScript::on<SingleFieldDialog>([](SingleFieldDialog& dialog) {
        dialog.field()->SetValue("#lunch");
        dialog.EndModal(wxID_OK);
    })});
    run(CommandId::ID_HASHTAG_TIMELINE);
    EXPECT_EQ(open_tag.titles(), std::vector<std::string>{"Open Hashtag Timeline"});
    EXPECT_EQ(frame->current_area(), "Hashtag: #lunch");
    ASSERT_TRUE(wait_until([&] { return requests("GET", "/api/v1/timelines/tag/lunch") > 0; }));

    // Refused first, then accepted through the other command. The single follow request counted at
    // the end shows that the refused question sent nothing.
    prompts.answer_all(false);
    run(CommandId::ID_TOGGLE_HASHTAG_FOLLOW);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].first,
              "Follow #lunch? Posts containing this hashtag may appear in your Home timeline, "
              "including posts from people you do not follow.");
    EXPECT_EQ(prompts.asked[0].second, "Follow Hashtag");
    prompts.answer_all(true);
    run(CommandId::ID_FOLLOW_HASHTAG);
    EXPECT_TRUE(heard.wait_heard("Hashtag followed: #lunch"));
    EXPECT_EQ(requests("POST", "/api/v1/tags/lunch/follow"), 1);

    // A row of Followed Hashtags without a flag counts as followed: the toggle
    // unfollows without asking and the timeline is read again.
    run(CommandId::ID_FOLLOWED_HASHTAGS_TIMELINE);
    // The area can change before its rows arrive, so both are waited for; selecting row 0 needs a
    // row to be there.
    ASSERT_TRUE(wait_until([&] {
        return frame->current_area() == "Followed Hashtags" && frame->posts()->GetCount() == 5;
    }));
    frame->posts()->SetSelection(0);
    const auto labels = frame->context_menu_labels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Unfollow Hashtag"), labels.end());
    // The count is taken before the toggle because the reload comes later by itself. Prompts still
    // answer yes, so it is the unchanged number of questions that shows none was asked.
    const int reads = requests("GET", "/api/v1/followed_tags");
    const auto asked = prompts.asked.size();
    run(CommandId::ID_TOGGLE_HASHTAG_FOLLOW);
    EXPECT_TRUE(heard.wait_heard("Hashtag unfollowed: #tag0"));
    EXPECT_EQ(prompts.asked.size(), asked);
    EXPECT_EQ(requests("POST", "/api/v1/tags/tag0/unfollow"), 1);
    EXPECT_TRUE(wait_until([&] { return requests("GET", "/api/v1/followed_tags") > reads; }));

    // A server without trends says so.
    peer.set_trending_tags(ordered_json::array());
    run(CommandId::ID_TRENDING_HASHTAGS_TIMELINE);
    // The sentence may be replaced in the status bar by a later one, so having been heard is
    // accepted as well.
    EXPECT_TRUE(wait_until([&] {
        return status() == "No trending hashtags were returned by this instance." ||
               heard.heard("", "No trending hashtags were returned by this instance.");
    }));
}

TEST_F(SocialDiscoveryMastodon, AFirstLoadRefusedWith404ShowsOnlyItsSentenceAnd500TheLeadIn) {
    open();
    // The 404 is expected as its friendly sentence and nothing else, the 500 as the lead-in
    // followed by the error. The second fail_path call replaces the first for the same path. In
    // both cases the area stays Home, so a timeline whose first load fails is not entered.
    peer.fail_path("/api/v1/timelines/public", 404);
    run(CommandId::ID_LOCAL_INSTANCE);
    ASSERT_TRUE(wait_until([&] { return !prompts.shown.empty(); }));
    EXPECT_EQ(prompts.shown.back().first, friendly_error_message("HTTP Error 404: Not Found"));
    peer.fail_path("/api/v1/timelines/public", 500);
    run(CommandId::ID_LOCAL_INSTANCE);
    ASSERT_TRUE(wait_until([&] { return prompts.shown.size() == 2; }));
    EXPECT_EQ(
        prompts.shown.back().first.rfind("Could not load local instance posts. HTTP Error 500", 0),
        0u)
        << prompts.shown.back().first;
    EXPECT_EQ(frame->current_area(), "Home");
}

TEST_F(SocialDiscoveryMastodon, ListsNeedAFollowAndLocalFiltersAndNicknamesReloadOnlyWhenChanged) {
    const std::string erin_id = peer.add_account("erin", "Erin");
    peer.add_account("dave", "Dave");
    // The cache is static and outlives a test, so what earlier tests left in it is dropped before
    // a client is made here.
    MastodonClient::clear_instance_cache();
    auto client = create_client(std::make_shared<SharedAccount>(carol));
    // erin is followed and dave is not, which is the only difference between them that the two
    // adds below depend on. Both the follow and the list must exist before the manager opens.
    client->follow(erin_id);
    const std::string list_id = id_member(client->create_list("Friends", "list", false), "id");
    peer.post_as(bob_id, "Lunch is ready.");
    peer.post_as(bob_id, "Dinner is later.");
    open();
    ASSERT_TRUE(wait_until([&] { return frame->posts()->GetCount() == 2; }));

    // dave is not followed: refused with the rule's sentence; erin is added.
    const auto add = [](const std::string& name) {
        return std::vector<DialogScript::Step>{
            DialogScript::on<ListsManagerDialog>([](ListsManagerDialog& dialog) {
                dialog.lists_list()->SetSelection(0);
                dialog.EndModal(wxID_ADD);
            }),
            DialogScript::on<SingleFieldDialog>([name](SingleFieldDialog& dialog) {
                dialog.field()->SetValue(name);
                dialog.EndModal(wxID_OK);
            })};
    };
    auto steps = add("dave");
    for (auto& step : add("@erin")) steps.push_back(step);
    // Closed once the add is answered: a manager closed earlier lets its answer go.
    steps.push_back([&](wxDialog& dialog) {
        const auto texts = heard.texts();
        if (std::find(texts.begin(), texts.end(), "Account added to Friends") == texts.end())
            return false;
        dialog.EndModal(wxID_CLOSE);
        return true;
    });
    DialogScript lists(steps);
    run(CommandId::ID_LISTS_MANAGER);
    EXPECT_TRUE(lists.finished());
    EXPECT_TRUE(
        shown("Could not add account to list. You must be following this account before "
              "it can be added to a list."));
    // The path was asked once, for erin. The refusal of dave therefore came without a request to
    // add him.
    const auto members = peer.requests_to("/api/v1/lists/" + list_id + "/accounts");
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].method, "POST");
    EXPECT_EQ(members[0].form, (quilmo::testing::MastodonPeer::Fields{{"account_ids[]", erin_id}}));
    EXPECT_TRUE(heard.wait_heard("Account added to Friends"));

    // A new local filter reloads the timeline, which then hides its posts.
    DialogScript filter({DialogScript::on<FiltersManagerDialog>([](FiltersManagerDialog& dialog) {
                             // on_new opens the editor as a modal dialog and returns only when
                             // that has ended. Called directly it would hold this step up and the
                             // next one, which fills the editor, could not run; CallAfter starts
                             // it from the event loop once the step is done.
                             dialog.CallAfter([&dialog] { dialog.on_new(); });
                         }),
                         DialogScript::on<LocalFilterEditDialog>([](LocalFilterEditDialog& editor) {
                             editor.name_field()->SetValue("No lunch");
                             editor.text_field()->SetValue("lunch");
                             // With every category ticked the filter applies to Home as well.
                             // "lunch" also matches "Lunch is ready.", so case is ignored, and one
                             // of the two posts remains.
                             for (wxCheckBox* box : editor.category_boxes()) box->SetValue(true);
                             editor.EndModal(wxID_OK);
                         }),
                         DialogScript::end<FiltersManagerDialog>(wxID_CLOSE)});
    run(CommandId::ID_FILTERS_MANAGER);
    EXPECT_TRUE(filter.finished());
    // Read without waiting: the filtered rows are in place by the time the command returns.
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_FALSE(row_with("Lunch"));
    EXPECT_EQ(stored_block(carol)["local_filters"][0].value("contains_text", ""), "lunch");
    // Closed unchanged: no reload, whatever the status bar said before stays.
    frame->SetStatusText("untouched");
    DialogScript unchanged({DialogScript::end<FiltersManagerDialog>(wxID_CLOSE)});
    run(CommandId::ID_FILTERS_MANAGER);
    EXPECT_TRUE(unchanged.finished());
    EXPECT_EQ(status(), "untouched");

    // A nickname for bob, offered from his selected row, is used from then on.
    frame->posts()->SetSelection(0);
    DialogScript nickname(
        {DialogScript::on<NicknamesManagerDialog>([](NicknamesManagerDialog& dialog) {
             // Deferred for the same reason as in the filters manager: the editor's modal loop
             // must not start inside the step.
             dialog.CallAfter([&dialog] { dialog.on_new(); });
         }),
         DialogScript::on<NicknameEditDialog>([](NicknameEditDialog& editor) {
             EXPECT_EQ(editor.original_field()->GetValue().utf8_string(), "Bob");
             editor.substitute_field()->SetValue("Robert");
             editor.EndModal(wxID_OK);
         }),
         DialogScript::end<NicknamesManagerDialog>(wxID_CLOSE)});
    heard.mark();
    run(CommandId::ID_NICKNAMES_MANAGER);
    EXPECT_TRUE(nickname.finished());
    ASSERT_TRUE(heard.wait_heard("Nicknames updated"));
    // The row is selected and focused again after the update, since the repeat command speaks the
    // focused item and the dialogs had the focus in between.
    frame->posts()->SetSelection(0);
    frame->posts()->SetFocus();
    run(CommandId::ID_REPEAT_FOCUSED_ITEM);
    ASSERT_TRUE(heard.wait_heard([](const std::string& text) {
        return text.find("Robert") != std::string::npos;
    })) << HeardLog::joined(heard.texts())
        << " rows: " << HeardLog::joined(rows());
    const auto texts = heard.texts();
    const auto updated = std::find(texts.begin(), texts.end(), "Nicknames updated");
    ASSERT_NE(updated, texts.end());
    const auto robert = std::find_if(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("Robert") != std::string::npos;
    });
    // Compares positions in the order of speech: the first "Robert" has to come after the
    // announcement. A search without a match would give the end, which is greater too, so this
    // relies on the wait above having found the name.
    EXPECT_GT(robert, updated);
}

TEST_F(SocialDiscoveryMastodon, ExportAllLoadsTimelinesNeverOpenedAndAFailureSavesNothing) {
    peer.post_as(bob_id, "Lunch is ready.");
    open();
    ASSERT_TRUE(wait_until([&] { return frame->posts()->GetCount() == 1; }));
    const fs::path target = dir.path / "all.txt";
    // Stands in for the file dialog and names the target; whether it was asked at all is read from
    // save_requests.
    prompts.save_file = [&](const shell::FileRequest&) { return target.string(); };

    // Federated was never opened: it is loaded for the export, and its refusal
    // ends the export with the refusal's sentence alone and no file.
    peer.fail_path("/api/v1/timelines/public", 404);
    run(CommandId::ID_EXPORT_ALL_TIMELINES);
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first, friendly_error_message("HTTP Error 404: Not Found"));
    // The timelines are loaded before a file name is asked for, so a failed load ends the export
    // without a save dialog. The command returns only after those loads, which is why nothing here
    // waits.
    EXPECT_TRUE(prompts.save_requests.empty());
    EXPECT_FALSE(fs::exists(target));

    peer.stop_failing("/api/v1/timelines/public");
    run(CommandId::ID_EXPORT_ALL_TIMELINES);
    ASSERT_EQ(prompts.save_requests.size(), 1u);
    // Only the start of the name is compared, up to the first two digits of the year, because the
    // rest changes with the time of the run.
    EXPECT_EQ(prompts.save_requests[0].file_name.rfind("QuilmoSocial All Timelines 20", 0), 0u);
    const std::string text = read_all(target);
    // Each section is the timeline's name, a line of as many equals signs as the name has letters
    // (4 for Home, 9 for Federated), then numbered rows from 1. Lines end in CR LF and an empty
    // line parts the sections.
    EXPECT_EQ(text.rfind("Home\r\n====\r\n1. Author: Bob, Post: Lunch is ready.", 0), 0u) << text;
    EXPECT_NE(text.find("\r\n\r\nFederated\r\n=========\r\n1. Author: Bob, Post: Lunch is ready."),
              std::string::npos)
        << text;
}

}  // namespace
