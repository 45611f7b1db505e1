// The compose dialog on the virtual desktop: the count on the manual scheduler,
// account completion from the loopback Mastodon server through the real menu,
// the schedule and poll checks on a manual clock, and the QuilmoWord round over
// the activation port with a recorder standing in for QuilmoWord.
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <quilmo/platform/audio.h>
#include <quilmo/platform/processes.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/tests/test_support.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/wx_scheduler.h"
#include "social/core/constants.h"
#include "social/core/date_wording.h"
#include "social/core/diagnostic_log.h"
#include "social/core/storage.h"
#include "social/posting/compose_dialog.h"
#include "social/posting/direct_message_dialog.h"
#include "social/posting/poll_vote_dialog.h"
#include "social/posting/record_audio_dialog.h"
#include "social/tests/host_frame.h"
#include "social/tests/network_test_support.h"
#include "social/tests/social_test_env.h"
#include "social/ui/activation.h"
#include "social/ui/speaker.h"
#include "social/variant.h"

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::Poller;
using shell::testing::RecordingPrompts;
using shell::testing::send_keys;
using shell::testing::wait_until;

namespace {

// Each test gets its own data folder, main window and speaker. Time stands still on both manual
// schedulers: the compose count moves only when a test calls timers.advance, while the pollers and
// wait_until run in real time. The speaker is given the address of speech_clock, so speech_clock
// must stay declared above it, to be built first and destroyed last.
class ComposeGui : public ::testing::Test {
  protected:
    // The speaker is installed only once the main window has the focus. A failed ASSERT here skips
    // the test body, but GoogleTest still calls TearDown, so TearDown must cope with a speaker
    // that was never set.
    void SetUp() override {
        shell::testing::print_wx_asserts();
        host = new HostFrame(dir.path);
        host->Show();
        // Dialogs open over a main window that is in front: a parent mapped after
        // its dialog takes the focus from it for a moment.
        ASSERT_TRUE(shell::testing::wait_focus(host->field, 10s));
        set_speaker_for_testing(&speaker);
    }
    // The global speaker pointer is cleared first, because the speaker it names dies with the
    // fixture. Destroy on a top-level window only queues the deletion, so the short pump gives
    // wxWidgets the turn in which the frame really goes.
    void TearDown() override {
        set_speaker_for_testing(nullptr);
        host->stop_activation_server();
        host->Destroy();
        platform::testing::pump(20ms);
    }
    // The options shared by most tests here: a 500 character reply whose count runs on the manual
    // timers. The sound callback holds the fixture by its this pointer and records event names in
    // sounds instead of playing them, so a dialog built from these options must not outlive the
    // test.
    ComposeOptions reply_options() {
        ComposeOptions options;
        options.title = "Reply";
        options.label = "Reply text";
        options.character_limit = 500;
        options.show_visibility = true;
        options.scheduler = &timers;
        options.sound_callback = [this](const std::string& event) { sounds.push_back(event); };
        return options;
    }

