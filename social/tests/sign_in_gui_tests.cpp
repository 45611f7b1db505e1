// Adding and managing accounts on the virtual desktop: the sign-in dialogs'
// fields, Mastodon's OAuth round against the loopback server with a recorder as
// the desktop's browser, a Bluesky login on the local network, and the account
// manager over what they added, as the user hears it.
#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>
#include <regex>

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <nlohmann/json.hpp>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "social/core/bluesky_client.h"
#include "social/settings/account_dialogs.h"
#include "social/tests/account_host.h"
#include "social/tests/bluesky_network.h"
#include "social/tests/network_test_support.h"
#include "social/tests/recorder_browser.h"
#include "social/tests/social_test_env.h"
#include "social/ui/activation.h"
#include "social/variant.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::wait_until;

// The conformance line runs in social_gui_tests.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Conformance);

namespace {

// The roles and names the screen reader sees in the window titled `title`.
std::string atspi_roles(const std::string& title) {
    // The script looks the window up by this process's id as well as its title, so a window with
    // the same title in another test process is not taken for it. It prints one "role | name" line
    // for each object in the window.
    const std::string script =
        "import sys; sys.path.insert(0, " +
        platform::testing::quoted((quilmo::testing::source_dir() / "tests/e2e").string()) +
        ")\nimport atspi_check as a\nw = a.find_window(pid=" + std::to_string(::getpid()) +
        ", title=" + platform::testing::quoted(title) +
        ")\nfor obj, path in a.walk(w):\n    print(a._role(obj), '|', a._name(obj))\n";
    // The process id in the file name keeps test processes running at the same time from
    // overwriting each other's script.
    const fs::path file =
        fs::temp_directory_path() / ("quilmo-roles-" + std::to_string(::getpid()) + ".py");
    write_all(file, script);
    // Standard error is joined to the output, so a Python traceback comes back as the returned
    // text and shows up in the message of the failing check.
    const auto result = platform::testing::run("/usr/bin/python3 " + file.string() + " 2>&1");
    fs::remove(file);
    return result.output;
}

// Gives each test a fresh host window over a temporary folder, with speech going through a speaker
// on a hand-driven clock. The host is a plain pointer because wxWidgets windows are ended with
// Destroy, not by leaving a scope.
class SignInGui : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        host = new AccountHost(dir.path);
        host->Show();
        set_speaker_for_testing(&speaker);
    }
    void TearDown() override {
        // The speaker is a member of the fixture, so the global pointer to it has to be cleared
        // before the fixture goes.
        set_speaker_for_testing(nullptr);
        // Destroy on a top-level window only schedules the deletion; the short pump afterwards
        // lets the event loop carry it out before the next test.
        host->Destroy();
        platform::testing::pump(20ms);
    }
    TempDir dir;
    AccountHost* host = nullptr;
    // Declared before the speaker, which holds a pointer to it. Members are destroyed in reverse
    // order, so the clock outlives its user.
    shell::ManualScheduler speech_clock;
    shell::Speaker speaker{quilmo_social_variant().speech, &speech_clock};
    HeardLog log;
    shell::testing::RecordingPrompts prompts;
};

