// The navigation commands in the main window, run through its handler map as the
// menu runs them (Ctrl+Alt+F6 and F7 are console switches under Xvfb): what they say,
// their dialogs and where the caret lands.
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <nlohmann/json.hpp>

#include <quilmo/platform/voices.h>

#include "platform/tests/speech_service.h"
#include "shell/foreground.h"
#include "shell/program_context.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "word/engine/document_editor.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"
#include "word/window/command_ids.h"
#include "word/window/editor_commands.h"
#include "word/window/frame_navigation.h"
#include "word/window/navigation_dialogs.h"
#include "word/window/prompt_dialogs.h"
#include "word/window/quilmo_word_frame.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
using shell::testing::pump;

// A key as the editor's hook reads it.
EditorKey key(int code, int unicode, bool control = false, bool shift = false, bool alt = false) {
    // The fields are set one by one from the arguments. Callers pass the upper-case letter as the
    // code and the typed character as unicode, so H is key('H', 'h') and Shift+B is key('B', 'B',
    // false, true).
    EditorKey k;
    k.key_code = code;
    k.unicode = unicode;
    k.control = control;
    k.shift = shift;
    k.alt = alt;
    return k;
}

// A shown main window with its own speaker, built afresh by a test. The speaker member is declared
// here and released after the destructor body, because the frame's services hold a bare pointer to
// it.
struct NavigationWindow {
    NavigationWindow() {
        shell::testing::print_wx_asserts();
        word::testing::fresh_data_root();
        // The program context belongs to the whole process, so the first window sets it and later
        // tests in the same run find it already there.
        if (!shell::has_program_context())
            shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
        speaker = make_word_speaker();
        // The services take the speaker as a raw pointer; ownership stays with the fixture, which
        // must outlive the frame.
        WordFrameServices services{speaker.get(), nullptr, 0, [] { return std::string(); }};
        frame = new QuilmoWordFrame(services, {});
        // The commands go in before the window is shown and before a test can run one through the
        // handler map.
        install_navigation_commands(*frame);
        frame->Show();
        pump(50ms);
    }
    ~NavigationWindow() {
        // Destroy() on a top-level window defers the deletion to the event loop. The pump that
        // follows lets it happen while the speaker is still alive; without it the frame could
        // outlast the speaker it points to.
        if (frame) frame->Destroy();
        pump(30ms);
    }
    void set_text(const std::string& text, long caret) {
        // ChangeValue sends no text event, unlike SetValue, so filling the editor does not look
        // like typing. The caret is set afterwards because replacing the text moves it.
        frame->editor()->ChangeValue(wxString::FromUTF8(text));
        frame->editor()->SetInsertionPoint(caret);
    }
    std::unique_ptr<shell::Speaker> speaker;
    QuilmoWordFrame* frame = nullptr;
};

// Fills the text fields exactly two levels down, such as those on a panel inside the dialog. A
// field placed directly on the dialog is not reached, and finding none is not reported, so the
// caller's later expectation has to show it.
void set_field(wxWindow& dialog, const char* text) {
    for (wxWindow* child : dialog.GetChildren())
        for (wxWindow* control : child->GetChildren())
            if (auto* field = dynamic_cast<wxTextCtrl*>(control)) field->ChangeValue(text);
}

// Finds a dialog by its type in wx's list of top-level windows. Asking for IsModal as well passes
// over a dialog whose EndModal has run but which still waits to be deleted. Returns null when
// there is no match.
template <typename T>
T* shown_dialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<T*>(w); d && d->IsShown() && d->IsModal()) return d;
    return nullptr;
}

// Acts on the modal dialog of kind T from inside its loop; cancelled after 20 s.
template <typename T>
std::unique_ptr<shell::testing::Poller> when_shown(std::function<void(T&)> act) {
    // The caller must keep the returned poller while it runs the command, since the command blocks
    // in the dialog's modal loop and the poller is what ends it. The action is captured by value
    // because the parameter is gone once this function returns.
    return std::make_unique<shell::testing::Poller>(
        [act] {
            // False asks to be polled again; true ends the polling, so the action runs once. That
            // action has to end the dialog itself, or the command stays blocked until the time
            // limit cancels it.
            T* dialog = shown_dialog<T>();
            if (!dialog) return false;
            act(*dialog);
            return true;
        },
        [] {
            if (T* dialog = shown_dialog<T>()) dialog->EndModal(wxID_CANCEL);
        },
        20s);
}

