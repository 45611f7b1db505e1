// The player's chapter, jump and sleep-timer dialogs: what they return, their
// typed-number lists, their context help and what the screen reader sees of them.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/tests/test_paths.h"
#include "mediacentre/dialogs/chapter_dialog.h"
#include "mediacentre/dialogs/jump_dialog.h"
#include "mediacentre/dialogs/sleep_timer_dialog.h"
#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/scheduler.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::media;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
using quilmo::platform::testing::CommandResult;
using quilmo::platform::testing::quoted;
using quilmo::platform::testing::run;
using quilmo::shell::ManualScheduler;
using quilmo::shell::Milliseconds;

namespace {

// Creating the environment in an initialiser makes GoogleTest set it up ahead of all tests in the
// program; it also owns and deletes the object.
const auto* const player_dialogs_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new PrivateHome);

// The player window as the dialogs see it: a frame that previews chapter points.
class StandInPlayer : public wxFrame, public ChapterPreviewer {
  public:
    // Shown at once, so the dialogs have a parent that is on screen.
    StandInPlayer() : wxFrame(nullptr, wxID_ANY, "Player Stand-in") { Show(); }
    // Records the position instead of playing it, so a test can tell both that a preview was asked
    // for and at which millisecond.
    void preview_mp3_chapter_position(long long position_ms) override {
        previews.push_back(position_ms);
    }
    std::vector<long long> previews;
};

struct PlayerFixture : ::testing::Test {
    PlayerFixture() {
        print_wx_asserts();
        player = new StandInPlayer;
    }
    // Dialogs made on the stack of a test body are gone before this runs, so the player has no
    // open dialog left. Destroy() may put off the deletion, and the short pump gives the event
    // loop time to carry it out.
    ~PlayerFixture() override {
        player->Destroy();
        pump(20ms);
    }
    StandInPlayer* player = nullptr;
};

// Runs the checker on a shown dialog; exit code 0 means every focusable control is named.
CommandResult check_names(const std::string& title) {
    // Both the script path and the title are quoted for the command line; the titles used here
    // contain spaces.
    return run("/usr/bin/python3 " +
               quoted((quilmo::testing::source_dir() / "tests/e2e/atspi_check.py").string()) +
               " --title " + quoted(title));
}

// Shows the dialog modally, as the player does, and runs `body` once it is on screen
// with `focus` focused, for AT-SPI and help.
void shown_modally(wxDialog& dialog, wxWindow* focus, const std::function<void()>& body) {
    show_modal(dialog, [&] {
        // If the dialog does not appear, the assertion leaves this lambda and `body` is skipped,
        // but the test has still failed.
        ASSERT_TRUE(wait_until([&] { return dialog.IsShownOnScreen(); }, 10s));
        // The result is ignored on purpose: this only gives the dialog time to place its own focus
        // first. SetFocus() then settles it, and the pump lets the focus events through before
        // `body` looks.
        wait_until([&] { return wxWindow::FindFocus() == focus; }, 3s);
        focus->SetFocus();
        pump(50ms);
        body();
    });
}

// Moves the focus before asking, because the help text names the focused control. A dialog without
// a provider yields a marker text, so the comparison fails readably instead of calling an empty
// function.
std::string help_for(wxDialog& dialog, wxWindow* focus) {
    focus->SetFocus();
    pump(30ms);
    auto provider = quilmo::shell::context_help_provider(&dialog);
    return provider ? provider() : std::string("<no help bound>");
}

// Runs `act` from inside the dialog's modal loop; returns the loop's result (-1 when
// `act` left it open).
int run_modal(wxDialog& dialog, std::function<void()> act) {
    // -1 equals neither wxID_OK nor wxID_CANCEL, so a dialog that `act` failed to close cannot
    // pass for one that was answered.
    return show_modal(dialog, std::move(act), -1);
}

// ---- Add MP3 Chapter ----

