// QuilmoSocial's main window on the virtual desktop: start-up without accounts,
// accounts of both networks (a real Bluesky network and the loopback Mastodon
// server), the menus, the mute keys as the user hears them, and the close that
// follows the screen reader's end.
#include <gtest/gtest.h>
#include <atomic>

#include <wx/listbox.h>
#include <wx/statusbr.h>

#include <strings.h>
#include <mutex>
#include <regex>
#include <thread>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/secrets.h>
#include <quilmo/platform/sound.h>
#include <quilmo/platform/testing.h>

#include "base/tests/test_paths.h"
#include "base/text.h"
#include "base/url.h"
#include "platform/fake/fake_processes.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/wx_scheduler.h"
#include "social/core/bluesky_client.h"
#include "social/core/constants.h"
#include "social/core/http_layer.h"
#include "social/core/network_client.h"
#include "social/core/outbox.h"
#include "social/core/sound_manager.h"
#include "social/core/storage.h"
#include "social/posting/compose_dialog.h"
#include "social/posting/post_details_dialog.h"
#include "social/settings/account_dialogs.h"
#include "social/settings/manage_accounts_dialog.h"
#include "social/settings/options_dialog.h"
#include "social/settings/outbox_dialogs.h"
#include "social/settings/prompt_dialogs.h"
#include "social/tests/account_host.h"
#include "social/tests/add_account_canceller.h"
#include "social/tests/bluesky_network.h"
#include "social/tests/network_test_support.h"
#include "social/tests/recorder_browser.h"
#include "social/tests/social_test_env.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/record_updates.h"
#include "social/timeline/timeline_items.h"
#include "social/ui/activation.h"
#include "social/ui/speaker.h"
#include "tests/peers/mastodon/mastodon_peer.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using shell::testing::HeardLog;
using shell::testing::wait_until;

// The suite's own line runs in social_gui_tests.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Conformance);

namespace {

// The account is made on the first call and kept, so later calls return the same object. Tests
// write it into accounts.json and compare the loaded account and its tokens with it, which works
// only while both sides are one value.
const Account& alice() {
    static const Account account = named_person("alice");
    return account;
}

// A date as python3 writes it in the test's locale (en_GB; English names
// whether or not the system has that locale) and time zone.
std::string python_date(const std::string& iso) {
    // The date travels as sys.argv[1] inside single quotes, so it must hold no quote itself. The
    // closing Z is turned into +00:00 for fromisoformat, and astimezone() without an argument
    // converts to the local zone: 10:00 UTC in a zone one hour ahead prints 11:00. The day has no
    // leading zero. An empty date makes fromisoformat raise before anything is printed.
    const auto result = platform::testing::run(
        "/usr/bin/python3 -c \"import datetime,locale,sys\n"
        "try: locale.setlocale(locale.LC_ALL, '')\n"
        "except locale.Error: pass\n"
        "d = datetime.datetime.fromisoformat(sys.argv[1].replace('Z', '+00:00')).astimezone()\n"
        "print(f'{d.day} {d:%B %Y %H:%M}')\" '" +
        iso + "'");
    // print() ends its line with a newline, which would spoil the comparison with a list row.
    return base::trim(result.output);
}

// Gives each test a data folder of its own and a window opened on it. Whatever the window should
// start from has to be written before open(). The frame is owned by wxWidgets, not by the fixture,
// so a test that closes the window itself must set frame to null or TearDown would call Close on a
// destroyed object.
class SocialMainWindow : public ::testing::Test {
  protected:
    // Tests write settings.json and accounts.json before any window exists, so the Settings folder
    // has to be there first.
    void SetUp() override {
        data = dir.path / "QuilmoSocial";
        fs::create_directories(data / "Settings");
        fs::create_directories(data / "Cache");
    }
    // Close(true) cannot be vetoed, but wxWidgets destroys a top-level window only later, from the
    // event loop. Waiting for wxTopLevelWindows to empty keeps this test's window from living on
    // into the next test or past the members it uses.
    void TearDown() override {
        if (frame) frame->Close(true);
        wait_until([] { return wxTopLevelWindows.empty(); }, 5s);
    }
    fs::path settings_file() const { return data / "Settings" / "settings.json"; }
    fs::path accounts_file() const { return data / "Settings" / "accounts.json"; }

    // The accounts as an older version wrote them: plain tokens, by python3.
    void write_plain_accounts(const std::vector<Account>& accounts) {
        // The list is written to source.json, then loaded and dumped again by python3 with an
        // indent of 2, so accounts.json has Python's layout and holds the tokens as they are. The
        // ASSERT below ends only this helper: the calling test goes on after a failure.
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
                            (dir.path / "source.json").string() + " " + accounts_file().string()),
                  0);
    }

    // The scheduler is handed over by address and must live at least as long as the window.
    // Without a check of its own the screen reader always counts as running, so the window does
    // not close by itself for want of one. No clock is set here: a test that steps the clock
    // builds the services itself.
    MainFrame* open(shell::Scheduler& scheduler, shell::ScreenReaderWatch::Check check = {}) {
        MainFrame::Services services;
        services.data_folder = data;
        services.scheduler = &scheduler;
        services.speaker = &speaker();
        services.screen_reader_check = check ? check : [] { return true; };
        frame = new MainFrame(std::move(services));
        frame->Show();
        return frame;
    }

    // An unknown title gives an empty list. has() is then simply false, but a caller that indexes
    // the result needs the title to exist.
    std::vector<std::string> menu(const std::string& title) {
        for (const auto& [name, items] : frame->menu_bar_labels())
            if (name == title) return items;
        return {};
    }
    // The whole label must match, with the tab and the key after it: "Vote in Poll" alone is not
    // found where the item is "Vote in Poll\tCtrl+Shift+V".
    static bool has(const std::vector<std::string>& items, const std::string& label) {
        return std::find(items.begin(), items.end(), label) != items.end();
    }

    TempDir dir;
    fs::path data;
    // Null until a window is opened and again once a test has let it go. TearDown closes only a
    // frame that is still set.
    MainFrame* frame = nullptr;
    HeardLog heard;
    /// A start without accounts asks for one: cancelled unless a test signs in.
    std::optional<AddAccountCanceller> no_sign_in{std::in_place};
};

// The first checks run straight after open(), before the event loop turns, so they see what the
// constructor alone has set up. Only the wait further down lets the add-account dialog appear and
// be cancelled.
TEST_F(SocialMainWindow, WithoutAccountsTheAccountsListIsHidden) {
    open(shell::ui_scheduler());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "No Mastodon account configured.");
    EXPECT_FALSE(frame->accounts_list()->IsShown());
    EXPECT_FALSE(frame->accounts_label()->IsShown());
    EXPECT_EQ(frame->GetTitle(), "QuilmoSocial");
    EXPECT_FALSE(has(menu("&Post"), "Vote in Poll\tCtrl+Shift+V"));
    // The add-account step comes once the event loop runs.
    EXPECT_TRUE(wait_until([&] { return no_sign_in->cancelled() == 1; }));
    // The window has its nine timelines even with no account to fill them, and with no row
    // selected the post index is -1.
    EXPECT_EQ(frame->timeline_order().size(), 9u);
    EXPECT_EQ(frame->selected_post_index(), -1);
    // The menus carry the labels and keys the user is told of.
    EXPECT_EQ(menu("&Timelines")[1], "Mute Sounds for This Account\tCtrl+Shift+M");
    EXPECT_EQ(menu("&File").back(), "Exit");
    EXPECT_EQ(menu("&Navigate")[3], "Speak Context\tCtrl+Shift+;");
    // Fixed numbers: a stored command:<n> means the same command in every build.
    EXPECT_EQ(frame->command_ids()[CommandId::ID_REPLY], COMMAND_ID_BASE);
    EXPECT_EQ(frame->command_ids()[CommandId::ID_TOGGLE_APP_OUTPUT_MUTE],
              COMMAND_ID_BASE + int(CommandId::ID_TOGGLE_APP_OUTPUT_MUTE));
}

// The sentence depends on where the focus is: with the Timelines list focused it names the account
// and the timeline, and with the posts list focused it ends in ", posts list". With nothing
// selected and nothing said through the commands, both repeat commands have the same answer.
TEST_F(SocialMainWindow, WhereAmIAndTheRepeatCommands) {
    open(shell::ui_scheduler());
    const auto said = [&](const std::string& text) {
        return heard.wait_heard([&](const std::string& t) { return t == text; });
    };
    shell::testing::keys_to(frame, frame->areas(), "ctrl+shift+i");
    EXPECT_TRUE(said("Account name No account, Home timeline"));
    frame->posts()->SetFocus();
    frame->run_command(frame->command_ids()[CommandId::ID_WHERE_AM_I]);
    EXPECT_TRUE(said("Account name No account, Home timeline, posts list"));
    frame->run_command(frame->command_ids()[CommandId::ID_REPEAT_FOCUSED_ITEM]);
    EXPECT_TRUE(said("Nothing to repeat"));
    // The same words are expected a second time. The mark makes the next wait look for a new
    // utterance instead of finding the one just checked.
    heard.mark();
    frame->run_command(frame->command_ids()[CommandId::ID_REPEAT_LAST_OUTPUT]);
    EXPECT_TRUE(said("Nothing to repeat"));
}

// The text breaks off inside the word true, so it is not valid JSON. The value it was about to set
// is the opposite of the default, and the last check can therefore tell a half-read file from the
// defaults.
TEST_F(SocialMainWindow, ABrokenSettingsFileIsSetAsideAndTheDefaultsUsed) {
    write_all(settings_file(), "{\"reverse_timelines\": tru");
    open(shell::ui_scheduler());
    // rfind with position 0 tests for a prefix. What follows "settings.json.unreadable-" in the
    // name is left open, as the test does not fix it.
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(data / "Settings"))
        kept |= entry.path().filename().string().rfind("settings.json.unreadable-", 0) == 0;
    EXPECT_TRUE(kept);
    EXPECT_TRUE(heard.wait_heard(
        [](const std::string& text) { return text.find("settings.json could not be read") == 0; }));
    EXPECT_FALSE(frame->settings()["reverse_timelines"].get<bool>());
}

// The check runs every 30 s of the scheduler's time. The first finds the reader running. The
// reader then goes, and the window must stay until the second check: 29999 ms later it is still
// open, and 1 ms more closes it.
TEST_F(SocialMainWindow, TheWindowClosesAtTheNextCheckOnceTheScreenReaderHasGone) {
    shell::ManualScheduler scheduler;
    bool running = true;
    open(scheduler, [&] { return running; });
    // With the file taken away, its return at the end can only come from a save made after this
    // point, which here is the one at the close.
    fs::remove(settings_file());
    scheduler.advance(30s);
    EXPECT_TRUE(frame->IsShown());
    running = false;
    scheduler.advance(29999ms);
    scheduler.run_posted();
    // Still no file 1 ms before the second check, so neither the reader's end nor the time passed
    // has started the close early.
    EXPECT_FALSE(fs::exists(settings_file()));
    scheduler.advance(1ms);
    scheduler.run_posted();
    frame = nullptr;  // closed and destroyed by the program
    ASSERT_TRUE(wait_until([] { return wxTopLevelWindows.empty(); }, 5s));
    EXPECT_TRUE(fs::exists(settings_file()));
    EXPECT_TRUE(ordered_json::parse(read_all(settings_file())).is_object());
    // The log names what closed the window, which tells this close from one asked for by the user.
    EXPECT_NE(read_all(data / "Diagnostics" / "LagLog.txt").find("screen_reader_guard_shutdown"),
              std::string::npos);
}

// For both programs the window starts beside JAWS alone and passes one check at 30 s. The refused
// program is added only then, so the close at the next check comes from its start and not from
// what ran at the beginning.
TEST_F(SocialMainWindow, NvdaOrNarratorStartedAfterTheStartClosesTheWindowAtTheNextCheck) {
    for (const char* refused : {"nvda.exe", "Narrator.exe"}) {
        auto processes = std::make_shared<platform::FakeProcesses>();
        processes->add("jfw.exe");
        platform::set_processes_for_testing(processes);
        shell::ManualScheduler scheduler;
        // The default check of open() keeps reporting a screen reader, so a close cannot be blamed
        // on a reader that is gone.
        open(scheduler);
        scheduler.advance(30s);
        scheduler.run_posted();
        EXPECT_TRUE(frame->IsShown());
        processes->add(refused);
        scheduler.advance(30s);
        scheduler.run_posted();
        // The result is kept and judged only at the end of the round. An ASSERT here would leave
        // the function with the fake processes still installed and with a window pointing at a
        // scheduler about to be destroyed.
        const bool closed = wait_until([] { return wxTopLevelWindows.empty(); }, 5s);
        if (!closed) frame->Close(true);
        frame = nullptr;
        scheduler.run_posted();
        wait_until([] { return wxTopLevelWindows.empty(); }, 5s);
        // Null takes the fake away again. It is set for the whole process, so it would otherwise
        // be seen by the tests that follow.
        platform::set_processes_for_testing(nullptr);
        EXPECT_TRUE(closed) << refused << " ran beside JAWS and the window stayed";
    }
}

// The failed save must not stop the close: both the failure and the ordinary app_close line have
// to be in the log afterwards.
TEST_F(SocialMainWindow, ASettingsFileThatCannotBeWrittenAtCloseIsLoggedAndTheCloseGoesOn) {
    open(shell::ui_scheduler());
    fs::remove(settings_file());
    // A folder with something in it stands where the file belongs. A file can neither be opened
    // for writing there nor be renamed over it.
    fs::create_directories(settings_file() / "in the way");
    frame->Close();
    frame = nullptr;
    ASSERT_TRUE(wait_until([] { return wxTopLevelWindows.empty(); }, 5s));
    const std::string log = read_all(data / "Diagnostics" / "LagLog.txt");
    EXPECT_NE(log.find("settings_save_failed_at_close"), std::string::npos);
    EXPECT_NE(log.find("app_close"), std::string::npos);
}

// The local network's account service for Bluesky sign-ins, while it lives.
class BlueskyServiceForSignIn {
  public:
    // The settings are shared by the whole process, so the constructor keeps the current ones and
    // the destructor puts them back. Two such objects must therefore end in the reverse order of
    // their making.
    BlueskyServiceForSignIn() : before_(bluesky_settings()) {
        BlueskySettings settings = before_;
        settings.default_service = network_pds();
        set_bluesky_settings(settings);
    }
    ~BlueskyServiceForSignIn() { set_bluesky_settings(before_); }

  private:
    BlueskySettings before_;
};

// Goes through the dialog twice. The first sign-in succeeds, and its tokens may be on disk only in
// protected form; the second has a wrong password and must add nothing.
TEST_F(SocialMainWindow, AStartWithoutAccountsSignsAliceInAndKeepsNoSessionTokenInTheClear) {
    (void)alice();  // her account exists on the network
    BlueskyServiceForSignIn service;
    shell::testing::RecordingPrompts prompts;
    // The canceller of the fixture would answer the add-account dialog at start-up before the
    // test's own handler could fill it in.
    no_sign_in.reset();
    // Makes a handler for one showing of the dialog. The password is captured by value, as the
    // handler runs later, inside the dialog's own event loop.
    const auto sign_in = [](const std::string& password) {
        return [password](AddAccountDialog& d) {
            d.account_type()->SetSelection(1);
            // In wxWidgets a selection set by the program sends no event, so the change of account
            // type has to be applied by hand before the Bluesky fields are filled in.
            d.apply_account_type();
            d.handle_field()->SetValue("alice.test");
            d.password_field()->SetValue(password);
            shell::end_dialog(&d, wxID_OK);
        };
    };
    {
        // The handler is armed before the window opens and lives only in this block, so it cannot
        // also take the second dialog further down.
        NextDialog<AddAccountDialog> first(sign_in("alice-password"));
        open(shell::ui_scheduler());
        ASSERT_TRUE(wait_until([&] { return first.seen(); }));
    }
    EXPECT_TRUE(heard.wait_heard("Bluesky account added"));
    ASSERT_EQ(frame->accounts().size(), 1u);
    const Account added = frame->accounts()[0];
    EXPECT_EQ(account_label(added), "alice.test on Bluesky");
    EXPECT_EQ(frame->active_account_key(), account_key(added));
    EXPECT_EQ(frame->accounts_list()->GetCount(), 1u);
    EXPECT_TRUE(frame->accounts_list()->IsShown());
    EXPECT_TRUE(prompts.shown.empty());
    // The session's tokens (JWTs) are stored protected only.
    const std::string stored = read_all(accounts_file());
    // An empty token would be found at position 0 of any text and make the next check fail for the
    // wrong reason.
    ASSERT_FALSE(added.access_token.empty());
    EXPECT_EQ(stored.find(added.access_token), std::string::npos);
    EXPECT_EQ(stored.find(added.client_secret), std::string::npos);
    EXPECT_EQ(stored.find("eyJ"), std::string::npos);
    EXPECT_EQ(stored.find("alice-password"), std::string::npos);
    // Loading opens the protected tokens again: the account read back equals the one in memory in
    // all that its comparison covers, although its tokens do not stand in the file as text.
    EXPECT_EQ(AccountsFile(data).load().accounts, std::vector<Account>{added});

    // A wrong password: the server's refusal in words, nothing added.
    {
        // The command shows the dialog modally and returns only after the handler has ended it, so
        // seen() can be checked at once without a wait.
        NextDialog<AddAccountDialog> wrong(sign_in("not-her-password"));
        frame->run_command(wxID_ADD);
        EXPECT_TRUE(wrong.seen());
    }
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first,
              "Could not add Bluesky account. The server says this account is not authorised. "
              "You may need to sign in again.");
    EXPECT_EQ(frame->accounts().size(), 1u);
}

// Adds a loopback Mastodon server and writes two accounts: alice on Bluesky at index 0 and carol
// on Mastodon at index 1. Tests count on that order in the accounts list and in switch_account().
// Which of them is active is left to each test.
class SocialMainWindowAccounts : public SocialMainWindow {
  protected:
    // The base class goes first because the accounts file needs the Settings folder, and the
    // server is started before its address is asked for, as the port is part of it.
    void SetUp() override {
        SocialMainWindow::SetUp();
        peer.start();
        const std::string id = peer.add_account("carol", "Carol");
        mastodon = {peer.url(), "client", "app-s3cr3t-7781", peer.issue_token(id),
                    "carol",    id,       "mastodon"};
        write_plain_accounts({alice(), mastodon});
    }
    // Replaces the whole settings file with this one entry, so all else falls back to its default.
    // It must come before the window opens, and it would wipe settings a test wrote earlier.
    void choose(const Account& active) {
        write_all(settings_file(), ordered_json{{"active_account", account_key(active)}}.dump());
    }
    // The body lives in a member function so that the test around it can catch an HttpStatusError
    // and report the server's answer. It returns void because gtest's ASSERT macros leave the
    // function with a plain return.
    void home_test();
    /// Outlives the windows it drives, also when a step fails.
    shell::ManualScheduler home_scheduler;
    quilmo::testing::MastodonPeer peer;
    Account mastodon;
};

// The accounts file starts out with plain tokens. Saving must replace them with their protected
// form, and loading must still give back the same two accounts in the same order.
TEST_F(SocialMainWindowAccounts, BothNetworksAreListedWithTheirOrderAndTokensAreNotKeptInTheClear) {
    choose(alice());
    open(shell::ui_scheduler());
    ASSERT_EQ(frame->accounts_list()->GetCount(), 2u);
    EXPECT_EQ(frame->accounts_list()->GetString(0), "alice.test on Bluesky");
    EXPECT_EQ(frame->accounts_list()->GetString(1),
              "carol on 127.0.0.1:" + std::to_string(peer.port()));
    EXPECT_EQ(frame->accounts_list()->GetSelection(), 0);
    EXPECT_EQ(frame->timeline_order(), bluesky_timeline_order());
    // Bluesky has no polls, so the command is left out of the menu instead of being greyed there.
    EXPECT_FALSE(has(menu("&Post"), "Vote in Poll\tCtrl+Shift+V"));

    frame->save_accounts();
    const std::string stored = read_all(accounts_file());
    // Access token and client secret of both accounts are searched for as plain text in the saved
    // file, so one field left out of the protection is enough to fail.
    for (const auto& token : {alice().access_token, alice().client_secret, mastodon.access_token,
                              mastodon.client_secret})
        EXPECT_EQ(stored.find(token), std::string::npos);
    EXPECT_EQ(AccountsFile(data).load().accounts, (std::vector<Account>{alice(), mastodon}));
    // The Bluesky account asks no Mastodon server for its limits.
    EXPECT_TRUE(peer.requests_to("/api/v2/instance").empty());
}