    TempDir dir;
    HostFrame* host = nullptr;
    shell::ManualScheduler timers;
    shell::ManualScheduler speech_clock;
    shell::Speaker speaker{quilmo_social_variant().speech, &speech_clock};
    HeardLog log;
    RecordingPrompts prompts;
    std::vector<std::string> sounds;
};

TEST_F(ComposeGui, TheCountTakesTheRecipientsAndPlaysTheLimitSoundOncePerCrossing) {
    ComposeOptions options = reply_options();
    options.reply_recipients = "@a b";
    options.initial_text = "  hi  ";
    ComposeDialog dialog(host, options);
    // The count covers what would be posted, not what is typed. The recipients "@a b" become "@a
    // @b", the text is trimmed to "hi", and one space joins them: 2 + 1 + 2 + 1 + 2 = 8.
    EXPECT_EQ(dialog.get_text_for_character_count(), "@a @b hi");
    EXPECT_EQ(dialog.count_label()->GetLabel(), "Characters: 8 of 500");
    EXPECT_EQ(dialog.GetTitle(), "Reply - 8 of 500 characters");

    // The count follows 120 ms after the last change, not before.
    dialog.recipients_control()->SetValue("");
    // Each four-byte sequence is one character, so the length is 499 + 2 = 501, one over the
    // limit. Counting UTF-8 bytes would give 507 and UTF-16 units 503, so the expected 501 shows
    // that whole code points are counted.
    dialog.text_control()->SetValue(
        shell::wx(std::string(499, 'x') + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));
    // Two controls have changed by now, yet one delay is pending: a further change must not queue
    // a second count.
    EXPECT_EQ(timers.pending_delays(), std::vector<shell::Milliseconds>{120ms});
    timers.advance(119ms);
    EXPECT_EQ(dialog.count_label()->GetLabel(), "Characters: 8 of 500");
    timers.advance(1ms);
    EXPECT_EQ(dialog.count_label()->GetLabel(), "Characters: 501 of 500");
    EXPECT_EQ(sounds, std::vector<std::string>{"max_length"});
    // The text grows from 501 to 505 characters. It was over the limit already, so no new crossing
    // happens and the list of sounds stays at one.
    dialog.text_control()->AppendText("more");
    timers.advance(120ms);
    EXPECT_EQ(sounds.size(), 1u);
    // Falling back to 5 characters arms the sound again, and the 501 that follow are a second
    // crossing. The timer has to run out between the two changes, or the count would never see the
    // short text.
    dialog.text_control()->SetValue("short");
    timers.advance(120ms);
    dialog.text_control()->SetValue(std::string(501, 'y'));
    timers.advance(120ms);
    EXPECT_EQ(sounds.size(), 2u);
    EXPECT_EQ(dialog.reply_destination_help_sentence(), "You are replying.");
}

TEST_F(ComposeGui, WithComposeDiagnosticsOnKeysCommandsAndCountsAreLogged) {
    // Points the data folder into the test's own directory, which is where the diagnostic log is
    // then looked for. Both this pointer and the diagnostics override outlive the dialog, so they
    // are put back before the expectations below can end the test.
    save_data_folder_pointer(dir.path / "QuilmoData" / "QuilmoSocial");
    set_compose_diagnostics_for_testing(true);
    const fs::path log_file = dir.path / "QuilmoData/QuilmoSocial/Diagnostics/ComposeEditLag.txt";
    {
        ComposeDialog dialog(host, reply_options());
        // ShowModal blocks, so the work inside the dialog is done by pollers. The first function
        // is tried again and again until it returns true; the second runs if the time limit passes
        // first and must close the dialog, or ShowModal would never return.
        Poller poller(
            [&] {
                if (!dialog.IsShown()) return false;
                // Keys go to whichever window has the focus. When the focus is elsewhere it is
                // asked for and the step gives up its turn, so the keys are sent only after a
                // later turn has found the focus in place.
                if (!dialog.IsActive() || wxWindow::FindFocus() != dialog.text_control()) {
                    force_foreground_window(&dialog, dialog.text_control());
                    return false;
                }
                send_keys("Home ctrl+shift+i");
                return true;
            },
            [&] { dialog.EndModal(wxID_CANCEL); }, 20s);
        // Sent keys are handled after the sending step has returned, so closing the dialog there
        // could lose them. This second poller waits for the where_am_i command in the log. As Home
        // was sent before that shortcut, its own entry is looked for in the same log afterwards.
        Poller close(
            [&] {
                if (!poller.done() || !fs::exists(log_file)) return false;
                const std::string text = read_all(log_file);
                if (text.find("command=where_am_i") == std::string::npos) return false;
                dialog.EndModal(wxID_CANCEL);
                return true;
            },
            [&] { dialog.EndModal(wxID_CANCEL); }, 20s);
        dialog.ShowModal();
        EXPECT_FALSE(close.timed_out());
    }
    set_compose_diagnostics_for_testing(std::nullopt);
    save_data_folder_pointer({});
    const std::string text = read_all(log_file);
    EXPECT_NE(text.find("compose_count_update | count=0 | elapsed_ms="), std::string::npos) << text;
    EXPECT_NE(text.find("compose_key | source=compose_text | key=Home | modifiers=None | "
                        "navigation=True | focus_class=wxTextCtrl | focus_name=Reply text"),
              std::string::npos)
        << text;
}

// Ctrl+Shift+E in the post field is taken by the field's own hook before the
// dialog's: it must be logged as the command it is, and run once.
TEST_F(ComposeGui, CtrlShiftEInThePostFieldIsLoggedAsTranslationAndRunsOnce) {
    save_data_folder_pointer(dir.path / "QuilmoData" / "QuilmoSocial");
    set_compose_diagnostics_for_testing(true);
    const fs::path log_file = dir.path / "QuilmoData/QuilmoSocial/Diagnostics/ComposeEditLag.txt";
    // Sets the point from which the spoken messages are counted at the end, so speech from before
    // the dialog does not add to the total.
    log.mark();
    {
        ComposeDialog dialog(host, reply_options());
        Poller poller(
            [&] {
                if (!dialog.IsShown()) return false;
                if (!dialog.IsActive() || wxWindow::FindFocus() != dialog.text_control()) {
                    force_foreground_window(&dialog, dialog.text_control());
                    return false;
                }
                send_keys("ctrl+shift+e");
                return true;
            },
            [&] { dialog.EndModal(wxID_CANCEL); }, 20s);
        Poller close(
            [&] {
                // The post field is empty, so the translate command answers with "Enter text
                // first". Hearing it shows that the shortcut has been handled, and the dialog can
                // close.
                if (!poller.done() || !log.heard("speak", "Enter text first")) return false;
                dialog.EndModal(wxID_CANCEL);
                return true;
            },
            [&] { dialog.EndModal(wxID_CANCEL); }, 20s);
        dialog.ShowModal();
        EXPECT_FALSE(close.timed_out());
    }
    set_compose_diagnostics_for_testing(std::nullopt);
    save_data_folder_pointer({});
    // A missing log is read as empty text, so the expectation that follows fails with its own
    // message instead of on the reading of the file.
    const std::string text = fs::exists(log_file) ? read_all(log_file) : "";
    EXPECT_NE(text.find("compose_command | command=translate_text"), std::string::npos) << text;
    int said = 0;
    // Hearing the message at all would not show that the command ran once. Counting it since the
    // mark does: a run from both the field's hook and the dialog's would give 2.
    for (const auto& h : log.since_mark())
        said += h.kind == "speak" && h.text == "Enter text first";
    EXPECT_EQ(said, 1);
}

// In the poll's option row Alt+A is the "&Add Option" button's key; elsewhere
// it completes an account name.
TEST_F(ComposeGui, AltAInThePollOptionRowPressesAddOption) {
    ComposeOptions options = reply_options();
    options.title = "New Post";
    options.label = "Post text";
    // Counts calls of the account completion. It has to stay at 0, since Alt+A in the option row
    // must reach the button and not the completion.
    int asked = 0;
    options.autocomplete_callback = [&](const std::string&, auto done) {
        ++asked;
        done({});
    };
    ComposeDialog dialog(host, options);
    ASSERT_NE(dialog.poll_box(), nullptr);
    dialog.poll_box()->SetValue(true);
    // Setting a wxCheckBox from code sends no event, so the handler a click would have reached is
    // called by hand. The same pairing of SetValue and on_..._changed comes back in the schedule
    // and media checks.
    dialog.on_poll_changed();
    int step = 0;
    bool settled = false;
    Poller poller(
        [&] {
            if (!dialog.IsShown()) return false;
            if (step == 0) {
                // The dialog puts its focus on the post text on the scheduler's turns
                // after it shows; a call queued behind them marks their end, so that
                // none takes the option row's focus from under the typed keys.
                quilmo::shell::ui_scheduler().call_later(quilmo::shell::Milliseconds(400),
                                                         [&settled] { settled = true; });
                ++step;
                return false;
            }
            if (step == 1) {
                if (!settled) return false;
                if (!dialog.IsActive() || wxWindow::FindFocus() != dialog.poll_option_text()) {
                    force_foreground_window(&dialog, dialog.poll_option_text());
                    return false;
                }
                // The letters arrive as typed keys, so the option's text is in the field before
                // Alt+A asks for it to be added. The next step then waits for the list to hold one
                // entry.
                send_keys("R e d alt+a");
                ++step;
                return false;
            }
            if (dialog.poll_options_list()->GetCount() != 1) return false;
            dialog.EndModal(wxID_CANCEL);
            return true;
        },
        [&] { dialog.EndModal(wxID_CANCEL); }, 20s);
    dialog.ShowModal();
    EXPECT_FALSE(poller.timed_out());
    ASSERT_EQ(dialog.poll_options_list()->GetCount(), 1u);
    EXPECT_EQ(dialog.poll_options_list()->GetString(0), "Red");
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ComposeGui, EachModeShowsItsControls) {
    // A direct reply: locked at Direct; its mentions name who is replied to.
    ComposeOptions direct = reply_options();
    direct.title = "Direct Reply to @bob";
    direct.initial_text = "@bob @carol hi";
    // The surrounding spaces and the capital letter are part of the check: the value has to come
    // out as "direct".
    direct.initial_visibility = " Direct ";
    direct.lock_visibility = true;
    ComposeDialog reply(host, direct);
    EXPECT_EQ(reply.get_visibility(), "direct");
    EXPECT_FALSE(reply.visibility_control()->IsEnabled());
    EXPECT_EQ(reply.reply_destination_help_sentence(), "You are replying to @bob and @carol.");
    // Edit Post: no visibility, Thread Mode or media; the default poll limits give a Poll box.
    ComposeOptions edit;
    edit.title = "Edit Post";
    edit.label = "Post text";
    edit.initial_text = "Old text";
    edit.allow_thread_mode = false;
    edit.allow_media = false;
    edit.initial_spoiler_text = "  cw  ";
    edit.scheduler = &timers;
    ComposeDialog editing(host, edit);
    EXPECT_EQ(editing.visibility_control(), nullptr);
    EXPECT_EQ(editing.thread_mode_box(), nullptr);
    EXPECT_EQ(editing.attach_media_box(), nullptr);
    ASSERT_NE(editing.poll_box(), nullptr);
    // With no visibility control to read, the getter still gives a value, "public", so callers
    // need not test for the control first.
    EXPECT_EQ(editing.get_visibility(), "public");
    // A non-empty initial warning ticks the box by itself, and the getter trims "  cw  " to "cw".
    EXPECT_TRUE(editing.content_warning_box()->GetValue());
    EXPECT_EQ(editing.get_spoiler_text(), "cw");
    EXPECT_EQ(editing.reply_destination_help_sentence(), "");
    // A Bluesky account's limits have no polls.
    ComposeOptions bluesky = reply_options();
    bluesky.poll_limits = nlohmann::ordered_json{{"max_options", 0}};
    ComposeDialog no_polls(host, bluesky);
    EXPECT_EQ(no_polls.poll_box(), nullptr);
}

TEST_F(ComposeGui, AltAAsksTheServerAndTheMenuInsertsTheAccount) {
    MastodonServer server;
    server.peer.add_account("alice", "Alice Liddell");
    MastodonClient client(server.account());
    ComposeOptions options = reply_options();
    options.title = "New Post";
    options.label = "Post text";
    options.initial_text = "Hello @al";
    std::vector<std::string> queries;
    // The server is asked at once and done is called before this function returns. Recording the
    // query first gives the poller something to see while the menu holds up the code further down.
    options.autocomplete_callback = [&](const std::string& query, auto done) {
        queries.push_back(query);
        done({client.search_accounts(query), ""});
    };
    ComposeDialog dialog(host, options);
    int step = 0;
    Poller poller(
        [&] {
            if (!dialog.IsShown()) return false;
            if (step == 0) {
                if (!dialog.IsActive() || wxWindow::FindFocus() != dialog.text_control()) {
                    force_foreground_window(&dialog, dialog.text_control());
                    return false;
                }
                // The word to complete is the one at the caret. With the caret at the end of
                // "Hello @al" the query is "al", without the @ sign.
                dialog.text_control()->SetInsertionPointEnd();
                send_keys("alt+a");
                ++step;
                return false;
            }
            if (step == 1) {
                // A recorded query means the callback has been entered. This step then runs on a
                // later turn, while the popup menu has the keyboard.
                if (queries.empty()) return false;
                // The menu is up; its first item is the account found.
                send_keys("Down Return");
                ++step;
                return false;
            }
            if (dialog.text_control()->GetValue() != "Hello @alice ") return false;
            dialog.EndModal(wxID_CANCEL);
            return true;
        },
        [&] { dialog.EndModal(wxID_CANCEL); }, 30s);
    dialog.ShowModal();
    EXPECT_FALSE(poller.timed_out());
    EXPECT_EQ(queries, std::vector<std::string>{"al"});
    EXPECT_EQ(dialog.text_control()->GetValue(), "Hello @alice ");
    // The caret must end behind the inserted account and its space, ready for typing: "Hello " is
    // 6 characters, "@alice" 6 and the space 1, so position 13.
    EXPECT_EQ(dialog.text_control()->GetInsertionPoint(), 13);
    EXPECT_FALSE(server.peer.requests_to("/api/v2/search").empty());
}

TEST_F(ComposeGui, ScheduleAndPollChecksRefuseWhatTheServerWouldNot) {
    // The zone must be in force before the clock is built, because local_time_point turns a
    // wall-clock time into an instant by the local zone. The offsets expected below, +01:00 and
    // +00:00, depend on it too.
    ScopedVariable zone("TZ", "Europe/London");
    // A summer morning: 09:56 British Summer Time.
    auto clock = std::make_shared<ManualClock>(local_time_point(2026, 9, 20, 9, 56, 0));
    ComposeOptions options = reply_options();
    options.clock = clock;
    ComposeDialog dialog(host, options);
    dialog.schedule_box()->SetValue(true);
    dialog.on_schedule_changed();
    // Picks by label, so the test does not rely on positions in the lists. Index 0 is the date, 1
    // the hour, 2 the minutes and 3 AM or PM. The ASSERT leaves only this lambda: after a missing
    // label the test goes on with the old selection.
    auto choose = [&](int index, const std::string& label) {
        const int at = dialog.schedule_choice(index)->FindString(label);
        ASSERT_NE(at, wxNOT_FOUND) << label;
        dialog.schedule_choice(index)->SetSelection(at);
    };
    // The default: an hour on, rounded up to five minutes.
    EXPECT_EQ(dialog.schedule_choice(1)->GetStringSelection(), "11");
    EXPECT_EQ(dialog.schedule_choice(2)->GetStringSelection(), "00");
    EXPECT_EQ(dialog.schedule_choice(3)->GetStringSelection(), "AM");
    dialog.schedule_choice(0)->SetSelection(0);
    choose(1, "10");
    choose(2, "00");
    try {
        // 10:00 is four minutes after 09:56 and is refused by an exception. The next choice,
        // 10:05, is nine minutes ahead and passes.
        dialog.get_scheduled_at();
        ADD_FAILURE() << "four minutes ahead passed";
    } catch (const ComposeValidationError& error) {
        EXPECT_STREQ(error.what(), "Scheduled posts must be at least five minutes in the future.");
    }
    choose(2, "05");
    EXPECT_EQ(dialog.get_scheduled_at(), "2026-09-20T10:05:00+01:00");
    // After the October change the chosen date's own offset.
    const auto dates = schedule_date_choices(*clock);
    for (std::size_t i = 0; i < dates.size(); ++i)
        if (dates[i].second == "2026-10-30") dialog.schedule_choice(0)->SetSelection(int(i));
    // With the minutes still at 05 this is 12:05 PM, which must come out as hour 12, not 24 or 0.
    // In London the clocks go back on 25 October 2026, so the offset has to be that of the chosen
    // day and not the +01:00 of the clock's own day.
    choose(3, "PM");
    choose(1, "12");
    EXPECT_EQ(dialog.get_scheduled_at(), "2026-10-30T12:05:00+00:00");
    // Thread Mode with a schedule is refused on OK.
    dialog.thread_mode_box()->SetValue(true);
    // The scheduled time is valid by now, so Thread Mode is the one thing left to refuse. Both
    // boxes are cleared afterwards; otherwise this message would come again at the later OK and
    // hide the poll check.
    dialog.on_ok();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "Thread Mode cannot be used with scheduled posts yet.");
    dialog.thread_mode_box()->SetValue(false);
    dialog.schedule_box()->SetValue(false);
    dialog.on_schedule_changed();

