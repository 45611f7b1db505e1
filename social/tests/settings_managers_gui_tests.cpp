// The Outbox, Lists, Filters and Nicknames managers and their editors on the
// virtual desktop: the outbox read from a real file on a hand-driven clock, the
// managers' loops against the loopback Mastodon server and a Bluesky client,
// what the stand-in screen reader hears, the help texts and the AT-SPI check.
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include "shell/list_rows.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "social/core/network_client.h"
#include "social/core/storage.h"
#include "social/settings/filters_dialogs.h"
#include "social/settings/lists_dialogs.h"
#include "social/settings/nicknames_dialogs.h"
#include "social/settings/outbox_dialogs.h"
#include "social/tests/manager_host.h"
#include "social/tests/network_test_support.h"
#include "social/tests/social_test_env.h"
#include "social/ui/activation.h"
#include "social/ui/speaker.h"
#include "social/variant.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using quilmo::shell::testing::DialogScript;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::Poller;
using shell::testing::send_keys;
using shell::testing::wait_until;
using Json = nlohmann::ordered_json;
using quilmo::testing::MastodonPeer;

// Drives the manager dialogs and their editors through real modal loops and compares rows, stored
// JSON, server requests and spoken messages. ShowModal() and the host's on_..._manager() calls
// block, so a Script or Poller is set up beforehand and acts from inside the loop, mostly by
// ending a dialog with a result id or by sending keys. The host answers such an id with the next
// editor and then shows the manager again, which is why the scripts name the same title
// repeatedly. NOW is the shared starting point of the job files and the manual clocks, so retry
// times and time stamps come out the same on each run.
constexpr long long NOW = 1772700000;

// Each step waits for the innermost modal dialog of its title and acts on it.
using Script = DialogScript;

class ManagersGui : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        // A box a stray key opens is recorded, never left waiting on the desktop.
        stray_prompts = std::make_unique<shell::testing::RecordingPrompts>();
        // A plain pointer, because wxWidgets top-level windows are ended with Destroy() and delete
        // themselves later; a smart pointer owning the host would delete it a second time.
        host = new ManagerHost(dir.path);
        host->Show();
        set_speaker_for_testing(&speaker);
    }
    void TearDown() override {
        // The speaker is a member of this fixture and goes away with it, so the pointer given out
        // in SetUp is withdrawn first. Destroy() only marks the host for deletion, which happens
        // in the event loop; the short pump gives it that chance while the temporary folder and
        // the other members still exist.
        set_speaker_for_testing(nullptr);
        host->Destroy();
        platform::testing::pump(20ms);
    }
    // Keep the returned Poller in a variable while ShowModal() blocks, since the keys are sent
    // from inside that modal loop. `after` is a condition to wait for once they are sent; the
    // tests that leave it out send keys that end the dialog.
    std::unique_ptr<Poller> keys_in(wxDialog* dialog, wxWindow* control, std::string keys,
                                    std::function<bool()> after = {}) {
        return shell::testing::keys_once_in_front(dialog, control, std::move(keys),
                                                  std::move(after));
    }
    // The list's rows.
    static std::vector<std::string> rows(wxListBox* list) {
        std::vector<std::string> out;
        for (unsigned i = 0; i < list->GetCount(); ++i)
            out.push_back(list->GetString(i).utf8_string());
        return out;
    }
    // The outbox as python3 writes it: `jobs` a Python expression in which N is now.
    void write_outbox(const std::string& jobs) {
        const fs::path file = outbox_file(dir.path);
        fs::create_directories(file.parent_path());
        // The file comes from Python's own json module, so the reader is tried on that layout and
        // not on what this program's JSON library would write. The path travels as an argument,
        // apart from the code. A failed assertion here only leaves this helper: the calling test
        // runs on without its jobs.
        ASSERT_EQ(run_shell("/usr/bin/python3 -c " +
                            quoted("import json,sys; N=" + std::to_string(NOW) + "; json.dump(" +
                                   jobs + ", open(sys.argv[1], 'w'), indent=2)") +
                            " " + quoted(file.string())),
                  0);
    }

    TempDir dir;
    std::unique_ptr<shell::testing::RecordingPrompts> stray_prompts;
    ManagerHost* host = nullptr;
    // Must stay above the speaker, which is given its address: members are destroyed in reverse
    // order, so the clock outlasts the speaker.
    shell::ManualScheduler speech_clock;
    shell::Speaker speaker{quilmo_social_variant().speech, &speech_clock};
    HeardLog log;
};

// ---- outbox ----