TEST_F(SocialMainWindowAccounts, TheMastodonAccountFetchesItsServerOnceAndOffersPolls) {
    choose(mastodon);
    open(shell::ui_scheduler());
    EXPECT_TRUE(has(menu("&Post"), "Vote in Poll\tCtrl+Shift+V"));
    const auto context = frame->context_menu_labels();
    // Guards the index used on the next line: reading past the end of a vector is undefined, not a
    // test failure.
    ASSERT_GT(context.size(), 10u);
    EXPECT_EQ(context[9], "Vote in Poll\tCtrl+Shift+V");
    EXPECT_EQ(frame->timeline_order(), default_timeline_order());
    // The request is made in the background, so the test waits for the first one before it counts.
    // Exactly one is expected for the account.
    ASSERT_TRUE(wait_until([&] { return !peer.requests_to("/api/v2/instance").empty(); }, 10s));
    EXPECT_EQ(peer.requests_to("/api/v2/instance").size(), 1u);
    EXPECT_EQ(peer.requests_to("/api/v2/instance")[0].method, "GET");
}

// Two mutes are nested here: one for the sounds of the active account, which is saved in the
// settings under that account's key, and one for all of the program's output. The second silences
// even the words of the first.
TEST_F(SocialMainWindowAccounts, TheMuteKeysAreHeard) {
    choose(alice());
    open(shell::ui_scheduler());
    const auto said = [&](const std::string& text) {
        return heard.wait_heard([&](const std::string& t) { return t == text; });
    };
    shell::testing::keys_to(frame, frame->areas(), "ctrl+shift+m");
    EXPECT_TRUE(said("Sounds muted for alice.test on Bluesky"));
    EXPECT_TRUE(frame->account_sounds_muted());
    EXPECT_TRUE(ordered_json::parse(
                    read_all(settings_file()))["accounts"][account_key(alice())]["sounds"]["muted"]
                    .get<bool>());

    heard.mark();
    shell::testing::keys_to(frame, frame->areas(), "ctrl+alt+m");
    EXPECT_TRUE(said("QuilmoSocial speech, Braille and sounds muted"));
    // Muted: the next toggle's words are not heard, the one that unmutes is.
    shell::testing::keys_to(frame, frame->areas(), "ctrl+shift+m");
    // The account toggle before this one took effect in silence: its sounds are enabled again, as
    // the last check shows, but "Sounds enabled for" was not said because all output was still
    // muted. This key lifts that mute and is heard.
    shell::testing::keys_to(frame, frame->areas(), "ctrl+alt+m");
    EXPECT_TRUE(said("QuilmoSocial speech, Braille and sounds restored"));
    EXPECT_FALSE(heard.heard("speak", "Sounds enabled for"));
    EXPECT_FALSE(frame->account_sounds_muted());
}

// The server has a certificate and is reached over TLS, and the browser is a recorder. The test
// plays the user: it opens the recorded page, copies the code from it and types it into the second
// dialog.
TEST_F(SocialMainWindowAccounts, AddAccountSignsInOnTheMastodonServerThroughTheBrowser) {
    quilmo::testing::MastodonPeer server(
        quilmo::testing::MastodonPeer::Options{test_certificate().cert, test_certificate().key});
    server.start();
    server.add_account("ann", "Ann");
    RecorderBrowser browser;
    shell::testing::RecordingPrompts prompts;
    no_sign_in.reset();
    // Replaces the two accounts of the fixture, so the new one is expected at index 1 of two.
    write_plain_accounts({alice()});
    choose(alice());
    open(shell::ui_scheduler());
    std::string page;
    // Both handlers have to be armed before the command is run. The command returns only when the
    // whole sign-in is over, so nothing placed after it could answer the dialogs.
    NextDialog<AddAccountDialog> add([&](AddAccountDialog& d) {
        d.instance_field()->SetValue(server.url());
        shell::end_dialog(&d, wxID_OK);
    });
    NextDialog<CodeDialog> code([&](CodeDialog& d) {
        // The user reads the code off the page the browser was given.
        ASSERT_TRUE(wait_until([&] { return !browser.opened().empty(); }, 10s));
        page = browser.opened().front();
        // The recorded address is fetched as a browser would fetch it, and the first value="..."
        // attribute of the page is taken as the code.
        RawRequest get;
        get.url = page;
        const std::string html = open_url_verified(get).body;
        std::smatch found;
        ASSERT_TRUE(std::regex_search(html, found, std::regex("value=\"([^\"]+)\"")));
        // The field is looked up by the name a screen reader would say and must be the same
        // control as the dialog's code field, which ties the spoken label to the right box.
        wxWindow* field = shell::testing::control_named(&d, "Authorization code");
        ASSERT_EQ(field, d.code_field());
        d.code_field()->SetValue(found[1].str());
        shell::end_dialog(&d, wxID_OK);
    });
    heard.mark();
    frame->run_command(wxID_ADD);
    // Any message box at this point means the sign-in went wrong. Its text goes into the failure
    // so that the reason can be read from the log.
    for (const auto& [text, title] : prompts.shown) ADD_FAILURE() << text;
    ASSERT_TRUE(code.seen());
    // The address of the server goes into the pattern with each dot written as [.], since a bare
    // dot would match any character. The client id is left open, because the server hands it out
    // anew, while the redirect and the scopes must match to the letter.
    EXPECT_TRUE(std::regex_match(
        page, std::regex(std::regex_replace(server.url(), std::regex("[.]"), "[.]") +
                         "/oauth/authorize\\?response_type=code&client_id=[^&]+&redirect_uri=urn%"
                         "3Aietf%3Awg%3Aoauth%3A2\\.0%3Aoob&scope=read\\+write\\+follow")))
        << page;
    EXPECT_TRUE(heard.wait_heard("Mastodon account added"));
    ASSERT_EQ(frame->accounts().size(), 2u);
    EXPECT_EQ(account_label(frame->accounts()[1]),
              "ann on 127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(frame->active_account_key(), account_key(frame->accounts()[1]));
    // Both accounts' workers run: alice polls, ann streams.
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Streaming 2 accounts.");
    EXPECT_TRUE(wait_until([&] { return server.open_streams() == 1; }, 10s));
}

// An account's key depends on its id, so an account stored without one has another key than the
// same account with it. Learning the id must move the active account, its settings and the stored
// account to the new key together.
TEST_F(SocialMainWindowAccounts, TheOwnIdIsLearntFromTheServerAndAliceSignsInAgain) {
    // As an older version left it: the Mastodon account without its id.
    Account unknown = mastodon;
    unknown.account_id.clear();
    write_plain_accounts({alice(), unknown});
    // The muted sounds are stored under the key without the id. They serve as the marker that the
    // settings have moved along.
    write_all(settings_file(),
              ordered_json{{"active_account", account_key(unknown)},
                           {"accounts", {{account_key(unknown), {{"sounds", {{"muted", true}}}}}}}}
                  .dump());
    shell::testing::RecordingPrompts prompts;
    open(shell::ui_scheduler());
    ASSERT_EQ(frame->active_account_key(), account_key(unknown));
    // The id is not in the file, so the call has to get it from the server. By the time it
    // returns, the settings and the accounts on disk carry the new key, which is why they are read
    // straight afterwards.
    EXPECT_EQ(frame->ensure_own_account_id(), mastodon.account_id);
    // The account is known by its id now, and its settings went with it.
    EXPECT_EQ(frame->active_account_key(), account_key(mastodon));
    const ordered_json saved = ordered_json::parse(read_all(settings_file()));
    EXPECT_EQ(saved["active_account"], account_key(mastodon));
    EXPECT_TRUE(saved["accounts"][account_key(mastodon)]["sounds"]["muted"].get<bool>());
    EXPECT_FALSE(saved["accounts"].contains(account_key(unknown)));
    EXPECT_EQ(AccountsFile(data).load().accounts, (std::vector<Account>{alice(), mastodon}));

    // Whether the own account follows a post's author, as the server says.
    const std::string ann = peer.add_account("ann", "Ann");
    const std::string dave = peer.add_account("dave", "Dave");
    // The follow is made on the server directly, past the window, so a true answer below has to
    // come from asking the server.
    http_json_request(peer.url() + "/api/v1/accounts/" + ann + "/follow", "POST",
                      mastodon.access_token);
    // Three outcomes are kept apart: followed, not followed, and no answer for a record that has
    // no author.
    EXPECT_EQ(frame->is_following_author({{"account", {{"id", ann}}}}), std::optional(true));
    EXPECT_EQ(frame->is_following_author({{"account", {{"id", dave}}}}), std::optional(false));
    EXPECT_EQ(frame->is_following_author({{"content", "no author"}}), std::nullopt);

    // The active account is still carol's Mastodon account, so the command refuses with a message
    // and asks for no password.
    frame->run_command(frame->command_ids()[CommandId::ID_REAUTHENTICATE_BLUESKY]);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "The current account is not a Bluesky account.");

    // Alice's session made afresh with her app password.
    frame->switch_account(0);
    // Each call arms a handler of its own and drops it on return, so no handler is left over to
    // take the dialog of the next call. The field's name is checked as well, since it is what the
    // user hears.
    const auto reauthenticate = [&](const std::string& password) {
        NextDialog<SingleFieldDialog> ask([&](SingleFieldDialog& d) {
            EXPECT_EQ(d.GetTitle(), "Reauthenticate Bluesky Account");
            EXPECT_EQ(platform::accessible_name(d.field()).utf8_string(), "Bluesky app password");
            d.field()->SetValue(password);
            shell::end_dialog(&d, wxID_OK);
        });
        frame->run_command(frame->command_ids()[CommandId::ID_REAUTHENTICATE_BLUESKY]);
        EXPECT_TRUE(ask.seen());
    };
    // The refresh token carries a random id; an access token made within the same
    // second as the last one is the same text.
    const std::string refresh_before = frame->accounts()[0].client_secret;
    heard.mark();
    reauthenticate("alice-password");
    EXPECT_TRUE(heard.wait_heard("Bluesky account reauthenticated"));
    EXPECT_NE(frame->accounts()[0].client_secret, refresh_before);
    EXPECT_EQ(AccountsFile(data).load().accounts[0], frame->accounts()[0]);
    // Three spaces count as no password: the message asks for one instead of passing on a server's
    // refusal. The wrong password after it does get the server's refusal.
    reauthenticate("   ");
    reauthenticate("not-her-password");
    // One message from the Mastodon refusal earlier and one from each of the last two tries, in
    // that order.
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[1].first, "Enter the Bluesky app password.");
    EXPECT_EQ(prompts.shown[2].first,
              "Could not reauthenticate Bluesky account. The server says this account is not "
              "authorised. You may need to sign in again.");
}

// The list is alice, carol, dave with carol active. Deleting carol must make alice active, leave
// the manager on the row that took carol's place, and stop no worker but hers.
TEST_F(SocialMainWindowAccounts, DeletingTheActiveOfThreeInManageAccountsMakesTheFirstActive) {
    const std::string dave_id = peer.add_account("dave", "Dave");
    const Account dave{peer.url(), "client", "app-s3cr3t-7782", peer.issue_token(dave_id),
                       "dave",     dave_id,  "mastodon"};
    write_plain_accounts({alice(), mastodon, dave});
    choose(mastodon);
    shell::testing::RecordingPrompts prompts;
    prompts.answer_all(true);
    open(shell::ui_scheduler());
    // Only the two Mastodon accounts open a stream, as alice's worker polls. Both must be up
    // first, or the count after the deletion would prove nothing.
    ASSERT_TRUE(wait_until([&] { return peer.open_streams() == 2; }, 10s));
    // Holds the handler for the manager's second showing. It is made inside the first handler,
    // because two handlers armed at once would both wait for the same first dialog.
    std::optional<NextDialog<ManageAccountsDialog>> after;
    std::vector<std::string> rows_after;
    std::optional<int> selected_after;
    NextDialog<ManageAccountsDialog> manage([&](ManageAccountsDialog& d) {
        // The manager opens on the active account.
        EXPECT_EQ(d.selected_index(), std::optional<int>(1));
        after.emplace([&](ManageAccountsDialog& again) {
            for (unsigned i = 0; i < again.accounts_list()->GetCount(); ++i)
                rows_after.push_back(again.accounts_list()->GetString(i).utf8_string());
            selected_after = again.selected_index();
            shell::testing::press(shell::testing::control_named(&again, "Close"));
        });
        // Ends this showing. The program then asks for confirmation, which the recording prompts
        // answer with yes, and shows the manager again with the new list.
        shell::testing::press(shell::testing::control_named(&d, "Delete"));
    });
    heard.mark();
    {
        // As the Options dialog's button opens it.
        OptionsDialog options(frame, OptionsValues{});
        // The press returns only when the manager has been closed for good, so both handlers can
        // be checked right after the block.
        shell::testing::press(options.manage_accounts_button);
    }
    ASSERT_TRUE(manage.seen());
    ASSERT_TRUE(after && after->seen());
    ASSERT_EQ(prompts.questions.size(), 1u);
    const shell::Question& asked = prompts.questions[0];
    EXPECT_EQ(asked.title, "Delete Account");
    EXPECT_EQ(asked.message, "Delete " + account_label(mastodon) +
                                 " from QuilmoSocial?\n\nThis removes the account from this app, "
                                 "but it does not delete the account on the server.\n\nChoose "
                                 "Yes only if you are sure.");
    // The question deletes something, so it is a warning and Enter alone answers No.
    EXPECT_EQ(asked.default_answer, shell::Answer::No);
    EXPECT_TRUE(asked.warning);
    EXPECT_EQ(rows_after, (std::vector<std::string>{account_label(alice()), account_label(dave)}));
    // Index 1 belonged to carol and now belongs to dave: the user keeps the place in the list and
    // not the first row.
    EXPECT_EQ(selected_after, std::optional<int>(1));
    EXPECT_EQ(frame->active_account_key(), account_key(alice()));
    EXPECT_EQ(frame->accounts_list()->GetSelection(), 0);
    EXPECT_TRUE(heard.wait_heard("Account deleted"));
    EXPECT_EQ(AccountsFile(data).load().accounts, (std::vector<Account>{alice(), dave}));
    EXPECT_FALSE(
        ordered_json::parse(read_all(settings_file()))["accounts"].contains(account_key(mastodon)));
    // Only carol's worker stops: her stream closes, while dave's stays open as it
    // was, never stopped and started again.
    EXPECT_TRUE(wait_until([&] { return peer.open_streams() == 1; }, 15s));
    int dave_streams = 0, carol_streams = 0;
    // Sorts every stream request by its token. Whatever is not dave's counts as carol's, since
    // alice opens no stream at this server. One each means that neither was opened a second time.
    for (const auto& request : peer.requests_to("/api/v1/streaming/user"))
        (request.header("Authorization") == "Bearer " + dave.access_token ? dave_streams
                                                                          : carol_streams) += 1;
    EXPECT_EQ(dave_streams, 1);
    EXPECT_EQ(carol_streams, 1);
}

// Plays nothing: notes each file the program's sounds asked for.
class RecordingPlayer : public platform::SoundBackend {
  public:
    // Refuses asynchronous play, so only files given to play_blocking() are noted.
    bool play_async(const fs::path&) override { return false; }
    void stop() override {}
    bool playing() override { return false; }
    bool play_blocking(const fs::path& file) override {
        // A sound can be played on another thread than the one that reads the list, so both sides
        // take the lock, and played() hands out a copy instead of a reference.
        std::lock_guard lock(mutex_);
        played_.push_back(file.filename().string());
        return true;
    }
    std::vector<std::string> played() {
        std::lock_guard lock(mutex_);
        return played_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> played_;
};

// Two delays are measured at their edges: the position is saved 650 ms after the last row was
// focused, and a row's sound is due 75 ms after its focus. Passing quickly over rows must cause
// neither a sound nor a save on the way.
TEST_F(SocialMainWindowAccounts, ArrowingOverRowsSavesThePositionOnceAfterAQuietSpell) {
    // Favourited posts: a row that settles plays the liked post's sound.
    for (int i = 1; i <= 6; ++i)
        peer.update_status(
            id_member(peer.post_as(mastodon.account_id, "Status " + std::to_string(i)), "id"),
            {{"favourited", true}});
    fs::create_directories(data / "Sounds" / "Default");
    // The pack needs a real file to play. 800 bytes of 16-bit mono at 8000 Hz are 400 samples, or
    // 50 ms of silence.
    write_pcm_wav(data / "Sounds" / "Default" / "FocusOverLike.wav",
                  WavData{1, 1, 8000, 16, std::string(800, '\0')});
    auto player = std::make_shared<RecordingPlayer>();
    platform::set_sound_for_testing(player);
    // Takes the recording player away in its destructor, so this also happens when an ASSERT
    // leaves the test early.
    struct Restore {
        ~Restore() { platform::set_sound_for_testing(nullptr); }
    } restore;
    choose(mastodon);
    // The clock and the scheduler are two separate things: the clock tells the window how far
    // apart two focuses were, and the scheduler fires its delayed calls. Moving one does not move
    // the other, so the test steps both.
    shell::ManualScheduler scheduler;
    auto clock = std::make_shared<ManualClock>();
    MainFrame::Services services;
    services.data_folder = data;
    services.scheduler = &scheduler;
    services.speaker = &speaker();
    services.clock = clock;
    services.screen_reader_check = [] { return true; };
    frame = new MainFrame(std::move(services));
    frame->Show();
    // The load's one result is posted to the scheduler.
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return frame->posts()->GetCount() == 6;
    }));
    // Reads the saved positions from the file itself, so only what has really been written counts.
    // Nothing saved yet gives an empty object.
    const auto positions = [&] {
        return ordered_json::parse(read_all(settings_file()))["accounts"][account_key(mastodon)]
            .value("timeline_positions", ordered_json::object());
    };
    const auto step = std::chrono::milliseconds(20);
    for (int row = 1; row <= 5; ++row) {
        // A selection set by the program sends no event, so the focus handler is called by hand
        // after it, as the arrow key would lead to it.
        frame->posts()->SetSelection(row);
        frame->handle_post_focus(row);
        clock->advance(step);
        scheduler.advance(step);
    }
    const std::string fifth = timeline_item_identity(*frame->current_statuses()[5]);
    // The last focus was followed by a step of 20 ms, so 629 ms more make 649 ms, one short of the
    // 650 at which the position is saved.
    scheduler.advance(std::chrono::milliseconds(650 - 20 - 1));
    EXPECT_NE(positions().value("Home", ""), fifth);
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(positions().value("Home", ""), fifth);
    // No row was still the selected one when its sound was due.
    frame->sound_manager().wait_until_idle(5s);
    EXPECT_TRUE(player->played().empty());
    // The row focused again after a pause plays its sound 75 ms later (a copy
    // at the pack's volume).
    clock->advance(std::chrono::milliseconds(300));
    // The same row is focused again after 300 ms on the clock, and this time nothing follows it.
    // 74 ms later it must still be silent, and 1 ms more starts the sound.
    frame->handle_post_focus(5);
    scheduler.advance(std::chrono::milliseconds(74));
    frame->sound_manager().wait_until_idle(5s);
    EXPECT_TRUE(player->played().empty());
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(wait_until([&] { return !player->played().empty(); }, 5s));
    EXPECT_EQ(player->played().size(), 1u);

    // The next start selects the same item again.
    frame->Close(true);
    frame = nullptr;
    scheduler.run_posted();
    ASSERT_TRUE(wait_until([] { return wxTopLevelWindows.empty(); }, 5s));
    // The row count is checked without any wait, so the six rows have to come from the cache as
    // the window opens, and the saved position picks the last of them.
    open(shell::ui_scheduler());
    ASSERT_EQ(frame->posts()->GetCount(), 6u);
    EXPECT_EQ(frame->posts()->GetSelection(), 5);
}