    // Media typed, then a poll: the poll hides the media but OK refuses the mix.
    dialog.attach_media_box()->SetValue(true);
    dialog.on_attach_media_changed();
    // A path may be pasted with quotes and a variable in it: the quotes are dropped and $HOME is
    // replaced by its value.
    dialog.media_file_control()->SetValue("\"$HOME/cat.png\"");
    EXPECT_EQ(dialog.get_media_path(), (fs::path(std::getenv("HOME")) / "cat.png").string());
    dialog.poll_box()->SetValue(true);
    dialog.on_poll_changed();
    EXPECT_FALSE(dialog.attach_media_box()->GetValue());
    EXPECT_FALSE(dialog.record_audio_button()->IsEnabled());
    EXPECT_EQ(dialog.get_media_path(), std::nullopt);
    // Traced in order: Red goes in, green is trimmed and goes in, GREEN is refused because case is
    // ignored, Blue and Cyan make four, and Magenta is refused as the fifth. The two refusals
    // bring the prompts from one to three.
    for (const char* option : {"Red", "  green  ", "GREEN", "Blue", "Cyan", "Magenta"}) {
        dialog.poll_option_text()->SetValue(option);
        dialog.on_add_poll_option();
    }
    EXPECT_EQ(dialog.poll_options_list()->GetCount(), 4u);
    EXPECT_EQ(dialog.poll_options_list()->GetString(1), "green");
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[1].first, "Poll option GREEN is already in the list.");
    EXPECT_EQ(prompts.shown[2].first, "This instance allows a maximum of 4 poll options.");
    // The refused option stays in the entry field, so the user's typing is not lost. It also
    // matters to the next call.
    EXPECT_EQ(dialog.poll_option_text()->GetValue(), "Magenta");
    try {
        // Text still in the entry field counts as an option even though Add was not pressed: four
        // in the list and Magenta make five, one too many. Clearing the field leaves the four
        // listed ones.
        dialog.get_poll();
        ADD_FAILURE() << "a fifth option passed";
    } catch (const ComposeValidationError& error) {
        EXPECT_STREQ(error.what(), "This instance allows a maximum of 4 poll options.");
    }
    dialog.poll_option_text()->SetValue("");
    const auto poll = dialog.get_poll();
    ASSERT_TRUE(poll);
    EXPECT_EQ(poll->options, (std::vector<std::string>{"Red", "green", "Blue", "Cyan"}));
    // No duration has been chosen, so this is the default: 86400 seconds, one day.
    EXPECT_EQ(poll->expires_in, 86400);
    dialog.on_ok();
    ASSERT_EQ(prompts.shown.size(), 4u);
    EXPECT_EQ(prompts.shown[3].first, "Polls cannot be combined with media attachments.");
    EXPECT_EQ(prompts.shown[3].second, "QuilmoSocial");
    // Removing the last entry selects the new last one.
    dialog.poll_options_list()->SetSelection(3);
    // Cyan at position 3 was the last entry. Blue at position 2 becomes the last one and takes the
    // selection, so a keyboard user is not left without a place in the list.
    dialog.remove_selected_poll_option();
    EXPECT_EQ(dialog.poll_options_list()->GetSelection(), 2);
    EXPECT_TRUE(log.wait_heard("Removed Cyan", 5s));
}

