/*
 * Opens the context help window over a small test frame, by its key, by its menu command and by a
 * direct call, and checks its text, caret, title and focus and what a screen reader says of it.
 * The window is modal, so the call that opens it does not return until it is closed. Each test
 * therefore sets up a Poller first, which works from inside the window's own event loop: it waits
 * for the window, looks or listens, and then closes it. Values recorded there are compared after
 * the window has gone. A last test leaves a help window open on purpose, to see that the dialog
 * script reports it and ends it.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <quilmo/platform/accessibility.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "shell/context_help.h"
#include "shell/foreground.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/shell_test_env.h"
#include "shell/tests/test_records.h"

using quilmo::shell::testing::media_record;
using quilmo::shell::testing::model_record;

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
namespace platform = quilmo::platform;

namespace {

// The variable is there only so that the registration runs during static initialisation, before
// the tests start; GoogleTest owns the environment and deletes it.
const auto* const context_help_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// Gives null when no help window is showing. One that is closed but not yet destroyed may still be
// in the list, so IsShown() is asked as well.
ContextHelpDialog* open_help_dialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<ContextHelpDialog*>(w); d && d->IsShown()) return d;
    return nullptr;
}

// Moves on by one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa".
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct SeenInHelp {
    std::string text;
    // Stays -1 if the window was never looked at, so that a check for a caret at 0 cannot pass by
    // default.
    long caret = -1;
    bool focus_on_text = false;
    std::string title;
    std::string text_name;
};

// Presses Ctrl+Alt+Z on `field`, records what the help window shows once it has
// the focus, and closes it with Escape.
SeenInHelp press_help_key_on(TestFrame& frame, wxWindow* field,
                             const std::string& keys = "ctrl+alt+z") {
    force_foreground_window(frame.frame, field, ForegroundVariant{});
    // The providers in these tests answer by the focused control, so the key may be sent only once
    // the focus has really arrived on field.
    EXPECT_TRUE(
        wait_until([&] { return frame.frame->IsActive() && wxWindow::FindFocus() == field; }));
    SeenInHelp seen;
    bool escape_sent = false;
    Poller poller(
        [&] {
            ContextHelpDialog* dialog = open_help_dialog();
            // Waits for the window to be active and for its text to have the focus; an Escape sent
            // earlier could go to the window behind it.
            if (!dialog || !dialog->IsActive()) return false;
            if (wxWindow::FindFocus() != dialog->help_text_control()) return false;
            // Recorded and closed once only, as a second Escape could reach the frame after the
            // help window has gone.
            if (!escape_sent) {
                seen.text = dialog->help_text_control()->GetValue().utf8_string();
                seen.caret = dialog->help_text_control()->GetInsertionPoint();
                seen.focus_on_text = true;
                seen.title = dialog->GetTitle().utf8_string();
                seen.text_name =
                    platform::accessible_name(dialog->help_text_control()).utf8_string();
                send_keys("Escape");
                escape_sent = true;
            }
            return true;
        },
        [] {
            // The way out if the steps above never succeed: the window is ended directly, since it
            // would otherwise hold the test for good.
            if (ContextHelpDialog* dialog = open_help_dialog()) dialog->EndModal(wxID_CLOSE);
        });
    send_keys(keys);
    // The poller is done as soon as Escape is sent, so the closing of the window is waited for
    // separately.
    EXPECT_TRUE(wait_until([&] { return poller.done() && !open_help_dialog(); }, 15s));
    EXPECT_FALSE(poller.timed_out());
    return seen;
}

TEST(ContextHelpGui, HelpKeyShowsTheFocusedControlsTextAndEscapeReturnsFocus) {
    TestFrame frame("Context Help Test");
    int provider_calls = 0;
    // The frame gets the accelerator as well as the binding below, so that two ways could answer
    // one key press; the count of provider calls then shows that just one did.
    wxAcceleratorEntry entries[] = {context_help_accelerator_entry()};
    frame.frame->SetAcceleratorTable(wxAcceleratorTable(1, entries));
    bind_context_help(
        frame.frame,
        [&] {
            ++provider_calls;
            return wxWindow::FindFocus() == frame.name_field
                       ? std::string("This is the Name field.\nType your name.")
                       : std::string("This is the test window.");
        },
        model_record().context_help);

    const SeenInHelp seen = press_help_key_on(frame, frame.name_field);
    EXPECT_EQ(seen.text,
              "This is the Name field.\nType your name.\n\nPress Escape to close this window.");
    EXPECT_EQ(count(seen.text, HELP_FOOTER), 1);
    EXPECT_EQ(seen.caret, 0);
    EXPECT_EQ(seen.title, "Quilmo Help");
    EXPECT_EQ(seen.text_name, "Help text");
    EXPECT_EQ(provider_calls, 1);  // the key hook took it; the accelerator did not fire too
    // The help window is gone, the window behind it is still open, focus is back.
    EXPECT_TRUE(wait_focus(frame.name_field));
    EXPECT_TRUE(frame.frame->IsShown());

    // Shift does not matter to the model; the provider is asked at the moment of the key.
    const SeenInHelp other = press_help_key_on(frame, frame.other_field, "ctrl+alt+shift+z");
    EXPECT_EQ(other.text, "This is the test window.\n\nPress Escape to close this window.");
    EXPECT_EQ(provider_calls, 2);
}

TEST(ContextHelpGui, ControlWithoutHelpGetsTheDefaultText) {
    TestFrame frame("Context Help Default Test");
    const auto& media = media_record().context_help;
    // The provider returns an empty string for any control but the name field, and that is what
    // brings up the default text. The footer is still added to it.
    bind_context_help(
        frame.frame,
        [&] {
            return wxWindow::FindFocus() == frame.name_field ? std::string("Click Save.")
                                                             : std::string();
        },
        media);
    const SeenInHelp seen = press_help_key_on(frame, frame.other_field);
    EXPECT_EQ(
        seen.text,
        "No specific help is available for this control.\n\nPress Escape to close this window.");
    EXPECT_EQ(seen.caret, 0);
    EXPECT_TRUE(wait_focus(frame.other_field));
}

TEST(ContextHelpGui, CommandOpensTheHelpToo) {
    TestFrame frame("Context Help Command Test");
    int calls = 0;
    bind_context_help(
        frame.frame,
        [&] {
            ++calls;
            return std::string("Command help.");
        },
        model_record().context_help);
    // Must exist before the command is sent: ProcessEvent() handles it at once and comes back only
    // after the help window has closed. For the same reason done() can be checked straight
    // afterwards without a wait.
    Poller closer(
        [] {
            ContextHelpDialog* dialog = open_help_dialog();
            if (!dialog) return false;
            dialog->EndModal(wxID_CLOSE);
            return true;
        },
        {});
    wxCommandEvent command(wxEVT_MENU, CONTEXT_HELP_ID);
    frame.frame->GetEventHandler()->ProcessEvent(command);
    EXPECT_TRUE(closer.done());
    EXPECT_EQ(calls, 1);
    // Asks only whether a provider is bound to the frame; it does not call it.
    EXPECT_TRUE(static_cast<bool>(context_help_provider(frame.frame)));
}

// A help text of several lines is heard line by line with Down, a character with
// Right, and whole from the caret with the screen reader's read-all key.
TEST(ContextHelpGui, ALongHelpIsHeardLineByLine) {
    TestFrame frame("Help Reading Test");
    force_foreground_window(frame.frame, nullptr, ForegroundVariant{});
    HeardLog log;
    ContextHelpVariant v;
    // Without a footer the window holds just the three lines below, so the steps can name
    // everything that is heard.
    v.footer = "";
    const std::string help =
        "Shows what the player is doing.\nPress Space to pause.\nPress Escape to close.";
    // Each pair is a key and what must be heard after it; the empty key stands for the opening. Up
    // leads back to the second line with the caret on its "P", Right moves it to the "r", and
    // reading on from there starts with "ress Space".
    const std::vector<std::pair<const char*, std::string>> steps = {
        {"", "Help text, text, Shows what the player is doing."},
        {"Down", "Press Space to pause."},
        {"Down", "Press Escape to close."},
        {"Up", "Press Space to pause."},
        {"Right", "r"},
        {"KP_Add", "ress Space to pause.\nPress Escape to close."},
    };
    size_t at = 0;
    std::string failure;
    Poller drive(
        [&] {
            // The zero wait keeps the poll from blocking the window's event loop; if the text is
            // not there yet, the next poll looks again.
            if (!log.wait_heard(steps[at].second, 0ms)) return false;
            // Gives surplus speech time to arrive, as the whole list is compared and one extra or
            // repeated text must fail the step.
            log.settle(300ms, 2s);
            auto heard = log.texts();
            std::vector<std::string> want = {steps[at].second};
            if (at == 0) {  // from the window's opening on, which reads the help whole
                const std::string opening = "Quilmo Help, dialog, " + help;
                // Drops what was heard before the window opened. If the opening text never came,
                // this empties the list, and the comparison below fails.
                heard.erase(heard.begin(), std::find(heard.begin(), heard.end(), opening));
                want.insert(want.begin(), opening);
            }
            // Only the first failure is kept, as later steps often go wrong because of it.
            if (heard != want && failure.empty())
                failure = std::string("after ") + steps[at].first + ": " + HeardLog::joined(heard);
            // Set before the next key goes out, so that the next step sees only what that key
            // brings.
            log.mark();
            // After the last step the poller ends here, so steps[at] is not read past its end.
            if (++at == steps.size()) {
                send_keys("Escape");
                return true;
            }
            send_keys(steps[at].first);
            return false;
        },
        [] { end_every_modal_dialog(); }, 30s);
    show_context_help(frame.frame, help, v);
    EXPECT_FALSE(drive.timed_out()) << "at step " << at << ": " << HeardLog::joined(log.texts());
    EXPECT_EQ(failure, "");
}

}  // namespace

namespace {

// A help paragraph wider than the window wraps; the window is heard with all of it,
// not only to the end of the first wrapped line its caret stands on.
TEST(ContextHelpGui, AWrappedHelpIsHeardWholeAsItOpens) {
    TestFrame frame("Help Whole Test");
    force_foreground_window(frame.frame, nullptr, ForegroundVariant{});
    HeardLog log;
    const std::string help =
        "Type the server's name in this field. Press Enter or Space to enter the name and "
        "URL. The list below shows the servers you have entered before, newest first.";
    // Built by the same function that adds the footer, so the check follows the record's wording.
    const std::string shown = with_help_footer(help, model_record().context_help);
    std::string window_heard;
    Poller closer(
        [&] {
            ContextHelpDialog* dialog = open_help_dialog();
            if (!dialog || !dialog->IsActive() ||
                wxWindow::FindFocus() != dialog->help_text_control())
                return false;
            // The window is announced before its field, so once the field has been read the
            // window's text is already in the log.
            auto field_read = [](const std::string& t) {
                return t.rfind("Help text, text", 0) == 0;
            };
            if (!log.wait_heard(field_read, 0ms)) return false;
            for (const std::string& text : log.read())
                if (text.rfind("Quilmo Help, dialog", 0) == 0) window_heard = text;
            send_keys("Escape");
            return true;
        },
        [] {
            if (ContextHelpDialog* dialog = open_help_dialog()) dialog->EndModal(wxID_CLOSE);
        },
        20s);
    show_context_help(frame.frame, help, model_record().context_help);
    EXPECT_FALSE(closer.timed_out()) << HeardLog::joined(log.texts());
    // Compares the whole text, so an announcement that stops at the end of the first wrapped line
    // fails.
    EXPECT_EQ(window_heard, "Quilmo Help, dialog, " + shown) << HeardLog::joined(log.texts());
}

// A help window that a lost key left open, over the step of a dialog's script
// that opened it: nothing in the step can run again until it ends.
void leave_a_help_window_open_over_a_script() {
    // The script's one step opens a help window that nothing closes, so it cannot return by
    // itself. The limit of 2 seconds is what makes show_modal() step in.
    TestFrame frame("Script Test");
    wxDialog outer(frame.frame, wxID_ANY, "Outer");
    new wxTextCtrl(&outer, wxID_ANY);
    show_modal(
        outer, [&] { show_context_help(&outer, "Some help.", model_record().context_help); },
        wxID_CANCEL, 2s);
}

TEST(DialogScriptGui, AWindowLeftOpenOverAStepFailsTheTestAndIsEnded) {
    // Passes only if the call reports exactly one non-fatal failure that contains this text; the
    // failure is caught here and does not fail the test itself.
    EXPECT_NONFATAL_FAILURE(leave_a_help_window_open_over_a_script(),
                            "\"Quilmo Help\" stayed open over step 1 of the dialog script");
    // The report alone is not enough: the window must really be gone, or it would stand in the way
    // of the tests that follow.
    EXPECT_EQ(open_help_dialog(), nullptr);
}

}  // namespace