// The switch runs on the manual scheduler and clock: every delay is stepped.
class SocialTimelineSwitch : public SocialMainWindowAccounts {
  protected:
    // Hands the window both the manual scheduler and the manual clock. The window uses them
    // through an address and a shared pointer, and the scheduler must still be there for whatever
    // the window posts while closing.
    void open_manual() {
        MainFrame::Services services;
        services.data_folder = data;
        services.scheduler = &scheduler;
        services.speaker = &speaker();
        services.clock = clock;
        services.screen_reader_check = [] { return true; };
        frame = new MainFrame(std::move(services));
        frame->Show();
    }
    // The scheduler is a member of this class and is destroyed before the base class's members, so
    // the window has to go first. The calls that the close posted are run here, then the base
    // waits until the window is destroyed; with frame set to null it does not close it again.
    void TearDown() override {
        if (frame) frame->Close(true);
        frame = nullptr;
        scheduler.run_posted();
        SocialMainWindowAccounts::TearDown();
    }
    // Counts exact matches spoken since the last mark. Braille and other kinds of output are left
    // out, so a sentence sent both to speech and to Braille counts once.
    int times_said(const std::string& text) const {
        int n = 0;
        for (const auto& h : heard.since_mark()) n += h.kind == "speak" && h.text == text;
        return n;
    }
    ::testing::AssertionResult status_is(const std::string& text) {
        // One posted call at a time: a load's result and the start of streaming
        // can both be waiting, and the later one's status replaces the earlier's.
        if (wait_until([&] {
                // The text is compared before anything is run, so a status that is already there
                // passes at once. When no posted call is left the check fails for now and
                // wait_until asks again, which gives the workers time to post their results.
                do {
                    if (frame->GetStatusBar()->GetStatusText().utf8_string() == text) return true;
                } while (scheduler.run_next_posted());
                return false;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the status says \"" << frame->GetStatusBar()->GetStatusText().utf8_string()
               << "\"";
    }
    shell::ManualScheduler scheduler;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

// The clock goes 0, 200 and 300 ms for the same timeline. The request at 200 ms falls within 250
// ms of the first and is ignored. The one at 300 ms goes through, and it would not if the ignored
// one had started a new quarter of a second.
TEST_F(SocialTimelineSwitch, OneTimelineAskedForTwiceWithinAQuarterSecondSwitchesOnce) {
    peer.add_statuses(mastodon.account_id, 3);
    choose(mastodon);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 3 items."));
    heard.mark();
    const int notifications = 2;
    frame->request_timeline_switch(notifications, "accelerator");
    clock->advance(200ms);
    frame->request_timeline_switch(notifications, "accelerator");
    EXPECT_EQ(times_said("Notifications timeline"), 1);
    // The ignored request did not renew the time: 0.3 s after the first it goes through.
    clock->advance(100ms);
    frame->request_timeline_switch(notifications, "accelerator");
    EXPECT_EQ(times_said("Notifications timeline"), 2);
    // Another index always switches, however soon.
    frame->request_timeline_switch(0, "accelerator");
    EXPECT_EQ(times_said("Home timeline"), 1);
    EXPECT_EQ(frame->current_area(), "Home");
    // Outside the list: nothing.
    frame->request_timeline_switch(-1, "accelerator");
    frame->request_timeline_switch(int(frame->areas()->GetCount()), "accelerator");
    EXPECT_EQ(frame->current_area(), "Home");
}

// Four posts are listed newest first and the second one is the saved position, so it belongs on
// index 2. Until Local's result comes the window shows Home's rows without a selection, and the
// row is focused 75 ms after the result.
TEST_F(SocialTimelineSwitch, AnUncachedTimelineKeepsTheOldRowsUnselectedThenFocusesTheSavedRow) {
    std::vector<std::string> ids;
    for (int i = 1; i <= 4; ++i)
        ids.push_back(
            id_member(peer.post_as(mastodon.account_id, "Local " + std::to_string(i)), "id"));
    // The position is stored as the post's id and not as a row number, so it still finds the post
    // after newer ones have come in above it.
    write_all(
        settings_file(),
        ordered_json{
            {"active_account", account_key(mastodon)},
            {"accounts", {{account_key(mastodon), {{"timeline_positions", {{"Local", ids[1]}}}}}}}}
            .dump());
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 4 items."));
    // A row is selected on purpose, so that finding none selected after the switch shows that the
    // switch has cleared it.
    frame->posts()->SetSelection(3);
    heard.mark();
    const int local = 5;
    ASSERT_EQ(frame->timeline_order()[size_t(local)], "Local");
    frame->request_timeline_switch(local, "accelerator");
    EXPECT_EQ(times_said("Local timeline"), 1);
    // Until the result the old rows stay, none of them selected.
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Loading Local.");
    EXPECT_EQ(frame->posts()->GetCount(), 4u);
    EXPECT_EQ(frame->posts()->GetSelection(), wxNOT_FOUND);
    EXPECT_TRUE(frame->switching_timeline());

    ASSERT_TRUE(status_is("Local loaded. 4 items."));
    EXPECT_EQ(frame->posts()->GetSelection(), wxNOT_FOUND);
    // Neither the result itself nor the first 74 ms after it may select anything. The last
    // millisecond does, and it also ends the state of switching.
    scheduler.advance(74ms);
    EXPECT_EQ(frame->posts()->GetSelection(), wxNOT_FOUND);
    scheduler.advance(1ms);
    // Newest first: the saved second post is the third row.
    EXPECT_EQ(frame->posts()->GetSelection(), 2);
    EXPECT_FALSE(frame->switching_timeline());
    EXPECT_TRUE(wait_until([&] { return wxWindow::FindFocus() == frame->posts(); }, 5s));
    // Something moving the selection meanwhile is put right 125 ms later.
    frame->posts()->SetSelection(0);
    scheduler.advance(125ms);
    EXPECT_EQ(frame->posts()->GetSelection(), 2);
}

// With no saved position the newest post is chosen, wherever the order puts it. Reversed, three
// posts run from oldest to newest, so that is index 2 and not index 0.
TEST_F(SocialTimelineSwitch, WithReversedTimelinesAndNoSavedPositionASwitchLandsOnTheNewest) {
    for (int i = 1; i <= 3; ++i) peer.post_as(mastodon.account_id, "Local " + std::to_string(i));
    write_all(settings_file(),
              ordered_json{{"active_account", account_key(mastodon)}, {"reverse_timelines", true}}
                  .dump());
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 3 items."));
    frame->request_timeline_switch(5, "accelerator");
    ASSERT_TRUE(status_is("Local loaded. 3 items."));
    scheduler.advance(75ms);
    // Oldest first: the newest post is the last row.
    ASSERT_EQ(frame->posts()->GetSelection(), 2);
    EXPECT_NE(frame->posts()->GetString(2).utf8_string().find("Local 3"), std::string::npos)
        << frame->posts()->GetString(2).utf8_string();
}

// The user leaves Local before its result arrives. The result may be stored for later, but the
// rows, the selection and the area on the screen must stay Home's.
TEST_F(SocialTimelineSwitch, AResultForATimelineNoLongerShownOnlyFillsItsCache) {
    peer.add_statuses(mastodon.account_id, 2);
    choose(mastodon);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 2 items."));
    frame->posts()->SetSelection(1);
    const auto rows = [&] {
        std::vector<std::string> texts;
        for (unsigned i = 0; i < frame->posts()->GetCount(); ++i)
            texts.push_back(frame->posts()->GetString(i).utf8_string());
        return texts;
    };
    // The row texts are kept before the switch and compared after the late result, so even a
    // repaint with other texts would be noticed.
    const auto home = rows();
    // Local starts loading; the user is back on Home before its result.
    frame->request_timeline_switch(5, "accelerator");
    ASSERT_EQ(frame->GetStatusBar()->GetStatusText(), "Loading Local.");
    frame->request_timeline_switch(0, "accelerator");
    // Home is in the cache, so going back needs no load and its row is focused again after the
    // usual 75 ms.
    scheduler.advance(75ms);
    ASSERT_EQ(frame->posts()->GetSelection(), 1);
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        // count() is asked first because operator[] on a map would add an empty entry for Local by
        // itself.
        return frame->cache().timeline_cache().count("Local") &&
               frame->cache().timeline_cache()["Local"].size() == 2;
    }));
    EXPECT_EQ(frame->current_area(), "Home");
    EXPECT_EQ(rows(), home);
    EXPECT_EQ(frame->posts()->GetSelection(), 1);
}

// Two switches in a row each plan to focus a row later. The scheduler has not moved since either,
// so both delays would end in the same 75 ms. Only the newer one may act, or Local's row would be
// chosen on Home's list.
TEST_F(SocialTimelineSwitch, ANewerSwitchStopsTheSettlingOfAnOlderOne) {
    peer.add_statuses(mastodon.account_id, 3);
    choose(mastodon);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 3 items."));
    frame->posts()->SetSelection(1);
    frame->request_timeline_switch(5, "accelerator");
    ASSERT_TRUE(status_is("Local loaded. 3 items."));
    // Before Local's row is focused the user goes back to Home, which is cached.
    frame->request_timeline_switch(0, "accelerator");
    EXPECT_EQ(frame->current_area(), "Home");
    // Home's rows are back at once from the cache, but no row is selected before the settling
    // delay has run.
    EXPECT_EQ(frame->posts()->GetSelection(), wxNOT_FOUND);
    scheduler.advance(75ms);
    // Home's own settling puts the user back on the row they left.
    EXPECT_EQ(frame->posts()->GetSelection(), 1);
    EXPECT_EQ(frame->current_area(), "Home");
    EXPECT_FALSE(frame->switching_timeline());
}

// The delay is measured from the moment the rows are there, and the timeline's bare name is said.
// 249 ms are silent and the next one speaks.
TEST_F(SocialTimelineSwitch, WithFocusOnStartUpTheTimelineIsSaid250msAfterItsRowsCome) {
    peer.add_statuses(mastodon.account_id, 2);
    write_all(settings_file(), ordered_json{{"active_account", account_key(mastodon)},
                                            {"focus_posts_on_startup", true}}
                                   .dump());
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 2 items."));
    heard.mark();
    scheduler.advance(249ms);
    EXPECT_EQ(times_said("Home"), 0);
    scheduler.advance(1ms);
    EXPECT_EQ(times_said("Home"), 1);
    // Said once: a later fill says nothing more.
    frame->run_command(wxID_REFRESH);
    ASSERT_TRUE(status_is("Home refreshed. 2 items."));
    scheduler.advance(250ms);
    EXPECT_EQ(times_said("Home"), 1);
}

// Two runs on one data folder. The first stores the newest item of Mentions and of Notifications,
// and the second counts what lies above them: three mentions, and one favourite as the only other
// notification.
TEST_F(SocialTimelineSwitch, TheStartUpSummaryCountsWhatCameSinceTheLastRun) {
    const std::string ann = peer.add_account("ann", "Ann");
    const auto mention = peer.notify(mastodon.account_id, "mention", ann);
    peer.notify(mastodon.account_id, "follow", ann);
    choose(mastodon);
    // The summary can be said only once both loads have been handled, so posted calls are run from
    // inside the check while the test waits for the words.
    const auto summary_heard = [&](const std::string& text) {
        // The preload 500 ms after start-up loads both timelines.
        scheduler.advance(500ms);
        return heard.wait_heard([&](const std::string& t) {
            scheduler.run_posted();
            return t == text;
        });
    };
    const auto last_seen = [&] {
        return ordered_json::parse(read_all(settings_file()))["accounts"][account_key(mastodon)]
            .value("last_seen_startup_items", ordered_json::object());
    };
    // The first run has nothing to compare with: it only notes the newest.
    open_manual();
    // Each pass moves the scheduler by 100 ms and runs what was posted, until both timelines have
    // an entry in the settings file. Two entries mean that both loads have come back.
    ASSERT_TRUE(wait_until([&] {
        scheduler.advance(100ms);
        scheduler.run_posted();
        return last_seen().size() == 2;
    }));
    EXPECT_EQ(last_seen().value("Mentions", ""), id_member(mention, "id"));
    frame->Close(true);
    frame = nullptr;
    scheduler.run_posted();
    ASSERT_TRUE(wait_until([] { return wxTopLevelWindows.empty(); }, 5s));

    // A mention is also a notification to the server, yet it is counted once: the summary says 3
    // mentions and 1 notification, not 4.
    for (int i = 0; i < 3; ++i) peer.notify(mastodon.account_id, "mention", ann);
    peer.notify(mastodon.account_id, "favourite", ann);
    heard.mark();
    open_manual();
    EXPECT_TRUE(summary_heard(account_label(mastodon) + ": 3 new mentions and 1 new notification"));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText().utf8_string(),
              account_label(mastodon) + ": 3 new mentions and 1 new notification.");
}

// ann and dave follow carol, and carol follows ann back, so exactly one person, dave, follows her
// without being followed. Refreshing twice must leave one row: a list of people is replaced and
// not added to.
TEST_F(SocialTimelineSwitch, AnExtraTimelineOfPeopleIsReplacedByEachRefresh) {
    const std::string carol = mastodon.account_id;
    // The first name is the one who follows, because the request carries that person's token. The
    // second is the account being followed.
    const auto follow = [&](const std::string& who, const std::string& whom) {
        http_json_request(peer.url() + "/api/v1/accounts/" + whom + "/follow", "POST",
                          peer.issue_token(who));
    };
    const std::string ann = peer.add_account("ann", "Ann");
    const std::string dave = peer.add_account("dave", "Dave");
    follow(ann, carol);
    follow(dave, carol);
    follow(carol, ann);
    choose(mastodon);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 0 items."));

    // Opened with no rows. The kind and the person's id say how the timeline is to be fetched
    // later, and the window switches to it and saves it together with the area it was opened from.
    frame->show_dynamic_timeline("Fans", {}, "followers_not_following", carol);
    EXPECT_EQ(frame->timeline_order().back(), "Fans");
    EXPECT_EQ(frame->current_area(), "Fans");
    const auto saved =
        ordered_json::parse(read_all(settings_file()))["accounts"][account_key(mastodon)];
    EXPECT_EQ(saved["timeline_order"].back(), "Fans");
    EXPECT_EQ(saved["dynamic_timelines"]["Fans"]["kind"], "followers_not_following");
    EXPECT_EQ(saved["dynamic_timelines"]["Fans"]["source_area"], "Home");

    // Refreshed from the network: the followers Carol does not follow back.
    for (int round = 0; round < 2; ++round) {
        frame->run_command(wxID_REFRESH);
        ASSERT_TRUE(status_is("Fans refreshed. 1 items.")) << round;
        ASSERT_EQ(frame->posts()->GetCount(), 1u);
        EXPECT_NE(frame->posts()->GetString(0).utf8_string().find("Dave"), std::string::npos)
            << frame->posts()->GetString(0).utf8_string();
    }
}

// Items with the same identities normally leave the list control untouched, which keeps a screen
// reader from speaking again. Repainting must be allowed for one timeline and for a limited time:
// here 1 s on the clock, and 1001 ms later it is over.
TEST_F(SocialTimelineSwitch, TheSameItemsWithNewTextsAreRepaintedInPlaceOnlyWhileAllowed) {
    peer.add_statuses(mastodon.account_id, 3);
    choose(mastodon);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 3 items."));
    frame->posts()->SetSelection(2);
    // The items are shared pointers, so changing them in place would also change the records the
    // window holds. Each record is copied, and only the one at index 1 gets a new text.
    const auto edited = [&](const std::string& text) {
        TimelineItems items;
        for (const auto& item : frame->current_statuses())
            items.push_back(std::make_shared<ordered_json>(*item));
        (*items[1])["content"] = "<p>" + text + "</p>";
        return items;
    };
    const auto row = [&](unsigned i) { return frame->posts()->GetString(i).utf8_string(); };
    // Outside a repaint window the same identities leave the list alone.
    frame->show_statuses("Home", edited("Not shown"));
    EXPECT_EQ(row(1).find("Not shown"), std::string::npos) << row(1);

    // Opens the time in which rows may be repainted. The next call then changes row 1 only, while
    // row 0 and the selection stay as they were.
    frame->allow_visible_row_repaint({}, "Home", 1.0);
    const std::string first = row(0);
    frame->show_statuses("Home", edited("Edited text"));
    EXPECT_NE(row(1).find("Edited text"), std::string::npos) << row(1);
    EXPECT_EQ(row(0), first);
    EXPECT_EQ(frame->posts()->GetSelection(), 2);

    clock->advance(1001ms);
    frame->show_statuses("Home", edited("Too late"));
    EXPECT_EQ(row(1).find("Too late"), std::string::npos) << row(1);
}

// One of the four sources answers with an error. The others must still be shown, and the failure
// goes into the log with the name of the source.
TEST_F(SocialTimelineSwitch, TheUnitedViewSkipsASourceAnswering500AndLogsIt) {
    peer.add_statuses(mastodon.account_id, 2);
    peer.notify(mastodon.account_id, "follow", peer.add_account("ann", "Ann"));
    peer.fail_path("/api/v1/conversations");
    // United View is put first in the stored order, so it is the timeline the window opens on.
    write_all(
        settings_file(),
        ordered_json{{"active_account", account_key(mastodon)},
                     {"accounts",
                      {{account_key(mastodon),
                        {{"timeline_order",
                          {"United View", "Home", "Mentions", "Notifications", "Messages"}}}}}}}
            .dump());
    open_manual();
    ASSERT_EQ(frame->current_area(), "United View");
    // Home's two posts and the follow; Messages failed and gave nothing.
    ASSERT_TRUE(status_is("United View loaded. 3 items."));
    int follows = 0;
    // The find must give position 0, so only a row that begins with the follow's words counts and
    // not one that merely holds them.
    for (unsigned i = 0; i < frame->posts()->GetCount(); ++i)
        follows += frame->posts()->GetString(i).utf8_string().find("Ann, followed you, ") == 0;
    EXPECT_EQ(follows, 1);
    const fs::path log = data / "Diagnostics" / "LagLog.txt";
    EXPECT_TRUE(wait_until(
        [&] {
            // The log may not exist yet on the first passes, so that is asked before reading.
            const std::string text = fs::exists(log) ? read_all(log) : "";
            return text.find("unified_source_load_failed") != std::string::npos &&
                   text.find("Messages") != std::string::npos;
        },
        5s));
}

// The list's name follows what it shows: posts, users, hashtags or search results. It is checked
// in three places each time: the accessible name, the tooltip and what a separate checker sees of
// the window.
TEST_F(SocialTimelineSwitch, ThePostsListIsNamedByWhatItHoldsAndPassesTheChecker) {
    peer.add_statuses(mastodon.account_id, 1);
    choose(mastodon);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 1 items."));
    // A result row holds its record under the key its type names.
    const auto row = [](const char* type, const char* key, ordered_json record) {
        return TimelineItems{std::make_shared<ordered_json>(
            ordered_json{{"_result_type", type}, {key, std::move(record)}})};
    };
    const auto named = [&](const std::string& name) {
        EXPECT_EQ(platform::accessible_name(frame->posts()).utf8_string(), name);
        EXPECT_EQ(frame->posts()->GetToolTipText().utf8_string(), name);
        EXPECT_EQ(shell::testing::atspi_names_check(frame->GetTitle().utf8_string()), 0) << name;
    };
    named("Posts");
    frame->show_dynamic_timeline(
        "People", row("user", "account", {{"id", "1"}, {"acct", "ann"}, {"display_name", "Ann"}}),
        "following", mastodon.account_id);
    named("Users");
    frame->show_dynamic_timeline("Tags", row("hashtag", "hashtag", {{"name", "tea"}}),
                                 "followed_hashtags");
    named("Hashtags");
    // The rows passed in are ordinary posts from Home. The name comes from the search record
    // handed over with them, not from the rows.
    frame->show_dynamic_timeline("Search tea", frame->cache().timeline_cache()["Home"], {}, {},
                                 ordered_json{{"kind", "search"}, {"value", "tea"}});
    named("Search results");
}