// The one activation port is fixed: tests that listen on it take turns.
class PortLock {
  public:
    // The file serves only as something to lock and is left in place. If each user deleted it, two
    // processes could hold locks on two different files of the same name. When it can't be opened,
    // fd_ is negative and the test runs without taking a turn.
    PortLock() : fd_(::open("/tmp/quilmo-49731.lock", O_CREAT | O_RDWR, 0666)) {
        // LOCK_EX waits without a time limit until the other holder lets go. The kernel drops the
        // lock with the descriptor, so the destructor needs no unlock call and a crashed test does
        // not leave it held.
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~PortLock() {
        if (fd_ >= 0) ::close(fd_);
    }

  private:
    int fd_;
};

TEST_F(ComposeGui, QuilmoWordGetsTheDraftAndItsReturnLineFillsThePostField) {
    PortLock lock;
    TempDir apps;
    ScopedVariable apps_dir("QUILMO_APPS_DIR", apps.path.c_str());
    // The recorder stands in for QuilmoWord: it reads the draft as QuilmoWord
    // will, deletes it and sends the edited text back over the activation port.
    fs::create_directories(apps.path / "QuilmoWord");
    const fs::path recorder = apps.path / "QuilmoWord" / "QuilmoWord";
    // The script saves what it read as seen.json beside itself and only then deletes the draft, so
    // the test can look at the content later. It sends back the draft's own token with the text
    // plus " café", as raw UTF-8 in one JSON line. Shutting down its sending side marks the end,
    // and the one-byte read waits for the server to deal with the line.
    write_all(recorder,
              "#!/usr/bin/python3\n"
              "import json, os, socket, sys\n"
              "path = sys.argv[sys.argv.index('--social-draft-file') + 1]\n"
              "draft = json.load(open(path, encoding='utf-8-sig'))\n"
              "open(os.path.join(os.path.dirname(sys.argv[0]), 'seen.json'), 'w',"
              " encoding='utf-8').write(json.dumps(draft))\n"
              "os.remove(path)\n"
              "line = json.dumps({'action': 'quilmoword_return', 'token': draft['token'],"
              " 'text': draft['text'] + ' caf\\u00e9'}, ensure_ascii=False) + '\\n'\n"
              "s = socket.create_connection(('127.0.0.1', 49731), timeout=1.5)\n"
              "s.sendall(line.encode('utf-8'))\n"
              "s.shutdown(socket.SHUT_WR)\n"
              "s.recv(1)\n");
    fs::permissions(recorder, fs::perms::owner_all);
    // The server has to listen before the draft is opened, because the recorder connects once and
    // does not try again.
    host->start_activation_server(ACTIVATION_PORT);

    ComposeOptions options = reply_options();
    options.initial_text = "Draft";
    ComposeDialog dialog(host, options);
    dialog.on_edit_in_quilmoword();
    EXPECT_EQ(host->last_error, "");
    EXPECT_TRUE(log.wait_heard("Opened draft in QuilmoWord", 5s));
    ASSERT_TRUE(wait_until([&] { return host->lines_received == 1; }, 20s));
    EXPECT_EQ(dialog.text_control()->GetValue().utf8_string(), "Draft caf\xC3\xA9");
    EXPECT_TRUE(log.wait_heard("Text returned from QuilmoWord", 5s));
    // "Draft", a space and "café" are 5 + 1 + 4 = 10 characters; the é counts once though it takes
    // two bytes. The manual timers have not been advanced, so the returned text must bring the
    // count up to date at once and not after the usual 120 ms.
    EXPECT_EQ(dialog.count_label()->GetLabel(), "Characters: 10 of 500");
    const auto seen = nlohmann::json::parse(read_all(apps.path / "QuilmoWord" / "seen.json"));
    EXPECT_EQ(seen["source"], "QuilmoSocial");
    EXPECT_EQ(seen["title"], "Reply");
    // The draft file was written here and removed by the recorder. is_empty throws if the folder
    // does not exist, so this also requires that the folder was made.
    EXPECT_TRUE(fs::is_empty(dir.path / "Temp"));

    // Another user's line is dropped unread, whatever token it carries.
    if (::geteuid() == 0 && ::access("/usr/sbin/runuser", X_OK) == 0) {
        const std::string line = quilmoword_return_line(seen["token"], "stranger");
        // The connect call is outside the script's try block, so an exit code of 0 shows that the
        // connection was made. Errors after that are expected, as the server may hang up before
        // the line is sent or read.
        const int sent = run_shell("/usr/sbin/runuser -u nobody -- /usr/bin/python3 -c " +
                                   quoted("import socket,sys\n"
                                          "s=socket.create_connection(('127.0.0.1',49731))\n"
                                          "try:\n"
                                          "  s.sendall(sys.argv[1].encode())\n"
                                          "  s.shutdown(socket.SHUT_WR)\n"
                                          "  s.recv(1)\n"
                                          "except OSError:\n"
                                          "  pass\n") +
                                   " " + quoted(line));
        EXPECT_EQ(sent, 0);
        // One connection at a time: once ours is handled, the stranger's was dealt with.
        ASSERT_TRUE(send_activation_request({}, "", ACTIVATION_PORT));
        // The recorder's line was the first and our own request is the second. A count of 2 means
        // that the other user's line was not counted, and the unchanged text shows it was not
        // used, though its token was genuine.
        ASSERT_TRUE(wait_until([&] { return host->lines_received == 2; }, 20s));
        EXPECT_EQ(dialog.text_control()->GetValue().utf8_string(), "Draft caf\xC3\xA9");
    }
}

}  // namespace