TEST_F(ManagersGui, TheOutboxListsItsJobsOnTheManualClockAndFollowsTheFile) {
    // Six entries for five rows: the closing 7 is not a record and gets no row. The retry times
    // lie around the borders of the wording, N + 89 and N + 91 on both sides of one and a half
    // minutes and N - 5 already past.
    write_outbox(
        "[{'id': 'a'*32, 'attempt_count': 2, 'next_attempt_at': N + 30, 'last_error': 'The "
        "server had a problem.', 'post': {'text': 'Hello world'}},"
        " {'id': 'b'*32, 'attempt_count': 1, 'next_attempt_at': N + 89, 'post': {'text': 'x'}},"
        " {'id': 'c'*32, 'attempt_count': 2, 'next_attempt_at': N + 91, 'post': {'text': 'y'}},"
        " {'id': 'd'*32, 'attempt_count': 3, 'next_attempt_at': N - 5, 'post': {'text': 'z'}},"
        " {'id': 'e'*32, 'state': 'failed', 'attempt_count': 4, 'next_attempt_at': None, "
        "'last_error': 'Bad request.', 'post': {'text': 'w' * 91}}, 7]");
    auto clock = std::make_shared<ManualClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(NOW)));
    shell::ManualScheduler ticks;
    OutboxManagerDialog manager(host, host->command_ids, host->outbox_jobs(), ticks, clock);
    // Below a minute the wait is told in seconds, above it in the nearest minute: 89 seconds read
    // as 1 minute, 91 as 2. A text of 91 characters is cut to 77 plus three dots, 80 in all, and
    // the fourth dot ends the sentence. The failed job has no retry time, so that part is missing
    // from its row.
    EXPECT_EQ(rows(manager.jobs_list()),
              (std::vector<std::string>{
                  "Queued. Hello world. 2 attempts. Next retry in 30 seconds. The server had a "
                  "problem.",
                  "Queued. x. 1 attempt. Next retry in 1 minute",
                  "Queued. y. 2 attempts. Next retry in 2 minutes",
                  "Queued. z. 3 attempts. Retry due now",
                  "Failed. " + std::string(77, 'w') + ".... 4 attempts. Bad request."}));
    EXPECT_EQ(manager.jobs_list()->GetSelection(), 0);
    EXPECT_EQ(manager.selected_job_id(), std::string(32, 'a'));

    // Time passes on the manual clock: the next tick words the times afresh.
    clock->advance(31s);
    // Two times are at work: `clock` says how late it is, `ticks` fires the dialog's one-second
    // refresh. Moving only the clock would leave the old rows standing. The first job was due at N
    // + 30, and at N + 31 it is due now.
    ticks.advance(1000ms);
    EXPECT_EQ(rows(manager.jobs_list())[0],
              "Queued. Hello world. 2 attempts. Retry due now. The server had a problem.");

    // Another thread removes jobs under the lock: gone on the next tick, the third
    // row's selection moved into range.
    manager.jobs_list()->SetSelection(2);
    // Reading, shortening and saving happen under one hold of the lock, so nobody else who takes
    // it can see or overwrite a state in between. The join before the next tick makes sure that
    // the refresh finds the lock free and the shorter file complete.
    std::thread worker([&] {
        std::lock_guard guard(host->outbox_lock);
        auto jobs = read_outbox_jobs_unlocked(outbox_file(dir.path));
        jobs.resize(2);
        save_json(outbox_file(dir.path), Json(jobs));
    });
    worker.join();
    ticks.advance(1000ms);
    EXPECT_EQ(manager.jobs_list()->GetCount(), 2u);
    EXPECT_EQ(manager.jobs_list()->GetSelection(), 1);
    EXPECT_EQ(manager.selected_job_id(), std::string(32, 'b'));
    EXPECT_TRUE(manager.edit_button()->IsEnabled());

    // An empty outbox: no rows, Edit, Delete and Retry Now off, Enter and Delete do
    // nothing; Escape ends with Cancel.
    save_json(outbox_file(dir.path), Json::array());
    ticks.advance(1000ms);
    EXPECT_EQ(manager.jobs_list()->GetCount(), 0u);
    EXPECT_EQ(manager.selected_job_id(), "");
    for (wxButton* b : {manager.edit_button(), manager.delete_button(), manager.retry_button()})
        EXPECT_FALSE(b->IsEnabled());
    // The result proves that the first three keys did nothing: had Return, Delete or the keypad
    // Enter acted on the empty list, ShowModal() would have returned the id for editing or
    // deleting before Escape arrived.
    auto keys = keys_in(&manager, manager.jobs_list(), "Return Delete KP_Enter Escape");
    EXPECT_EQ(manager.ShowModal(), wxID_CANCEL);

    // The timer runs while hidden between showings, and stops on the close request.
    write_outbox("[{'id': 'f'*32, 'post': {'text': 'back'}}]");
    EXPECT_TRUE(manager.refreshing());
    ticks.advance(1000ms);
    EXPECT_EQ(rows(manager.jobs_list()), (std::vector<std::string>{"Queued. back. 0 attempts"}));
    // Close() has to wait until the dialog is shown, because only then is there a modal loop to
    // end. The second function runs on a time-out and ends the dialog with wxID_ABORT, so a close
    // request that gets lost fails the next expectation instead of hanging the test.
    Poller close(
        [&] {
            if (!manager.IsShown()) return false;
            manager.Close();
            return true;
        },
        [&] { manager.EndModal(wxID_ABORT); });
    EXPECT_EQ(manager.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(manager.closed());
    EXPECT_FALSE(manager.refreshing());
    // The file is emptied and five refresh periods pass, yet the row for the old job remains:
    // after the close request the dialog no longer reads the outbox.
    save_json(outbox_file(dir.path), Json::array());
    ticks.advance(5000ms);
    EXPECT_EQ(manager.jobs_list()->GetCount(), 1u);
}

TEST_F(ManagersGui, TheOutboxEndsWithItsKeysAndDestroyedStopsTicking) {
    write_outbox("[{'id': 'a'*32, 'post': {'text': 'one'}}, {'id': 'b'*32, 'post': {}}]");
    shell::ManualScheduler ticks;
    {
        OutboxManagerDialog manager(host, host->command_ids, host->outbox_jobs(), ticks);
        // Both rounds use the same dialog. Down moves from the first job to the second, and the
        // selection survives the end of the first showing, so Delete alone in the second round
        // again concerns job b.
        for (const auto& [keys, result] :
             {std::pair{"Down Return", int(wxID_EDIT)}, std::pair{"Delete", int(wxID_DELETE)}}) {
            auto press = keys_in(&manager, manager.jobs_list(), keys);
            EXPECT_EQ(manager.ShowModal(), result) << keys;
            EXPECT_EQ(manager.selected_job_id(), std::string(32, 'b'));
        }
        const int retry_id = host->command_ids[CommandId::ID_OUTBOX_RETRY_NOW];
        EXPECT_EQ(manager.retry_button()->GetId(), retry_id);
        // The button's id is not a stock one but comes from the host's command table, and the
        // dialog ends with that same id so that the caller can tell a retry from the other
        // results. The event is handed to the button's handler directly, which spares this step
        // the keyboard focus.
        Poller retry(
            [&] {
                if (!manager.IsShown()) return false;
                wxCommandEvent press(wxEVT_BUTTON, retry_id);
                press.SetEventObject(manager.retry_button());
                manager.retry_button()->GetEventHandler()->ProcessEvent(press);
                return true;
            },
            [&] { manager.EndModal(wxID_ABORT); });
        EXPECT_EQ(manager.ShowModal(), retry_id);
        // Three showings still leave a single timer: showing the dialog again does not start
        // another one beside the first.
        EXPECT_EQ(ticks.pending_delays().size(), 1u);
    }
    // Destroying the dialog must take its timer off the scheduler, which lives on outside the
    // block. A callback left behind would run on a destroyed object in the advance below.
    EXPECT_TRUE(ticks.pending_delays().empty());
    ticks.advance(3000ms);
}