// Checks whole rows as they are read out. The chosen columns come in their stored order and are
// joined by commas, so "Ann boosted Dave", "Lunch", the date, "Public" and "1 Boost" make up one
// row.
TEST_F(SocialTimelineSwitch, NotificationAndBoostRowsOfTheMastodonServer) {
    const std::string ann = peer.add_account("ann", "Ann");
    const std::string dave = peer.add_account("dave", "Dave");
    const auto mine = peer.post_as(mastodon.account_id, "Hi there");
    peer.notify(mastodon.account_id, "favourite", ann, mine);
    peer.notify(mastodon.account_id, "follow", ann);
    const auto lunch = peer.post_as(dave, "Lunch");
    peer.boost_as(ann, id_member(lunch, "id"));
    write_all(settings_file(),
              ordered_json{{"active_account", account_key(mastodon)},
                           {"accounts",
                            {{account_key(mastodon),
                              {{"post_columns", {"Author", "Post", "Date", "Status", "Boosts"}},
                               {"post_columns_version", 3}}}}}}
                  .dump());
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 3 items."));
    const auto row = [&](unsigned i) { return frame->posts()->GetString(i).utf8_string(); };
    // Picks the record whose date the row shows: the notification if there is one, else the
    // boosted post, else the item itself. A boost's own date is therefore not the one expected in
    // the row.
    const auto date = [&](unsigned i) {
        const ordered_json& item = *frame->current_statuses()[i];
        const ordered_json& dated = item.contains("notification") ? item.at("notification")
                                    : item.contains("reblog") && item.at("reblog").is_object()
                                        ? item.at("reblog")
                                        : item;
        return python_date(dated.value("created_at", ""));
    };
    // The boosted post's date, visibility and counts.
    EXPECT_EQ(row(0), "Ann boosted Dave, Lunch, " + date(0) + ", Public, 1 Boost");

    frame->request_timeline_switch(2, "accelerator");
    ASSERT_TRUE(status_is("Notifications loaded. 2 items."));
    // Newest first: the follow was made after the favourite, so it is on top. A follow has no
    // post, and its row goes from the date straight to the kind.
    EXPECT_EQ(row(0), "Ann, followed you, " + date(0) + ", Notification");
    EXPECT_EQ(row(1).rfind("Ann favourited Carol, Hi there", 0), 0u) << row(1);
}

// An action on a row has to concern the timeline the user believes to be in. If the rows belong to
// another one, the call returns false so that the action is dropped, and it starts loading the
// selected timeline.
TEST_F(SocialTimelineSwitch, RowsOfAnotherTimelineThanTheSelectedOneAreReloadedFirst) {
    peer.add_statuses(mastodon.account_id, 2);
    choose(mastodon);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 2 items."));
    EXPECT_TRUE(frame->ensure_visible_posts_match_selected_area("move_post_by"));
    // The Timelines list moved without its event: the rows still are Home's.
    frame->areas()->SetSelection(5);
    // The records are emptied at once, while the two old rows stay in the control until the result
    // comes. Nothing can then act on a post of the wrong timeline.
    EXPECT_FALSE(frame->ensure_visible_posts_match_selected_area("move_post_by"));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Reloading Local.");
    EXPECT_TRUE(frame->current_statuses().empty());
    EXPECT_EQ(frame->posts()->GetCount(), 2u);
    ASSERT_TRUE(status_is("Local loaded. 2 items."));
    EXPECT_TRUE(frame->ensure_visible_posts_match_selected_area("move_post_by"));
    const fs::path log = data / "Diagnostics" / "LagLog.txt";
    EXPECT_TRUE(wait_until(
        [&] {
            const std::string text = fs::exists(log) ? read_all(log) : "";
            return text.find("visible_timeline_mismatch_reloading") != std::string::npos;
        },
        5s));
}

// Columns that show what the record changes touch.
void choose_columns(const fs::path& settings, const Account& account,
                    const std::vector<std::string>& columns) {
    // Replaces the whole settings file, so it also sets the active account and must not be
    // combined with choose(). The columns apply to this account only.
    write_all(settings, ordered_json{{"active_account", account_key(account)},
                                     {"accounts",
                                      {{account_key(account),
                                        {{"post_columns", columns}, {"post_columns_version", 3}}}}}}
                            .dump());
}

// Reads the cached items from the file and not from memory. Where the save is delayed the caller
// must first move the scheduler and wait for the writer. Text that is not valid JSON makes parse
// throw.
ordered_json cached_home(const fs::path& data, const Account& account) {
    return ordered_json::parse(
        read_all(data / "Cache" / safe_cache_name(account_key(account)) / "Home.json"))["items"];
}

// Home holds three rows, newest first: carol's own post, ann's boost of Lunch, and Lunch itself.
// One post is thus in two rows, and each change to it must reach both records exactly once, while
// the selected row is not repainted by a mere count.
TEST_F(SocialTimelineSwitch, AFavouriteABoostAndAVoteChangeEachRecordOnceAndRepaintOtherRows) {
    const std::string dave = peer.add_account("dave", "Dave");
    const std::string ann = peer.add_account("ann", "Ann");
    const auto lunch = peer.post_as(dave, "Lunch");
    const std::string lunch_id = id_member(lunch, "id");
    peer.boost_as(ann, lunch_id);
    peer.post_as(mastodon.account_id, "Mine");
    choose_columns(settings_file(), mastodon, {"Author", "Post", "Favourites", "Boosts"});
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 3 items."));
    const auto row = [&](unsigned i) { return frame->posts()->GetString(i).utf8_string(); };
    ASSERT_EQ(row(1), "Ann boosted Dave, Lunch, 1 Boost");
    ASSERT_EQ(row(2), "Dave, Lunch, 1 Boost");
    frame->posts()->SetSelection(1);
    // The identities come from the boost's row, and the favourite must still find the plain post
    // in the other row through them.
    const auto candidates = status_identity_candidates(*frame->current_statuses()[1]);
    // Gives the favourites count of each copy of Lunch in the cache, inside the boost and on its
    // own, so two numbers come back. A copy without the field shows as -1 and cannot pass for 0.
    const auto lunch_favourites = [&] {
        std::vector<int> counts;
        for (const auto& item : frame->cache().timeline_cache()["Home"]) {
            const ordered_json& post = (*item)["reblog"].is_object() ? (*item)["reblog"] : *item;
            if (id_member(post, "id") == lunch_id)
                counts.push_back(post.value("favourites_count", -1));
        }
        return counts;
    };

    // The shown rows and the cache share their records: each count moves once.
    frame->update_favourite_state_in_active_cache(candidates, true);
    EXPECT_EQ(lunch_favourites(), (std::vector<int>{1, 1}));
    // The selected row keeps its text; the other row of the same post is repainted.
    EXPECT_EQ(row(1), "Ann boosted Dave, Lunch, 1 Boost");
    EXPECT_EQ(row(2), "Dave, Lunch, 1 Favourite, 1 Boost");
    EXPECT_TRUE((*frame->current_statuses()[1])["reblog"]["favourited"].get<bool>());
    // Favouriting again moves nothing; unfavouriting twice stops at 0.
    frame->update_favourite_state_in_active_cache(candidates, true);
    EXPECT_EQ(lunch_favourites(), (std::vector<int>{1, 1}));
    // The file is written 100 ms after the change and on a writer of its own, so both have to be
    // waited for before the file is read.
    scheduler.advance(100ms);
    frame->cache().wait_for_writer();
    EXPECT_EQ(cached_home(data, mastodon)[2]["favourites_count"], 1);
    // The first call takes the count from 1 to 0. The second finds the post not favourited and
    // must leave it at 0 instead of going to -1.
    frame->update_favourite_state_in_active_cache(candidates, false);
    frame->update_favourite_state_in_active_cache(candidates, false);
    EXPECT_EQ(lunch_favourites(), (std::vector<int>{0, 0}));
    EXPECT_EQ(row(2), "Dave, Lunch, 1 Boost");

    // Called with the record of the row that is not selected. That row now says 2 Boosts, and the
    // selected boost's row keeps its old text.
    frame->on_boost_changed(*frame->current_statuses()[2], true);
    EXPECT_EQ(row(2), "Dave, Lunch, 2 Boosts");
    EXPECT_EQ(row(1), "Ann boosted Dave, Lunch, 1 Boost");

    // A vote on the boosted post repaints the boost's row, selected or not.
    const ordered_json poll{
        {"id", "77"},
        {"votes_count", 3},
        {"options",
         {{{"title", "Tea"}, {"votes_count", 2}}, {{"title", "Coffee"}, {"votes_count", 1}}}}};
    // The vote reaches the boosted post by its own id. Two of three votes are 66.7 per cent and
    // one of three is 33.3, which the row rounds to 67% and 33%.
    frame->update_poll_in_active_cache(lunch_id, "", poll);
    EXPECT_NE(row(1).find("Poll results: Tea 67%, Coffee 33%"), std::string::npos) << row(1);
    EXPECT_EQ(frame->cache().timeline_cache()["Home"][2]->at("poll"), poll);
    // A poll that is not a record changes nothing.
    frame->update_poll_in_active_cache(lunch_id, "77", "closed");
    EXPECT_EQ(frame->cache().timeline_cache()["Home"][2]->at("poll"), poll);

    // An unfollow of Ann drops her boost from Home; the user stays on Dave's post.
    frame->posts()->SetSelection(2);
    // The boost above the selected row disappears, so the selection has to move from index 2 to
    // index 1 to stay on the same post. The cache file is read without a wait, so it must already
    // be written when the call returns.
    frame->remove_unfollowed_account_from_home_cache(ann, "ann");
    ASSERT_EQ(frame->posts()->GetCount(), 2u);
    EXPECT_EQ(frame->posts()->GetSelection(), 1);
    EXPECT_EQ(row(1).rfind("Dave, Lunch", 0), 0u);
    EXPECT_EQ(cached_home(data, mastodon).size(), 2u);
}

// Three kinds of change are compared: an edit repaints the row and is saved after the delay, a
// deletion changes only the cache and its file, and a follow rewrites the rows that show that
// person.
TEST_F(SocialTimelineSwitch, AnEditADeletionAndAFollowReachTheRowsAndTheCacheFiles) {
    const std::string ann = peer.add_account("ann", "Ann");
    const auto first = peer.post_as(ann, "First");
    const auto second = peer.post_as(ann, "Second");
    choose_columns(settings_file(), mastodon, {"Author", "Post", "Status"});
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 2 items."));
    const auto row = [&](unsigned i) { return frame->posts()->GetString(i).utf8_string(); };
    frame->posts()->SetSelection(1);
    // A copy of the server's record with a new text. It keeps the id, by which the edit is matched
    // to the row.
    ordered_json edited = first;
    edited["content"] = "<p>First, edited</p>";
    const std::string key = account_key(mastodon);
    frame->on_status_edited(key, "Home", id_member(first, "id"), edited);
    // The edited row is repainted even while selected, and the record stays the one shared.
    EXPECT_EQ(row(1), "Ann, First, edited, Public");
    // Compares the pointers and not the contents. The cache and the shown rows must go on sharing
    // one record, or a later change would reach only one of them.
    EXPECT_EQ(frame->cache().timeline_cache()["Home"][1], frame->current_statuses()[1]);
    scheduler.advance(100ms);
    frame->cache().wait_for_writer();
    EXPECT_EQ(cached_home(data, mastodon)[1]["content"], "<p>First, edited</p>");

    // A deletion writes the cache file at once and leaves the rows to the caller.
    frame->remove_status_from_cache(key, "Home", id_member(second, "id"));
    // Read straight away: the deletion does not go through the delayed save. The list control
    // keeps two rows until the caller removes one.
    EXPECT_EQ(cached_home(data, mastodon).size(), 1u);
    EXPECT_EQ(frame->posts()->GetCount(), 2u);
    // A removed bookmark leaves a timeline that was never loaded empty, not broken.
    frame->remove_matching_statuses_from_cache(key, "Bookmarks", {id_member(first, "id")});
    EXPECT_TRUE(frame->cache().timeline_cache()["Bookmarks"].empty());

    // A follow marks every user row of that person, named by handle or address.
    const ordered_json person{{"id", ann},
                              {"acct", "ann"},
                              {"username", "ann"},
                              {"display_name", "Ann"},
                              {"url", "http://127.0.0.1/@ann"}};
    frame->show_dynamic_timeline(
        "People", TimelineItems{make_item({{"_result_type", "user"}, {"account", person}})},
        "following", mastodon.account_id);
    // The record is empty here, so only the written address can identify the person. The leading @
    // and the capital letter must not matter.
    frame->update_user_result_following_state(ordered_json::object(), "@Ann@127.0.0.1", true);
    EXPECT_EQ(row(0), "Ann, @ann, Following");
    frame->update_user_result_following_state(person, "", false);
    EXPECT_EQ(row(0), "Ann, @ann, Not following");
    // Another person's name changes nothing.
    frame->update_user_result_following_state(ordered_json::object(), "bob", true);
    EXPECT_EQ(row(0), "Ann, @ann, Not following");
}

// The vote counts of a running poll may be hidden, which the server reports as null: that option
// says "votes hidden" and the other gives its count. An expired poll is shown in percentages: 2 of
// 3 votes as 67% and 1 of 3 as 33%.
TEST_F(SocialTimelineSwitch, PollRowsAndConversationRowsOfTheMastodonServer) {
    const std::string ann = peer.add_account("ann", "Ann");
    const auto done = peer.post_as(ann, "Which one?");
    peer.update_status(id_member(done, "id"), {{"poll",
                                                {{"id", "1"},
                                                 {"expired", true},
                                                 {"votes_count", 3},
                                                 {"options",
                                                  {{{"title", "Tea"}, {"votes_count", 2}},
                                                   {{"title", "Coffee"}, {"votes_count", 1}}}}}}});
    const auto open_poll = peer.post_as(ann, "And now?");
    peer.update_status(id_member(open_poll, "id"),
                       {{"poll",
                         {{"id", "2"},
                          {"votes_count", nullptr},
                          {"options",
                           {{{"title", "Tea"}, {"votes_count", nullptr}},
                            {{"title", "Coffee"}, {"votes_count", 2}}}}}}});
    choose_columns(settings_file(), mastodon, {"Author", "Post"});
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 2 items."));
    const auto row = [&](unsigned i) { return frame->posts()->GetString(i).utf8_string(); };
    EXPECT_NE(row(0).find("Poll: Tea, votes hidden, Coffee 2 votes"), std::string::npos) << row(0);
    EXPECT_NE(row(1).find("Poll results: Tea 67%, Coffee 33%"), std::string::npos) << row(1);

    // The same records shown as a conversation get the word Thread in front, so the prefix comes
    // from the kind of the timeline and not from the posts.
    frame->show_dynamic_timeline("Conversation", frame->cache().timeline_cache()["Home"],
                                 "conversation", id_member(done, "id"));
    ASSERT_EQ(frame->posts()->GetCount(), 2u);
    EXPECT_EQ(row(0).rfind("Thread, Ann, And now?", 0), 0u) << row(0);
    EXPECT_EQ(row(1).rfind("Thread, Ann, Which one?", 0), 0u) << row(1);
}

// Home alone has four items: the old post, the fresh one, the boost and the mention, and the
// mention comes a second time from Mentions. Three rows must remain, one for each post.
TEST_F(SocialTimelineSwitch, TheUnitedViewCountsAMentionOnceAndDatesABoostByItsPost) {
    const std::string ann = peer.add_account("ann", "Ann");
    const std::string dave = peer.add_account("dave", "Dave");
    const auto old = peer.post_as(dave, "Old news");
    peer.update_status(id_member(old, "id"), {{"created_at", "2026-03-01T08:00:00.000Z"}});
    const auto fresh = peer.post_as(dave, "Fresh news");
    peer.update_status(id_member(fresh, "id"), {{"created_at", "2026-03-03T08:00:00.000Z"}});
    const auto boost = peer.boost_as(ann, id_member(old, "id"));
    // The boost gets a later date than the fresh post, while the boosted post has an earlier one.
    // The two possible sort keys therefore give opposite orders, and the row's place shows which
    // one was used.
    peer.update_status(id_member(boost, "id"), {{"created_at", "2026-03-06T08:00:00.000Z"}});
    const auto mention = peer.post_as(ann, "@carol hello");
    peer.notify(mastodon.account_id, "mention", ann, mention);
    write_all(
        settings_file(),
        ordered_json{{"active_account", account_key(mastodon)},
                     {"accounts",
                      {{account_key(mastodon),
                        {{"post_columns", {"Author", "Post"}},
                         {"post_columns_version", 3},
                         {"timeline_order",
                          {"United View", "Home", "Mentions", "Notifications", "Messages"}}}}}}}
            .dump());
    open_manual();
    ASSERT_EQ(frame->current_area(), "United View");
    // Home's four items and the mention: the mention once, the boost and its post once.
    ASSERT_TRUE(status_is("United View loaded. 3 items."));
    const auto row = [&](unsigned i) { return frame->posts()->GetString(i).utf8_string(); };
    EXPECT_NE(row(0).find("@carol hello"), std::string::npos) << row(0);
    EXPECT_EQ(row(1), "Dave, Fresh news");
    // Sorted by the boosted post's date, not the boost's.
    EXPECT_EQ(row(2), "Ann boosted Dave, Old news");
}

// The queue is emptied on the window's tick, at most 15 events at a time, and of each batch five
// are spoken. This keeps a burst from blocking the window and from flooding the listener.
TEST_F(SocialTimelineSwitch, TwentyQueuedEventsAreTakenFifteenThenFiveWithFiveSpokenAtMost) {
    const std::string ann = peer.add_account("ann", "Ann");
    peer.post_as(ann, "Already there");
    choose(mastodon);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 1 items."));
    frame->posts()->SetSelection(0);
    heard.mark();
    const ordered_json author = peer.account_json(ann);
    for (int i = 1; i <= 20; ++i)
        frame->stream_events().put({"update",
                                    account_key(mastodon),
                                    {{"id", "live-" + std::to_string(i)},
                                     {"created_at", "2026-03-05T10:00:00.000Z"},
                                     {"account", author},
                                     {"content", "<p>Live " + std::to_string(i) + "</p>"},
                                     {"visibility", "public"}}});
    // One tick. It takes 15 of the 20, so with the post that was there the list has 16 rows, and
    // the selected post moves from index 0 to index 15.
    scheduler.advance(1000ms);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "15 new social updates.");
    EXPECT_EQ(frame->posts()->GetCount(), 16u);
    // The user stays on the post they were reading, now below the new ones.
    EXPECT_EQ(frame->posts()->GetSelection(), 15);
    EXPECT_NE(frame->posts()->GetString(0).utf8_string().find("Live 15"), std::string::npos);
    // Counts what was said of the live posts since the mark. The mark is not renewed between the
    // ticks, so the number goes from 5 to 10.
    const auto spoken = [&] {
        int n = 0;
        for (const auto& h : heard.since_mark())
            n += h.kind == "speak" && h.text.find("from Ann: Live ") != std::string::npos;
        return n;
    };
    ASSERT_TRUE(heard.wait_heard([](const std::string& text) {
        return text.find("from Ann: Live 5") != std::string::npos;
    }));
    // The fifth sentence has been heard, but a sixth might still be on its way. Letting the speech
    // settle first makes the exact count mean something.
    heard.settle();
    EXPECT_EQ(spoken(), 5);
    EXPECT_TRUE(heard.heard("speak", "from Ann: Live 1"));
    EXPECT_FALSE(heard.heard("speak", "from Ann: Live 6"));
    // The second tick takes the remaining five, which makes 21 rows. All five are within the
    // limit, so the last of them, Live 20, is spoken too.
    scheduler.advance(1000ms);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "5 new social updates.");
    EXPECT_EQ(frame->posts()->GetCount(), 21u);
    ASSERT_TRUE(heard.wait_heard([](const std::string& text) {
        return text.find("from Ann: Live 20") != std::string::npos;
    }));
    heard.settle();
    EXPECT_EQ(spoken(), 10);
    // The same post again (a reconnect) is neither shown nor said.
    frame->stream_events().put(
        {"update", account_key(mastodon), *frame->cache().timeline_cache()["Home"][0]});
    scheduler.advance(1000ms);
    EXPECT_EQ(frame->posts()->GetCount(), 21u);
    heard.settle();
    EXPECT_EQ(spoken(), 10);
}