namespace {

// ffprobe's view of a file: "<codec> <bit rate> <channels> <seconds>".
struct Probe {
    // Holds ffprobe's format name, which describes the container; for an MP3 file both have the
    // same name.
    std::string codec;
    long bit_rate = 0;
    int channels = 0;
    double seconds = 0;
};

// Runs ffprobe with its output sent to a file in scratch, then reads that file. Output that is not
// JSON, such as an empty file, gives a Probe with its default values, so the caller's expectations
// fail instead of a parse exception ending the test.
Probe probe(const fs::path& file, const fs::path& scratch) {
    const fs::path out = scratch / "probe.json";
    run_shell(
        "ffprobe -v error -show_entries format=format_name,duration:stream=channels,bit_rate "
        "-of json " +
        quoted(file.string()) + " > " + quoted(out.string()));
    const auto json = nlohmann::json::parse(read_all(out), nullptr, false);
    Probe p;
    if (json.is_discarded()) return p;
    p.codec = json["format"].value("format_name", "");
    // ffprobe writes bit rate and duration as strings in its JSON, hence the conversions, but the
    // channel count as a number.
    if (!json["streams"].empty()) p.bit_rate = std::stol(json["streams"][0].value("bit_rate", "0"));
    p.seconds = std::stod(json["format"].value("duration", "0"));
    if (!json["streams"].empty()) p.channels = json["streams"][0].value("channels", 0);
    return p;
}

TEST_F(ComposeGui, ARecordingOfTheDefaultInputBecomesAnMp3WithoutThePause) {
    // The default input is what the Speakers sink plays, and espeak-ng speaks there.
    const fs::path speech = dir.path / "speech.wav";
    ASSERT_EQ(run_shell("espeak-ng -w " + quoted(speech.string()) +
                        " 'This recording is made from what the speakers play. It goes on for a "
                        "while, so that the whole take has speech in it, from the start of the "
                        "recording to its end, and a little longer than that.'"),
              0);
    ASSERT_EQ(run_shell("pactl set-default-source Speakers.monitor"), 0);
    platform::SpawnOptions quiet;
    // A short latency: a null sink run with a long one hands its monitor audio in late bursts.
    platform::ChildProcess player(
        {"paplay", "--latency-msec=20", "--device=Speakers", speech.string()}, quiet);
    // The recording starts once the speech is heard on the sink's monitor.
    {
        // Listens at 8000 Hz in mono, so the 400 samples of one read are 50 ms and 200 reads cover
        // about ten seconds at most. The loop ends early at the first sample louder than 1000. The
        // capture is closed with this block, before the dialog opens its own.
        auto monitor =
            platform::audio()->open_capture("Speakers", true, platform::AudioFormat{8000, 1});
        ASSERT_TRUE(monitor);
        std::vector<int16_t> samples(400);
        int loudest = 0;
        for (int part = 0; part < 200 && loudest <= 1000; ++part) {
            // read takes and returns bytes, while the buffer holds two-byte samples, hence the
            // factor of 2 in both directions.
            const size_t got = monitor->read(samples.data(), samples.size() * 2);
            for (size_t i = 0; i < got / 2; ++i)
                loudest = std::max(loudest, std::abs(int(samples[i])));
        }
        ASSERT_GT(loudest, 1000);
    }
    const fs::path folder = dir.path / "Temp" / "Recordings";
    ComposeOptions options = reply_options();
    options.recording_folder = folder;
    ComposeDialog compose(host, options);
    using Clock = std::chrono::steady_clock;
    Clock::time_point started, paused, resumed, stopped;
    int step = 0;
    Poller drive(
        [&] {
            // The recording dialog is created inside on_record_audio, which does not hand it out,
            // so it is looked for among the open top-level windows on every turn. Until it is
            // modal there is nothing to drive.
            RecordAudioDialog* record = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<RecordAudioDialog*>(w); d && d->IsModal()) record = d;
            if (!record) return false;
            const auto now = Clock::now();
            switch (step) {
                case 0:
                    record->on_start();
                    // Taken after on_start has returned, so the time spent opening the device does
                    // not count as recorded time.
                    started = Clock::now();
                    ++step;
                    EXPECT_TRUE(record->recording()) << record->status();
                    return !record->recording();
                case 1:
                    if (now - started < 1200ms) return false;
                    record->on_pause();
                    paused = Clock::now();
                    ++step;
                    return false;
                case 2:
                    if (now - paused < 800ms) return false;
                    // The same call pauses and resumes: the first one stopped the take, this one
                    // continues it.
                    record->on_pause();
                    resumed = Clock::now();
                    EXPECT_EQ(record->status(), "Recording resumed");
                    ++step;
                    return false;
                case 3:
                    if (now - resumed < 1000ms) return false;
                    record->on_stop();
                    stopped = Clock::now();
                    // Stopping returns while the MP3 is still being made. The next step therefore
                    // polls encoding() and saves only when it has turned false.
                    EXPECT_TRUE(record->encoding());
                    EXPECT_FALSE(record->button(4)->IsEnabled());  // Save waits for the MP3
                    ++step;
                    return false;
                case 4:
                    if (record->encoding()) return false;
                    EXPECT_EQ(record->status(), "Recording stopped");
                    EXPECT_TRUE(record->button(4)->IsEnabled());
                    record->on_save();
                    return true;
            }
            return false;
        },
        [&] {
            // On a timeout every modal dialog is closed, not just the recording one, because a
            // message box on top or the compose code below would otherwise keep the test waiting.
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    d->EndModal(wxID_CANCEL);
        },
        60s);
    // Blocks until the recording dialog closes, so the poller above had to be set up first.
    compose.on_record_audio();
    player.terminate();
    ASSERT_FALSE(drive.timed_out());
    const auto recording = compose.get_recorded_media_path();
    ASSERT_TRUE(recording);
    EXPECT_TRUE(log.wait_heard("Audio attached", 5s));
    EXPECT_EQ(compose.get_media_path(), recording->string());
    EXPECT_EQ(recording->extension(), ".mp3");
    const Probe mp3 = probe(*recording, dir.path);
    EXPECT_EQ(mp3.codec, "mp3");
    EXPECT_EQ(mp3.bit_rate, 128000);
    EXPECT_EQ(mp3.channels, 1);
    // About 1.2 s before the pause and 1.0 s after it should remain, some 2.2 s. Had the 0.8 s
    // pause been recorded, the file would run to about 3.0 s, well outside the 0.3 s allowed
    // below. The measured times are used because a poller's turn can come late.
    const double unpaused =
        std::chrono::duration<double>((paused - started) + (stopped - resumed)).count();
    EXPECT_NEAR(mp3.seconds, unpaused, 0.3);
    // The finished take must be the MP3 alone, with no WAV file left beside it.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".wav") << entry.path();
    // The caller cleans up after a cancelled compose dialog: the MP3 goes.
    compose.cleanup_recorded_media();
    EXPECT_FALSE(fs::exists(*recording));
}