TEST(WordNavigationCommands, ListHeadingsMovesToTheChosenHeading) {
    NavigationWindow w;
    shell::testing::HeardLog heard;
    // No poller is set up for these two commands: with nothing to list they are expected to speak
    // and return without a dialog.
    w.set_text("Plain text only", 3);
    w.frame->run_command_id(LIST_HEADINGS_ID);
    w.frame->run_command_id(LIST_LINKS_ID);
    EXPECT_TRUE(heard.wait_heard("No headings"));
    EXPECT_TRUE(heard.wait_heard("No links"));

    // Offsets here: "# Apple" takes 0 to 6, two line breaks follow, "## Banana" starts at 9 and
    // "## Apricot" at 20.
    w.set_text("# Apple\n\n## Banana\n\n## Apricot\nend", 3);
    auto poller = when_shown<DocumentElementListDialog>([](DocumentElementListDialog& d) {
        // Selection 2 is the third entry. In document order that is Apricot; an alphabetical list
        // would have Banana there and the caret would land on 9 instead of 20.
        for (wxWindow* child : d.GetChildren())
            for (wxWindow* control : child->GetChildren())
                if (auto* list = dynamic_cast<wxListBox*>(control)) list->SetSelection(2);
        d.EndModal(wxID_OK);
    });
    w.frame->run_command_id(LIST_HEADINGS_ID);
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), 20);
}

TEST(WordNavigationCommands, GoToPageRefusesAndWordCountSpeaksItsFigures) {
    NavigationWindow w;
    shell::testing::HeardLog heard;
    w.set_text("no pages here", 0);
    w.frame->run_command_id(GO_TO_PAGE_ID);
    EXPECT_TRUE(heard.wait_heard("Page information is not available"));

    // Markers start at 0, 11 and 22, and caret 30 lies inside "three" on page 3. Going to page 2
    // later is therefore a move backwards.
    w.set_text("Page 1\none\nPage 2\ntwo\nPage 3\nthree", 30);
    ASSERT_EQ(w.frame->editor()->GetInsertionPoint(), 30);
    // One number beyond the last page and one answer that is no number, which get different
    // messages. A new poller is made in each round because the previous one has finished with its
    // dialog.
    for (const char* answer : {"12", "abc"}) {
        auto poller = when_shown<TextEntryDialog>([answer](TextEntryDialog& d) {
            set_field(d, answer);
            d.EndModal(wxID_OK);
        });
        w.frame->run_command_id(GO_TO_PAGE_ID);
    }
    EXPECT_TRUE(heard.wait_heard("Page 12 was not found"));
    EXPECT_TRUE(heard.wait_heard("Page number is not valid"));
    {
        // The block limits the poller's life to this one command, so it is gone before the next
        // dialog is awaited.
        auto poller = when_shown<TextEntryDialog>([](TextEntryDialog& d) {
            set_field(d, "2");
            d.EndModal(wxID_OK);
        });
        w.frame->run_command_id(GO_TO_PAGE_ID);
    }
    // "Page 1", "one" and their line breaks fill 0 to 10, so the marker of page 2 begins at 11.
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), 11);

    // An empty document is still counted and still shows its dialog; the figures are spoken as
    // zeros, with plural nouns.
    w.set_text("", 0);
    {
        auto poller = when_shown<WordCountDialog>([](WordCountDialog& d) { d.EndModal(wxID_OK); });
        w.frame->run_command_id(WORD_COUNT_ID);
    }
    EXPECT_TRUE(heard.wait_heard("Document has 0 words, 0 characters, 0 paragraphs"));
}