// Switches the account type back and forth in a dialog shown without a modal loop, so the test can
// look at the fields between steps. Text typed into a field must survive the field being hidden.
TEST_F(SignInGui, AddAccountShowsTheFieldsOfTheAccountTypeAndKeepsHiddenText) {
    AddAccountDialog add(host);
    add.Show();
    EXPECT_EQ(add.account_type()->GetStringSelection(), "Mastodon");
    EXPECT_EQ(add.get_account_type(), "mastodon");
    EXPECT_TRUE(add.instance_field()->IsShown());
    EXPECT_FALSE(add.handle_field()->IsShown());
    EXPECT_FALSE(add.password_field()->IsShown());
    EXPECT_FALSE(add.instance_field()->GetValue().empty());
    // Kept for comparison: the Bluesky form shows two fields where the Mastodon form shows one, so
    // the dialog has to grow and later shrink again.
    const int mastodon_height = add.GetSize().GetHeight();

    add.instance_field()->SetValue("  social.example  ");
    add.account_type()->SetSelection(1);
    // SetSelection changes the choice without sending an event, so the change is announced by hand
    // as a user's pick would be.
    wxCommandEvent changed(wxEVT_CHOICE, add.account_type()->GetId());
    changed.SetEventObject(add.account_type());
    add.account_type()->ProcessWindowEvent(changed);
    EXPECT_EQ(add.get_account_type(), "bluesky");
    EXPECT_FALSE(add.instance_field()->IsShown());
    EXPECT_TRUE(add.handle_field()->IsShown());
    EXPECT_TRUE(add.password_field()->IsShown());
    const int bluesky_height = add.GetSize().GetHeight();
    EXPECT_GT(bluesky_height, mastodon_height);
    add.handle_field()->SetValue("  bob.test ");
    add.password_field()->SetValue(" abcd-efgh-ijkl-mnop ");
    // The getters strip the blanks around the handle and the password; the fields themselves are
    // not compared here.
    EXPECT_EQ(add.get_bluesky_handle(), "bob.test");
    EXPECT_EQ(add.get_bluesky_password(), "abcd-efgh-ijkl-mnop");

    // The screen reader meets the app password as a password.
    platform::testing::pump(300ms);
    const std::string roles = atspi_roles("Add Account");
    EXPECT_NE(roles.find("password text | Bluesky app password"), std::string::npos) << roles;
    EXPECT_NE(roles.find("text | Bluesky handle"), std::string::npos) << roles;

    // The same event object is sent again. It carries no row number, so the dialog has to take the
    // new type from the control.
    add.account_type()->SetSelection(0);
    add.account_type()->ProcessWindowEvent(changed);
    EXPECT_TRUE(add.instance_field()->IsShown());
    EXPECT_FALSE(add.handle_field()->IsShown());
    // Unlike the Bluesky getters, get_instance returns the text as typed, blanks included.
    EXPECT_EQ(add.get_instance(), "  social.example  ");
    EXPECT_LT(add.GetSize().GetHeight(), bluesky_height);
    // The handle can still be read although its field is hidden now.
    EXPECT_EQ(add.get_bluesky_handle(), "bob.test");
    add.Hide();

    CodeDialog code(host, "https://127.0.0.1:9/oauth/authorize?client_id=x");
    EXPECT_EQ(code.get_code(), "");
    code.code_field()->SetValue("  abc123\t");
    EXPECT_EQ(code.get_code(), "abc123");
}