TEST_F(PlayerFixture, ChapterNudgesWriteBackThePreciseTextAndFollowMoveEarlier) {
    // Starts at zero, the one position from which nothing earlier can be reached, so Move earlier
    // is hidden until the first nudge.
    AddMP3ChapterDialog dialog(player, 0);
    EXPECT_EQ(dialog.GetTitle(), "Add MP3 Chapter");
    EXPECT_EQ(dialog.time_field()->GetValue(), "0:00");
    EXPECT_EQ(dialog.position_ms(), 0);
    EXPECT_FALSE(dialog.earlier_button()->IsShown());
    EXPECT_TRUE(dialog.later_button()->IsShown());

    // One nudge is 200 ms. The field then reads "0.2", with tenths and without a minutes part,
    // while zero itself is written "0:00".
    dialog.nudge(AddMP3ChapterDialog::NUDGE_MS);
    EXPECT_EQ(dialog.time_field()->GetValue(), "0.2");
    EXPECT_EQ(dialog.position_ms(), 200);
    EXPECT_TRUE(dialog.earlier_button()->IsShown());
    dialog.nudge(-AddMP3ChapterDialog::NUDGE_MS);
    EXPECT_EQ(dialog.time_field()->GetValue(), "0:00");
    EXPECT_FALSE(dialog.earlier_button()->IsShown());

    // Crosses the minute downwards: 60000 - 200 = 59800 ms, which is written as "59.8" and not as
    // "0:59.8".
    dialog.set_position_ms(60000);
    dialog.nudge(-AddMP3ChapterDialog::NUDGE_MS);
    EXPECT_EQ(dialog.position_ms(), 59800);
    EXPECT_EQ(dialog.time_field()->GetValue(), "59.8");
}

TEST_F(PlayerFixture, ChapterTimeTextDecidesMoveEarlierAndInvalidTimesAreRefused) {
    AddMP3ChapterDialog dialog(player, 5000);
    // In place before the first edit, so the exact list of boxes compared below also shows that
    // typing an invalid time raises none by itself.
    RecordingPrompts prompts;
    struct Case {
        const char* text;
        std::optional<long long> ms;
    };
    // "1:04:15.5" is 3600 + 240 + 15.5 seconds, or 3855500 ms. Refused are seconds above 59 after
    // a colon, more than three parts, empty parts, negative numbers and plain words.
    const Case cases[] = {{"1:04:15.5", 3855500}, {"23.2", 23200},      {"2:00", 120000},
                          {"1:75", std::nullopt}, {"", std::nullopt},   {"1:2:3:4", std::nullopt},
                          {"abc", std::nullopt},  {"-5", std::nullopt}, {"1::2", std::nullopt}};
    for (const Case& c : cases) {
        dialog.time_field()->SetValue(c.text);  // a user edit: the change handling runs
        EXPECT_EQ(dialog.position_ms(), c.ms) << c.text;
        // Each valid time in the table lies above zero, so here the button's visibility depends on
        // nothing but whether the text can be read.
        EXPECT_EQ(dialog.earlier_button()->IsShown(), c.ms.has_value()) << c.text;
    }

    // With an unreadable time, the nudge and the preview each show one box, leave the typed text
    // alone and send the player nothing.
    dialog.time_field()->SetValue("1:75");
    dialog.nudge(AddMP3ChapterDialog::NUDGE_MS);
    dialog.on_preview();
    std::vector<std::string> boxes;
    for (std::size_t i = 0; i < prompts.shown.size(); ++i) {
        // The boxes must belong to the dialog and not to the player window behind it.
        EXPECT_EQ(prompts.shown_parents[i], &dialog);
        boxes.push_back(prompts.shown[i].second + ": " + prompts.shown[i].first);
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{"Add MP3 Chapter: Type a valid time position.",
                                               "Add MP3 Chapter: Type a valid time position."}));
    EXPECT_EQ(dialog.time_field()->GetValue(), "1:75");
    EXPECT_TRUE(player->previews.empty());

    dialog.time_field()->SetValue("1:04:15.5");
    dialog.on_preview();
    EXPECT_EQ(player->previews, std::vector<long long>{3855500});
}