// The server sends a direct mention twice, as a post for Home and as a notification. It has to end
// up in both Mentions and Messages, yet be announced once and counted as one update.
TEST_F(SocialTimelineSwitch, ADirectMentionFromTheStreamLandsInMentionsAndMessagesSaidOnce) {
    const std::string ann = peer.add_account("ann", "Ann");
    choose(mastodon);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 0 items."));
    // The stream must be open before the mention is made, since only an open stream is sent it.
    ASSERT_TRUE(wait_until([&] { return peer.open_streams() >= 1; }, 10s));
    // The other timelines' preload ends first: a load that found the mention would
    // make the stream's copy old news.
    scheduler.advance(500ms);
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        const auto& cached = frame->cache().timeline_cache();
        return cached.count("Mentions") && cached.count("Messages");
    }));
    heard.mark();
    const auto secret = peer.post_as(ann, "@carol a secret", "direct");
    peer.notify(mastodon.account_id, "mention", ann, secret);
    // The stream's Home copy and the mention.
    ASSERT_TRUE(frame->stream_events().wait_for_size(2, 10s));
    scheduler.advance(1000ms);
    const std::string id = id_member(secret, "id");
    // An item may be the post itself or a record that holds the post under "status", so both ids
    // are compared.
    const auto holds = [&](const std::string& area) {
        for (const auto& item : frame->cache().timeline_cache()[area])
            if (id_member(*item, "id") == id ||
                id_member(item->value("status", ordered_json::object()), "id") == id)
                return true;
        return false;
    };
    EXPECT_TRUE(holds("Mentions"));
    EXPECT_TRUE(holds("Messages"));
    ASSERT_TRUE(heard.wait_heard(
        [](const std::string& text) { return text.find("a secret") != std::string::npos; }));
    heard.settle();
    // Counts the utterances with the post's text instead of only looking for one. Two events for
    // one post must not be read out twice.
    int said_secret = 0;
    for (const auto& h : heard.since_mark())
        said_secret += h.kind == "speak" && h.text.find("a secret") != std::string::npos;
    EXPECT_EQ(said_secret, 1);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "1 new social update.");
    // Shown at once in Home, where the user is.
    EXPECT_EQ(frame->posts()->GetCount(), 1u);
}

// A job as an earlier run wrote it, due at once.
void write_outbox_job(const fs::path& data, const Account& account, const std::string& text) {
    // Writes a queue of exactly one job, replacing any there was. A next attempt at 0 lies before
    // any time the clock gives, so the job is due at the first check. The account key decides
    // which account sends it.
    fs::create_directories(data / "Outbox");
    write_all(data / "Outbox" / "queued_posts.json",
              ordered_json::array({{{"id", "0123456789abcdef0123456789abcdef"},
                                    {"account_key", account_key(account)},
                                    {"created_at", "2026-03-05T09:00:00+00:00"},
                                    {"updated_at", "2026-03-05T09:00:00+00:00"},
                                    {"next_attempt_at", 0},
                                    {"attempt_count", 0},
                                    {"last_error", ""},
                                    {"success_message", "Post sent"},
                                    {"post", {{"text", text}, {"visibility", "public"}}}}})
                  .dump(2));
}

// Follows one job through a failure that is worth another try (503), a final one (422) and a retry
// by hand. The window's clock decides when the queue is looked at, and the job's own time decides
// whether it is due.
TEST_F(SocialTimelineSwitch, TheTickRetriesAQueuedPostAtMostEvery15SecondsAndSaysHowItEnded) {
    write_outbox_job(data, mastodon, "Queued hello");
    const std::string id = "0123456789abcdef0123456789abcdef";
    peer.fail_path("/api/v1/statuses", 503, "5");
    choose(mastodon);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 0 items."));
    // The sending runs on a worker, and its end reaches the window as a posted call. Those calls
    // have to be run here, or outbox_processing() would stay true.
    const auto settle = [&] {
        return wait_until([&] {
            scheduler.run_posted();
            return !frame->outbox_processing();
        });
    };
    const auto job = [&] { return *frame->outbox().job_by_id(id); };
    // The manual clock in seconds since the epoch, the same unit as next_attempt_at, so the two
    // can be subtracted.
    const auto wall = [&] {
        return std::chrono::duration<double>(clock->now().time_since_epoch()).count();
    };
    scheduler.advance(1000ms);
    ASSERT_TRUE(settle());
    EXPECT_EQ(job()["attempt_count"], 1);
    // Moving the scheduler does not move the clock, so the time of the attempt and the time now
    // are the same and the difference is exactly the 15 s of the delay.
    EXPECT_EQ(job()["next_attempt_at"].get<double>() - wall(), 15);

    // Due again, but the next check waits for 15 s of the window's clock.
    peer.fail_path("/api/v1/statuses", 422);
    clock->advance(14s);
    scheduler.advance(14s);
    ASSERT_TRUE(settle());
    // After 14 s nothing may have been tried: the count is still 1 although the server would now
    // give another answer.
    EXPECT_EQ(job()["attempt_count"], 1);
    heard.mark();
    clock->advance(1s);
    scheduler.advance(1s);
    ASSERT_TRUE(settle());
    // A 422 is the server's final word on this post, so the job is kept as failed and not put on
    // the clock again.
    EXPECT_EQ(job()["state"], "failed");
    // The server's reason is told with it.
    const std::string reason = job()["last_error"];
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(),
              "Queued post could not be sent. It will remain in the outbox. " + reason);
    EXPECT_TRUE(heard.heard(
        "speak", "Queued post could not be sent. It will remain in the outbox. " + reason));

    // Retry Now sends the failed job at once.
    peer.stop_failing("/api/v1/statuses");
    ASSERT_TRUE(frame->request_outbox_retry_now(id));
    ASSERT_TRUE(settle());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Queued post sent.");
    // A sent job leaves the queue, and its file holds an empty array. The post the server returned
    // is in the Sent timeline.
    EXPECT_EQ(read_all(data / "Outbox" / "queued_posts.json"), "[]");
    ASSERT_EQ(frame->cache().timeline_cache()["Sent"].size(), 1u);
    EXPECT_EQ(frame->cache().timeline_cache()["Sent"][0]->value("content", ""),
              "<p>Queued hello</p>");
    // The job no longer exists, so there is nothing to retry and the request is refused.
    EXPECT_FALSE(frame->request_outbox_retry_now(id));
}

// The request is held at the server while the window is closed and destroyed. The worker that is
// still waiting must afterwards write its result to the queue file without the window.
TEST_F(SocialTimelineSwitch, ARetryLeftRunningAtTheCloseStillEndsInTheOutboxFile) {
    write_outbox_job(data, mastodon, "Queued hello");
    peer.fail_path("/api/v1/statuses", 503, "5");
    peer.hold_path("/api/v1/statuses");
    choose(mastodon);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 0 items."));
    scheduler.advance(1000ms);
    // The retry's request waits at the server while the window closes and goes.
    ASSERT_TRUE(wait_until([&] { return peer.held_requests() == 1; }, 10s));
    // run_posted() follows the close because the close leaves calls on the scheduler that have to
    // run before the window is gone.
    frame->Close(true);
    frame = nullptr;
    scheduler.run_posted();
    ASSERT_TRUE(wait_until([] { return wxTopLevelWindows.empty(); }, 5s));
    peer.release_path("/api/v1/statuses");
    // The abandoned worker reschedules the job on the queue it shares.
    const fs::path file = data / "Outbox" / "queued_posts.json";
    EXPECT_TRUE(wait_until(
        [&] {
            // Parsed with exceptions switched off, since the file may be read at the very moment
            // it is being rewritten. Unfinished text then gives a discarded value, is_array() is
            // false and the wait goes on.
            const auto jobs = ordered_json::parse(read_all(file), nullptr, false);
            return jobs.is_array() && jobs.size() == 1 && jobs[0].value("attempt_count", 0) == 1;
        },
        10s))
        << read_all(file);
}

// Acts on each showing of a modal dialog of type T in turn (the same dialog may
// be shown again); a showing left over at the deadline is cancelled.
template <typename T>
class EachShowing {
  public:
    // The poller looks for a shown modal dialog of type T each time it runs. One act belongs to
    // one showing: acting_ stays true while the showing that was acted on is still open and is
    // cleared when none is found. The poller is finished once no dialog is left and all the acts
    // are used.
    explicit EachShowing(std::vector<std::function<void(T&)>> acts)
        : acts_(std::move(acts)),
          poller_(
              [this] {
                  T* shown = nullptr;
                  for (wxWindow* window : wxTopLevelWindows)
                      if (auto* d = dynamic_cast<T*>(window); d && d->IsShown() && d->IsModal())
                          shown = d;
                  if (!shown) {
                      acting_ = false;
                      return step_ == acts_.size();
                  }
                  if (!acting_ && step_ < acts_.size()) {
                      // The act may close the dialog or even destroy it. The weak reference turns
                      // null in that case, so the check after the act does not touch a dead
                      // window. step_ has already moved on before the act runs, so the same act is
                      // not taken twice.
                      wxWeakRef<T> alive(shown);
                      acts_[step_++](*shown);
                      // Ended by the act: the next showing is a new one.
                      acting_ = alive && alive->IsShown() && alive->IsModal();
                  }
                  return false;
              },
              [] {
                  // Called at the 30 s deadline. Ending the modal loop lets the call that opened
                  // the dialog return, so a dialog nobody answered becomes a failed check and not
                  // a test that hangs.
                  for (wxWindow* window : wxTopLevelWindows)
                      if (auto* d = dynamic_cast<T*>(window); d && d->IsModal())
                          d->EndModal(wxID_CANCEL);
              },
              30s) {}
    // The number of acts started. A test compares it with the number it passed in to see that each
    // showing really came.
    size_t done() const { return step_; }

  private:
    std::vector<std::function<void(T&)>> acts_;
    size_t step_ = 0;
    bool acting_ = false;
    // Must stay the last member. Its callbacks use acts_, step_ and acting_, which are therefore
    // set up before it and destroyed after it.
    shell::testing::Poller poller_;
};

// The manager closes for each action and is shown again with the changed queue, so four acts stand
// for four showings: delete, edit, retry and close.
TEST_F(SocialTimelineSwitch, TheOutboxManagerDeletesEditsAndRetriesTheChosenPost) {
    // One hour ahead on the window's clock, so the ticks leave both jobs alone and only the Retry
    // button can send one.
    const double later =
        std::chrono::duration<double>(clock->now().time_since_epoch()).count() + 3600;
    fs::create_directories(data / "Outbox");
    // An id is one letter repeated 32 times, which keeps the jobs apart and has the length of the
    // ids in the queue file.
    const auto job = [&](char id, const std::string& text) {
        return ordered_json{{"id", std::string(32, id)},
                            {"account_key", account_key(mastodon)},
                            {"created_at", "2026-03-05T09:00:00+00:00"},
                            {"updated_at", "2026-03-05T09:00:00+00:00"},
                            {"next_attempt_at", later},
                            {"attempt_count", 1},
                            {"last_error", "The server is having a problem at the moment."},
                            {"success_message", "Post sent"},
                            {"post", {{"text", text}, {"visibility", "public"}}}};
    };
    write_all(data / "Outbox" / "queued_posts.json",
              ordered_json::array({job('a', "Kept and edited"), job('b', "Thrown away")}).dump(2));
    choose(mastodon);
    shell::testing::RecordingPrompts prompts;
    prompts.answer_all(true);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 0 items."));
    const auto rows = [](OutboxManagerDialog& d) {
        std::vector<std::string> texts;
        for (unsigned i = 0; i < d.jobs_list()->GetCount(); ++i)
            texts.push_back(d.jobs_list()->GetString(i).utf8_string());
        return texts;
    };
    std::vector<std::vector<std::string>> seen;
    std::optional<NextDialog<OutboxEditDialog>> edit;
    EachShowing<OutboxManagerDialog> manager({
        [&](OutboxManagerDialog& d) {
            seen.push_back(rows(d));
            d.jobs_list()->SetSelection(1);
            shell::testing::press(d.delete_button());
        },
        [&](OutboxManagerDialog& d) {
            seen.push_back(rows(d));
            // The handler for the edit dialog is made before the button is pressed, as that dialog
            // opens as a result of the press.
            edit.emplace([](OutboxEditDialog& e) {
                e.text_field()->SetValue("Kept, edited");
                shell::end_dialog(&e, wxID_OK);
            });
            shell::testing::press(d.edit_button());
        },
        [&](OutboxManagerDialog& d) {
            seen.push_back(rows(d));
            shell::testing::press(d.retry_button());
        },
        [&](OutboxManagerDialog& d) {
            shell::testing::press(shell::testing::control_named(&d, "Close"));
        },
    });
    heard.mark();
    // Returns after the manager has been closed for the last time, so the acts can be counted at
    // once. seen has three entries because the fourth act only closes.
    frame->run_command(frame->command_ids()[CommandId::ID_OUTBOX_MANAGER]);
    EXPECT_EQ(manager.done(), 4u);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].size(), 2u);
    ASSERT_EQ(seen[1].size(), 1u);
    EXPECT_NE(seen[1][0].find("Kept and edited"), std::string::npos) << seen[1][0];
    EXPECT_NE(seen[2][0].find("Kept, edited"), std::string::npos) << seen[2][0];
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0],
              std::make_pair(std::string("Delete this queued post? It will not be sent."),
                             std::string("Delete Queued Post")));
    EXPECT_TRUE(heard.heard("speak", "Queued post deleted"));
    EXPECT_TRUE(heard.heard("speak", "Queued post updated"));
    EXPECT_TRUE(heard.heard("speak", "Queued post will retry now"));
    // Retry Now sent the edited post at once.
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return !frame->outbox_processing() &&
               frame->GetStatusBar()->GetStatusText() == "Queued post sent.";
    }));
    EXPECT_EQ(read_all(data / "Outbox" / "queued_posts.json"), "[]");
    const auto posted = peer.requests_to("/api/v1/statuses");
    ASSERT_EQ(posted.size(), 1u);
    // The request body is form-encoded: the comma of the edited text is %2C and the space is a
    // plus sign. Only one request means that the deleted post was not sent.
    EXPECT_NE(posted[0].body.find("Kept%2C+edited"), std::string::npos) << posted[0].body;
}

// A quote that is still pending is read again after 1.5 s, then 3.5 s, then 7 s, which is 1.5, 5
// and 12 s after Home was loaded. The server gives the quote with the third read, and the reads
// must stop there.
TEST_F(SocialTimelineSwitch, APendingQuoteIsReadAgainOnItsScheduleUntilItArrives) {
    const std::string ann = peer.add_account("ann", "Ann");
    const std::string dave = peer.add_account("dave", "Dave");
    const auto original = peer.post_as(dave, "The original");
    // Unlisted: only Home holds it, and each timeline holding a post reads it on its own.
    const std::string id = id_member(peer.post_as(ann, "Look at this", "unlisted"), "id");
    peer.update_status(id, {{"quote", {{"state", "pending"}}}});
    // The server keeps answering "pending" until the post has been read for the third time.
    peer.resolve_quote_after(id, 3, original);
    choose_columns(settings_file(), mastodon, {"Author", "Post"});
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 2 items."));
    const auto row = [&](unsigned i) { return frame->posts()->GetString(i).utf8_string(); };
    EXPECT_EQ(row(0), "Ann, Look at this Quoted post pending");
    const auto reads = [&] { return peer.requests_to("/api/v1/statuses/" + id).size(); };
    // The read's answer is handled and the next read is on the clock. Home's own
    // reloads for the pending quote run on delays of their own (2.5 s, 7 s, ...),
    // so a delay on the clock alone does not tell the read has answered.
    const auto next_read_in = [&](std::size_t read, std::chrono::milliseconds delay) {
        return wait_until([&] {
            scheduler.run_posted();
            if (reads() < read || frame->quote_reads_in_flight() > 0) return false;
            const auto pending = scheduler.pending_delays();
            return std::find(pending.begin(), pending.end(), delay) != pending.end();
        });
    };
    // 1 ms before the first delay ends no read may have been made.
    scheduler.advance(1499ms);
    EXPECT_EQ(reads(), 0u);
    scheduler.advance(1ms);
    ASSERT_TRUE(next_read_in(1, 3500ms));
    EXPECT_EQ(reads(), 1u);
    scheduler.advance(3500ms);
    ASSERT_TRUE(next_read_in(2, 7000ms));
    EXPECT_EQ(reads(), 2u);
    scheduler.advance(7000ms);
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return row(0).find("Quoted post by Dave: The original") != std::string::npos;
    })) << row(0);
    EXPECT_EQ(reads(), 3u);
    // Five minutes are far more than any of the delays used here, so a read still planned would
    // show up in the count.
    scheduler.advance(300s);
    scheduler.run_posted();
    EXPECT_EQ(reads(), 3u);
}

// Two answers cross: a single read brings the quote while an older reload of Home is still on its
// way with the pending copy. The late copy must not push the quote out again, nor start a new
// round of reads.
TEST_F(SocialTimelineSwitch, AHomeAnswerReadBeforeTheQuoteArrivedKeepsTheQuoteAndReadsNoMore) {
    const std::string ann = peer.add_account("ann", "Ann");
    const std::string dave = peer.add_account("dave", "Dave");
    const auto original = peer.post_as(dave, "The original");
    const std::string id = id_member(peer.post_as(ann, "Look at this", "unlisted"), "id");
    const ordered_json pending{{"quote", {{"state", "pending"}}}};
    peer.update_status(id, pending);
    peer.resolve_quote_after(id, 2, original);
    choose_columns(settings_file(), mastodon, {"Author", "Post"});
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 2 items."));
    const auto row = [&] { return frame->posts()->GetString(0).utf8_string(); };
    const auto reads = [&] { return peer.requests_to("/api/v1/statuses/" + id).size(); };
    // A read counts as answered when it was made and none is in flight any more. Posted calls are
    // run in between, since the answer is handled through them.
    const auto answered = [&](std::size_t read) {
        return wait_until([&] {
            scheduler.run_posted();
            return reads() >= read && frame->quote_reads_in_flight() == 0;
        });
    };
    scheduler.advance(1500ms);
    ASSERT_TRUE(answered(1));
    // Home's reload for the pending quote is sent and waits at the server.
    peer.hold_path("/api/v1/timelines/home");
    // 1.5 s have passed, so this reaches 2.5 s, when Home's own reload is due. It stays held at
    // the server.
    scheduler.advance(1000ms);
    ASSERT_TRUE(wait_until([&] { return peer.held_requests() == 1; }));
    // Now at 5 s: the second read, 3.5 s after the first, and the one with which the server hands
    // over the quote.
    scheduler.advance(2500ms);
    ASSERT_TRUE(answered(2));
    ASSERT_NE(row().find("Quoted post by Dave: The original"), std::string::npos) << row();
    // Home answers with the copy it read before the quote arrived.
    peer.update_status(id, pending);
    peer.release_path("/api/v1/timelines/home");
    // The wait is for Home to have finished loading, so the late answer has certainly been handled
    // before the row is compared.
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return !frame->is_loading("Home");
    }));
    EXPECT_NE(row().find("Quoted post by Dave: The original"), std::string::npos) << row();
    scheduler.advance(300s);
    scheduler.run_posted();
    EXPECT_EQ(reads(), 2u);
}

