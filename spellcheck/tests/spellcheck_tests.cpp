/*
 * Checks the spoken spelling of words and the steps that carry corrected text back to the program
 * it came from, with no review or window of its own. The paste-back functions are free functions
 * that reach the desktop through the platform's windows, keyboard and clipboard, so the fixture
 * swaps in fakes before each test and takes them out afterwards. A test arranges the fakes, calls
 * one function, and reads what the fakes recorded.
 */
#include <memory>

#include <gtest/gtest.h>

#include "platform/fake/desktop_fakes.h"
#include "spellcheck/announcements.h"
#include "spellcheck/paste_back.h"

namespace {

using namespace quilmo;
using platform::FakeClipboard;
using platform::FakeKeyboard;
using platform::FakeWindows;

// Letters are separated by spaces and each capital is announced. The accented cases show that
// whole characters are taken, not bytes: "ï" is two bytes in UTF-8 but one letter here. An empty
// word gives an empty string.
TEST(Announcements, SpellTheWordWithCapitals) {
    struct Case {
        const char* word;
        const char* spelled;
    } cases[] = {{"Teh", "Capital T e h"},
                 {"naïve", "n a ï v e"},
                 {"ÉCOLE", "Capital É Capital C Capital O Capital L Capital E"},
                 {"don\u2019t", "d o n \u2019 t"},
                 {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(spellcheck::spelled_out(c.word), c.spelled) << c.word;
    EXPECT_EQ(spellcheck::misspelled_word_announcement("Teh"),
              "Misspelled word Teh, Capital T e h");
}

class PasteBack : public ::testing::Test {
  protected:
    void SetUp() override {
        // Nothing is put in front here, so each test sets the foreground it needs.
        windows->windows[5] = {"Editor", "Editor", 100};
        windows->windows[9] = {"Other", "Other", 200};
        platform::set_windows_for_testing(windows);
        platform::set_keyboard_for_testing(keyboard);
        platform::set_clipboard_for_testing(clipboard);
    }
    // The fakes are installed for the whole process, so they are removed before the next test.
    void TearDown() override {
        platform::set_windows_for_testing(nullptr);
        platform::set_keyboard_for_testing(nullptr);
        platform::set_clipboard_for_testing(nullptr);
    }
    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
    std::shared_ptr<FakeKeyboard> keyboard = std::make_shared<FakeKeyboard>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
};

TEST_F(PasteBack, RestoreBringsBackOnlyAWindowThatStillExists) {
    windows->windows[5].minimised = true;
    // Neither 0, for no window, nor 77, which is not registered, may lead to any call.
    spellcheck::restore_foreground_window(0);
    spellcheck::restore_foreground_window(77);
    EXPECT_TRUE(windows->calls.empty());
    spellcheck::restore_foreground_window(5);
    EXPECT_EQ(windows->calls, (std::vector<std::string>{"restore 5", "activate 5"}));
    EXPECT_EQ(spellcheck::get_foreground_window(), 5u);
}

TEST_F(PasteBack, PasteGoesToTheFocusOfTheNotedWindowWhileItIsInFront) {
    windows->foreground = 5;
    // The paste is addressed to the focused control inside the window, hence "paste 51" below and
    // not "paste 5".
    windows->focus = 51;
    EXPECT_TRUE(spellcheck::send_paste_message(5));
    EXPECT_EQ(keyboard->sent, std::vector<std::string>{"paste 51"});
}

TEST_F(PasteBack, NothingIsPastedIntoAnyOtherWindow) {
    struct Case {
        const char* what;
        spellcheck::WindowHandle originating;
        spellcheck::WindowHandle foreground;
        bool closed;
    } cases[] = {{"another window kept the front", 5, 9, false},
                 {"noted window closed", 5, 9, true},
                 {"no window noted at start", 0, 9, false},
                 {"nothing in front", 5, 0, false}};
    for (const Case& c : cases) {
        windows->foreground = c.foreground;
        if (c.closed) windows->windows.erase(c.originating);
        // Pasting needs a noted window that is itself in front; otherwise the text could land in a
        // program the user did not choose.
        EXPECT_FALSE(spellcheck::send_paste_message(c.originating)) << c.what;
        EXPECT_TRUE(keyboard->sent.empty()) << c.what;
    }
}

TEST_F(PasteBack, FocusedWindowIsZeroWithNothingInFront) {
    windows->focus = 51;
    // The focus of 51 set above does not count while no window is in front.
    EXPECT_EQ(spellcheck::focused_window_for_foreground_thread(), 0u);
    windows->foreground = 9;
    EXPECT_EQ(spellcheck::focused_window_for_foreground_thread(), 51u);
}

TEST_F(PasteBack, ClipboardTextInAndPersistentTextOut) {
    EXPECT_EQ(spellcheck::read_clipboard_text(), "");
    // Outer blanks and the line end have to survive, because this text is later put back in place
    // of the selection.
    clipboard->text = "  Teh cat\r\n";
    EXPECT_EQ(spellcheck::read_clipboard_text(), "  Teh cat\r\n");  // unchanged
    EXPECT_TRUE(spellcheck::write_clipboard_text("The cat"));
    EXPECT_EQ(clipboard->persistent_writes, 1);
    EXPECT_EQ(clipboard->text, "The cat");
    clipboard->accept_writes = false;
    EXPECT_FALSE(spellcheck::write_clipboard_text("x"));
}

}  // namespace