TEST(WordNavigationCommands, ReadingWithoutAVoiceServiceSaysNoVoicesWereFound) {
    NavigationWindow w;
    shell::testing::HeardLog heard;
    w.set_text("Some text to read.", 0);
    // Records message boxes in place of showing them, so the command returns without someone to
    // press OK. It must exist before the command runs.
    shell::testing::RecordingPrompts prompts;
    w.frame->run_command_id(READ_WITH_WINDOWS_VOICE_ID);
    EXPECT_TRUE(heard.wait_heard("No Speech Dispatcher voices were found"));
    // The size is asserted first because the next check reads element 0.
    ASSERT_EQ(prompts.shown.size(), 1u);
    // The message box carries the fuller sentence, with the program's name as its title, while the
    // speech checked above is the short form.
    EXPECT_EQ(prompts.shown[0],
              (std::pair<std::string, std::string>{
                  "No Speech Dispatcher voices were found on this computer.", "Quilmo Word"}));
}

}  // namespace

namespace {

TEST(WordNavigationCommands, QuickNavigationKeysMoveAndSpeak) {
    NavigationWindow w;
    shell::testing::HeardLog heard;
    // The headings start at 0 (Title), 9 (Intro), 25 (Early) and 36 (Late); "More." starts at 45.
    w.set_text("# Title\n\n## Intro\nText.\n\n### Early\n\n### Late\nMore.\n", 0);
    EditorKeyHooks& hooks = w.frame->editor_commands().hooks;
    hooks.toggle_quick_navigation();
    EXPECT_TRUE(heard.wait_heard("Quick Navigation on"));
    EXPECT_TRUE(w.frame->quick_navigation_mode());
    // H searches forward from the caret at 0 and skips the heading it stands on, so Intro at 9 is
    // announced and not Title.
    EXPECT_TRUE(hooks.quick_navigation_key(key('H', 'h')));
    EXPECT_TRUE(heard.wait_heard("Heading 2, Intro"));
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), 9);
    // From 45, just below Late, Shift+3 goes back to the nearest level 3 heading. That is Late at
    // 36, not Early at 25.
    w.frame->editor()->SetInsertionPoint(45);
    // With Shift held the typed character is '#', as on a US keyboard, so the digit has to be
    // recognised by its key code.
    EXPECT_TRUE(hooks.quick_navigation_key(key('3', '#', false, true)));
    EXPECT_TRUE(heard.wait_heard("Heading 3, Late"));
    const long at = w.frame->editor()->GetInsertionPoint();
    // Keys without a command are still reported as handled, which keeps them from being typed into
    // the document. Setting bit 0x20 turns 'X' into 'x' and leaves '7' and ';' as they are, since
    // they already have it.
    for (int code : {'X', '7', ';'})
        EXPECT_TRUE(hooks.quick_navigation_key(key(code, code | 0x20)));
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), at);
    EXPECT_EQ(w.frame->editor()->GetValue().utf8_string(),
              "# Title\n\n## Intro\nText.\n\n### Early\n\n### Late\nMore.\n");
    // Enter is the exception: the hook returns false and leaves the key to the editor's usual
    // handling.
    EXPECT_FALSE(hooks.quick_navigation_key(key(13, 13)));
    EXPECT_TRUE(hooks.quick_navigation_key(key('T', 't')));
    EXPECT_TRUE(heard.wait_heard("No tables"));

    // The markers start at 0, 9 and 18, and 24 is the end of the "Page 3" line.
    w.set_text("Page 1\na\nPage 2\nb\nPage 3\nc c", 24);
    // Moving back from page 3 goes to the marker of page 2 at 9, not to the start of the current
    // page at 18.
    EXPECT_TRUE(hooks.page_marker_move(-1));
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), 9);
    // Space moves forward by page in this mode, here from 9 to the marker at 18.
    EXPECT_TRUE(hooks.quick_navigation_key(key(32, 32)));
    EXPECT_TRUE(heard.wait_heard("Page 3"));
    w.frame->editor()->SetInsertionPoint(25);
    // The status text is refreshed by hand so that the check does not depend on when a caret event
    // would do it.
    w.frame->update_line_status();
    // rfind with start position 0 gives 0 only if the text begins with this prefix; what follows
    // the column is left open.
    EXPECT_EQ(w.frame->GetStatusBar()->GetStatusText().utf8_string().rfind(
                  "Page 3, line 6, column 1, ", 0),
              0u)
        << w.frame->GetStatusBar()->GetStatusText();
    w.set_text("none", 0);
    // Without page markers the move reports false, so the caller can tell that nothing happened.
    EXPECT_FALSE(hooks.page_marker_move(1));
    // Outside a table the key still counts as handled, and the user hears why the caret stayed.
    EXPECT_TRUE(hooks.table_navigation(key(317, 0, true, false, true)));
    EXPECT_TRUE(heard.wait_heard("Not in a Word table"));
    // Outside a table Ctrl+Alt+Right indents the paragraph.
    EXPECT_TRUE(hooks.table_navigation(key(316, 0, true, false, true)));
    EXPECT_TRUE(heard.wait_heard("Indent level 1"));
}

}  // namespace

