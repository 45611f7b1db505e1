// The review window and the Options dialog on a real display, with the prompts,
// the Options run, speech, clipboard, windows and keys replaced, and the review's
// delays on the manual scheduler.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <quilmo/platform/accessibility.h>

#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/spell_session.h"
#include "shell/tests/recording_prompts.h"
#include "spellcheck/options_dialog.h"
#include "spellcheck/spell_check_frame.h"
#include "spellcheck/tests/test_desk.h"

namespace fs = std::filesystem;
using namespace quilmo;
using spellcheck::SpellCheckFrame;

namespace {

// Handles the events queued so far (window deletions, focus, layout).
void pump() {
    // Handling one event can queue others, as when a destroyed window's deletion is put off to
    // idle time, so one pass would not be enough.
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

// Pumps until `done`, for what the toolkit and the window manager do in their own time.
template <typename Done>
bool pump_until(Done done) {
    // The steady clock is not moved by changes to the system time, so the limit is a true five
    // seconds. A condition that holds at once returns without pumping, and one that comes true in
    // the last pump still counts, since it is tested before the time is.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pump();
        // Gives the window manager time to act and keeps the wait from taking a whole processor
        // core.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Speech that appends each text to a list owned by the test. The list is held by plain pointer, so
// it has to outlive the speaker. It reports success for every text and ignores the second
// argument.
struct Spoken : shell::SpeechOutput {
    std::vector<std::string>* texts;
    explicit Spoken(std::vector<std::string>* t) : texts(t) {}
    bool speak(std::string_view text, bool) override {
        texts->emplace_back(text);
        return true;
    }
};

using Shown = std::pair<std::string, std::string>;  // (text, title)

// Opens a real SpellCheckFrame whose Options run, speech and delays are under the test's control.
// Each test calls open(), acts through the frame's handlers, and reads the result from the
// controls and the recorders.
class ReviewTest : public ::testing::Test {
  protected:
    // Destroy() only schedules the deletion of a frame, so events are pumped until the weak
    // reference empties. The frame has to be gone before the fixture's members are, because its
    // hooks point at them. Tests that closed the window themselves arrive here with an empty
    // reference.
    void TearDown() override {
        if (frame) frame->Destroy();
        pump_until([this] { return !frame; });
    }

    SpellCheckFrame* open(const std::string& text) {
        spellcheck::SpellCheckHooks hooks;
        // Answers the Options dialog without showing it modally. The options member is looked up
        // at the moment of the call, so a test can set it after open(); while it is unset, the
        // dialog counts as cancelled.
        hooks.run_options = [this](spellcheck::OptionsDialog& dialog) {
            return options ? options(dialog) : wxID_CANCEL;
        };
        hooks.make_speech_output = [this] { return std::make_unique<Spoken>(&spoken); };
        hooks.scheduler = &scheduler;
        // 5 is the noted window, the one that TestDesk registers with the fake windows.
        frame = new SpellCheckFrame(text, data, 5, hooks);
        frame->Show();
        // Lets the window come up before the posted first issue is run.
        pump();
        scheduler.run_posted();  // the first issue, after the event loop has started
        pump();
        // Null if the review has already closed and deleted its window, as it can when the text
        // has no misspellings.
        return frame.get();
    }
    std::string text() const { return frame->session()->text(); }

    // Declared first because the references and the data path below are built from it; it is also
    // destroyed last, after everything that uses its fakes.
    spellcheck::testing::TestDesk desk;
    const fs::path& root = desk.root;
    // Has to match the QUILMO_DATA_ROOT that TestDesk sets, with the program's own folder inside
    // it.
    const fs::path data = root / "QuilmoData" / "QuilmoSpellCheck";
    std::shared_ptr<platform::FakeWindows>& windows = desk.windows;
    std::shared_ptr<platform::FakeKeyboard>& keyboard = desk.keyboard;
    std::shared_ptr<platform::FakeClipboard>& clipboard = desk.clipboard;
    shell::ManualScheduler scheduler;
    // Becomes null when the frame is deleted. wxWidgets owns and deletes the frame, so a plain
    // pointer would dangle, and the tests use the change to null to see that the window closed.
    wxWeakRef<SpellCheckFrame> frame;
    shell::testing::RecordingPrompts prompts;
    const std::vector<Shown>& shown = prompts.shown;
    std::vector<std::string> spoken;
    std::function<int(spellcheck::OptionsDialog&)> options;
};

TEST_F(ReviewTest, WindowNamesEveryControlAndShowsTheFirstIssue) {
    SpellCheckFrame* f = open("Teh cat sat.");
    EXPECT_EQ(f->GetTitle(), "Quilmo Spell Check");
    // The window manager's frame comes on top of the 760 by 420, once it has mapped
    // the window (later on a busy desktop).
    pump_until([f] { return f->GetSize().GetWidth() >= 740; });
    // Leaves room for the window manager's borders: 740 to 780 wide, and 380 to 460 high for a
    // title bar.
    EXPECT_NEAR(f->GetSize().GetWidth(), 760, 20);
    EXPECT_NEAR(f->GetSize().GetHeight(), 420, 40);
    std::pair<wxWindow*, const char*> named[] = {{f->word_field(), "Misspelled word"},
                                                 {f->context_field(), "Context"},
                                                 {f->suggestions_list(), "Suggestions"},
                                                 {f->replacement_field(), "Replacement"},
                                                 {f->change_button(), "Change"},
                                                 {f->change_all_button(), "Change All"},
                                                 {f->ignore_button(), "Ignore"},
                                                 {f->ignore_all_button(), "Ignore All"},
                                                 {f->add_button(), "Add"},
                                                 {f->finish_button(), "Finish"},
                                                 {f->cancel_button(), "Cancel"}};
    for (auto [control, name] : named) EXPECT_EQ(platform::accessible_name(control), name);

    EXPECT_EQ(f->word_field()->GetValue(), "Teh");
    EXPECT_EQ(f->context_field()->GetValue(), "Teh cat sat.");
    ASSERT_GT(f->suggestions_list()->GetCount(), 0u);
    EXPECT_EQ(f->suggestions_list()->GetSelection(), 0);
    // The first suggestion is already selected and copied into the field, so Change can be used
    // straight away.
    EXPECT_EQ(f->replacement_field()->GetValue(), f->suggestions_list()->GetString(0));
    EXPECT_TRUE(f->seen_an_issue());
    EXPECT_TRUE(f->activation_scheduled());
    EXPECT_EQ(spoken.at(0), "Misspelled word Teh, Capital T e h");
}

TEST_F(ReviewTest, BlankReplacementChangesTheWordToItself) {
    SpellCheckFrame* f = open("Teh cat, zzqxv.");
    // ChangeValue sets the text without sending a text event, which SetValue would do.
    f->replacement_field()->ChangeValue("   ");
    EXPECT_EQ(f->selected_replacement(), "Teh");
    f->on_change();
    EXPECT_EQ(text(), "Teh cat, zzqxv.");
    // The text is the same as before, yet the review has moved on, so a word changed to itself is
    // not offered again.
    EXPECT_EQ(f->word_field()->GetValue(), "zzqxv");
}

TEST_F(ReviewTest, DeleteIgnoresAndEscapeCancelsWithoutTouchingTheClipboard) {
    SpellCheckFrame* f = open("Teh cat, zzqxv.");
    // Delete would normally edit the text in this field; the review still takes it as Ignore.
    f->replacement_field()->SetFocus();
    // The key event is built by hand and passed straight to the handler, so the test does not
    // depend on the desktop giving the window the keyboard.
    wxKeyEvent del(wxEVT_CHAR_HOOK);
    del.m_keyCode = WXK_DELETE;
    f->on_key(del);
    EXPECT_EQ(f->word_field()->GetValue(), "zzqxv");
    EXPECT_EQ(text(), "Teh cat, zzqxv.");
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    f->on_key(escape);
    // The window goes without a finish, so there is neither a clipboard write nor a paste.
    EXPECT_TRUE(pump_until([this] { return !frame; }));
    EXPECT_EQ(clipboard->persistent_writes, 0);
    EXPECT_TRUE(keyboard->sent.empty());
}

TEST_F(ReviewTest, FinishCopiesSavesAndPastesIntoTheNotedWindowAfterTheDelays) {
    SpellCheckFrame* f = open("Teh cat sat on teh mat.");
    f->replacement_field()->ChangeValue("The");
    // Both misspellings take the field's text, which leaves none and so starts the finish.
    f->on_change_all();
    EXPECT_EQ(clipboard->text, "The cat sat on The mat.");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              Shown("Spell check is complete, the selected text will be replaced when you press "
                    "Enter.",
                    "Spell Check Complete"));
    EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Information);
    // The message comes up while the review window is still there to be its parent; the window is
    // hidden only afterwards.
    EXPECT_EQ(prompts.shown_parents[0], f);
    EXPECT_TRUE(prompts.shown_options[0].foreground.has_value());
    EXPECT_FALSE(f->IsShown());
    EXPECT_TRUE(fs::exists(data / "settings.json"));
    // The real frame may also activate itself through the same fake, so only calls for window 5
    // are compared.
    auto noted_window_calls = [this] {
        std::vector<std::string> calls;
        for (const std::string& call : windows->calls)
            if (call.size() > 2 && call.compare(call.size() - 2, 2, " 5") == 0)
                calls.push_back(call);
        return calls;
    };
    scheduler.advance(shell::Milliseconds(1199));
    EXPECT_TRUE(noted_window_calls().empty());  // not before 1200 ms
    scheduler.advance(shell::Milliseconds(1));
    EXPECT_EQ(noted_window_calls(), (std::vector<std::string>{"restore 5", "activate 5"}));
    scheduler.advance(shell::Milliseconds(449));
    EXPECT_TRUE(keyboard->sent.empty());  // not before another 450 ms
    scheduler.advance(shell::Milliseconds(1));
    EXPECT_EQ(keyboard->sent, std::vector<std::string>{"paste 5"});
    EXPECT_TRUE(pump_until([this] { return !frame; }));
}

TEST_F(ReviewTest, NothingIsPastedWhenTheNotedWindowHasGone) {
    SpellCheckFrame* f = open("Teh cat.");
    scheduler.advance(shell::Milliseconds(350));  // the window's own activations are done
    // From here the fake answers as if the user had closed the editor during the review.
    windows->windows.erase(5);
    f->on_finish();
    // Covers both waits, 1200 ms before the restore and 450 ms before the paste.
    scheduler.advance(shell::Milliseconds(1650));
    EXPECT_TRUE(pump_until([this] { return !frame; }));
    EXPECT_TRUE(keyboard->sent.empty());
    EXPECT_EQ(clipboard->text, "Teh cat.");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], Shown(spellcheck::NOT_PASTED_MESSAGE, "Spell Check Complete"));
    EXPECT_EQ(prompts.shown_parents[1], nullptr);  // the review window is hidden by then
    EXPECT_TRUE(prompts.shown_options[1].foreground.has_value());
}