TEST_F(ComposeGui, WithoutFfmpegARecordingDoesNotStartAndLeavesNoFile) {
    TempDir empty;
    const fs::path folder = dir.path / "Recordings";
    // PATH and, below, the apps folder both point at empty directories, so FFmpeg is in neither.
    // Both variables return to their old values when the test ends.
    ScopedVariable path("PATH", empty.path.c_str());
    TempDir apps;
    ScopedVariable apps_dir("QUILMO_APPS_DIR", apps.path.c_str());
    RecordAudioDialog record(host, folder);
    record.on_start();
    EXPECT_FALSE(record.recording());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "FFmpeg was not found, so audio recording cannot start.");
    EXPECT_EQ(record.status(), "FFmpeg was not found, so audio recording cannot start.");
    // is_empty throws on a missing folder, so existence is tested first. Either outcome is
    // accepted: no folder made, or one with nothing in it.
    EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
}

}  // namespace

namespace {

TEST_F(ComposeGui, ADirectMessageTakesTheAccountOfAnEntryAndEnterDoesNotSendWithCtrlEnter) {
    // The recipient is given as a line of an entry, "Author: @bob.test", and the dialog takes the
    // account name out of it, without the @ sign.
    DirectMessageDialog message(host, "Author: @bob.test", 300, true, {}, false, true, &timers);
    EXPECT_EQ(message.username_control()->GetValue(), "bob.test");
    EXPECT_EQ(message.GetTitle(), "Direct Message to @bob.test - 0 of 300 characters");
    EXPECT_EQ(message.count_label()->GetLabel(), "Characters: 0 of 300 to @bob.test");
    int step = 0;
    Poller poller(
        [&] {
            if (!message.IsShown()) return false;
            if (step == 0) {
                if (!message.IsActive() || wxWindow::FindFocus() != message.message_control())
                    return false;
                send_keys("h i Return shift+Return");
                ++step;
                return false;
            }
            if (step == 1) {
                // Enter and Shift+Enter must each add a line break. Waiting for "hi\n\n" shows
                // that both arrived and that neither sent the message; with its two breaks the
                // text counts as 4 characters.
                if (message.message_control()->GetValue() != "hi\n\n") return false;
                timers.advance(120ms);
                EXPECT_EQ(message.GetTitle(), "Direct Message to @bob.test - 4 of 300 characters");
                send_keys("ctrl+Return");
                ++step;
            }
            // The poller never reports success. Ctrl+Enter has to close the dialog by itself with
            // wxID_OK; if it does not, the time limit cancels it and the result of ShowModal fails
            // the check.
            return false;
        },
        [&] { message.EndModal(wxID_CANCEL); }, 20s);
    EXPECT_EQ(message.ShowModal(), wxID_OK);
    EXPECT_EQ(step, 2);
    // The two line breaks that were counted in the title are trimmed from the message itself.
    EXPECT_EQ(message.get_message(), "hi");
    EXPECT_EQ(message.get_username(), "bob.test");

    DirectMessageDialog nobody(host, "", 300, false, {}, false, true, &timers);
    EXPECT_EQ(nobody.GetTitle(), "Direct Message with no recipient - 0 of 300 characters");
    // Text made only of white space counts as none: the spell check refuses it with a prompt, and
    // the message reads as empty.
    nobody.message_control()->SetValue("  \n ");
    nobody.on_spell_check();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "There is no message text to spell check.");
    EXPECT_EQ(nobody.get_message(), "");
}

}  // namespace