TEST_F(ManagersGui, EditingAQueuedPostGivesAFreshQueuedCopy) {
    // The time stamp is written in local time with its offset, so the zone is fixed for this test;
    // otherwise the expected text would depend on the machine.
    ScopedVariable berlin("TZ", "Europe/Berlin");
    auto clock = std::make_shared<ManualClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(NOW)));
    const Json job{{"id", std::string(32, 'a')},
                   {"state", "failed"},
                   {"attempt_count", 4},
                   {"next_attempt_at", nullptr},
                   {"last_error", "Bad request."},
                   {"updated_at", "2026-03-01T10:00:00+01:00"},
                   {"post",
                    {{"text", "old"},
                     {"visibility", "private"},
                     {"spoiler_text", "cw"},
                     {"media_path", "/data/Outbox/Media/a.png"},
                     {"alt_text", "a cat"},
                     {"poll", nullptr}}}};
    OutboxEditDialog edit(host, job, clock);
    EXPECT_EQ(edit.text_field()->GetValue(), "old");
    EXPECT_EQ(edit.visibility_choice()->GetStringSelection(), "Followers only");
    EXPECT_TRUE(edit.warning_box()->GetValue());
    // Fatal, because the next line uses the pointer. The media fields exist only for a job with a
    // media path, and the path itself can be read but not changed.
    ASSERT_NE(edit.media_field(), nullptr);
    EXPECT_FALSE(edit.media_field()->IsEditable());
    edit.text_field()->SetValue("  new text \n");
    edit.visibility_choice()->SetSelection(1);
    edit.warning_box()->SetValue(false);
    edit.alt_text_field()->SetValue(" a dog ");
    const Json updated = edit.updated_job();
    EXPECT_EQ(updated["state"], "queued");
    EXPECT_EQ(updated["last_error"], "");
    // NOW is 08:40 UTC on 5 March 2026. Berlin is still on winter time then, one hour ahead, which
    // gives 09:40 with the offset +01:00.
    EXPECT_EQ(updated["updated_at"], "2026-03-05T09:40:00+01:00");
    // Editing puts the job back in the queue and clears its error, but the count of earlier
    // attempts stays at 4 and the retry time stays null. Clearing the warning box empties the
    // warning text, and fields without a control, such as the poll, pass through unchanged.
    EXPECT_EQ(updated["attempt_count"], 4);
    EXPECT_TRUE(updated["next_attempt_at"].is_null());
    EXPECT_EQ(updated["post"]["text"], "new text");
    EXPECT_EQ(updated["post"]["visibility"], "unlisted");
    EXPECT_EQ(updated["post"]["spoiler_text"], "");
    EXPECT_EQ(updated["post"]["alt_text"], "a dog");
    EXPECT_TRUE(updated["post"]["poll"].is_null());
    // updated_job() works on a copy, so the job given to the dialog keeps its old text and the
    // caller decides whether to store the new one.
    EXPECT_EQ(job["post"]["text"], "old");

    // Without media: no media fields and the alternative text left as it was;
    // an unknown visibility starts at Public.
    OutboxEditDialog plain(
        host, {{"post", {{"text", "t"}, {"visibility", "odd"}, {"alt_text", "x"}}}}, clock);
    EXPECT_EQ(plain.media_field(), nullptr);
    EXPECT_EQ(plain.alt_text_field(), nullptr);
    EXPECT_EQ(plain.visibility_choice()->GetStringSelection(), "Public");
    EXPECT_FALSE(plain.warning_box()->GetValue());
    // There is no field to read the alternative text from, so the stored x must pass through and
    // not be replaced by an empty text. The unknown visibility, in contrast, is saved as public,
    // the choice on display.
    EXPECT_EQ(plain.updated_job()["post"]["alt_text"], "x");
    EXPECT_EQ(plain.updated_job()["post"]["visibility"], "public");
    OutboxEditDialog bare(host, {{"id", "x"}}, clock);
    EXPECT_EQ(bare.updated_job()["post"]["text"], "");
}

// ---- lists ----

