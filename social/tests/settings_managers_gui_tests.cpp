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
#include <wx/textctrl.h>

#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "social/core/storage.h"
#include "social/settings/outbox_dialogs.h"
#include "social/tests/manager_host.h"
#include "social/tests/social_test_env.h"
#include "social/ui/activation.h"
#include "social/ui/speaker.h"
#include "social/variant.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::Poller;
using shell::testing::send_keys;
using shell::testing::wait_until;
using Json = nlohmann::ordered_json;

constexpr long long NOW = 1772700000;

class ManagersGui : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        host = new ManagerHost(dir.path);
        host->Show();
        set_speaker_for_testing(&speaker);
    }
    void TearDown() override {
        set_speaker_for_testing(nullptr);
        host->Destroy();
        platform::testing::pump(20ms);
    }
    // Once the dialog is in front with `control` focused, sends `keys`; then `after`
    // decides when the step is over.
    std::unique_ptr<Poller> keys_in(wxDialog* dialog, wxWindow* control, std::string keys,
                                    std::function<bool()> after = {}) {
        auto sent = std::make_shared<bool>(false);
        return std::make_unique<Poller>(
            [dialog, control, keys, after, sent] {
                if (!*sent) {
                    if (!dialog->IsShown()) return false;
                    if (wxWindow::FindFocus() != control) {
                        force_foreground_window(dialog, control);
                        return false;
                    }
                    send_keys(keys);
                    *sent = true;
                }
                return !after || after();
            },
            [dialog] {
                if (dialog->IsModal()) dialog->EndModal(wxID_ABORT);
            },
            20s);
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
        ASSERT_EQ(run_shell("/usr/bin/python3 -c " +
                            quoted("import json,sys; N=" + std::to_string(NOW) + "; json.dump(" +
                                   jobs + ", open(sys.argv[1], 'w'), indent=2)") +
                            " " + quoted(file.string())),
                  0);
    }

    TempDir dir;
    ManagerHost* host = nullptr;
    shell::ManualScheduler speech_clock;
    shell::Speaker speaker{quilmo_social_variant().speech, &speech_clock};
    HeardLog log;
};

// ---- outbox ----

TEST_F(ManagersGui, TheOutboxListsItsJobsOnTheManualClockAndFollowsTheFile) {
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
    ticks.advance(1000ms);
    EXPECT_EQ(rows(manager.jobs_list())[0],
              "Queued. Hello world. 2 attempts. Retry due now. The server had a problem.");

    // Another thread removes jobs under the lock: gone on the next tick, the third
    // row's selection moved into range.
    manager.jobs_list()->SetSelection(2);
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
    auto keys = keys_in(&manager, manager.jobs_list(), "Return Delete KP_Enter Escape");
    EXPECT_EQ(manager.ShowModal(), wxID_CANCEL);

    // The timer runs while hidden between showings, and stops on the close request.
    write_outbox("[{'id': 'f'*32, 'post': {'text': 'back'}}]");
    EXPECT_TRUE(manager.refreshing());
    ticks.advance(1000ms);
    EXPECT_EQ(rows(manager.jobs_list()), (std::vector<std::string>{"Queued. back. 0 attempts"}));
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
    save_json(outbox_file(dir.path), Json::array());
    ticks.advance(5000ms);
    EXPECT_EQ(manager.jobs_list()->GetCount(), 1u);
}

TEST_F(ManagersGui, TheOutboxEndsWithItsKeysAndDestroyedStopsTicking) {
    write_outbox("[{'id': 'a'*32, 'post': {'text': 'one'}}, {'id': 'b'*32, 'post': {}}]");
    shell::ManualScheduler ticks;
    {
        OutboxManagerDialog manager(host, host->command_ids, host->outbox_jobs(), ticks);
        for (const auto& [keys, result] :
             {std::pair{"Down Return", int(wxID_EDIT)}, std::pair{"Delete", int(wxID_DELETE)}}) {
            auto press = keys_in(&manager, manager.jobs_list(), keys);
            EXPECT_EQ(manager.ShowModal(), result) << keys;
            EXPECT_EQ(manager.selected_job_id(), std::string(32, 'b'));
        }
        auto retry = keys_in(&manager, manager.retry_button(), "space");
        EXPECT_EQ(manager.ShowModal(), host->command_ids[CommandId::ID_OUTBOX_RETRY_NOW]);
        EXPECT_EQ(ticks.pending_delays().size(), 1u);
    }
    EXPECT_TRUE(ticks.pending_delays().empty());
    ticks.advance(3000ms);
}

TEST_F(ManagersGui, EditingAQueuedPostGivesAFreshQueuedCopy) {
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
    ASSERT_NE(edit.media_field(), nullptr);
    EXPECT_FALSE(edit.media_field()->IsEditable());
    edit.text_field()->SetValue("  new text \n");
    edit.visibility_choice()->SetSelection(1);
    edit.warning_box()->SetValue(false);
    edit.alt_text_field()->SetValue(" a dog ");
    const Json updated = edit.updated_job();
    EXPECT_EQ(updated["state"], "queued");
    EXPECT_EQ(updated["last_error"], "");
    EXPECT_EQ(updated["updated_at"], "2026-03-05T09:40:00+01:00");
    EXPECT_EQ(updated["attempt_count"], 4);
    EXPECT_TRUE(updated["next_attempt_at"].is_null());
    EXPECT_EQ(updated["post"]["text"], "new text");
    EXPECT_EQ(updated["post"]["visibility"], "unlisted");
    EXPECT_EQ(updated["post"]["spoiler_text"], "");
    EXPECT_EQ(updated["post"]["alt_text"], "a dog");
    EXPECT_TRUE(updated["post"]["poll"].is_null());
    EXPECT_EQ(job["post"]["text"], "old");

    // Without media: no media fields and the alternative text left as it was;
    // an unknown visibility starts at Public.
    OutboxEditDialog plain(
        host, {{"post", {{"text", "t"}, {"visibility", "odd"}, {"alt_text", "x"}}}}, clock);
    EXPECT_EQ(plain.media_field(), nullptr);
    EXPECT_EQ(plain.alt_text_field(), nullptr);
    EXPECT_EQ(plain.visibility_choice()->GetStringSelection(), "Public");
    EXPECT_FALSE(plain.warning_box()->GetValue());
    EXPECT_EQ(plain.updated_job()["post"]["alt_text"], "x");
    EXPECT_EQ(plain.updated_job()["post"]["visibility"], "public");
    OutboxEditDialog bare(host, {{"id", "x"}}, clock);
    EXPECT_EQ(bare.updated_job()["post"]["text"], "");
}

}  // namespace