TEST_F(PlayerFixture, ChapterPreviewWithoutAPlayerOnlyValidates) {
    // A plain frame does not implement ChapterPreviewer. It is declared before the dialog, so it
    // is destroyed after it.
    wxFrame plain(nullptr, wxID_ANY, "Plain parent");
    AddMP3ChapterDialog dialog(&plain, 1000);
    RecordingPrompts boxes;
    // The time is valid and there is no one to preview it, so nothing happens; the unreadable text
    // below still brings up the box.
    dialog.on_preview();
    EXPECT_EQ(boxes.shown.size(), 0u);
    dialog.time_field()->SetValue("x");
    dialog.on_preview();
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// OK does not validate: the title keeps its spaces and an unreadable time comes back as nullopt.
// Whoever opens the dialog has to check position_ms() before using it.
TEST_F(PlayerFixture, ChapterOkReturnsTitleAndTimeUnchecked) {
    AddMP3ChapterDialog dialog(player, 61500);
    EXPECT_EQ(dialog.time_field()->GetValue(), "1:01.5");
    dialog.title_field()->SetValue("  Intro ");
    dialog.time_field()->SetValue("nonsense");
    const int result = run_modal(dialog, [&] {
        // Sends the dialog the event that the OK button would send, which avoids depending on
        // focus or real keys.
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog.GetEventHandler()->ProcessEvent(ok);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.title_field()->GetValue(), "  Intro ");
    EXPECT_EQ(dialog.position_ms(), std::nullopt);
}

TEST_F(PlayerFixture, ChapterControlsAreNamedAndHelpDescribesThem) {
    AddMP3ChapterDialog dialog(player, 30000);
    shown_modally(dialog, dialog.title_field(), [&] {
        const CommandResult names = check_names("Add MP3 Chapter");
        EXPECT_EQ(names.exit_code, 0) << names.output;

        const std::string help = help_for(dialog, dialog.time_field());
        // rfind with start position 0 can match only at the very beginning, so a result of 0 means
        // "starts with". The later checks use find, as their sentences may stand anywhere.
        EXPECT_EQ(help.rfind("This is the Add MP3 Chapter dialog. Use this dialog to create an MP3 "
                             "chapter at a precise time position.\n\n",
                             0),
                  0u)
            << help;
        EXPECT_NE(help.find("The time can include tenths of a second, such as 23.2 or 1:04:15.5."),
                  std::string::npos);
        EXPECT_NE(help.find("Enter on OK writes the chapter.\nEscape closes this window."),
                  std::string::npos);
        EXPECT_NE(help.find("Focus is in the Time position edit field."), std::string::npos)
            << help;
        EXPECT_NE(
            help_for(dialog, dialog.later_button()).find("Focus is on the Move later button."),
            std::string::npos);
    });
}

// ---- Jump to Time ----

TEST_F(PlayerFixture, JumpStartsAtTheCurrentPositionCappedPerList) {
    struct Case {
        long long ms;
        int h, m, s;
        long long result;
    };
    // Milliseconds are cut off, not rounded: 3723999 gives 1:02:03. At 100:05:07 only the hours
    // are capped, to 99, while minutes and seconds stay, hence the 307 seconds in the result.
    // Negative positions count as zero.
    const Case cases[] = {
        {3723000, 1, 2, 3, 3723000},
        {3723999, 1, 2, 3, 3723000},
        {(100LL * 3600 + 5 * 60 + 7) * 1000, 99, 5, 7, (99LL * 3600 + 307) * 1000},
        {-5000, 0, 0, 0, 0},
        {0, 0, 0, 0, 0}};
    // Declared ahead of the dialogs that are handed its address, so it outlives each of them.
    ManualScheduler scheduler;
    for (const Case& c : cases) {
        JumpToTimeDialog dialog(player, c.ms, &scheduler);
        EXPECT_EQ(dialog.hours_list()->GetSelection(), c.h) << c.ms;
        EXPECT_EQ(dialog.minutes_list()->GetSelection(), c.m) << c.ms;
        EXPECT_EQ(dialog.seconds_list()->GetSelection(), c.s) << c.ms;
        EXPECT_EQ(dialog.milliseconds(), c.result) << c.ms;
        EXPECT_EQ(dialog.hours_list()->GetCount(), 100u);
        EXPECT_EQ(dialog.minutes_list()->GetCount(), 60u);
    }
}

TEST_F(PlayerFixture, JumpTypedDigitsMakeTwoDigitNumbersWithinTheListsMaximum) {
    ManualScheduler scheduler;
    JumpToTimeDialog dialog(player, 0, &scheduler);
    // Each step: list, key, selection afterwards; "wait" moves the clock past the buffer.
    auto type = [&](wxListBox* list, const std::string& keys) {
        // Collects the selection after each digit, so the expected lists show how a number builds
        // up and not just where it ends.
        std::vector<int> seen;
        for (char k : keys) {
            if (k == ' ') {
                // A blank in the key string stands for a pause just longer than the digit buffer,
                // so the next digit starts a new number.
                scheduler.advance(Milliseconds(JumpToTimeDialog::DIGIT_BUFFER_MS + 1));
                continue;
            }
            // True means the dialog used the key itself; false would leave it to the list.
            EXPECT_TRUE(dialog.on_list_key(list, k));
            scheduler.advance(Milliseconds(100));
            seen.push_back(list->GetSelection());
        }
        // Empties the buffer before the next call, so that calls on the same list do not run into
        // each other.
        scheduler.advance(Milliseconds(JumpToTimeDialog::DIGIT_BUFFER_MS + 1));
        return seen;
    };
    EXPECT_EQ(type(dialog.hours_list(), "99"), (std::vector<int>{9, 99}));
    EXPECT_EQ(type(dialog.minutes_list(), "45"), (std::vector<int>{4, 45}));
    // 75 is beyond the last minute, 59, so the second digit does not join the first but starts
    // again and selects 5. "60" on the seconds ends at 0 in the same way.
    EXPECT_EQ(type(dialog.minutes_list(), "75"), (std::vector<int>{7, 5}));
    EXPECT_EQ(type(dialog.seconds_list(), "60"), (std::vector<int>{6, 0}));
    EXPECT_EQ(type(dialog.seconds_list(), "05"), (std::vector<int>{0, 5}));
    // After 12 the third digit starts a new number, since 123 has no place in a list that ends at
    // 99.
    EXPECT_EQ(type(dialog.hours_list(), "123"), (std::vector<int>{1, 12, 3}));
    EXPECT_EQ(type(dialog.hours_list(), "4 5"), (std::vector<int>{4, 5}));
    // Keypad digits count; other keys are left to the list.
    EXPECT_TRUE(dialog.on_list_key(dialog.seconds_list(), WXK_NUMPAD7));
    EXPECT_EQ(dialog.seconds_list()->GetSelection(), 7);
    EXPECT_FALSE(dialog.on_list_key(dialog.seconds_list(), 'a'));
    EXPECT_FALSE(dialog.on_list_key(dialog.seconds_list(), WXK_DOWN));
    // Adds up what the earlier steps left behind: hours 5 from "4 5", minutes 5 from "75" and
    // seconds 7 from the keypad.
    EXPECT_EQ(dialog.milliseconds(), (5LL * 3600 + 5 * 60 + 7) * 1000);
}

TEST_F(PlayerFixture, JumpBufferKeepsTheLatestDigitFor900MsAndLateClearsAreHarmless) {
    ManualScheduler scheduler;
    {
        // The block destroys the dialog before the clock moves on. The 3 and the 4 are typed with
        // no advance after them, so their clears are still waiting at that point.
        JumpToTimeDialog dialog(player, 0, &scheduler);
        wxListBox* hours = dialog.hours_list();
        dialog.on_list_key(hours, '1');
        // On the clock: 1 at 0 ms, 2 at 800 ms, the check at 1000 ms, which is past the first
        // digit's 900 ms, and 3 at 1800 ms, which is past the second's.
        scheduler.advance(Milliseconds(800));
        dialog.on_list_key(hours, '2');  // 12: the first digit's clear must not empty it
        scheduler.advance(Milliseconds(200));
        EXPECT_EQ(hours->GetSelection(), 12);
        scheduler.advance(Milliseconds(800));  // 1000 ms after the second digit: cleared
        dialog.on_list_key(hours, '3');
        EXPECT_EQ(hours->GetSelection(), 3);
        dialog.on_list_key(hours, '4');
        EXPECT_EQ(hours->GetSelection(), 34);
    }
    scheduler.advance(Milliseconds(2000));  // the dialog is gone: its clears do nothing
}

TEST_F(PlayerFixture, JumpEnterOnAListAcceptsAndEscapeCancels) {
    ManualScheduler scheduler;
    // Real keys: GTK's list makes Enter a double-click before any key handler runs.
    for (int which = 0; which < 3; ++which) {
        JumpToTimeDialog dialog(player, 3723000, &scheduler);
        wxListBox* lists[] = {dialog.hours_list(), dialog.minutes_list(), dialog.seconds_list()};
        // The middle list gets the keypad's Enter and the other two the main one, so both keys are
        // covered without a second loop.
        const char* key = which == 1 ? "KP_Enter" : "Return";
        bool sent = false;
        // Polls on after the key, so a key that does nothing ends in a time-out.
        Poller poller(
            [&] {
                if (!dialog.IsModal() || sent) return false;
                // Set before the wait for focus, so that any poll arriving during that wait
                // returns at once and the key is sent a single time.
                sent = true;
                quilmo::shell::force_foreground_window(&dialog, lists[which],
                                                       quilmo::shell::ForegroundVariant{});
                EXPECT_TRUE(wait_focus(lists[which], 5s));
                send_keys(key);
                return false;
            },
            [&] { dialog.EndModal(-1); });
        const int result = dialog.ShowModal();
        // A time-out ends the dialog with -1, so a key that was ignored shows up here as a wrong
        // result.
        EXPECT_EQ(result, wxID_OK) << key << " on list " << which;
        EXPECT_EQ(dialog.milliseconds(), 3723000);
    }
    JumpToTimeDialog dialog(player, 0, &scheduler);
    const int result = run_modal(dialog, [&] {
        quilmo::shell::force_foreground_window(&dialog, nullptr,
                                               quilmo::shell::ForegroundVariant{});
        wait_until([&] { return dialog.IsActive(); });
        send_keys("Escape");
        // Stays until Escape has ended the modal state. Returning sooner would let run_modal close
        // the dialog with -1 before the key took effect.
        EXPECT_TRUE(wait_until([&] { return !dialog.IsModal(); }, 10s));
    });
    EXPECT_EQ(result, wxID_CANCEL);
}

TEST_F(PlayerFixture, JumpListsAreNamedAndHelpDescribesThem) {
    ManualScheduler scheduler;
    JumpToTimeDialog dialog(player, 0, &scheduler);
    shown_modally(dialog, dialog.hours_list(), [&] {
        const CommandResult names = check_names("Jump to Time");
        EXPECT_EQ(names.exit_code, 0) << names.output;
        const std::string help = help_for(dialog, dialog.minutes_list());
        EXPECT_EQ(
            help.rfind("This is the Jump to Time dialog. Choose hours, minutes, and seconds for "
                       "the position you want to move to.\n\nEnter on a list accepts the "
                       "time.",
                       0),
            0u)
            << help;
        EXPECT_NE(help.find("Focus is in the Minutes list."), std::string::npos) << help;
    });
}

// Two modal dialogs are stacked here: the help window opens over the jump dialog, and the poller
// has to keep running in both loops to read the one and then close the other.
TEST_F(PlayerFixture, HelpKeyOverAModalDialogShowsItsHelpWindow) {
    ManualScheduler scheduler;
    JumpToTimeDialog dialog(player, 0, &scheduler);
    std::string seen;
    // Start sends the help key, HelpAsked looks for the help window, and HelpRead closes the jump
    // dialog. Each move needs at least one more poll, which leaves the event loop time to act.
    enum { Start, HelpAsked, HelpRead } state = Start;
    Poller poller(
        [&] {
            if (!dialog.IsModal()) return false;
            if (state == Start) {
                quilmo::shell::force_foreground_window(&dialog, dialog.seconds_list(),
                                                       quilmo::shell::ForegroundVariant{});
                // Without focus on the list the state stays at Start and the next poll tries
                // again; the help text is expected to name this very list.
                if (!wait_focus(dialog.seconds_list(), 3s)) return false;
                send_keys("ctrl+alt+z");
                state = HelpAsked;
                return false;
            }
            if (state == HelpAsked) {
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* help = dynamic_cast<quilmo::shell::ContextHelpDialog*>(w);
                        help && help->IsModal()) {
                        // The text is copied out before EndModal(), as the window need not exist
                        // once its loop has ended.
                        seen = help->help_text_control()->GetValue().utf8_string();
                        help->EndModal(wxID_CLOSE);
                        state = HelpRead;
                    }
                return false;
            }
            // Reached on a later poll than the one that ended the help window, so the inner loop
            // is asked to finish before the outer one.
            dialog.EndModal(wxID_CANCEL);
            return true;
        },
        [&] {
            // On a time-out the help window may be open over the jump dialog, so every modal
            // dialog is ended; closing just the lower one would leave the upper loop running.
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) d->EndModal(-1);
        },
        15s);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(seen.rfind("This is the Jump to Time dialog. Choose hours", 0), 0u) << seen;
    EXPECT_NE(seen.find("Focus is in the Seconds list."), std::string::npos) << seen;
    EXPECT_NE(seen.find("\n\nPress Escape to close this window."), std::string::npos) << seen;
}