TEST_F(ManagersGui, ListsAreMadeFilledAndEmptiedOnTheMastodonServer) {
    MastodonServer server;
    server.peer.add_account("alice", "Alice");
    auto client = create_client(server.account());
    host->client = client.get();
    client->create_list("Work", "followed", true);
    // Looks the row up by its full label. If the label is missing, the result is the number of
    // rows, one past the last valid index, and the comparisons with the selection then fail.
    auto friends_row = [](wxDialog& d) {
        auto& m = dynamic_cast<ListsManagerDialog&>(d);
        const auto labels = m.list_labels();
        return int(
            std::find(labels.begin(), labels.end(), "Friends. Replies: Noone. included in Home") -
            labels.begin());
    };
    auto manager = [](wxDialog& d) -> ListsManagerDialog& {
        return dynamic_cast<ListsManagerDialog&>(d);
    };
    // The steps follow the host's loop: wxID_NEW opens the list editor, wxID_ADD the account
    // field, wxID_PROPERTIES the members and wxID_REFRESH reads the lists again, each time
    // followed by the manager until wxID_CLOSE. Leaving out a step for a dialog that opens would
    // leave the later steps waiting for their titles.
    Script script({
        {"Lists Manager", [](wxDialog& d) { d.EndModal(wxID_NEW); }},
        {"New List",
         [](wxDialog& d) {
             auto& edit = dynamic_cast<ListEditDialog&>(d);
             edit.name_field()->SetValue("  Friends ");
             edit.policy_choice()->SetStringSelection("Noone");
             d.EndModal(wxID_OK);
         }},
        {"Lists Manager",
         [&](wxDialog& d) {
             // The new list's name has lost the spaces typed around it, and the selection is on
             // the first row, not on the list just made. The next step therefore has to move to
             // Friends before it adds an account.
             EXPECT_EQ(manager(d).list_labels(),
                       (std::vector<std::string>{"Work. Replies: People you follow. hidden from "
                                                 "Home",
                                                 "Friends. Replies: Noone. included in Home"}));
             EXPECT_EQ(manager(d).lists_list()->GetSelection(), 0);
             // As the arrows move it: the row's selection and the list's cursor.
             shell::focus_list_row(manager(d).lists_list(), friends_row(d));
             d.EndModal(wxID_ADD);
         }},
        {"Add Account to List",
         [](wxDialog& d) {
             dynamic_cast<SingleFieldDialog&>(d).field()->SetValue("@alice");
             d.EndModal(wxID_OK);
         }},
        {"Lists Manager",
         [&](wxDialog& d) {
             // Adding an account reopens the manager on the list that was worked on, and so does
             // closing the members dialog. Only the refresh further down starts again at row 0.
             EXPECT_EQ(manager(d).lists_list()->GetSelection(), friends_row(d));
             d.EndModal(wxID_PROPERTIES);
         }},
        {"Members of Friends",
         [&](wxDialog& d) {
             EXPECT_EQ(rows(dynamic_cast<ListMembersDialog&>(d).members_list()),
                       (std::vector<std::string>{"Alice, @alice"}));
             d.EndModal(wxID_DELETE);
         }},
        {"Members of Friends",
         [&](wxDialog& d) {
             EXPECT_EQ(dynamic_cast<ListMembersDialog&>(d).members_list()->GetCount(), 0u);
             d.EndModal(wxID_CLOSE);
         }},
        {"Lists Manager",
         [&](wxDialog& d) {
             EXPECT_EQ(manager(d).lists_list()->GetSelection(), friends_row(d));
             d.EndModal(wxID_REFRESH);
         }},
        {"Lists Manager",
         [&](wxDialog& d) {
             EXPECT_EQ(manager(d).lists_list()->GetSelection(), 0);
             d.EndModal(wxID_CLOSE);
         }},
    });
    host->on_lists_manager();
    EXPECT_EQ(script.done(), 9u);
    // The streamed message is evaluated only when the check fails, and then the vector has an
    // entry, so front() is never called on an empty one.
    EXPECT_TRUE(host->errors.empty()) << host->errors.front();
    EXPECT_TRUE(log.wait_heard("Lists refreshed"));
    const Json lists = client->lists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1]["title"], "Friends");
    EXPECT_EQ(lists[1]["replies_policy"], "none");
    EXPECT_TRUE(client->list_accounts(lists[1]["id"].get<std::string>()).empty());
    // Reads of the member list are skipped, so the comparison covers the changes alone: one POST
    // from adding alice, then one DELETE from removing her.
    std::vector<std::string> member_changes;
    for (const auto& request : server.peer.requests_to(
             "/api/v1/lists/" + lists[1]["id"].get<std::string>() + "/accounts"))
        if (request.method != "GET") member_changes.push_back(request.method);
    EXPECT_EQ(member_changes, (std::vector<std::string>{"POST", "DELETE"}));

    // For a Bluesky account the lists are empty and New ends in the client's refusal.
    auto bluesky = create_client(std::make_shared<SharedAccount>(
        Account{"http://127.0.0.1:9", "bob.test", "", "t", "bob.test", "did:plc:bob", "bluesky"}));
    host->client = bluesky.get();
    // After the refusal the manager comes back instead of ending its loop, and Edit without a
    // selected row adds the second message. The first run left no errors behind, so both entries
    // come from this one.
    Script refused({
        {"Lists Manager",
         [&](wxDialog& d) {
             EXPECT_TRUE(manager(d).list_labels().empty());
             d.EndModal(wxID_NEW);
         }},
        {"New List",
         [](wxDialog& d) {
             dynamic_cast<ListEditDialog&>(d).name_field()->SetValue("Friends");
             d.EndModal(wxID_OK);
         }},
        {"Lists Manager", [](wxDialog& d) { d.EndModal(wxID_EDIT); }},
        {"Lists Manager", [](wxDialog& d) { d.EndModal(wxID_CLOSE); }},
    });
    host->on_lists_manager();
    EXPECT_EQ(refused.done(), 4u);
    EXPECT_EQ(host->errors,
              (std::vector<std::string>{
                  "Could not create list. List management is not available for Bluesky "
                  "accounts yet.",
                  "No list selected."}));
}