// The delays on the schedule are compared as a whole before and after the call, so a single added
// one would be noticed, whatever its length.
TEST_F(SocialTimelineSwitch, ABlueskyAccountSchedulesNoQuoteReads) {
    choose(alice());
    open_manual();
    const TimelineItems pending{make_item({{"id", "at://did:plc:x/app.bsky.feed.post/1"},
                                           {"content", "Quote"},
                                           {"quote", {{"state", "pending"}}}})};
    const auto before = scheduler.pending_delays();
    frame->schedule_pending_quote_refreshes("Home", pending);
    EXPECT_EQ(scheduler.pending_delays(), before);
    // The same item under the Mastodon account is put on the clock.
    frame->schedule_pending_quote_refreshes("Home", pending, account_key(mastodon));
    const auto after = scheduler.pending_delays();
    EXPECT_NE(std::find(after.begin(), after.end(), 1500ms), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), 2500ms), after.end());
}

// Runs against the real Bluesky network with the window on the manual clock. The second poll must
// put both new posts on top of Home and leave the user on the post being read.
TEST_F(SocialTimelineSwitch, TwoNewPostsOfAFollowedPersonComeOnTopOfHomeAtTheNextPoll) {
    // A fresh pair of people: the Home of alice, which other tests count, stays as
    // it is, and a retry counts on a Home of its own.
    const NetworkPerson dan_person = network_person("dan");
    const Account dan = dan_person.account->snapshot();
    const Account erin = network_person("erin").account->snapshot();
    write_plain_accounts({erin, mastodon});
    BlueskyClient dan_client(std::make_shared<SharedAccount>(dan));
    BlueskyClient erin_client(std::make_shared<SharedAccount>(erin));
    // A new account is not known everywhere on the network at once. Nothing is written before both
    // profiles can be read.
    ASSERT_TRUE(network_eventually(
        [&] { return !dan_client.raw_profile().empty() && !erin_client.raw_profile().empty(); },
        20s, platform::testing::pump));
    ASSERT_TRUE(network_eventually(
        [&] {
            erin_client.follow(dan.account_id);
            return true;
        },
        20s, platform::testing::pump));
    PostRequest earlier;
    earlier.text = "Before the window opened.";
    // Posted once: a retried post would be a second post.
    const std::string earlier_id = dan_client.post_status(earlier).value("id", "");
    // The first post must be visible in Home before the window opens. If it came later, the poll
    // would count it as news and the number of new rows would be three.
    ASSERT_TRUE(network_eventually(
        [&] {
            for (const auto& item : erin_client.timeline("Home", 20))
                if (item.value("id", "") == earlier_id) return true;
            return false;
        },
        20s, platform::testing::pump));
    choose_columns(settings_file(), erin, {"Author", "Post"});
    open_manual();
    ASSERT_TRUE(wait_until(
        [&] {
            scheduler.run_posted();
            // Only the beginning is compared, because the number of items in this Home is not
            // fixed by the test.
            return frame->GetStatusBar()->GetStatusText().StartsWith("Home loaded.");
        },
        15s));
    const unsigned before = frame->posts()->GetCount();
    ASSERT_GT(before, 0u);
    frame->posts()->SetSelection(0);
    const std::string selected = frame->posts()->GetString(0).utf8_string();
    // The worker's first poll only learns what is there; it then waits 45 s on the clock.
    ASSERT_TRUE(clock->wait_until_waiting(1, 15s));
    std::vector<std::string> ids;
    for (const char* text : {"First of two.", "Second of two."}) {
        PostRequest post;
        post.text = text;
        // Posted once: a retried post would be a second post.
        ids.push_back(dan_client.post_status(post).value("id", ""));
    }
    // Both posts have to be readable in Home before the clock moves. Otherwise the poll could find
    // one of them and leave the other for a later poll.
    ASSERT_TRUE(network_eventually(
        [&] {
            int found = 0;
            for (const auto& item : erin_client.timeline("Home", 20))
                found += std::find(ids.begin(), ids.end(), item.value("id", "")) != ids.end();
            return found == 2;
        },
        20s, platform::testing::pump));
    heard.mark();
    clock->advance(45s);
    // The events are in the queue now, but the rows change only at the window's next tick, which
    // the following line brings.
    ASSERT_TRUE(frame->stream_events().wait_for_size(2, 15s));
    scheduler.advance(1000ms);
    ASSERT_EQ(frame->posts()->GetCount(), before + 2);
    const auto row = [&](unsigned i) { return frame->posts()->GetString(i).utf8_string(); };
    EXPECT_EQ(row(0).find(dan_person.handle + ", "), 0u) << row(0);
    EXPECT_EQ(row(1).find(dan_person.handle + ", "), 0u) << row(1);
    // The user stays on the post they were reading.
    EXPECT_EQ(frame->posts()->GetSelection(), 2);
    EXPECT_EQ(row(2), selected);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "2 new social updates.");
    // Heard in the short form while the window has the focus, else with the account.
    EXPECT_TRUE(heard.wait_heard([&](const std::string& text) {
        return text.find("from " + dan_person.handle + ": ") != std::string::npos &&
               text.find("of two.") != std::string::npos;
    }));
}

TEST_F(SocialTimelineSwitch,
       AnExtraTimelineIsFilledSilentlyByItsFirstPollThenGetsNewPostsEachMinute) {
    // The first poll of an extra timeline that has nothing yet only fills the cache, as all it
    // finds would otherwise be read out as news. Later polls come when 60 s have passed on the
    // clock, add rows and speak.
    const std::string ann = peer.add_account("ann", "Ann");
    choose_columns(settings_file(), mastodon, {"Author", "Post"});
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 0 items."));
    // The polls go on while streaming is off (whose Home posts would be said too).
    frame->stop_streaming();
    ASSERT_TRUE(wait_until([&] { return peer.open_streams() == 0; }, 10s));
    // Opened without any rows, for the posts of the user ann. The post after it is therefore found
    // by the first poll and not shown from a cache.
    frame->show_dynamic_timeline("Ann", {}, "user", "ann");
    peer.post_as(ann, "Old one");
    const auto polls = [&] { return peer.requests_to("/api/v1/accounts/" + ann + "/statuses"); };
    // The first tick polls at once; an empty timeline is only filled.
    scheduler.advance(1000ms);
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return frame->cache().timeline_cache()["Ann"].size() == 1;
    }));
    // One request with a limit of 40. The cache now has the old post, while the list on the screen
    // still has no rows, since the first filling is silent there too.
    EXPECT_EQ(polls().size(), 1u);
    EXPECT_EQ(polls()[0].query_value("limit"), "40");
    EXPECT_EQ(frame->posts()->GetCount(), 0u);

    heard.mark();
    for (int i = 1; i <= 6; ++i) peer.post_as(ann, "New " + std::to_string(i));
    // The tick comes every second, but 59 s after the first poll is too early for the next. One
    // more second makes the 60.
    clock->advance(59s);
    scheduler.advance(1000ms);
    scheduler.run_posted();
    EXPECT_EQ(polls().size(), 1u);
    clock->advance(1s);
    scheduler.advance(1000ms);
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return frame->posts()->GetCount() == 6;
    }));
    const auto row = [&](unsigned i) { return frame->posts()->GetString(i).utf8_string(); };
    EXPECT_EQ(row(0), "Ann, New 6");
    EXPECT_EQ(row(5), "Ann, New 1");
    // The list got the six new posts and the cache holds the old one as well, which makes seven.
    EXPECT_EQ(frame->cache().timeline_cache()["Ann"].size(), 7u);
    // The newest five are said, the oldest of them first.
    ASSERT_TRUE(heard.wait_heard(
        [](const std::string& text) { return text.find("New 6") != std::string::npos; }));
    heard.settle();
    std::vector<std::string> said;
    for (const auto& h : heard.since_mark())
        if (h.kind == "speak" && h.text.find("from Ann: New ") != std::string::npos)
            said.push_back(h.text.substr(h.text.size() - 5));
    EXPECT_EQ(said, (std::vector<std::string>{"New 2", "New 3", "New 4", "New 5", "New 6"}));
}

// A switch changes the timelines, the list's selection and the stored active account together.
// Afterwards news for the account in the background must not mix with the rows of the one on the
// screen.
TEST_F(SocialTimelineSwitch, SwitchingAccountsShowsTheOthersTimelinesAndItsLiveNewsNameTheAccount) {
    peer.add_statuses(mastodon.account_id, 2);
    choose(alice());
    open_manual();
    ASSERT_TRUE(wait_until(
        [&] {
            scheduler.run_posted();
            return frame->GetStatusBar()->GetStatusText().StartsWith("Home loaded.");
        },
        15s));
    ASSERT_EQ(frame->timeline_order(), bluesky_timeline_order());
    // Index 1 is carol's Mastodon account in the order the fixture wrote.
    frame->switch_account(1);
    // The account's label goes to the status bar, then at once the load of its timeline.
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Loading Home.");
    EXPECT_EQ(frame->active_account_key(), account_key(mastodon));
    EXPECT_EQ(frame->accounts_list()->GetSelection(), 1);
    EXPECT_EQ(frame->timeline_order(), default_timeline_order());
    EXPECT_EQ(ordered_json::parse(read_all(settings_file()))["active_account"],
              account_key(mastodon));
    ASSERT_TRUE(status_is("Home loaded. 2 items."));
    // Outside the list nothing happens.
    frame->switch_account(2);
    EXPECT_EQ(frame->active_account_key(), account_key(mastodon));

    // News of the other account fills its cache, not the rows, and is said with its name.
    heard.mark();
    // The event carries alice's account key while carol is active. The key alone decides which
    // cache gets the post.
    frame->stream_events().put({"update",
                                account_key(alice()),
                                {{"id", "at://did:plc:bob/app.bsky.feed.post/live"},
                                 {"account", {{"id", "did:plc:bob"}, {"display_name", "bob.test"}}},
                                 {"content", "Hello from the sky"},
                                 {"created_at", "2026-03-05T10:00:00.000Z"}}});
    scheduler.advance(1000ms);
    EXPECT_EQ(frame->posts()->GetCount(), 2u);
    const auto& other = frame->cache().timeline_cache_for_account(account_key(alice()));
    ASSERT_TRUE(other.count("Home"));
    EXPECT_EQ(id_member(*other.at("Home").front(), "id"),
              "at://did:plc:bob/app.bsky.feed.post/live");
    EXPECT_TRUE(heard.wait_heard("alice.test. New home post from bob.test: Hello from the sky"));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "1 new social update.");
}

// The account reaches its service through a forwarder that the test can stop and start. While it
// is stopped the post must wait in the queue, and once it is back the post must really arrive on
// the network.
TEST_F(SocialTimelineSwitch, AQueuedBlueskyPostWaitsWhileItsServiceIsGoneAndIsSentWhenItIsBack) {
    const int pds_port = base::split_url(network_pds()).port().value_or(0);
    ASSERT_GT(pds_port, 0);
    TcpForwarder forwarder;
    const int port = forwarder.start(0, pds_port);
    // The stored address is that of the forwarder, so all this account sends goes through it. The
    // account key used for the job is made after the change and fits the stored account.
    Account fay = named_person("fay");
    fay.instance = "http://127.0.0.1:" + std::to_string(port);
    write_plain_accounts({mastodon, fay});
    choose(mastodon);
    // As an earlier run left it: python3 writes the job, due at once.
    fs::create_directories(data / "Outbox");
    ASSERT_EQ(
        run_shell("python3 -c \"import json,sys; json.dump([{'id': 'f' * 32, "
                  "'account_key': sys.argv[2], 'created_at': '2026-03-05T09:00:00+00:00', "
                  "'updated_at': '2026-03-05T09:00:00+00:00', 'next_attempt_at': 0, "
                  "'attempt_count': 0, 'last_error': '', 'success_message': 'Post sent', "
                  "'post': {'text': 'Sent from the outbox.', 'visibility': ''}}], "
                  "open(sys.argv[1], 'w'), indent=2)\" " +
                  (data / "Outbox" / "queued_posts.json").string() + " '" + account_key(fay) + "'"),
        0);
    // Stopped before the window opens, so the first attempt already finds nobody listening.
    forwarder.stop();
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 0 items."));
    const std::string id(32, 'f');
    const auto settle = [&] {
        return wait_until([&] {
            scheduler.run_posted();
            return !frame->outbox_processing();
        });
    };
    const auto wall = [&] {
        return std::chrono::duration<double>(clock->now().time_since_epoch()).count();
    };
    scheduler.advance(1000ms);
    ASSERT_TRUE(settle());
    auto job = *frame->outbox().job_by_id(id);
    EXPECT_EQ(job["attempt_count"], 1);
    // Nothing answered at all, and the next try is set 240 s ahead. The clock did not move during
    // the attempt, so the difference is exact.
    EXPECT_EQ(job["next_attempt_at"].get<double>() - wall(), 240);

    // Started on the same port as before, because the account's stored address contains it.
    forwarder.start(port, pds_port);
    clock->advance(240s);
    scheduler.advance(240s);
    ASSERT_TRUE(settle());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Queued post sent.");
    EXPECT_EQ(read_all(data / "Outbox" / "queued_posts.json"), "[]");
    // Reads the posts with a client of its own. The window's status line alone would not prove
    // that the post reached the network.
    BlueskyClient reader(std::make_shared<SharedAccount>(fay));
    EXPECT_TRUE(network_eventually(
        [&] {
            for (const auto& item : reader.user_timeline("fay.test", 20))
                if (item.value("content", "").find("Sent from the outbox.") != std::string::npos)
                    return true;
            return false;
        },
        20s, platform::testing::pump));
}

// Every switch of timeline tries to save the settings. The first failure is worth a message box,
// the following ones only the status line. A save that works in between ends the series, and the
// next failure is told in a box again.
TEST_F(SocialTimelineSwitch, ASettingsFileThatCannotBeSavedIsToldOnceThenOnTheStatusLine) {
    peer.add_statuses(mastodon.account_id, 2);
    choose(mastodon);
    shell::testing::RecordingPrompts prompts;
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 2 items."));
    // Something of the user's own stands where the settings are saved.
    fs::remove(settings_file());
    fs::create_directories(settings_file() / "kept");
    // Counts only the error boxes, so other messages do not disturb the result.
    const auto errors = [&] {
        int n = 0;
        for (const auto kind : prompts.shown_kinds) n += kind == shell::MessageKind::Error;
        return n;
    };
    // Switching timelines by key saves the settings, now, on the window's timers.
    for (const char* keys : {"ctrl+2", "ctrl+1", "ctrl+2", "ctrl+1"}) {
        shell::testing::keys_to(frame, frame->posts(), keys);
        for (int i = 0; i < 10; ++i) {
            scheduler.advance(1000ms);
            scheduler.run_posted();
        }
    }
    ASSERT_TRUE(wait_until([&] { return errors() >= 1; }));
    EXPECT_EQ(errors(), 1);
    ASSERT_FALSE(prompts.shown.empty());
    const std::string box = prompts.shown.back().first;
    // The message must name the file in the program's own words, without the raw text of the C++
    // exception.
    EXPECT_NE(box.find("settings.json"), std::string::npos) << box;
    EXPECT_EQ(box.find("filesystem error"), std::string::npos) << box;
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText().utf8_string().rfind(
                  "QuilmoSocial could not save settings.json.", 0),
              0u)
        << frame->GetStatusBar()->GetStatusText().utf8_string();

    // Once it saves again, a new failure is told again.
    fs::remove_all(settings_file());
    shell::testing::keys_to(frame, frame->posts(), "ctrl+2");
    for (int i = 0; i < 10; ++i) {
        scheduler.advance(1000ms);
        scheduler.run_posted();
    }
    // Waits for a regular file, since a folder stood at the same path before and mere existence
    // would prove nothing.
    ASSERT_TRUE(wait_until([&] { return fs::is_regular_file(settings_file()); }));
    fs::remove(settings_file());
    fs::create_directories(settings_file() / "kept");
    shell::testing::keys_to(frame, frame->posts(), "ctrl+1");
    for (int i = 0; i < 10; ++i) {
        scheduler.advance(1000ms);
        scheduler.run_posted();
    }
    EXPECT_TRUE(wait_until([&] { return errors() == 2; }));
    // Clears the path so that the settings can be saved when TearDown closes the window.
    fs::remove_all(settings_file());
}

TEST_F(SocialTimelineSwitch, AltF4WhileABlueskyPollHangsClosesTheWindowAtOnce) {
    // Gus reaches his service through a forwarder that can go slow.
    const int pds_port = base::split_url(network_pds()).port().value_or(0);
    ASSERT_GT(pds_port, 0);
    TcpForwarder forwarder;
    Account gus = network_person("gus").account->snapshot();
    // Port 0 lets the system choose a free one, and start() returns the one chosen.
    gus.instance = "http://127.0.0.1:" + std::to_string(forwarder.start(0, pds_port));
    write_plain_accounts({gus});
    choose(gus);
    open_manual();
    ASSERT_TRUE(wait_until(
        [&] {
            scheduler.run_posted();
            return frame->GetStatusBar()->GetStatusText().StartsWith("Home loaded.");
        },
        15s));
    // The worker's first poll is done; the next one hangs at the service.
    ASSERT_TRUE(clock->wait_until_waiting(1, 15s));
    // From here on the forwarder takes connections but passes nothing on. The clock then starts
    // the next poll, and the test goes on only when that poll is really waiting.
    forwarder.hold();
    clock->advance(45s);
    ASSERT_TRUE(wait_until([&] { return forwarder.waiting() > 0; }, 15s));
    // The service answers long after the user asked to close.
    // The service answers once the owner is done, or at a deadline a join on the
    // poll would meet: a worker that holds its owner up fails the time check.
    std::atomic<bool> owner_done{false};
    // Lets the service go when the window is gone, or after 20 s at the latest. A close that
    // waited for the poll would thus end too, but far beyond the 4 s allowed, and the test would
    // fail without hanging.
    std::thread late([&] {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!owner_done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        forwarder.release();
    });
    // Turns null when wxWidgets destroys the window, which shows that it is gone without touching
    // the old pointer.
    wxWeakRef<wxFrame> window(frame);
    const auto before = std::chrono::steady_clock::now();
    shell::testing::keys_to(frame, frame->posts(), "alt+F4");
    const bool gone = wait_until([&] { return !window; }, 15s);
    const auto took = std::chrono::steady_clock::now() - before;
    // Has to be set before the join: otherwise the thread would run to its deadline. The time was
    // taken before, so the join does not count.
    owner_done = true;
    late.join();
    // Only a window that is really gone is forgotten. One that stayed is left for TearDown to
    // close.
    if (gone) frame = nullptr;
    ASSERT_TRUE(gone);
    EXPECT_LT(took, 4s) << "the close waited for the poll";
}

// The network calls can throw. Catching the status error here adds the server's own answer to the
// failure, where gtest would report only the exception's text.
TEST_F(SocialMainWindowAccounts, HomeShowsWhatAliceFollowsAndTheCacheWhenTheServiceIsGone) {
    try {
        home_test();
    } catch (const HttpStatusError& error) {
        FAIL() << error.what() << " " << error.body;
    }
}