namespace {

TEST(WordNavigationCommands, BookmarksByBSayWhenNoneAreLeft) {
    NavigationWindow w;
    shell::testing::HeardLog heard;
    w.set_text("first line\nsecond line\nthird line\n", 0);
    EditorKeyHooks& hooks = w.frame->editor_commands().hooks;
    // No entry is stored for this document yet; the command has to cope with that and say so.
    EXPECT_TRUE(hooks.quick_navigation_key(key('B', 'b')));
    EXPECT_TRUE(heard.wait_heard("No bookmarks"));
    // This refers to the frame's live settings, under the key of the open document, so the command
    // sees the bookmark without a file being written or read.
    auto& bookmarks = w.frame->settings()["bookmarks"][w.frame->current_document_key()];
    bookmarks = nlohmann::ordered_json::array();
    // Position 11 is the start of "second line", after the ten characters of "first line" and its
    // line break. Line numbers count from 1.
    bookmarks.push_back({{"name", "Second"},
                         {"position", 11},
                         {"line", 2},
                         {"full_line", "second line"},
                         {"current_line", "second line"}});
    EXPECT_TRUE(hooks.quick_navigation_key(key('B', 'b')));
    EXPECT_TRUE(heard.wait_heard("Bookmark Second"));
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), 11);
    // The caret now stands on the only bookmark. It counts neither as the next nor as the previous
    // one, so both directions report that there are no more.
    EXPECT_TRUE(hooks.quick_navigation_key(key('B', 'b')));
    EXPECT_TRUE(heard.wait_heard("No more bookmarks available"));
    EXPECT_TRUE(hooks.quick_navigation_key(key('B', 'B', false, true)));
    EXPECT_TRUE(heard.wait_heard("No prior bookmarks available"));
}

TEST(WordNavigationCommands, MAndShiftMMoveBetweenMisspellings) {
    NavigationWindow w;
    shell::testing::HeardLog heard;
    w.set_text("The teh cat and wrold", 0);
    EditorKeyHooks& hooks = w.frame->editor_commands().hooks;
    // The log is marked before each key because "teh" is announced twice in this test; otherwise
    // the first announcement could pass for the one Shift+M has to make.
    heard.mark();
    EXPECT_TRUE(hooks.quick_navigation_key(key('M', 'm')));
    EXPECT_TRUE(heard.wait_heard("Misspelled word teh, t e h"));
    heard.mark();
    EXPECT_TRUE(hooks.quick_navigation_key(key('M', 'm')));
    EXPECT_TRUE(heard.wait_heard("Misspelled word wrold, w r o l d"));
    heard.mark();
    // The caret is on "wrold" at 16, and the search back skips it and finds "teh" at 4. A further
    // step back finds nothing.
    EXPECT_TRUE(hooks.quick_navigation_key(key('M', 'M', false, true)));
    EXPECT_TRUE(heard.wait_heard("Misspelled word teh, t e h"));
    heard.mark();
    EXPECT_TRUE(hooks.quick_navigation_key(key('M', 'M', false, true)));
    EXPECT_TRUE(heard.wait_heard("No misspelling found"));
}

}  // namespace