TEST_F(ManagersGui, ListDialogsReadTheirRecords) {
    // A missing title becomes Untitled, while an empty one is shown as it is, which is why the
    // second row begins with a dot. An unknown policy appears by its raw name, a missing one as
    // List Members Only, and the 7 gets no row.
    ListsManagerDialog manager(
        host,
        Json::array({{{"id", "1"}, {"replies_policy", "odd"}}, {{"id", "2"}, {"title", ""}}, 7}));
    EXPECT_EQ(manager.list_labels(),
              (std::vector<std::string>{"Untitled. Replies: odd. included in Home",
                                        ". Replies: List Members Only. included in Home"}));
    // The choice has no entry for the unknown policy, so it falls back to List Members Only, and
    // get_values() then returns list: saving this dialog would replace the odd value.
    ListEditDialog edit(host, "Edit List", Json{{"title", "T"}, {"replies_policy", "odd"}});
    EXPECT_EQ(edit.policy_choice()->GetStringSelection(), "List Members Only");
    EXPECT_EQ(std::get<1>(edit.get_values()), "list");
    // Here an empty title does become Untitled, unlike in the manager's rows.
    ListChoiceDialog choice(host, "Choose List", Json::array({{{"id", "2"}, {"title", ""}}}));
    EXPECT_EQ(rows(choice.lists_list()), (std::vector<std::string>{"Untitled"}));
    auto enter = keys_in(&choice, choice.lists_list(), "KP_Enter");
    EXPECT_EQ(choice.ShowModal(), wxID_OK);
    EXPECT_EQ(choice.selected_list()->value("id", ""), "2");
    // One record for each fallback of a member's name: the account name stands in for a missing
    // display name, a display name without an account is shown alone, and a record with neither
    // reads Unknown.
    ListMembersDialog members(host, "T",
                              Json::array({{{"id", "1"}, {"acct", "a@b"}},
                                           {{"id", "2"}, {"display_name", "Bea"}},
                                           Json::object()}));
    EXPECT_EQ(rows(members.members_list()),
              (std::vector<std::string>{"a@b, @a@b", "Bea", "Unknown"}));
}

// ---- filters ----

// A click on the dialog's button, handled once the current step has returned.
void click_later(wxDialog& dialog, int id) {
    auto* button = dialog.FindWindow(id);
    // A fatal assertion in a helper leaves only the helper. The test goes on, but no click is
    // posted, so the script does not reach its expected number of steps.
    ASSERT_NE(button, nullptr);
    wxCommandEvent press(wxEVT_BUTTON, id);
    press.SetEventObject(button);
    // wxPostEvent queues a copy, so `press` may go out of scope here. Handling the event at once
    // would instead run the button's handler, with the editor's modal loop it may open, inside the
    // script step that is still running.
    wxPostEvent(button->GetEventHandler(), press);
}

TEST_F(ManagersGui, ServerFiltersReachTheServerAsTheEditorSetThem) {
    MastodonServer server;
    auto client = create_client(server.account());
    host->client = client.get();
    // Makes a script step that fills in the editor. The captured pointers are to string literals,
    // which outlive the script; a pointer into a temporary string would be invalid by the time the
    // step runs.
    const auto editor = [](const char* name, const char* duration, bool keyword) {
        return [=](wxDialog& d) {
            auto& e = dynamic_cast<ServerFilterEditDialog&>(d);
            e.name_field()->SetValue(name);
            if (keyword) e.text_field()->SetValue(" ending ");
            e.duration_choice()->SetStringSelection(duration);
            d.EndModal(wxID_OK);
        };
    };
    const auto end = [](int result) { return [result](wxDialog& d) { d.EndModal(result); }; };
    // Three filters are attempted, and the third leaves the required text empty. It is refused
    // after its editor closes, so the last manager shows two rows and the error is checked once
    // the loop has ended.
    Script script({
        {"Filters Manager", end(wxID_ADD)},
        {"New Server Filter", editor("Spoilers", "30 days", true)},
        {"Filters Manager", end(wxID_ADD)},
        {"New Server Filter", editor("Forever", "Never", true)},
        {"Filters Manager", end(wxID_ADD)},
        {"New Server Filter", editor("Bare", "Never", false)},
        {"Filters Manager",
         [](wxDialog& d) {
             auto& m = dynamic_cast<FiltersManagerDialog&>(d);
             EXPECT_EQ(rows(m.server_list()), (std::vector<std::string>{"Spoilers, hide, ending",
                                                                        "Forever, hide, ending"}));
             d.EndModal(wxID_CLOSE);
         }},
    });
    host->on_filters_manager();
    EXPECT_EQ(script.done(), 7u);
    EXPECT_EQ(host->errors,
              (std::vector<std::string>{"Contains text is required for server filters."}));
    std::vector<MastodonPeer::Fields> sent;
    // Requests of other methods to this address are left out, so the count covers created filters
    // only. Two entries for three editors show that the refused one was stopped before it reached
    // the server.
    for (const auto& request : server.peer.requests_to("/api/v2/filters"))
        if (request.method == "POST") sent.push_back(request.form);
    ASSERT_EQ(sent.size(), 2u);
    const auto has = [](const MastodonPeer::Fields& form, const std::string& key,
                        const std::string& value) {
        return std::find(form.begin(), form.end(), std::pair{key, value}) != form.end();
    };
    // The duration is sent in seconds: 30 days times 86400 is 2592000. The home context and the
    // hide action were not touched by the script, so they are the editor's own starting values.
    EXPECT_TRUE(has(sent[0], "expires_in", "2592000"));
    EXPECT_TRUE(has(sent[0], "context[]", "home"));
    EXPECT_TRUE(has(sent[0], "filter_action", "hide"));
    // Never is expressed by leaving the field out altogether, not by sending zero or an empty
    // value.
    for (const auto& [key, value] : sent[1]) EXPECT_NE(key, "expires_in");
    EXPECT_TRUE(has(sent[1], "context[]", "home"));

    // Rows of filters read back: no keywords, no action.
    EXPECT_EQ(FiltersManagerDialog::server_filter_row(
                  {{"title", "Quiet"}, {"filter_action", "warn"}, {"keywords", Json::array()}}),
              "Quiet, warn, no keywords");
    // A filter without a title or an action still gets a full row, with warn standing in for the
    // action and the keywords joined by commas.
    EXPECT_EQ(FiltersManagerDialog::server_filter_row(
                  {{"keywords", {{{"keyword", "a"}}, {{"keyword", "b"}}}}}),
              "Unnamed filter, warn, a, b");
}

