/*
 * Tests the confirmation box and the clipboard helpers on a live desktop, with key presses sent to
 * real windows. The confirmation call does not return until its box is answered, so a Poller set
 * up beforehand watches for the box and sends the keys, and the tests then judge the returned
 * answer.
 */
#include <string>

#include <gtest/gtest.h>
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/windows.h>

#include "shell/clipboard.h"
#include "shell/confirmation.h"
#include "shell/foreground.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
namespace platform = quilmo::platform;

namespace {

// Initialised at namespace scope, so the environment is registered before the tests run.
// GoogleTest owns it from then on and deletes it.
const auto* const confirmation_clipboard_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// Answers the question box with `keys` once it is the active window.
bool ask_and_answer(TestFrame& frame, const std::string& keys, const std::string& title) {
    force_foreground_window(frame.frame, nullptr, ForegroundVariant{});
    EXPECT_TRUE(wait_until([&] { return platform::foreground_window() == frame.handle(); }));
    const std::string shown_title = title.empty() ? "Confirm" : title;
    Poller answer(
        [&] {
            // Keys go to the window in front, so nothing is sent until that is the box.
            const auto box = window_titled(shown_title);
            if (box == 0 || platform::foreground_window() != box) return false;
            send_keys(keys);
            return true;
        },
        // Stuck: close it as the desktop would, which must count as No.
        [&] {
            if (const auto box = window_titled(shown_title)) platform::raise_and_activate(box);
            send_keys("Escape");
        });
    const bool answer_yes = confirm_destructive_action("Delete the station Radio One?", title,
                                                       frame.frame, ConfirmationVariant{});
    EXPECT_TRUE(answer.done());
    // The timeout path also ends in No, so without this check a box that never took its keys could
    // pass as a correct No.
    EXPECT_FALSE(answer.timed_out());
    return answer_yes;
}

TEST(ConfirmationGui, YesIsTheDefaultAndTheAnswerIsReturned) {
    TestFrame frame("Confirmation Test");
    EXPECT_TRUE(ask_and_answer(frame, "Return", ""));
    EXPECT_FALSE(ask_and_answer(frame, "Escape", "Delete Station"));
    EXPECT_FALSE(ask_and_answer(frame, "alt+n", ""));  // No, by its mnemonic
}

TEST(ClipboardGui, HelpersRoundTripText) {
    platform::use_wx_clipboard();
    TestFrame frame("Clipboard Test");
    const std::string texts[] = {"plain", "caf\xc3\xa9 \xe2\x80\x94 line one\nline two", ""};
    for (const auto& text : texts) {
        ASSERT_TRUE(set_unicode_clipboard_text(text, ClipboardVariant{}));
        // Each text must come back byte for byte, line break and non-ASCII characters included.
        EXPECT_EQ(read_clipboard_text(), text);
    }
    ASSERT_TRUE(set_unicode_clipboard_text("kept after exit", ClipboardVariant{true}));
    // Polled, so the text may become readable a little after the call returns.
    EXPECT_TRUE(wait_until([] { return read_clipboard_text() == "kept after exit"; }));
}

}  // namespace