// Walks through both kinds of sign-in, three refusals and the account manager on one host. Each
// NextDialog is set up before the call that opens its dialog, because that call returns only after
// the dialog has been answered. The accounts and errors pile up in the host, so later checks count
// on the earlier ones.
TEST_F(SignInGui, OAuthAndLoginAddBothAccountsAndTheManagerListsThem) {
    // The server's first account is the one its token page signs in.
    quilmo::testing::MastodonPeer peer(
        quilmo::testing::MastodonPeer::Options{test_certificate().cert, test_certificate().key});
    peer.start();
    peer.add_account("alice", "Alice");
    (void)named_person("bob");  // made for the run: this test only signs in
    // Points Bluesky sign-in at the test network; a later step changes this address to provoke a
    // refusal and then puts it back.
    set_bluesky_settings({network_pds(), "did:web:api.bsky.chat#bsky_chat", "https://bsky.app"});
    RecorderBrowser browser;

    // Mastodon: the server address, then the code the authorisation page shows.
    std::string page;
    NextDialog<AddAccountDialog> add([&](AddAccountDialog& d) {
        // The blanks and the trailing slash are typed on purpose: the page address and account
        // label checked below must come out without them.
        d.instance_field()->SetValue(" " + peer.url() + "/ ");
        shell::end_dialog(&d, wxID_OK);
    });
    std::unique_ptr<NextDialog<CodeDialog>> code;
    code = std::make_unique<NextDialog<CodeDialog>>([&](CodeDialog& d) {
        // The browser was handed the page; the user reads the code off it.
        ASSERT_TRUE(wait_until([&] { return !browser.opened().empty(); }, 10s));
        // Copied out of the callback because the checks after the prompt need the address the
        // browser was first given.
        page = browser.opened().front();
        RawRequest get;
        get.url = page;
        // The test fetches the page itself, standing in for the user who reads it, since the
        // recorder only notes which addresses it was handed.
        const std::string html = open_url_verified(get).body;
        std::smatch found;
        // The code sits in a value attribute of the page; the group captures the characters up to
        // the closing quote.
        ASSERT_TRUE(std::regex_search(html, found, std::regex("value=\"([^\"]+)\"")));
        // Padded with blanks like a careless paste; the sign-in below succeeds only if they are
        // dropped.
        d.code_field()->SetValue("  " + found[1].str() + "  ");
        // The page can be opened again; the dialog stays with its code.
        shell::testing::press(shell::testing::control_named(&d, "Open authorization page again"));
        EXPECT_TRUE(wait_until([&] { return browser.opened().size() == 2; }, 10s));
        EXPECT_TRUE(d.IsShown());
        shell::end_dialog(&d, wxID_OK);
    });
    host->prompt_add_account();
    EXPECT_TRUE(add.seen());
    EXPECT_TRUE(code->seen());
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(host->errors.empty()) << host->errors.front();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(page.rfind(peer.url() + "/oauth/authorize?", 0), 0u) << page;
    EXPECT_NE(page.find("client_id="), std::string::npos) << page;
    ASSERT_EQ(host->accounts.size(), 1u);
    EXPECT_EQ(account_label(host->accounts[0]),
              "alice on 127.0.0.1:" + std::to_string(peer.port()));
    // One app registration and one token request for the whole round: opening the page a second
    // time must not register the app again.
    EXPECT_EQ(peer.requests_to("/api/v1/apps").size(), 1u);
    EXPECT_EQ(peer.requests_to("/oauth/token").size(), 1u);

    // Bluesky: the handle and an app password, on the network's account service.
    const std::string password = "bob-password";
    NextDialog<AddAccountDialog> add_bluesky([&](AddAccountDialog& d) {
        d.account_type()->SetSelection(1);
        // Called directly because SetSelection sends no event, and without it the dialog would not
        // react to the new type.
        d.apply_account_type();
        d.handle_field()->SetValue(" bob.test ");
        d.password_field()->SetValue(password);
        shell::end_dialog(&d, wxID_OK);
    });
    host->prompt_add_account();
    ASSERT_TRUE(host->errors.empty()) << host->errors.front();
    ASSERT_EQ(host->accounts.size(), 2u);
    EXPECT_EQ(account_label(host->accounts[1]), "bob.test on Bluesky");
    // Speech reaches the log with a delay, so the test waits for the words instead of looking
    // once.
    EXPECT_TRUE(log.wait_heard("Bluesky account added"));

    // A wrong password is refused by the server and said so; nothing is added.
    NextDialog<AddAccountDialog> wrong([&](AddAccountDialog& d) {
        d.account_type()->SetSelection(1);
        d.apply_account_type();
        d.handle_field()->SetValue("bob.test");
        d.password_field()->SetValue("not-the-password");
        shell::end_dialog(&d, wxID_OK);
    });
    host->prompt_add_account();
    // The error list is not cleared between attempts: it holds one entry here, two after the blank
    // password and three after the plain http address.
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0].rfind("Could not add Bluesky account. ", 0), 0u) << host->errors[0];
    // The message shown to the user must not repeat the password that was typed.
    EXPECT_EQ(host->errors[0].find("not-the-password"), std::string::npos);
    NextDialog<AddAccountDialog> empty([&](AddAccountDialog& d) {
        d.account_type()->SetSelection(1);
        d.apply_account_type();
        d.handle_field()->SetValue("bob.test");
        // Three blanks count as no password, so the answer is the request to fill in both fields
        // and not a refusal by the server.
        d.password_field()->SetValue("   ");
        shell::end_dialog(&d, wxID_OK);
    });
    host->prompt_add_account();
    ASSERT_EQ(host->errors.size(), 2u);
    EXPECT_EQ(host->errors[1], "Enter both the Bluesky handle and app password.");
    EXPECT_EQ(host->accounts.size(), 2u);
    // The app password never goes over plain http to another machine.
    set_bluesky_settings(
        {"http://bsky.example", "did:web:api.bsky.chat#bsky_chat", "https://bsky.app"});
    NextDialog<AddAccountDialog> plain([&](AddAccountDialog& d) {
        d.account_type()->SetSelection(1);
        d.apply_account_type();
        d.handle_field()->SetValue("bob.test");
        // This is the password that worked above, so the address is what causes the refusal.
        d.password_field()->SetValue(password);
        shell::end_dialog(&d, wxID_OK);
    });
    host->prompt_add_account();
    ASSERT_EQ(host->errors.size(), 3u);
    EXPECT_EQ(host->errors[2].rfind("Could not add Bluesky account. Use an https:// address", 0),
              0u)
        << host->errors[2];
    // None of the three refused attempts may leave an account behind.
    EXPECT_EQ(host->accounts.size(), 2u);
    set_bluesky_settings({network_pds(), "did:web:api.bsky.chat#bsky_chat", "https://bsky.app"});

    // The manager lists both; a first row past the end selects the last.
    NextDialog<ManageAccountsDialog> where([&](ManageAccountsDialog& d) {
        EXPECT_EQ(d.accounts_list()->GetCount(), 2u);
        EXPECT_EQ(d.accounts_list()->GetString(0).utf8_string(), account_label(host->accounts[0]));
        EXPECT_EQ(d.accounts_list()->GetString(1), "bob.test on Bluesky");
        // send_keys goes to whatever holds the desktop's focus, so the keys must wait until the
        // dialog is active and its list has the focus. The request for the foreground is repeated
        // on each try while the dialog is inactive.
        ASSERT_TRUE(wait_until(
            [&] {
                if (!d.IsActive()) force_foreground_window(&d, d.accounts_list());
                return d.IsActive() && wxWindow::FindFocus() == d.accounts_list();
            },
            10s));
        shell::testing::send_keys("ctrl+shift+i");
        EXPECT_TRUE(
            log.wait_heard("Manage Accounts dialog, bob.test on Bluesky, 2 of 2, Accounts"));
        // Delete in the list ends the manager at once; the caller asks.
        shell::testing::send_keys("Delete");
    });
    // Row 7 does not exist in a list of two, so the manager starts on index 1, heard as "2 of 2"
    // and returned as the selection.
    const auto pass = host->show_manager_once(7);
    EXPECT_TRUE(where.seen());
    EXPECT_EQ(pass.result, wxID_DELETE);
    EXPECT_EQ(pass.selected, std::optional<int>(1));
    // The manager only reports the wish to delete. No question has been asked and the account is
    // still in the host.
    EXPECT_TRUE(prompts.asked.empty());

    // Nothing the user heard or the diagnostics kept holds a secret.
    for (const std::string& text : log.texts()) {
        EXPECT_EQ(text.find(password), std::string::npos) << text;
        EXPECT_EQ(text.find(host->accounts[0].access_token), std::string::npos) << text;
    }
}