namespace {

TEST(WordNavigationCommands, NotesByNAreReanchoredAndNamed) {
    NavigationWindow w;
    shell::testing::HeardLog heard;
    w.set_text("first line\nsecond line\nthird line\n", 0);
    EditorKeyHooks& hooks = w.frame->editor_commands().hooks;
    EXPECT_TRUE(hooks.quick_navigation_key(key('N', 'n')));
    EXPECT_TRUE(heard.wait_heard("No Quilmo Document Notes"));
    auto& notes = w.frame->settings()["document_notes"][w.frame->current_document_key()];
    notes = nlohmann::ordered_json::array();
    // Stored where the line was before an edit: found again by its line's text.
    notes.push_back({{"name", "  Check   this "},
                     {"note", "text"},
                     {"position", 4},
                     {"line", 1},
                     {"full_line", "third line"},
                     {"current_line", "third line"}});
    heard.mark();
    EXPECT_TRUE(hooks.quick_navigation_key(key('N', 'n')));
    ASSERT_TRUE(heard.wait_heard("Check this"));
    // "first line" and "second line" with their breaks take 11 and 12 characters, so "third line"
    // starts at 23.
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), 23);
    // The found place is also written back to the stored note, which can be read here because
    // notes refers into the settings themselves.
    EXPECT_EQ(notes[0]["position"], 23);
    EXPECT_EQ(notes[0]["line"], 3);
    EXPECT_EQ(w.frame->editor_commands().last_announced_document_note_position, 23u);
    EXPECT_TRUE(hooks.quick_navigation_key(key('N', 'n')));
    EXPECT_TRUE(heard.wait_heard("No more notes available"));
    EXPECT_TRUE(hooks.quick_navigation_key(key('N', 'N', false, true)));
    EXPECT_TRUE(heard.wait_heard("No prior notes available"));
}

TEST(WordNavigationCommands, ActivationInQuickNavigationModeSaysSoOnceASecond) {
    NavigationWindow w;
    shell::testing::HeardLog heard;
    // The editor must really hold the focus before activation is tried, so the test waits for it
    // and stops if it does not come.
    w.frame->editor()->SetFocus();
    ASSERT_TRUE(shell::testing::wait_until(
        [&] { return wxWindow::FindFocus() == w.frame->editor(); }, 10s));
    // The event is handed straight to the frame's handlers, so no window manager is needed and the
    // moment of activation is under the test's control.
    const auto activate = [&] {
        wxActivateEvent event(wxEVT_ACTIVATE, true);
        event.SetEventObject(w.frame);
        w.frame->GetEventHandler()->ProcessEvent(event);
        pump(30ms);
    };
    activate();
    // Silence can only be checked after pending speech has had time to arrive, hence settle before
    // the negative check.
    heard.settle();
    EXPECT_FALSE(heard.heard("speak", "Quick Navigation on"));
    w.frame->set_quick_navigation_mode(true);
    activate();
    EXPECT_TRUE(heard.wait_heard("Quick Navigation on"));
    // The mark sets aside the announcement just heard. The next activation follows at once, inside
    // the second in which it must not be repeated.
    heard.mark();
    activate();
    heard.settle();
    EXPECT_FALSE(heard.heard("speak", "Quick Navigation on"));
}

}  // namespace