// Goes through four stages with one data folder: Home loaded from the network and cached, F5 with
// a new post, F5 with nothing new, and a second start with the service gone. The later stages
// count on exactly two posts in this Home.
void SocialMainWindowAccounts::home_test() {
    // A fresh pair in the parts of alice and bob: other tests of the run post as
    // those two, and this Home is counted (on a retry too).
    const Account ada = network_person("ada").account->snapshot();
    const NetworkPerson ben_person = network_person("ben");
    const Account ben = ben_person.account->snapshot();
    BlueskyClient bob_client(std::make_shared<SharedAccount>(ben));
    BlueskyClient alice_client(std::make_shared<SharedAccount>(ada));
    // Both accounts are known to the AppView before anything is written.
    ASSERT_TRUE(network_eventually(
        [&] { return !bob_client.raw_profile().empty() && !alice_client.raw_profile().empty(); },
        20s, platform::testing::pump));
    ASSERT_TRUE(network_eventually(
        [&] {
            alice_client.follow(ben.account_id);
            return true;
        },
        20s, platform::testing::pump));
    PostRequest lunch;
    lunch.text = "Lunch is ready.";
    // Posted once: a retried post would be a second post.
    const ordered_json sent = bob_client.post_status(lunch);
    // The AppView shows a write a moment after the PDS took it.
    ASSERT_TRUE(network_eventually(
        [&] {
            for (const auto& item : alice_client.timeline("Home", 20))
                if (item.value("id", "") == sent.value("id", "")) return true;
            return false;
        },
        20s, platform::testing::pump));

    // Alice reaches her service through a port that can be closed, as if it stopped.
    const int pds_port = base::split_url(network_pds()).port().value_or(0);
    ASSERT_GT(pds_port, 0);
    TcpForwarder forwarder;
    const int port = forwarder.start(0, pds_port);
    // Another address makes this a different stored account, so the cache folder and the settings
    // are looked up with its key and not with ada's.
    Account via = ada;
    via.instance = "http://127.0.0.1:" + std::to_string(port);
    write_plain_accounts({via});
    choose_columns(settings_file(), via, {"Author", "Post", "Date", "Status"});
    shell::ManualScheduler& scheduler = home_scheduler;
    open(scheduler);
    // Returns the index of the first row that holds the text, or -1 if there is none, so a caller
    // can check presence and place alike.
    const auto row_with = [&](const std::string& text) {
        for (unsigned i = 0; i < frame->posts()->GetCount(); ++i)
            if (frame->posts()->GetString(i).utf8_string().find(text) != std::string::npos)
                return int(i);
        return -1;
    };
    ASSERT_TRUE(wait_until(
        [&] {
            scheduler.run_posted();
            return row_with("Lunch is ready.") >= 0;
        },
        15s));
    const int lunch_row = row_with("Lunch is ready.");
    const std::string created =
        frame->current_statuses()[size_t(lunch_row)]->value("created_at", "");
    EXPECT_EQ(frame->posts()->GetString(unsigned(lunch_row)).utf8_string(),
              ben_person.handle + ", Lunch is ready., " + python_date(created) + ", Public");
    // The cache file follows the result 100 ms later.
    const fs::path home = data / "Cache" / safe_cache_name(account_key(via)) / "Home.json";
    // Waiting for the writer at 99 ms shows that no save is even planned yet. The one after the
    // last millisecond lets the file be finished before it is looked for.
    scheduler.advance(99ms);
    frame->cache().wait_for_writer();
    EXPECT_FALSE(fs::exists(home));
    scheduler.advance(1ms);
    frame->cache().wait_for_writer();
    ASSERT_TRUE(fs::exists(home));

    // Bob posts again: F5 puts it on top and keeps the user on their post.
    frame->posts()->SetSelection(lunch_row);
    // The keys go to the focused window, and the focus is compared again after the refresh. The
    // window is brought to the front as often as needed, since the desktop may give the focus
    // elsewhere.
    ASSERT_TRUE(wait_until(
        [&] {
            if (!frame->IsActive() || wxWindow::FindFocus() != frame->posts())
                force_foreground_window(frame, frame->posts());
            return frame->IsActive() && wxWindow::FindFocus() == frame->posts();
        },
        10s));
    // The client dates a post to the second and the network orders by that date:
    // the second post goes out in a later second.
    const auto first_second =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    // Both times are cut to whole seconds, so the loop ends as soon as a new second has begun and
    // not after a full second.
    ASSERT_TRUE(wait_until(
        [&] {
            return std::chrono::time_point_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now()) > first_second;
        },
        3s));
    PostRequest later;
    later.text = "Coffee after lunch.";
    // Posted once: a retried post would be a second post.
    const ordered_json second = bob_client.post_status(later);
    ASSERT_TRUE(network_eventually(
        [&] {
            for (const auto& item : alice_client.timeline("Home", 20))
                if (item.value("id", "") == second.value("id", "")) return true;
            return false;
        },
        20s, platform::testing::pump));
    shell::testing::keys_to(frame, frame->posts(), "F5");
    // The result is kept so that, on failure, the loop below can list the rows that are there
    // before the ASSERT ends the test.
    const bool on_top = wait_until(
        [&] {
            scheduler.run_posted();
            return row_with("Coffee after lunch.") == 0;
        },
        15s);
    for (unsigned i = 0; i < frame->posts()->GetCount() && !on_top; ++i)
        ADD_FAILURE() << frame->posts()->GetString(i).utf8_string();
    ASSERT_TRUE(on_top) << frame->GetStatusBar()->GetStatusText().utf8_string();
    EXPECT_EQ(row_with("Lunch is ready."), 1);
    // The new post is at index 0, so staying on the lunch post means that the selection has moved
    // to index 1.
    EXPECT_EQ(frame->posts()->GetSelection(), 1);
    EXPECT_EQ(frame->posts()->GetCount(), 2u);
    EXPECT_EQ(wxWindow::FindFocus(), frame->posts());

    // F5 again with nothing new: the list control is not touched (a row text
    // only the control holds stays as it was).
    frame->posts()->SetString(0, "Left alone");
    // Cleared so that the text waited for can only come from the coming refresh and not from one
    // before it.
    frame->SetStatusText("");
    shell::testing::keys_to(frame, frame->posts(), "F5");
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return frame->GetStatusBar()->GetStatusText() == "Home refreshed. 2 items.";
    }));
    EXPECT_EQ(frame->posts()->GetString(0), "Left alone");
    EXPECT_EQ(frame->posts()->GetSelection(), 1);
    frame->Close(true);
    frame = nullptr;
    scheduler.run_posted();
    ASSERT_TRUE(wait_until([] { return wxTopLevelWindows.empty(); }, 5s));

    // With the service gone the rows come from the cache, then the failure is shown.
    forwarder.stop();
    open(scheduler);
    EXPECT_GE(row_with("Lunch is ready."), 0);
    const std::string failed = "Could not load Home. ";
    ASSERT_TRUE(wait_until(
        [&] {
            scheduler.run_posted();
            return frame->GetStatusBar()->GetStatusText().StartsWith(failed);
        },
        15s));
    // The status must be longer than its fixed beginning: a reason has to follow it.
    EXPECT_GT(frame->GetStatusBar()->GetStatusText().size(), failed.size());
    EXPECT_GE(row_with("Lunch is ready."), 0);
}

// The data folder read-only for the program, root included (immutable where the
// test runs as root, who writes through file modes).
class ReadOnlyData {
  public:
    // Root may write whatever the file modes say, so for root the files get the immutable flag
    // instead. Either command may be impossible where the test runs, which ready() reports so that
    // the test can be skipped.
    explicit ReadOnlyData(fs::path folder) : folder_(std::move(folder)) {
        root_ = ::geteuid() == 0;
        ready_ = run_shell(std::string(root_ ? "chattr -R +i '" : "chmod -R a-w '") +
                           folder_.string() + "' 2>/dev/null") == 0;
    }
    // Undone in the destructor, as the folder could otherwise not be removed when the test is
    // over.
    ~ReadOnlyData() {
        run_shell(std::string(root_ ? "chattr -R -i '" : "chmod -R u+w '") + folder_.string() +
                  "' 2>/dev/null");
    }
    bool ready() const { return ready_; }

  private:
    fs::path folder_;
    bool root_ = false;
    bool ready_ = false;
};

// Several files fail to save one after the other: settings, cache, and at the end the accounts.
// Together they may open one error box only, and all that follows goes to the status line.
TEST_F(SocialTimelineSwitch, AReadOnlyDataFolderIsToldInOneBoxThenOnTheStatusLine) {
    peer.add_statuses(mastodon.account_id, 2);
    choose(mastodon);
    shell::testing::RecordingPrompts prompts;
    // An optional, so the folder can be made writable again at the end of the test while the
    // window is still open. An ASSERT that leaves early has the same effect through the
    // destructor.
    std::optional<ReadOnlyData> read_only(std::in_place, data);
    if (!read_only->ready()) GTEST_SKIP() << "the data folder cannot be made read-only here";
    open_manual();
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return frame->posts_count() == 2;
    }));
    // Forty seconds of ticks over four switches let the delayed saves of settings and cache run
    // into the read-only folder.
    for (const char* keys : {"ctrl+2", "ctrl+1", "ctrl+2", "ctrl+1"}) {
        shell::testing::keys_to(frame, frame->posts(), keys);
        for (int i = 0; i < 10; ++i) {
            scheduler.advance(1000ms);
            scheduler.run_posted();
        }
    }
    // The last key led back to Home. Its load must be over first, because its own message would
    // replace the one about the failed save.
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return frame->selected_area() == "Home" && !frame->is_loading("Home");
    }));
    // Later failures are told on the status line.
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText().utf8_string().rfind(
                  "QuilmoSocial could not save ", 0),
              0u)
        << frame->GetStatusBar()->GetStatusText().utf8_string();
    // A post, and the saves that follow it.
    NextDialog<ComposeDialog> compose([](ComposeDialog& d) {
        d.text_control()->SetValue("read only post");
        d.on_ok();
    });
    shell::testing::keys_to(frame, frame->posts(), "ctrl+n");
    ASSERT_TRUE(wait_until([&] { return compose.seen(); }));
    // The post itself must still go out: it needs the server and not the data folder.
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return !peer.requests_to("/api/v1/statuses").empty();
    }));
    for (int i = 0; i < 10; ++i) {
        scheduler.advance(1000ms);
        scheduler.run_posted();
    }
    // Moving an account down in Manage Accounts saves the accounts, another file.
    std::optional<EachShowing<ManageAccountsDialog>> manage;
    NextDialog<OptionsDialog> options([&](OptionsDialog& d) {
        manage.emplace(std::vector<std::function<void(ManageAccountsDialog&)>>{
            [](ManageAccountsDialog& m) {
                m.accounts_list()->SetSelection(0);
                shell::testing::press(shell::testing::control_named(&m, "Move Down"));
            },
            [](ManageAccountsDialog& m) {
                shell::testing::press(shell::testing::control_named(&m, "Close"));
            }});
        // Returns once the manager has been shown twice, for the move and for the close. Only then
        // is the Options dialog cancelled.
        shell::testing::press(d.manage_accounts_button);
        shell::testing::press(d.cancel_button);
    });
    shell::testing::keys_to(frame, frame->posts(), "ctrl+comma");
    ASSERT_TRUE(wait_until([&] { return options.seen() && manage && manage->done() == 2; }));
    EXPECT_TRUE(heard.wait_heard(account_label(alice()) + " moved down"));
    std::vector<std::string> boxes;
    // shown and shown_kinds run in parallel, one kind for each message, so the same index picks
    // the text of each error.
    for (size_t i = 0; i < prompts.shown.size(); ++i)
        if (prompts.shown_kinds[i] == shell::MessageKind::Error)
            boxes.push_back(prompts.shown[i].first);
    EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes)
                                << ::testing::PrintToString(prompts.shown);
    read_only.reset();
}

// The keys count from 1: alt+1 is alice at index 0 and alt+2 is carol. Each switch is waited for
// until its Home has loaded, so that no late result disturbs the next step.
TEST_F(SocialTimelineSwitch, AccountSwitchesByKeyAndAFailedRefreshAreHeard) {
    peer.add_statuses(mastodon.account_id, 2);
    choose(mastodon);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 2 items."));
    heard.mark();
    shell::testing::keys_to(frame, frame->posts(), "alt+1");
    EXPECT_TRUE(heard.wait_heard("Account selected: " + account_label(alice())));
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return frame->active_account_key() == account_key(alice()) && !frame->is_loading("Home");
    }));
    heard.mark();
    shell::testing::keys_to(frame, frame->posts(), "alt+2");
    EXPECT_TRUE(heard.wait_heard("Account selected: " + account_label(mastodon)));
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return frame->active_account_key() == account_key(mastodon) && !frame->is_loading("Home");
    }));

    // The server has gone: F5 says the refresh failed, not only the status line.
    peer.stop();
    heard.mark();
    shell::testing::keys_to(frame, frame->posts(), "F5");
    EXPECT_TRUE(wait_until([&] {
        scheduler.run_posted();
        for (const auto& h : heard.since_mark())
            if (h.kind == "speak" && h.text.rfind("Could not load Home", 0) == 0) return true;
        return false;
    })) << frame->GetStatusBar()->GetStatusText().utf8_string();
}

// hal's service as his program reaches it: every call passed on to the network's
// PDS, except the reads of the live poll, answered as by an AppView that is down,
// so that the queued post's retry is the request that meets the worn-out token.
class PollRefusingPds {
  public:
    // One handler serves GET and POST. It answers 502 for the three kinds of reads named in its
    // list and passes the rest on to the real service. The port is bound before the thread starts,
    // so url() is right as soon as the object exists.
    PollRefusingPds() {
        const auto pass = [](const httplib::Request& req, httplib::Response& res) {
            for (const char* read :
                 {"app.bsky.feed.getTimeline", "app.bsky.notification.", "chat.bsky."})
                if (req.path.find(read) != std::string::npos) {
                    // Shaped like a service's own error, with a JSON body, so the client treats it
                    // as a failing server and not as a broken answer.
                    res.status = 502;
                    res.set_content(R"({"error":"UpstreamFailure","message":"down"})",
                                    "application/json");
                    return;
                }
            // A new client for each request, since the server may run its handlers on several
            // threads at once.
            httplib::Client pds(network_pds());
            httplib::Request out;
            out.method = req.method;
            // The target and not the path, because it still has the query string.
            out.path = req.target;
            out.body = req.body;
            // Only the token and the content type are passed on. The other headers belong to this
            // connection, such as Host and the length, and are made anew. Header names do not
            // depend on case, hence strcasecmp.
            for (const auto& [name, value] : req.headers)
                if (!strcasecmp(name.c_str(), "authorization") ||
                    !strcasecmp(name.c_str(), "content-type"))
                    out.headers.emplace(name, value);
            const auto answer = pds.send(out);
            if (!answer) {
                res.status = 502;
                return;
            }
            res.status = answer->status;
            res.set_content(answer->body, answer->get_header_value("Content-Type"));
        };
        // The body is read for these handlers (a pre-routing one sees none).
        server_.Get(".*", pass);
        server_.Post(".*", pass);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PollRefusingPds() {
        // stop() makes the listening call return. Only after that can the thread be joined.
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// The access token is replaced by one the service will not accept, while the refresh token is a
// good one. The retry must renew the session, send the post, and leave both new tokens in the
// accounts file.
TEST_F(SocialTimelineSwitch, AQueuedBlueskyRetryThatRenewsTheSessionKeepsTheNewTokens) {
    PollRefusingPds pds;
    Account hal = network_person("hal").account->snapshot();
    // The refresh token as it was before. A renewal hands out another one, so a different value on
    // disk shows that the new pair was saved.
    const std::string refresh_before = hal.client_secret;
    hal.instance = pds.url();
    hal.access_token = "worn-out-token";
    write_plain_accounts({mastodon, hal});
    choose(mastodon);
    write_outbox_job(data, hal, "Sent after a renewal.");
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 0 items."));
    scheduler.advance(1000ms);
    ASSERT_TRUE(wait_until(
        [&] {
            scheduler.run_posted();
            return !frame->outbox_processing() &&
                   frame->GetStatusBar()->GetStatusText() == "Queued post sent.";
        },
        30s))
        << ordered_json(frame->outbox().jobs()).dump();
    // The rotated pair is on disk: the next start needs no sign-in.
    const auto stored = [&]() -> std::optional<Account> {
        for (const auto& a : AccountsFile(data).load().accounts)
            if (account_key(a) == account_key(hal)) return a;
        return std::nullopt;
    };
    // The save may follow the status line by a moment, so the file is read again until both tokens
    // have changed.
    EXPECT_TRUE(wait_until([&] {
        scheduler.run_posted();
        const auto a = stored();
        return a && a->client_secret != refresh_before && a->access_token != "worn-out-token";
    })) << (stored() ? stored()->access_token : std::string("no account"));
}

// The renewal's save must not ride on the window: here the window closes after
// the client renewed but before anything the window posted has run.
TEST_F(SocialTimelineSwitch, ATokenRenewedAfterTheWindowsLastSaveIsKeptThroughTheClose) {
    // This time the close comes between the renewal and the window's handling of it, and the new
    // tokens must be in the file all the same.
    PollRefusingPds pds;
    Account hal = network_person("hal").account->snapshot();
    const std::string refresh_before = hal.client_secret;
    hal.instance = pds.url();
    hal.access_token = "worn-out-token";
    write_plain_accounts({mastodon, hal});
    choose(mastodon);
    write_outbox_job(data, hal, "Sent after a renewal.");
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 0 items."));
    scheduler.advance(1000ms);
    const auto renewed = [&](const std::vector<Account>& accounts) {
        for (const auto& a : accounts)
            if (account_key(a) == account_key(hal))
                return a.client_secret != refresh_before && a.access_token != "worn-out-token";
        return false;
    };
    // No posted call is run in this wait, on purpose: the renewal is visible in the accounts while
    // whatever the worker has posted to the window is still waiting.
    ASSERT_TRUE(wait_until([&] { return renewed(frame->accounts()); }, 30s));
    frame->Close(true);
    frame = nullptr;
    ASSERT_TRUE(wait_until([] { return wxTopLevelWindows.empty(); }, 5s));
    // The waiting calls run only now, when the window no longer exists. The file is read after
    // them, so they must not have put the old tokens back either.
    scheduler.run_posted();
    EXPECT_TRUE(renewed(AccountsFile(data).load().accounts));
}

// Who boosted a post is read on a worker: its lines come back with the worker's
// result, on the window's own road, and not by a post of their own.
TEST_F(SocialTimelineSwitch, PostDetailsReactionLinesComeBackWithTheWorkersResult) {
    // The details dialog is modal, so a poller looks into it from its event loop. It compares the
    // text before and after the posted calls are run once.
    const std::string ann = peer.add_account("ann", "Ann");
    const std::string mine = id_member(peer.post_as(mastodon.account_id, "Boost me"), "id");
    peer.boost_as(ann, mine);
    choose(mastodon);
    open_manual();
    int row = -1;
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        const auto& rows = frame->current_statuses();
        for (size_t i = 0; i < rows.size(); ++i)
            if (id_member(*rows[i], "id") == mine) row = int(i);
        return row >= 0 && !frame->is_loading("Home");
    }));
    frame->posts()->SetSelection(row);
    scheduler.run_posted();
    const std::string asked = "/api/v1/statuses/" + mine + "/reblogged_by";
    // The text uses \r\n as its line end, so the heading is searched for with it.
    const auto shows_lines = [](PostDetailsDialog& d) {
        return d.info_text()->GetValue().utf8_string().find("Boosted by:\r\n") != std::string::npos;
    };
    int stage = 0;
    bool early = false, delivered = false;
    shell::testing::Poller drive(
        [&] {
            PostDetailsDialog* d = nullptr;
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* shown = dynamic_cast<PostDetailsDialog*>(window);
                    shown && shown->IsModal())
                    d = shown;
            if (!d) return false;
            // A delay of 0 on the scheduler is a call posted for the window's next turn. With the
            // server's request already made, it is the sign that the worker has its answer.
            const auto waiting = scheduler.pending_delays();
            if (stage == 0) {
                // Answered, and the worker's result waits for the window's turn.
                if (!peer.requests_to(asked).empty() &&
                    std::count(waiting.begin(), waiting.end(), shell::Milliseconds(0)) > 0)
                    stage = 1;
                return false;
            }
            // Read twice around a single run of the posted calls: the lines must be missing before
            // and there after, which shows by which way they came.
            early = shows_lines(*d);
            scheduler.run_posted();
            delivered = shows_lines(*d);
            d->EndModal(wxID_CANCEL);
            return true;
        },
        [] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* d = dynamic_cast<PostDetailsDialog*>(window); d && d->IsModal())
                    d->EndModal(wxID_CANCEL);
        },
        30s);
    // Enter opens the details of the selected post. The poller has to exist before this, as it is
    // what closes the dialog.
    shell::testing::keys_to(frame, frame->posts(), "Return");
    ASSERT_TRUE(wait_until([&] { return drive.done(); }, 30s));
    EXPECT_FALSE(drive.timed_out());
    EXPECT_FALSE(early);
    EXPECT_TRUE(delivered);
}