namespace {

TEST_F(ComposeGui, AVoteOnAMultiplePollSendsTheChosenPositions) {
    // The last option is a bare number instead of an object with a title. It must keep its place
    // and be shown as "Option 4", since votes are sent by position and a dropped entry would shift
    // the ones behind it.
    const nlohmann::ordered_json poll = {
        {"id", "p1"},
        {"multiple", true},
        {"options", {{{"title", "Tea"}}, {{"title", "Coffee"}}, {{"title", "Water"}}, 7}}};
    PollVoteDialog vote(host, poll);
    ASSERT_EQ(vote.option_controls().size(), 4u);
    for (wxWindow* control : vote.option_controls())
        EXPECT_NE(dynamic_cast<wxCheckBox*>(control), nullptr);
    EXPECT_EQ(vote.option_controls()[3]->GetLabel(), "Option 4");
    // Nothing is ticked yet, so the vote is refused with a prompt. Ticking the first and third
    // boxes then gives the positions 0 and 2, counted from zero.
    vote.on_vote();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "Choose at least one poll option.");
    dynamic_cast<wxCheckBox*>(vote.option_controls()[0])->SetValue(true);
    dynamic_cast<wxCheckBox*>(vote.option_controls()[2])->SetValue(true);
    EXPECT_EQ(vote.selected_choices(), (std::vector<int>{0, 2}));