TEST_F(ReviewTest, ClipboardRefusalKeepsTheReviewOpen) {
    SpellCheckFrame* f = open("Teh cat.");
    clipboard->accept_writes = false;
    f->on_finish();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              Shown("The corrected text could not be copied to the clipboard.", "Clipboard Error"));
    EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Error);
    EXPECT_EQ(prompts.shown_parents[0], f);
    EXPECT_FALSE(prompts.shown_options[0].foreground.has_value());
    // The user loses no work: the window stays up and the review can go on or be finished again.
    EXPECT_TRUE(f->IsShown());
    EXPECT_FALSE(f->finishing());
}

TEST_F(ReviewTest, NoMisspellingsEndsWithoutClipboardOrPaste) {
    clipboard->text = "The cat.";
    // The returned pointer is left unused, since the window may be gone by the time open()
    // returns.
    open("The cat.");
    EXPECT_TRUE(pump_until([this] { return !frame; }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], Shown("No spelling errors were found.", "Spell Check Complete"));
    EXPECT_TRUE(prompts.shown_options[0].foreground.has_value());
    EXPECT_EQ(clipboard->persistent_writes, 0);
    EXPECT_TRUE(keyboard->sent.empty());
}

TEST_F(ReviewTest, DictionaryChangeRestartsAtTheBeginningAndIsSaved) {
    SpellCheckFrame* f = open("colour color teh");
    // LANG is en_GB in TestDesk, so "colour" is accepted and "color" is the first issue.
    ASSERT_EQ(f->word_field()->GetValue(), "color");
    f->on_ignore_all();
    ASSERT_EQ(f->word_field()->GetValue(), "teh");
    options = [](spellcheck::OptionsDialog& dialog) {
        // Plays the user choosing a dictionary; returning wxID_OK makes the frame take over what
        // the dialog holds.
        dialog.dictionary_box()->SetValue("en_US");
        return wxID_OK;
    };
    f->on_options();
    // Under en_US the first word is now the wrong one. Going on from "teh", where the review
    // stood, would have missed it, so the change has to restart from the beginning.
    EXPECT_EQ(f->word_field()->GetValue(), "colour");
    // Opened as binary so the bytes are compared just as stored: CRLF line ends, two spaces of
    // indent and no line end after the last brace.
    std::ifstream in(data / "settings.json", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, "{\r\n  \"language\": \"en_US\"\r\n}");
    EXPECT_NE(std::find(spoken.begin(), spoken.end(), "Dictionary changed"), spoken.end());
}