// Four jobs differ only in the path of their picture. Three lead to a file outside the media
// folder, directly, through .. and through a link, and must fail without an upload. The fourth is
// inside and is sent.
TEST_F(SocialTimelineSwitch, ARetryUploadsMediaOnlyFromTheOutboxMediaFolder) {
    const fs::path own = dir.path / "private.png";
    write_all(own, std::string("\x89PNG\r\n\x1a\n", 8));
    const fs::path media = data / "Outbox" / "Media";
    fs::create_directories(media);
    fs::create_symlink(own, media / "link.png");
    write_all(media / "kept.png", std::string("\x89PNG\r\n\x1a\n", 8));
    const struct {
        char id;
        std::string path;
    } cases[] = {
        {'a', own.string()},
        {'b', (media / ".." / ".." / ".." / "private.png").string()},
        {'c', (media / "link.png").string()},
        {'d', (media / "kept.png").string()},
    };
    ordered_json jobs = ordered_json::array();
    for (const auto& c : cases)
        jobs.push_back({{"id", std::string(32, c.id)},
                        {"account_key", account_key(mastodon)},
                        {"created_at", "2026-03-05T09:00:00+00:00"},
                        {"updated_at", "2026-03-05T09:00:00+00:00"},
                        {"next_attempt_at", 0},
                        {"attempt_count", 0},
                        {"last_error", ""},
                        {"success_message", "Post sent"},
                        {"post",
                         {{"text", std::string("With media ") + c.id},
                          {"visibility", "public"},
                          {"media_path", c.path},
                          {"alt_text", "A dot"}}}});
    write_all(data / "Outbox" / "queued_posts.json", jobs.dump(2));
    choose(mastodon);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 0 items."));
    // Each round moves the clock by the 15 s between two looks at the queue, and each look takes
    // one job, in the order of the file. The mark keeps the words of one round apart from the
    // next.
    for (const auto& c : cases) {
        heard.mark();
        clock->advance(15s);
        scheduler.advance(15s);
        ASSERT_TRUE(wait_until([&] {
            scheduler.run_posted();
            return !frame->outbox_processing();
        }));
        const auto job = frame->outbox().job_by_id(std::string(32, c.id));
        if (c.id == 'd') {
            EXPECT_FALSE(job);
            EXPECT_TRUE(heard.heard("speak", "Queued post sent."));
            continue;
        }
        ASSERT_TRUE(job) << c.path;
        EXPECT_EQ((*job)["state"], "failed") << c.path;
        EXPECT_FALSE((*job)["last_error"].get<std::string>().empty()) << c.path;
        EXPECT_FALSE(heard.heard("speak", "Queued post sent.")) << c.path;
    }
    // The server is asked as well: a single upload for four jobs means that no byte of the refused
    // files went out.
    EXPECT_EQ(peer.requests_to("/api/v2/media").size(), 1u);
}

// A post arrives while the Options dialog is open, and its cache save is still on the schedule
// when the data folder moves. The save must land in the new folder, and the old one must not
// change any more.
TEST_F(SocialTimelineSwitch, AMoveTakesWhatWaitsToBeSavedAndLeavesTheOldFolderAlone) {
    peer.add_statuses(mastodon.account_id, 2);
    choose(mastodon);
    shell::testing::RecordingPrompts prompts;
    prompts.answer_all(true);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 2 items."));
    // Lets the cache of the first load be written, so that only the save of the streamed post is
    // pending at the move.
    scheduler.advance(1000ms);
    frame->cache().wait_for_writer();
    const fs::path chosen = dir.path / "Elsewhere";
    const std::string streamed = "990001";
    NextDialog<OptionsDialog> options([&](OptionsDialog& d) {
        // News streams in while Options is open; its cache save is still waiting.
        frame->stream_events().put(
            {"update",
             account_key(mastodon),
             {{"id", streamed},
              {"account",
               {{"id", "77"}, {"acct", "dan"}, {"username", "dan"}, {"display_name", "Dan"}}},
              {"content", "<p>Streamed while Options was open</p>"},
              {"created_at", "2026-03-05T10:00:00.000Z"}}});
        // One tick takes the event into Home. The cache file is written only 100 ms after such a
        // change, and the scheduler stops here, so the save is still to come.
        scheduler.advance(1000ms);
        d.data_location_text->ChangeValue(chosen.string());
        shell::testing::press(d.ok_button);
    });
    heard.mark();
    shell::testing::keys_to(frame, frame->posts(), "ctrl+comma");
    ASSERT_TRUE(wait_until([&] { return options.seen(); }));
    ASSERT_TRUE(heard.wait_heard("Data location changed"));
    // Maps each path to its contents, so a changed, added or deleted file makes two results
    // differ. The log folder is left out of this comparison.
    const auto files_of = [](const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() &&
                entry.path().string().find("Diagnostics") == std::string::npos)
                files[entry.path().string()] = read_all(entry.path());
        return files;
    };
    const auto old_files = files_of(data);
    // Runs all that was still planned for the old folder. The close after it saves once more, and
    // neither may touch the files just recorded.
    for (int i = 0; i < 10; ++i) {
        scheduler.advance(1000ms);
        scheduler.run_posted();
    }
    frame->Close(true);
    frame = nullptr;
    scheduler.run_posted();
    ASSERT_TRUE(wait_until([] { return wxTopLevelWindows.empty(); }, 5s));
    const fs::path moved_to = read_data_folder();
    // The pointer to the data folder lies outside the test's own folder, so it is cleared before
    // the checks that may end the test.
    save_data_folder_pointer({});
    ASSERT_NE(moved_to, data);
    EXPECT_TRUE(files_of(data) == old_files) << "the old folder was written after the move";
    const fs::path home = moved_to / "Cache" / safe_cache_name(account_key(mastodon)) / "Home.json";
    EXPECT_NE(read_all(home).find(streamed), std::string::npos) << home;
}

TEST_F(SocialTimelineSwitch, ARetryInFlightAndTheLogFollowAMoveAndTheOldFolderIsLeftAlone) {
    // Here the retry of a queued post is at the server during the move. Its result must be written
    // to the queue in the new folder, and the log must go on there too.
    write_outbox_job(data, mastodon, "Queued hello");
    peer.fail_path("/api/v1/statuses", 503, "5");
    peer.hold_path("/api/v1/statuses");
    choose(mastodon);
    shell::testing::RecordingPrompts prompts;
    prompts.answer_all(true);
    open_manual();
    ASSERT_TRUE(status_is("Home loaded. 0 items."));
    scheduler.advance(1000ms);
    ASSERT_TRUE(wait_until([&] { return peer.held_requests() == 1; }, 10s));
    const fs::path chosen = dir.path / "Elsewhere";
    // ChangeValue sets the text without sending an event. The OK button then reads the field and
    // starts the move, whose question the prompts answer with yes.
    NextDialog<OptionsDialog> options([&](OptionsDialog& d) {
        d.data_location_text->ChangeValue(chosen.string());
        shell::testing::press(d.ok_button);
    });
    heard.mark();
    shell::testing::keys_to(frame, frame->posts(), "ctrl+comma");
    ASSERT_TRUE(wait_until([&] { return options.seen(); }));
    ASSERT_TRUE(heard.wait_heard("Data location changed"));
    const fs::path moved_to = read_data_folder();
    ASSERT_NE(moved_to, data);
    // Unlike the comparison in the test before, this one includes the log, so a single line
    // written to the old log after the move would fail it.
    const auto files_of = [](const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) files[entry.path().string()] = read_all(entry.path());
        return files;
    };
    const auto old_files = files_of(data);

    // The held retry ends after the move: the job is rescheduled in the new queue.
    peer.release_path("/api/v1/statuses");
    const fs::path queue = moved_to / "Outbox" / "queued_posts.json";
    EXPECT_TRUE(wait_until(
        [&] {
            scheduler.run_posted();
            // The new file may be missing a part while it is being written, so parsing does not
            // throw and the wait simply tries again.
            const auto jobs = ordered_json::parse(read_all(queue), nullptr, false);
            return jobs.is_array() && jobs.size() == 1 && jobs[0].value("attempt_count", 0) == 1;
        },
        10s))
        << read_all(queue);
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return !frame->outbox_processing();
    }));
    frame->Close(true);
    frame = nullptr;
    scheduler.run_posted();
    ASSERT_TRUE(wait_until([] { return wxTopLevelWindows.empty(); }, 5s));
    save_data_folder_pointer({});
    EXPECT_TRUE(files_of(data) == old_files) << "the old folder was written after the move";
    const std::string log = read_all(moved_to / "Diagnostics" / "LagLog.txt");
    // app_start was logged before the move and app_close after it. Both in one file mean that the
    // old lines were taken along and the new ones added to them.
    EXPECT_NE(log.find("app_start"), std::string::npos) << "the old lines came along";
    EXPECT_NE(log.find("app_close"), std::string::npos) << log;
}

// A start with one Mastodon account on the loopback server, on the manual
// scheduler: what the start itself tells.
class SocialMastodonStart : public SocialMainWindow {
  protected:
    // Only the settings are written. Each test writes the accounts itself, because the form in
    // which the tokens are stored is what some of them are about.
    void SetUp() override {
        SocialMainWindow::SetUp();
        peer.start();
        const std::string id = peer.add_account("carol", "Carol");
        mastodon = {peer.url(), "client", "app-s3cr3t-7781", peer.issue_token(id),
                    "carol",    id,       "mastodon"};
        write_all(settings_file(), ordered_json{{"active_account", account_key(mastodon)}}.dump());
    }
    // The window goes before the scheduler and the server, which are members here and are
    // destroyed first. The posted calls are run while both still exist.
    void TearDown() override {
        if (frame) frame->Close(true);
        frame = nullptr;
        scheduler.run_posted();
        SocialMainWindow::TearDown();
    }
    // Can be called several times in a test, each time on the same data folder, as long as the
    // window before it was closed and is gone.
    void start() {
        MainFrame::Services services;
        services.data_folder = data;
        services.scheduler = &scheduler;
        services.speaker = &speaker();
        services.clock = clock;
        services.screen_reader_check = [] { return true; };
        frame = new MainFrame(std::move(services));
        frame->Show();
    }
    int times_said(const std::string& text) const {
        int n = 0;
        for (const auto& h : heard.since_mark()) n += h.kind == "speak" && h.text == text;
        return n;
    }
    // Returns as soon as the sentence has been said for the first time. A repetition later on is
    // not seen here, so the tests that care count again afterwards.
    bool said_once(const std::string& text) {
        return wait_until([&] {
            scheduler.run_posted();
            return times_said(text) == 1;
        });
    }
    shell::ManualScheduler scheduler;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    quilmo::testing::MastodonPeer peer;
    Account mastodon;
};

// A Home the server refuses at the start is heard with the server's reason,
// not only seen on the status line.
TEST_F(SocialMastodonStart, AHomeRefusedAtTheStartIsHeardWithItsSentence) {
    write_plain_accounts({mastodon});
    // The two codes have different sentences, so a general message about a failed load would not
    // pass.
    const std::pair<int, const char*> cases[] = {
        {401, "The server says this account is not authorised. You may need to sign in again."},
        {503, "The server is having a problem at the moment. Please try again later."}};
    for (const auto& [code, sentence] : cases) {
        // Each round sets the new status for the same path before the window starts. The mark
        // after it keeps the sentence of the round before from being counted.
        peer.fail_path("/api/v1/timelines/home", code);
        heard.mark();
        start();
        EXPECT_TRUE(said_once(std::string("Could not load Home. ") + sentence))
            << code << ": " << frame->GetStatusBar()->GetStatusText().utf8_string();
        frame->Close(true);
        frame = nullptr;
        scheduler.run_posted();
        ASSERT_TRUE(wait_until([] { return wxTopLevelWindows.empty(); }, 5s));
    }
}

// A stream that keeps failing is told once as it stops working, not at every
// retry, and once more as it works again; the window's ticks run meanwhile.
TEST_F(SocialMastodonStart, LiveUpdatesThatStopAndComeBackAreEachToldOnce) {
    // The server refuses the stream three times in a row, then accepts it. Over the whole time
    // there may be one sentence about the end and one about the return.
    write_plain_accounts({mastodon});
    peer.fail_path("/api/v1/streaming/user", 503);
    heard.mark();
    start();
    const std::string stopped =
        "Live updates stopped working. The server is having a problem at the moment. Please try "
        "again later. QuilmoSocial keeps trying to reconnect.";
    const std::string back = "Live updates are working again.";
    // Each pass runs the posted calls and one tick of a second, since the window takes stream
    // events from its queue only on the tick.
    auto tick_until = [&](const std::function<bool()>& done) {
        return wait_until([&] {
            scheduler.run_posted();
            scheduler.advance(shell::Milliseconds(1000));
            return done();
        });
    };
    // Each failure the window takes says so on the status line, which the test
    // clears between tries.
    auto status = [&] { return frame->GetStatusBar()->GetStatusText().utf8_string(); };
    // clock->waiting() equal to 1 means that the worker has reached its pause before the next try.
    // Only then does moving the clock wake it; moved earlier, the time would pass before the pause
    // began and the test would get stuck.
    for (int tries = 1; tries <= 3; ++tries) {
        ASSERT_TRUE(tick_until([&] {
            return status() == "Streaming connection will retry." && clock->waiting() == 1;
        })) << tries
            << ": " << status();
        EXPECT_EQ(times_said(stopped), 1) << tries;
        frame->SetStatusText("");
        clock->advance(std::chrono::seconds(STREAM_RETRY_SECONDS));
    }
    // The server is mended before the clock moves, so the very next try succeeds.
    peer.stop_failing("/api/v1/streaming/user");
    clock->advance(std::chrono::seconds(STREAM_RETRY_SECONDS));
    ASSERT_TRUE(tick_until([&] { return times_said(back) == 1; }));
    ASSERT_TRUE(tick_until([&] { return peer.open_streams() == 1; }));
    // Three more ticks give a second sentence the chance to appear before the final count.
    scheduler.advance(shell::Milliseconds(3000));
    EXPECT_EQ(times_said(stopped), 1);
    EXPECT_EQ(times_said(back), 1);
}

// A stored token that cannot be opened (another user's file) is never sent;
// the start names the account that must sign in again, once.
TEST_F(SocialMastodonStart, AnUnopenableTokenIsToldByAccountOnceAtTheStart) {
    (void)quilmo::platform::protect_secret("a usable key");
    Account unopenable = mastodon;
    // Has the prefix of a protected token but nothing behind it that the key could open.
    unopenable.access_token = "qmprot1:" + std::string(56, 'A');
    write_plain_accounts({unopenable});
    heard.mark();
    start();
    const std::string told = "The sign-in stored for " + account_label(mastodon) +
                             " could not be opened: its token in " + accounts_file().string() +
                             " was protected by another user or with another key, or is "
                             "damaged. Sign in again with Add Account.";
    EXPECT_TRUE(said_once(told));
    // Home's load must be over before the requests are looked at, as one sent later would be
    // missed.
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return !frame->is_loading("Home");
    }));
    EXPECT_EQ(times_said(told), 1);
    // If Home was asked for at all, the stored form must not have been used as a token in the
    // request.
    for (const auto& request : peer.requests_to("/api/v1/timelines/home"))
        EXPECT_EQ(request.header("Authorization").find("qmprot1:"), std::string::npos);
    // The stored form is kept for a later start with a usable key.
    EXPECT_NE(read_all(accounts_file()).find(unopenable.access_token), std::string::npos);
}

// A key file the secrets store refuses locks the accounts it protects: they send
// nothing at all (no request, no stream with an empty token) while a usable
// account beside them works, and the start names the file and what mends it.
TEST_F(SocialMastodonStart, AnAccountLockedByItsKeyFileSendsNothingAndTheNoticeSaysWhy) {
    // The same two accounts go through two ways of losing the key: a file that others may read,
    // and a file that is gone. The test changes the real key file of the store and puts it back at
    // the end of each round.
    const std::string dave_id = peer.add_account("dave", "Dave");
    const Account usable = {peer.url(), "client", "app-s3cr3t-7781", peer.issue_token(dave_id),
                            "dave",     dave_id,  "mastodon"};
    const fs::path key = quilmo::platform::secrets_key_file();
    const fs::path aside = key.string() + ".aside";
    // lock and unlock belong together: each unlock undoes exactly what its lock did, so the next
    // round and the next test find the key as it was. reason is the part of the notice that
    // differs.
    struct Case {
        const char* name;
        std::function<void()> lock, unlock;
        std::string reason;
    };
    shell::testing::RecordingPrompts prompts;  // the locked key cannot protect Dave's token
    const Case cases[] = {
        {"readable by others",
         [&] {
             fs::permissions(key, fs::perms::group_read | fs::perms::others_read,
                             fs::perm_options::add);
         },
         [&] { fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write); },
         " can be read by other users. Make it private with chmod 600 and start QuilmoSocial "
         "again, or sign in again with Add Account."},
        {"missing", [&] { fs::rename(key, aside); }, [&] { fs::rename(aside, key); },
         " is missing. Sign in again with Add Account."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Carol's token is protected under the key that is then locked; Dave's is
        // stored plain, as an older version wrote it, and works whatever the key.
        Account locked = mastodon;
        // Protecting must happen before the lock, while the key can still be used. The accounts
        // file then holds tokens that fit a key the start cannot read.
        locked.client_secret = quilmo::platform::protect_secret(mastodon.client_secret);
        locked.access_token = quilmo::platform::protect_secret(mastodon.access_token);
        write_plain_accounts({locked, usable});
        c.lock();
        // Requests of the round before are dropped, because further down every request is looked
        // at.
        peer.clear_requests();
        heard.mark();
        start();
        const std::string told = "The sign-in stored for " + account_label(mastodon) +
                                 " could not be opened: its key file " + key.string() + c.reason;
        EXPECT_TRUE(said_once(told));
        // One open stream is dave's. Once Home has finished loading and the stream is up, both
        // accounts have had their chance to send something.
        ASSERT_TRUE(wait_until([&] {
            scheduler.run_posted();
            return !frame->is_loading("Home") && peer.open_streams() == 1;
        }));
        frame->Close(true);
        frame = nullptr;
        scheduler.run_posted();
        ASSERT_TRUE(wait_until([] { return wxTopLevelWindows.empty(); }, 5s));
        // Every request, whatever its path, must carry dave's token. One without any token fails
        // as well, so an attempt for carol with an empty one would be found.
        for (const auto& request : peer.requests())
            EXPECT_NE(request.header("Authorization").find(usable.access_token), std::string::npos)
                << request.method << " " << request.path << " sent for the locked account";
        // Done only after the window is gone, so that the closing window still meets the locked
        // key.
        c.unlock();
    }
}

}  // namespace