TEST_F(ManagersGui, LocalFiltersAreEditedInTheManagersCopyAndStoredAtTheEnd) {
    shell::testing::RecordingPrompts prompts;
    prompts.answer_all(true);
    auto bluesky = create_client(std::make_shared<SharedAccount>(
        Account{"http://127.0.0.1:9", "bob.test", "", "t", "bob.test", "did:plc:bob", "bluesky"}));
    host->client = bluesky.get();
    // The first record lacks `enabled` and carries a category the editor does not know; the second
    // entry is plain text. The manager must read the first as enabled and drop the second from its
    // copy.
    host->settings["accounts"]["default"]["local_filters"] =
        Json::array({{{"id", "keep-me"},
                      {"name", "Old"},
                      {"contains_text", "x"},
                      {"categories", {{"boosts", true}, {"gone_key", true}}}},
                     "not a record"});
    Script script({
        {"Filters Manager",
         [](wxDialog& d) {
             EXPECT_EQ(rows(dynamic_cast<FiltersManagerDialog&>(d).local_list()),
                       (std::vector<std::string>{"Old, enabled"}));
             click_later(d, wxID_NEW);
         }},
        {"New QuilmoSocial Filter",
         [](wxDialog& d) {
             auto& e = dynamic_cast<LocalFilterEditDialog&>(d);
             EXPECT_TRUE(e.enabled_box()->GetValue());
             e.name_field()->SetValue(" Art ");
             e.text_field()->SetValue("art");
             e.enabled_box()->SetValue(false);
             d.EndModal(wxID_OK);
         }},
        {"Filters Manager",
         [](wxDialog& d) {
             auto& m = dynamic_cast<FiltersManagerDialog&>(d);
             EXPECT_EQ(rows(m.local_list()),
                       (std::vector<std::string>{"Old, enabled", "Art, disabled"}));
             // Adding a filter leaves the selection on the first row, so the following click on
             // Edit opens Old and not Art.
             EXPECT_EQ(m.selected_local_index(), 0);
             click_later(d, wxID_EDIT);
         }},
        {"Edit QuilmoSocial Filter",
         [](wxDialog& d) {
             auto& e = dynamic_cast<LocalFilterEditDialog&>(d);
             // Box 4 belongs to the stored category boosts, so the editor has taken over the saved
             // choice.
             EXPECT_TRUE(e.category_boxes()[4]->GetValue());
             // A name of spaces counts as empty. The prompt appears, the change is dropped and the
             // manager returns, so the next step has to open the editor a second time to rename
             // the filter.
             e.name_field()->SetValue("  ");
             d.EndModal(wxID_OK);
         }},
        {"Filters Manager", [](wxDialog& d) { click_later(d, wxID_EDIT); }},
        {"Edit QuilmoSocial Filter",
         [](wxDialog& d) {
             dynamic_cast<LocalFilterEditDialog&>(d).name_field()->SetValue("Older");
             d.EndModal(wxID_OK);
         }},
        {"Filters Manager", [](wxDialog& d) { d.EndModal(wxID_CLOSE); }},
    });
    host->on_filters_manager();
    EXPECT_EQ(script.done(), 7u);
    EXPECT_EQ(prompts.shown, (std::vector<std::pair<std::string, std::string>>{
                                 {"Filter name is required.", "QuilmoSocial"}}));
    const Json stored = host->settings["accounts"]["default"]["local_filters"];
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["id"], "keep-me");
    EXPECT_EQ(stored[0]["name"], "Older");
    // Saving the editor writes the full set of ten categories it has boxes for, so keys missing
    // from the old record are filled in and gone_key disappears. The id keep-me stays, since
    // renaming must not turn the filter into a new one.
    EXPECT_EQ(stored[0]["categories"].size(), 10u);
    EXPECT_FALSE(stored[0]["categories"].contains("gone_key"));
    EXPECT_EQ(stored[1]["name"], "Art");
    EXPECT_EQ(stored[1]["enabled"], false);
    EXPECT_EQ(stored[1]["action"], "hide");
    // A new filter gets a random UUID: the 4 that opens the third group is the version, and 8, 9,
    // a or b at the start of the fourth marks the variant.
    EXPECT_TRUE(
        std::regex_match(stored[1]["id"].get<std::string>(),
                         std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                    "[0-9a-f]{12}")));
    // One addition and one rename, but a single save and a single reload: the manager works on its
    // own copy, and the host stores the result when the loop ends.
    EXPECT_EQ(host->area_reloads, 1);
    EXPECT_EQ(host->settings_saves, 1);
    EXPECT_TRUE(log.wait_heard("Filter updated"));
}