    MastodonServer server;
    MastodonClient client(server.account());
    client.vote_poll("p1", vote.selected_choices());
    const auto sent = server.peer.requests_to("/api/v1/polls/p1/votes");
    ASSERT_EQ(sent.size(), 1u);
    // Each chosen position is a form field of its own, all under the same name, in the order of
    // the options.
    EXPECT_EQ(sent[0].form,
              (quilmo::testing::MastodonPeer::Fields{{"choices[]", "0"}, {"choices[]", "2"}}));

    // A poll without a "multiple" entry is taken as single choice: radio buttons, with none of
    // them chosen at the start.
    PollVoteDialog single(host, {{"options", {{{"title", "Yes"}}, {{"title", "No"}}}}});
    EXPECT_FALSE(single.multiple());
    EXPECT_NE(dynamic_cast<wxRadioButton*>(single.option_controls()[0]), nullptr);
    EXPECT_TRUE(single.selected_choices().empty());
}

// A single-choice poll is heard with its own options only: the button that
// keeps the group unchosen is no option, counted or read.
// Every option of a single-choice poll, the last too, is read with its own
// place among the options and nothing else counted in.
TEST_F(ComposeGui, ASingleChoicePollIsReadWithItsOwnPositions) {
    // Two lengths are tried, so that a wrong total or a wrong last position shows up in at least
    // one of them.
    const std::vector<std::vector<std::string>> polls = {{"Red", "Green", "Blue"}, {"Yes", "No"}};
    for (const auto& titles : polls) {
        SCOPED_TRACE(titles.front());
        Json options = Json::array();
        for (const auto& title : titles) options.push_back({{"title", title}});
        PollVoteDialog vote(host, {{"options", options}});
        log.mark();
        const std::string of = " of " + std::to_string(titles.size());
        // The reading of each option as the focus comes to it: first as the
        // dialog opens, then after each Down.
        std::vector<std::string> readings;
        Poller poller(
            [&] {
                if (!vote.IsShown()) return false;
                // The focus is forced only before the first reading. Later it has moved on with
                // the Down keys, and forcing it would throw it back to the first option.
                if (readings.empty() &&
                    (!vote.IsActive() || wxWindow::FindFocus() != vote.option_controls()[0])) {
                    force_foreground_window(&vote, vote.option_controls()[0]);
                    return false;
                }
                const std::string& next = titles[readings.size()];
                for (const auto& text : log.read())
                    if (text.find(next + ", radio button") != std::string::npos) {
                        readings.push_back(text);
                        if (readings.size() == titles.size()) {
                            vote.EndModal(wxID_CANCEL);
                            return true;
                        }
                        // The next Down is sent only after the current option has been heard, so a
                        // quick second key can't cut a reading short. The break that follows keeps
                        // another log entry with the same title from being taken as the next
                        // option.
                        send_keys("Down");
                        break;
                    }
                return false;
            },
            [&] { vote.EndModal(wxID_CANCEL); }, 10s);
        vote.ShowModal();
        EXPECT_FALSE(poller.timed_out());
        ASSERT_EQ(readings.size(), titles.size()) << ::testing::PrintToString(log.read());
        // Only the first reading carries the group's name, and it says "not checked", since the
        // focus arrived without a choice being made. The later ones say "checked", because an
        // arrow key in a radio group chooses the button it moves to.
        EXPECT_EQ(readings[0],
                  "Poll options, " + titles[0] + ", radio button, not checked, 1" + of);
        for (size_t i = 1; i < titles.size(); ++i)
            EXPECT_EQ(readings[i],
                      titles[i] + ", radio button, checked, " + std::to_string(i + 1) + of);
        // The last Down leaves the last option chosen: position 2 for the three colours, 1 for Yes
        // and No.
        EXPECT_EQ(vote.selected_choices(), std::vector<int>{int(titles.size()) - 1});
    }
}

}  // namespace