// ---- Sleep Timer ----

TEST_F(PlayerFixture, SleepTimerStartsOnTheArmedEntryAndReturnsItsMinutes) {
    struct Case {
        int current;
        const char* shown;
    };
    // Zero, a negative number and 20, which is not among the choices, all fall back to "Off"
    // rather than to the nearest entry.
    const Case cases[] = {
        {0, "Off"}, {-3, "Off"}, {20, "Off"}, {45, "45 minutes"}, {120, "120 minutes"}};
    for (const Case& c : cases) {
        SleepTimerDialog dialog(player, c.current);
        EXPECT_EQ(dialog.minutes_choice()->GetStringSelection(), c.shown) << c.current;
    }
    SleepTimerDialog dialog(player, 30);
    EXPECT_EQ(dialog.minutes_choice()->GetCount(), 9u);
    // Minutes by list position; "Off" is first and counts as 0.
    const int expected[] = {0, 5, 10, 15, 30, 45, 60, 90, 120};
    for (unsigned i = 0; i < 9; ++i) {
        dialog.minutes_choice()->SetSelection(static_cast<int>(i));
        EXPECT_EQ(dialog.minutes(), expected[i]) << i;
    }
    // With nothing selected the result is the same as for "Off", so a caller does not have to
    // handle wxNOT_FOUND.
    dialog.minutes_choice()->SetSelection(wxNOT_FOUND);
    EXPECT_EQ(dialog.minutes(), 0);
}