TEST_F(ManagersGui, TheFiltersManagersKeysChangeTabsAndEndWithTheServerDelete) {
    FiltersManagerDialog manager(host, Json::array(),
                                 Json::array({{{"id", "9"}, {"title", "Spoilers"}}}));
    EXPECT_EQ(manager.notebook()->GetSelection(), 0);
    auto tab = keys_in(&manager, manager.local_list(), "ctrl+Tab",
                       [&] { return manager.notebook()->GetSelection() == 1; });
    bool deleted = false;
    // Works in three stages: wait until ctrl+Tab has changed the page, bring the focus to the
    // server list, then send Delete once. It reports success only when the dialog has gone. If 20
    // seconds pass first, the other function ends the open dialogs so that ShowModal() returns and
    // the test can fail.
    Poller to_server(
        [&] {
            if (!tab->done()) return false;
            if (deleted) return !manager.IsShown();
            if (!manager.IsActive() || wxWindow::FindFocus() != manager.server_list()) {
                force_foreground_window(&manager, manager.server_list());
                return false;
            }
            send_keys("Delete");
            // Until the dialog has ended, so that a lost key ends in the time-out.
            deleted = true;
            return false;
        },
        [] { shell::testing::end_every_modal_dialog(); }, 20s);
    EXPECT_EQ(manager.ShowModal(), wxID_DELETE);
    EXPECT_EQ(manager.selected_server_filter()->value("id", ""), "9");
    // The notebook is still on the server page from the first showing, so the keys start in that
    // list and go back one page. Escape ends this manager with wxID_CLOSE, unlike the outbox,
    // which ends with wxID_CANCEL.
    auto back = keys_in(&manager, manager.server_list(), "ctrl+shift+Tab Escape");
    EXPECT_EQ(manager.ShowModal(), wxID_CLOSE);
    EXPECT_EQ(manager.notebook()->GetSelection(), 0);
}

// ---- nicknames ----

TEST_F(ManagersGui, NicknamesStartWithTheFocusedNameAndRefuseAnEmptyField) {
    shell::testing::RecordingPrompts prompts;
    prompts.answer_all(true);
    host->focused_name = "Alice Example";
    Script script({
        {"Nicknames Manager",
         [](wxDialog& d) {
             EXPECT_EQ(dynamic_cast<NicknamesManagerDialog&>(d).nicknames_list()->GetCount(), 0u);
             click_later(d, wxID_NEW);
         }},
        {"New Nickname",
         [](wxDialog& d) {
             auto& e = dynamic_cast<NicknameEditDialog&>(d);
             EXPECT_EQ(e.original_field()->GetValue(), "Alice Example");
             EXPECT_EQ(e.substitute_field()->GetValue(), "");
             // The substitute is still empty, so this OK leads to the prompt and adds nothing. The
             // manager stays open, and the next click on New starts with the focused name filled
             // in again.
             d.EndModal(wxID_OK);
         }},
        {"Nicknames Manager", [](wxDialog& d) { click_later(d, wxID_NEW); }},
        {"New Nickname",
         [](wxDialog& d) {
             dynamic_cast<NicknameEditDialog&>(d).substitute_field()->SetValue(" Ally ");
             d.EndModal(wxID_OK);
         }},
        {"Nicknames Manager",
         [](wxDialog& d) {
             auto& m = dynamic_cast<NicknamesManagerDialog&>(d);
             EXPECT_EQ(rows(m.nicknames_list()),
                       (std::vector<std::string>{"Alice Example becomes Ally"}));
             click_later(d, wxID_CLOSE);
         }},
    });
    host->on_nicknames_manager();
    EXPECT_EQ(script.done(), 5u);
    EXPECT_EQ(prompts.shown, (std::vector<std::pair<std::string, std::string>>{
                                 {"Both fields are required.", "QuilmoSocial"}}));
    EXPECT_EQ(host->settings["accounts"]["default"]["nicknames"],
              Json::parse(R"([{"original": "Alice Example", "substitute": "Ally"}])"));
    EXPECT_EQ(host->area_reloads, 1);
    EXPECT_TRUE(log.wait_heard("Nicknames updated"));

    // Nothing focused: both fields start empty; closing without changes is silent.
    host->focused_name = "";
    log.mark();
    Script unchanged({
        {"Nicknames Manager", [](wxDialog& d) { click_later(d, wxID_NEW); }},
        {"New Nickname",
         [](wxDialog& d) {
             EXPECT_EQ(dynamic_cast<NicknameEditDialog&>(d).original_field()->GetValue(), "");
             d.EndModal(wxID_CANCEL);
         }},
        {"Nicknames Manager", [](wxDialog& d) { d.EndModal(wxID_CLOSE); }},
    });
    host->on_nicknames_manager();
    EXPECT_EQ(unchanged.done(), 3u);
    EXPECT_EQ(host->area_reloads, 1);

    // Delete asks, then removes; the manager keeps only records.
    NicknamesManagerDialog manager(host, Json::array({{{"substitute", "x"}}, 3}));
    // A record without an original name is kept and shown as Blank, while the 3 is no record and
    // is dropped.
    EXPECT_EQ(rows(manager.nicknames_list()), (std::vector<std::string>{"Blank becomes x"}));
    // Called directly, without showing the dialog. The prompt is answered with yes by
    // answer_all(true) at the top of the test; the deletion depends on that answer.
    manager.on_delete();
    EXPECT_EQ(prompts.asked.back(),
              (std::pair<std::string, std::string>{"Delete this nickname?", "Delete Nickname"}));
    EXPECT_TRUE(manager.get_nicknames().empty());
}

