// The editor's keys and mark commands in the main window itself: keys through xdotool
// reach the text and the commands, and the mark commands' keys open their dialogs and
// say what they did.
#include <chrono>
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <wx/dialog.h>

#include <quilmo/platform/clipboard.h>

#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "word/engine/data_folder.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/word_start.h"
#include "word/window/editor_commands.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/tests/dialog_keys.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
using shell::testing::send_keys;
using shell::testing::wait_until;
using word::testing::in_dialog;

struct MainWindow {
    MainWindow() {
        word::testing::fresh_data_root();
        speaker = make_word_speaker();
        frame = new QuilmoWordFrame({speaker.get(), &clock, 0, [] { return ""; }});
        frame->Show();
        frame->Raise();
    }
    ~MainWindow() {
        if (frame) frame->Destroy();
        shell::testing::pump(50ms);
    }
    bool ready(const std::string& text, long caret) {
        frame->editor()->ChangeValue(wxString::FromUTF8(text));
        frame->editor()->SetFocus();
        frame->editor()->SetInsertionPoint(caret);
        return wait_until(
            [&] { return frame->IsActive() && wxWindow::FindFocus() == frame->editor(); }, 10s);
    }
    std::string text() const { return frame->editor()->GetValue().utf8_string(); }

    std::unique_ptr<shell::Speaker> speaker;
    shell::ManualScheduler clock;
    QuilmoWordFrame* frame = nullptr;
};

TEST(WordMainWindowEditorKeys, TypingEditingAndMarksGoThroughTheWindowsKeys) {
    MainWindow w;
    shell::testing::HeardLog heard;
    ASSERT_TRUE(w.ready("", 0));
    send_keys("a shift+b 1 comma space");
    ASSERT_TRUE(wait_until([&] { return w.text() == "aB1, "; }));

    // A whole line and its break, by Delete.
    ASSERT_TRUE(w.ready("one\ntwo\nthree", 0));
    w.frame->editor()->SetSelection(4, 7);
    send_keys("Delete");
    ASSERT_TRUE(wait_until([&] { return w.text() == "one\nthree"; })) << w.text();
    EXPECT_TRUE(w.frame->dirty());

    // Ctrl+K over an existing bookmark of the same name, then the list finds it again.
    ASSERT_TRUE(w.ready("Title\nIntro\nBody", 6));
    w.frame->settings()["bookmarks"]["untitled"] = nlohmann::ordered_json::parse(
        R"([{"name": "Intro", "position": 0, "line": 1, "full_line": "Title"}])");
    auto naming = in_dialog("Set Bookmark", "i n t r o Return");
    send_keys("ctrl+k");
    ASSERT_TRUE(heard.wait_heard("Bookmark intro set"));
    EXPECT_EQ(w.frame->settings()["bookmarks"]["untitled"].size(), 1u);
    ASSERT_TRUE(w.ready("Above\nTitle\nIntro\nBody", 0));
    auto going = in_dialog("Bookmarks", "Return");
    send_keys("ctrl+shift+g");
    ASSERT_TRUE(heard.wait_heard("Bookmark intro"));
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), 12);

    // F4 on a blank line.
    ASSERT_TRUE(w.ready("Text\n\nMore", 5));
    auto noting = in_dialog("Quilmo Document Note", "N Tab T Tab Return");
    send_keys("F4");
    ASSERT_TRUE(heard.wait_heard("Cannot add a Quilmo Document Note to a blank line"));

    // Ctrl+Delete says the next word when the scheduler's 80 ms have passed.
    ASSERT_TRUE(w.ready("  alpha beta", 0));
    send_keys("ctrl+Delete");
    ASSERT_TRUE(wait_until([&] { return w.text() == "beta"; })) << w.text();
    w.clock.advance(std::chrono::milliseconds(WORD_AFTER_DELETE_DELAY_MS));
    EXPECT_TRUE(heard.wait_heard("beta"));
}

}  // namespace

namespace {

TEST(WordMainWindowEditorKeys, ThePasteOfTheEditorsOwnMenuIsNormalisedToo) {
    MainWindow w;
    ASSERT_TRUE(w.ready("", 0));
    ASSERT_TRUE(
        quilmo::platform::set_clipboard_text("one\r\ntwo\rthree\xE2\x80\xA8"
                                             "four"));
    // The editor's own context menu, and its Paste: the letter goes to the menu
    // only once the menu holds the keyboard.
    send_keys("shift+F10");
    ASSERT_TRUE(wait_until([] { return platform::testing::popup_menu_shown(); }, 10s));
    send_keys("p");
    EXPECT_TRUE(wait_until([&] { return w.text() == "one\ntwo\nthree\nfour"; })) << w.text();
}

}  // namespace

namespace {

// The editor's own Copy puts the text on the clipboard through the toolkit, so this
// very process owns it: the paste must not wait for an answer over X that our own
// blocked main loop cannot give.
TEST(WordMainWindowEditorKeys, TextCopiedInTheEditorPastesAtOnceAndNormalised) {
    MainWindow w;
    ASSERT_TRUE(w.ready("one\xE2\x80\xA8two", 0));
    const auto written = platform::clipboard_sequence_number();
    send_keys("ctrl+a ctrl+c");
    ASSERT_TRUE(wait_until([&] { return platform::clipboard_sequence_number() != written; }));
    std::optional<std::chrono::steady_clock::time_point> pressed;
    const auto note_press = [&](wxKeyEvent& event) {
        if (event.GetKeyCode() == 'V' && event.ControlDown() && !pressed)
            pressed = std::chrono::steady_clock::now();
        event.Skip();
    };
    w.frame->Bind(wxEVT_CHAR_HOOK, note_press);
    // The letter after the paste shows the window answering its keys again.
    send_keys("ctrl+End ctrl+v x");
    // Whatever road the paste takes, the letter comes after it.
    const bool answered = wait_until(
        [&] {
            const std::string now = w.text();
            return !now.empty() && now.back() == 'x';
        },
        20s);
    const auto done = std::chrono::steady_clock::now();
    w.frame->Unbind(wxEVT_CHAR_HOOK, note_press);
    ASSERT_TRUE(answered && pressed) << w.text();
    EXPECT_EQ(w.text(), "one\xE2\x80\xA8twoone\ntwox");
    EXPECT_LT(done - *pressed, platform::testing::scaled(500ms))
        << std::chrono::duration_cast<std::chrono::milliseconds>(done - *pressed).count()
        << " ms from Ctrl+V to the pasted text";
}

}  // namespace