TEST_F(PlayerFixture, SleepTimerEnterAcceptsOtherKeysGoOn) {
    SleepTimerDialog dialog(player, 45);
    EXPECT_FALSE(dialog.on_minutes_key(WXK_DOWN));
    EXPECT_FALSE(dialog.on_minutes_key('5'));
    // Called from inside the modal loop, because accepting ends that loop; the two ignored keys
    // above can be tried without one.
    EXPECT_EQ(run_modal(dialog, [&] { dialog.on_minutes_key(WXK_NUMPAD_ENTER); }), wxID_OK);
    EXPECT_EQ(dialog.minutes(), 45);
}

TEST_F(PlayerFixture, SleepTimerChoiceIsNamedAndHelpDescribesIt) {
    SleepTimerDialog dialog(player, 0);
    shown_modally(dialog, dialog.minutes_choice(), [&] {
        const CommandResult names = check_names("Sleep Timer");
        EXPECT_EQ(names.exit_code, 0) << names.output;
        const std::string help = help_for(dialog, dialog.minutes_choice());
        // Here the focus sentence follows the description directly, with no blank line between, so
        // a single starts-with check covers both.
        EXPECT_EQ(help.rfind("This is the Sleep Timer dialog. Choose how long playback should "
                             "continue before the sleep timer stops it. Focus is in the Stop "
                             "playback after combo box.",
                             0),
                  0u)
            << help;
    });
}

}  // namespace