// Enter on a row edits it, once: the manager is still there for the next row (the
// toolkit follows Enter in a list with the window's default button, Close here).
TEST_F(ManagersGui, EnterOnANicknameEditsItAndTheManagerStaysOpen) {
    host->settings["accounts"]["default"]["nicknames"] =
        Json::parse(R"([{"original": "Alice", "substitute": "Al"},
                        {"original": "Bob", "substitute": "B"}])");
    std::vector<std::string> edited;
    // Lives outside the steps because the keys are sent after the step that asks for them has
    // returned; a Poller local to that step would be destroyed first.
    std::unique_ptr<Poller> keys;
    auto enter_on = [&](wxDialog& d, int row, const std::string& press) {
        auto* list = dynamic_cast<NicknamesManagerDialog&>(d).nicknames_list();
        list->SetSelection(row);
        // The condition holds at once, since Enter has to leave this manager open and there is no
        // end of the dialog to wait for.
        keys = keys_in(&d, list, press, [] { return true; });
    };
    auto edit = [&](wxDialog& d) {
        edited.push_back(
            dynamic_cast<NicknameEditDialog&>(d).original_field()->GetValue().utf8_string());
        d.EndModal(wxID_CANCEL);
    };
    Script script({
        {"Nicknames Manager", [&](wxDialog& d) { enter_on(d, 0, "Return"); }},
        {"Edit Nickname", edit},
        {"Nicknames Manager", [&](wxDialog& d) { enter_on(d, 0, "Down Return"); }},
        {"Edit Nickname", edit},
        {"Nicknames Manager", [](wxDialog& d) { d.EndModal(wxID_CLOSE); }},
    });
    host->on_nicknames_manager();
    // If Enter also set off Close, the manager would end after the first edit and the third step
    // would never find it. done() counts the finished steps, so one more is the step that was
    // being waited for.
    EXPECT_TRUE(script.finished()) << "the manager ended at step " << script.done() + 1;
    EXPECT_EQ(edited, (std::vector<std::string>{"Alice", "Bob"}));
}

// ---- help and the accessibility tree ----

TEST_F(ManagersGui, EveryManagerAndEditorPassesTheCheckAndHelpsByTheFocusedControl) {
    shell::ManualScheduler ticks;
    OutboxManagerDialog outbox(host, host->command_ids, {{{"id", "a"}}}, ticks);
    OutboxEditDialog queued(host, {{"post", {{"text", "t"}, {"media_path", "/m/a.png"}}}});
    ListsManagerDialog lists(host, Json::array({{{"id", "1"}, {"title", "T"}}}));
    ListEditDialog list_edit(host, "New List");
    ListChoiceDialog choice(host, "Choose List", Json::array({{{"id", "1"}, {"title", "T"}}}));
    ListMembersDialog members(host, "T", Json::array({{{"id", "1"}, {"acct", "a"}}}));
    FiltersManagerDialog filters(host, Json::array({{{"name", "F"}}}), Json::array());
    LocalFilterEditDialog local(host, "New QuilmoSocial Filter");
    ServerFilterEditDialog server(host);
    NicknamesManagerDialog nicknames(host, Json::array());
    NicknameEditDialog nickname(host, "New Nickname");
    // One row for each dialog: the control to focus, how to ask for help, and the words the help
    // must begin with. The functions refer to the dialogs above by reference, so those must live
    // as long as the table. An empty function marks a dialog whose help is not asked for.
    struct Check {
        wxDialog* dialog;
        std::string title;
        wxWindow* focus;
        std::function<std::string()> help;
        std::string first;
    };
    const std::vector<Check> checks = {
        {&outbox, "Outbox", outbox.jobs_list(), [&] { return outbox.context_help_text(); },
         "This list holds posts QuilmoSocial failed to send because of a temporary problem such "
         "as rate limiting or a server error."},
        {&queued, "Edit Queued Post", queued.text_field(),
         [&] { return queued.context_help_text(); },
         "This is the post text that is sent when QuilmoSocial retries the post."},
        {&lists, "Lists Manager", lists.lists_list(), [&] { return lists.context_help_text(); },
         "This is the Lists list in Lists Manager."},
        {&list_edit, "New List", list_edit.policy_choice(),
         [&] { return list_edit.context_help_text(); }, "This is Show Replies to."},
        {&choice, "Choose List", choice.lists_list(), [&] { return choice.context_help_text(); },
         "This is the list of lists."},
        {&members, "Members of T", members.members_list(),
         [&] { return members.context_help_text(); }, "This is the Members list."},
        {&filters, "Filters Manager", filters.local_list(),
         [&] { return filters.context_help_text(); },
         "This is QuilmoSocial filters in Filters Manager."},
        {&local, "New QuilmoSocial Filter", local.category_boxes()[4],
         [&] { return local.context_help_text(); }, "This is Boosts or reposts."},
        {&server, "New Server Filter", server.duration_choice(),
         [&] { return server.context_help_text(); }, "This is Duration."},
        {&nicknames, "Nicknames Manager", nicknames.nicknames_list(), {}, ""},
        {&nickname, "New Nickname", nickname.original_field(), {}, ""},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.title);
        c.dialog->Show();
        // The dialog's own first focus may land late once: focus again until the help
        // is asked with the control focused.
        std::string help;
        EXPECT_TRUE(wait_until([&] {
            if (wxWindow::FindFocus() != c.focus) force_foreground_window(c.dialog, c.focus);
            if (wxWindow::FindFocus() != c.focus) return false;
            help = c.help ? c.help() : "";
            // Only the beginning is compared, so the rest of a help text can change freely. With
            // an empty `first` this is true at once, and for the two nickname dialogs the wait
            // then proves only that the control takes the focus.
            return help.rfind(c.first, 0) == 0;
        })) << help;
        // Finds the dialog by its title in the accessibility tree, so it has to run while the
        // dialog is shown; 0 means that the check passed.
        EXPECT_EQ(shell::testing::atspi_names_check(c.title), 0);
        c.dialog->Hide();
    }
    // A button's help names it and its place.
    lists.Show();
    auto* members_button = lists.FindWindow(wxID_PROPERTIES);
    const std::string expected =
        "This is the Members button in Lists Manager. Members opens a dialog showing accounts "
        "currently in the selected list. Press Enter or Space.";
    std::string help;
    EXPECT_TRUE(wait_until([&] {
        if (wxWindow::FindFocus() != members_button)
            force_foreground_window(&lists, members_button);
        // The help is asked on each try, even before the button has the focus, and may then
        // describe another control. The focus is therefore tested again after the call, and only
        // both conditions together end the wait.
        help = lists.context_help_text();
        return wxWindow::FindFocus() == members_button && help == expected;
    })) << help;
    lists.Hide();
}

}  // namespace