// Builds the manager directly to check its starting row and its wording, then runs it through the
// host to check what each way of closing returns.
TEST_F(SignInGui, TheManagerClampsItsFirstRowAndEndsWithEachAction) {
    std::vector<Account> three{{"https://a.test", "", "", "t1", "ann", "1"},
                               {"https://b.test", "", "", "t2", "ben", "2"},
                               {"https://c.test", "", "", "t3", "cy", "3"}};
    struct Case {
        int initial;
        std::optional<int> selected;
    };
    // With three accounts the valid rows are 0 to 2, so 5 becomes 2, -2 becomes 0 and 1 stays as
    // it is.
    for (const Case& c : {Case{5, 2}, Case{-2, 0}, Case{1, 1}}) {
        ManageAccountsDialog manager(host, host->command_ids, three, c.initial);
        EXPECT_EQ(manager.selected_index(), c.selected) << c.initial;
    }
    // An empty list has no row to clamp to, so the selection is nullopt whatever row was asked
    // for.
    ManageAccountsDialog none(host, host->command_ids, {}, 3);
    EXPECT_EQ(none.selected_index(), std::nullopt);
    EXPECT_EQ(none.where_am_i_detail(), "0 accounts");
    ManageAccountsDialog one(host, host->command_ids, {three[0]}, 0);
    // With nothing selected the detail falls back to the number of accounts, which also checks the
    // singular against "0 accounts" above.
    one.accounts_list()->SetSelection(wxNOT_FOUND);
    EXPECT_EQ(one.where_am_i_detail(), "1 account");

    // Each button ends the dialog with its own result; Escape as Close does.
    host->accounts = three;
    struct Ending {
        std::string button;
        int result;
    };
    // Add, Delete and Close use stock wxWidgets ids, while the two moves come from the host's
    // command id table, so they have to be looked up at run time.
    for (const Ending& e : {Ending{"Add Account", wxID_ADD}, Ending{"Delete", wxID_DELETE},
                            Ending{"Move Up", host->command_ids[CommandId::ID_ACCOUNT_MOVE_UP]},
                            Ending{"Move Down", host->command_ids[CommandId::ID_ACCOUNT_MOVE_DOWN]},
                            Ending{"Close", wxID_CLOSE}}) {
        NextDialog<ManageAccountsDialog> press([&](ManageAccountsDialog& d) {
            wxWindow* button = shell::testing::control_named(&d, e.button);
            ASSERT_NE(button, nullptr) << e.button;
            // The helper is called by its full name because the local variable press hides the
            // short one.
            shell::testing::press(button);
        });
        EXPECT_EQ(host->show_manager_once(0).result, e.result) << e.button;
    }
    NextDialog<ManageAccountsDialog> escape(
        [&](ManageAccountsDialog& d) { shell::testing::keys_to(&d, d.accounts_list(), "Escape"); });
    // Escape is sent to the list and not to a button, so this shows that the key works from where
    // the user normally is.
    EXPECT_EQ(host->show_manager_once(0).result, wxID_CLOSE);

    ManageAccountsDialog manager(host, host->command_ids, three, 0);
    manager.accounts_list()->SetFocus();
    // Only the start of the help text is compared, so the rest may change without breaking this
    // check.
    EXPECT_EQ(manager.context_help_text().rfind("This is the Accounts list in Manage Accounts.", 0),
              0u);
}

}  // namespace