namespace {

TEST(WordNavigationCommands, ReadingWithARealVoiceStartsOrFindsNoText) {
    // Declared before the window so that the speech service is still running while the window is
    // torn down.
    platform::speech_testing::SpeechService service;
    ASSERT_TRUE(service.ready());
    NavigationWindow w;
    shell::testing::HeardLog heard;
    const auto read = [&] {
        auto poller = when_shown<WindowsVoiceReadDialog>(
            [](WindowsVoiceReadDialog& d) { d.EndModal(wxID_OK); });
        w.frame->run_command_id(READ_WITH_WINDOWS_VOICE_ID);
    };
    // The paragraph around a blank line between two more is empty, and so is the line.
    w.set_text("one\n\n\n\ntwo", 5);
    read();
    EXPECT_TRUE(heard.wait_heard("There is no text to read"));
    w.set_text("Read this paragraph aloud.\n\nNot this one.", 3);
    read();
    EXPECT_TRUE(heard.wait_heard("Speech Dispatcher voice started"));
}

// The system's voice, watched for its readings being stopped.
struct WatchedVoices : platform::VoicesBackend {
    struct Reading : platform::VoiceReading {
        Reading(std::unique_ptr<platform::VoiceReading> real, int& stops)
            : real(std::move(real)), stops(stops) {}
        // Counts calls, not readings: stopping the same reading twice adds two. The count goes up
        // before the real stop is passed on.
        void stop() override {
            ++stops;
            real->stop();
        }
        std::unique_ptr<platform::VoiceReading> real;
        // Refers to the backend's own counter, so the backend must outlive the readings it hands
        // out.
        int& stops;
    };
    std::vector<platform::SystemVoice> list_voices() override { return real->list_voices(); }
    std::unique_ptr<platform::VoiceReading> speak(const platform::SystemVoice* voice,
                                                  const std::string& text) override {
        return std::make_unique<Reading>(real->speak(voice, text), stops);
    }
    std::shared_ptr<platform::VoicesBackend> real =
        platform::make_speech_dispatcher_voices_backend();
    int stops = 0;
};

// The X server keeps Ctrl+Alt+F6 and F7 to switch consoles: the lists come on the keys
// with Shift added, pressed through the desktop, and on the console keys themselves
// where the keyboard map hands them over as its console keysyms.
TEST(WordNavigationCommands, TheListKeysReachTheWindowThroughTheDesktop) {
    NavigationWindow w;
    w.set_text("# Apple\n\n## Banana\nSee [the notes](https://example.org/notes).\n", 0);
    int tries = 0;
    ASSERT_TRUE(shell::testing::wait_until(
        [&] {
            // Asks for the foreground on the first try and then on every fiftieth while the frame
            // is inactive, which gives the window manager time to act between requests.
            if (!w.frame->IsActive() && tries++ % 50 == 0)
                shell::force_foreground_window(w.frame, w.frame->editor(),
                                               shell::ForegroundVariant{});
            return w.frame->IsActive() && wxWindow::FindFocus() == w.frame->editor();
        },
        20s));
    const auto list_on = [&](const std::string& keys) {
        std::string title;
        shell::testing::Poller listing(
            [&] {
                auto* dialog = shown_dialog<DocumentElementListDialog>();
                // An inactive dialog is left for the next poll, so the title is taken once the
                // desktop has really given it the focus.
                if (!dialog || !dialog->IsActive()) return false;
                title = dialog->GetTitle().utf8_string();
                dialog->EndModal(wxID_CANCEL);
                return true;
            },
            [] { shell::testing::end_every_modal_dialog(wxID_CANCEL); }, 10s);
        shell::testing::send_keys(keys);
        // This wait is longer than the poller's own 10 seconds, so its cancelling runs first. If
        // no list came up, the title stays empty and the caller's comparison fails.
        shell::testing::wait_until([&] { return listing.done(); }, 15s);
        // The next keys go to whichever window is active, so the frame has to be back in front
        // before returning.
        shell::testing::wait_until([&] { return w.frame->IsActive(); });
        return title;
    };
    EXPECT_EQ(list_on("ctrl+alt+shift+F6"), "Headings");
    EXPECT_EQ(list_on("ctrl+alt+shift+F7"), "Links");

    // A keyboard map whose Ctrl+Alt+F6 and F7 give the console keysyms without switching.
    const auto saved = platform::testing::run("xkbcomp -xkb \"$DISPLAY\" - 2>/dev/null");
    ASSERT_EQ(saved.exit_code, 0);
    // Edits are made on a copy; the saved text is needed unchanged to restore the keyboard at the
    // end.
    std::string map = saved.output;
    for (const char* key : {"<FK06>", "<FK07>"}) {
        const std::size_t at = map.find(std::string("key ") + key);
        ASSERT_NE(at, std::string::npos) << key;
        // Finds the end of this key's entry, then the last ']' before it, and inserts a list of
        // actions right after that bracket. The key keeps its symbols, while NoAction takes the
        // place of the switch to a console.
        const std::size_t end = map.find("};", at);
        map.insert(map.rfind(']', end) + 1,
                   ",\n        actions[Group1]= [ NoAction(), NoAction(), NoAction(), NoAction(), "
                   "NoAction() ]");
    }
    const auto load = [](const std::string& keymap) {
        const std::string file = ::testing::TempDir() + "/word-keymap.xkb";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before xkbcomp reads it.
        std::ofstream(file) << keymap;
        return platform::testing::run("xkbcomp -w 0 " + platform::testing::quoted(file) +
                                      " \"$DISPLAY\" 2>&1")
            .exit_code;
    };
    ASSERT_EQ(load(map), 0);
    EXPECT_EQ(list_on("ctrl+alt+F6"), "Headings");
    EXPECT_EQ(list_on("ctrl+alt+F7"), "Links");
    // The map belongs to the X server and would outlast this test. The two checks above are
    // EXPECTs, so a failure there still reaches this restore.
    EXPECT_EQ(load(saved.output), 0);
}

TEST(WordNavigationCommands, ClosingStopsTheVoiceEvenWhenTheSaveQuestionIsCancelled) {
    platform::speech_testing::SpeechService service;
    ASSERT_TRUE(service.ready());
    // Created before the window and so released after it, which keeps the counter valid for a
    // reading the window still holds.
    auto voices = std::make_shared<WatchedVoices>();
    platform::set_voices_for_testing(voices);
    shell::testing::RecordingPrompts prompts;
    // Answers the save question with Cancel, which refuses the close.
    prompts.answer = [](const shell::Question&) { return shell::Answer::Cancel; };
    NavigationWindow w;
    shell::testing::HeardLog heard;
    // The long text keeps the voice busy, so the reading is still going when the window is asked
    // to close.
    w.set_text(std::string(2000, 'a') + " long paragraph to read", 3);
    // set_text does not stand for an edit, so the document is marked as changed here; that is what
    // brings up the save question.
    w.frame->set_dirty(true);
    int tries = 0;
    ASSERT_TRUE(shell::testing::wait_until(
        [&] {
            if (!w.frame->IsActive() && tries++ % 50 == 0)
                shell::force_foreground_window(w.frame, w.frame->editor(),
                                               shell::ForegroundVariant{});
            return w.frame->IsActive() && wxWindow::FindFocus() == w.frame->editor();
        },
        20s));
    // Set up before the keys are sent. It presses Return through the desktop once the dialog is
    // active, so the reading starts as it would for a user.
    shell::testing::Poller reading(
        [] {
            auto* dialog = shown_dialog<WindowsVoiceReadDialog>();
            if (!dialog || !dialog->IsActive()) return false;
            shell::testing::send_keys("Return");
            return true;
        },
        [] { shell::testing::end_every_modal_dialog(wxID_CANCEL); }, 20s);
    shell::testing::send_keys("ctrl+shift+r");
    ASSERT_TRUE(heard.wait_heard("Speech Dispatcher voice started", 20s));
    // Nothing has stopped the reading yet, so the one stop counted below comes from the closing.
    EXPECT_EQ(voices->stops, 0);
    shell::testing::send_keys("alt+F4");
    // Waiting for the question first proves that the close reached the save prompt and was
    // answered with Cancel.
    ASSERT_TRUE(shell::testing::wait_until([&] { return !prompts.asked.empty(); }, 20s));
    EXPECT_TRUE(shell::testing::wait_until([&] { return voices->stops == 1; }));
    EXPECT_TRUE(w.frame->IsShown());  // Cancel kept the window
    platform::set_voices_for_testing(nullptr);
}

}  // namespace