TEST_F(ReviewTest, MovingTheDataIntoItselfIsRefusedWithTheReason) {
    SpellCheckFrame* f = open("teh");
    // Agrees to the confirmation, so the refusal below comes from the move itself and not from the
    // user's answer.
    prompts.answer_all(true);
    options = [this](spellcheck::OptionsDialog& dialog) {
        // The typed folder is inside the current data folder, so the resolved target is too, and
        // copying the data there would mean copying a folder into itself.
        dialog.location_field()->SetValue(wxString::FromUTF8((data / "inner").string()));
        return wxID_OK;
    };
    f->on_options();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0],
              Shown("Change data location to " +
                        (data / "inner" / "QuilmoData" / "QuilmoSpellCheck").string() +
                        "? Existing data will be copied there. Old data will not be deleted.",
                    "Confirm Data Location"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second, "Error");
    // rfind with position 0 looks only at the start of the string, so this tests the opening words
    // and leaves the reason after them free to vary.
    EXPECT_EQ(shown[0].first.rfind("Data location could not be changed.\n\n", 0), 0u);
    // After the refusal the frame still uses the old folder and the review is where it was.
    EXPECT_EQ(f->data_folder(), data);
    EXPECT_EQ(f->word_field()->GetValue(), "teh");
}

TEST_F(ReviewTest, OptionsDialogResolvesTypedFolders) {
    SpellCheckFrame* f = open("teh");
    // Built on the stack and never shown. It is destroyed at the end of the test body, before
    // TearDown() destroys the frame that is its parent.
    spellcheck::OptionsDialog dialog(f, data, "en_GB");
    EXPECT_GE(dialog.GetSize().GetWidth(), 560);
    EXPECT_EQ(platform::accessible_name(dialog.location_field()), "Data location");
    EXPECT_EQ(dialog.selected_language(), "en_GB");
    // Outer blanks and quotation marks, as left by pasting a quoted path, are removed; then
    // QuilmoData/QuilmoSpellCheck is added to the folder.
    dialog.location_field()->SetValue("  \"" + wxString::FromUTF8(root.string()) + "\"  ");
    EXPECT_EQ(dialog.selected_folder(), root / "QuilmoData" / "QuilmoSpellCheck");
    // A folder already called QuilmoData, in capitals or not, is used as it stands, so only the
    // program's folder is added and no second QuilmoData appears inside it.
    dialog.location_field()->SetValue(wxString::FromUTF8((root / "Mine" / "quilmodata").string()));
    EXPECT_EQ(dialog.selected_folder(), root / "Mine" / "quilmodata" / "QuilmoSpellCheck");
    dialog.on_restore_default();
    // The default comes from the data root in the environment, which is the folder the dialog was
    // opened with.
    EXPECT_EQ(dialog.selected_folder(), data);
}

}  // namespace
