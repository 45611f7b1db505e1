// The search, undo and export commands in QuilmoWord's main window: Find without
// case, Find Next and Find Previous wrapping, Find Backward to the document's
// last, the history saved, what is heard, the exports through the chooser, and
// the formatting toggles and Font dialog, and the rewrites (Find and Replace, case,
// Sort Lines) with their backups, and Recent Files.
#include <filesystem>
#include <sstream>

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include "base/tests/test_support.h"
#include "platform/tests/desk_support.h"
#include "shell/command_palette.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/help_catalogue.h"
#include "shell/program_context.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "word/engine/braille_dialogs.h"
#include "word/engine/data_folder.h"
#include "word/engine/document_opening.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"
#include "word/window/command_ids.h"
#include "word/window/editing_dialogs.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/tests/dialog_keys.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::pump;
using shell::testing::wait_until;
using word::testing::in_dialog;

// The base of every test here: a shown main window over a fresh data folder, so settings,
// histories and backups from an earlier test cannot reach the next. A scheduler may be passed in
// to put the window's timed work under the test's control; it must outlive the window, so tests
// declare it first.
struct Window {
    explicit Window(shell::Scheduler* scheduler = nullptr) {
        shell::testing::print_wx_asserts();
        word::testing::fresh_data_root();
        // The program context belongs to the process, so the first Window sets it and later ones
        // find it there.
        if (!shell::has_program_context())
            shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
        speaker = make_word_speaker();
        // The services hold a bare pointer to the speaker, which stays owned by this struct and so
        // has to be made before the frame.
        WordFrameServices services{speaker.get(), scheduler, 0, [] { return std::string(); }};
        frame = new QuilmoWordFrame(services, {});
        frame->Show();
        pump(50ms);
    }
    ~Window() {
        // Destroy on a top-level window only marks it, and wxWidgets deletes it later from the
        // event loop. The pump gives it that chance while the speaker still exists, since members
        // are destroyed after this body has run.
        frame->Destroy();
        pump(30ms);
    }
    // Meant to be polled: each call reports whether the keys would now reach `control`, and now
    // and then asks again for the foreground.
    bool in_front(wxWindow* control) {
        // The count moves only on calls that find the frame inactive, so the foreground is asked
        // for on the 1st, 51st and 101st such call. The polls between leave the window manager
        // time to act on the request.
        if (!frame->IsActive() && tries++ % 50 == 0)
            shell::force_foreground_window(frame, control, shell::ForegroundVariant{});
        // An active frame is not enough, as the focus may be in another of its controls.
        return frame->IsActive() && shell::focus_within(shell::focused_control_of(frame), control);
    }
    std::unique_ptr<shell::Speaker> speaker;
    QuilmoWordFrame* frame = nullptr;
    int tries = 0;
};

// What this process spoke (not the reader's own reading of the screen).
std::vector<std::string> spoken(const HeardLog& heard) {
    // Entries are kept in the order they were heard, and repeats stay, so callers can count how
    // often something was said.
    std::vector<std::string> out;
    for (const auto& e : heard.entries())
        if (e.pid == ::getpid() && e.kind == "speak") out.push_back(e.text);
    return out;
}

// Answers the next Find dialog with `text` typed into its field.
int answer_find(QuilmoWordFrame* frame, int command, const std::string& text,
                std::string* title = nullptr, std::vector<std::string>* history = nullptr) {
    // The poller has to be waiting before the command runs, because the dialog is answered while
    // run_command_id is still inside it. The result is 0 when a dialog was answered and 1 when
    // not; a dialog that does not come also fails the test through the second callback.
    shell::testing::Poller poller(
        [&] {
            for (wxWindow* top : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<FindDialog*>(top);
                if (!dialog || !dialog->IsShown()) continue;
                // Title and history are read before OK is pressed, while the dialog is still up.
                // The history rows are added to the caller's vector, which is not cleared first.
                if (title) *title = dialog->GetTitle().utf8_string();
                if (history)
                    for (const wxString& row : dialog->history_list()->GetStrings())
                        history->push_back(row.utf8_string());
                dialog->find_field()->SetValue(wxString::FromUTF8(text));
                shell::testing::press(dialog->FindWindow(wxID_OK));
                return true;
            }
            return false;
        },
        [] { ADD_FAILURE() << "no Find dialog"; });
    frame->run_command_id(command);
    return poller.done() ? 0 : 1;
}

TEST(WordFrameFind, FindsWithoutCaseWrapsBothWaysAndKeepsTheHistory) {
    Window w;
    DocumentEditor* editor = w.frame->editor();
    editor->SetValue("one\ntwo\nThe Cat sat\nlast cat");
    editor->SetInsertionPoint(0);
    HeardLog heard;
    long from = 0, to = 0;

    std::string title;
    answer_find(w.frame, FIND_ID, "cat", &title);
    EXPECT_EQ(title, "Find");
    EXPECT_TRUE(heard.wait_heard("Found on line 3: The Cat sat"));
    editor->GetSelection(&from, &to);
    // The match itself is selected, not just the cursor placed: 8 for the line start plus 4 for
    // "The " gives 12, and three letters end at 15.
    EXPECT_EQ(from, 12);
    EXPECT_EQ(to, 15);

    w.frame->run_command_id(FIND_NEXT_ID);
    EXPECT_TRUE(heard.wait_heard("Found on line 4: last cat"));
    w.frame->run_command_id(FIND_NEXT_ID);  // from the last: the first again
    editor->GetSelection(&from, &to);
    EXPECT_EQ(from, 12);
    w.frame->run_command_id(FIND_PREVIOUS_ID);  // before the first: the last
    editor->GetSelection(&from, &to);
    EXPECT_EQ(from, 25);

    // Find Backward from its dialog goes to the document's last match wherever the cursor is.
    editor->SetInsertionPoint(0);
    std::vector<std::string> offered;
    answer_find(w.frame, FIND_BACKWARD_ID, "ONE", &title, &offered);
    EXPECT_EQ(title, "Find Backward");
    // Two Find Next and one Find Previous have run since "cat" was typed, and the list still holds
    // it once.
    EXPECT_EQ(offered, std::vector<std::string>{"cat"});
    editor->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    answer_find(w.frame, FIND_BACKWARD_ID, "Cat");
    editor->GetSelection(&from, &to);
    EXPECT_EQ(from, 25);
    // The newest entry stands first, and entries differing only in case count as one: "cat", then
    // "ONE", then "Cat" leaves two entries, with the spelling typed last.
    EXPECT_EQ(w.frame->settings()["find_history"],
              (nlohmann::ordered_json{"Cat", "ONE"}));  // "cat" gave way to "Cat"

    answer_find(w.frame, FIND_ID, "dog");
    EXPECT_TRUE(heard.wait_heard("Text not found"));
    answer_find(w.frame, FIND_ID, "");
    EXPECT_TRUE(heard.wait_heard("Find text is empty"));

    // A 200-character line is heard cut to 177 characters and "...".
    editor->SetValue("x\n" + std::string(200, 'a'));
    editor->SetInsertionPoint(0);
    answer_find(w.frame, FIND_ID, "aaa");
    EXPECT_TRUE(heard.wait_heard("Found on line 2: " + std::string(177, 'a') + "..."));
}

TEST(WordFrameFind, UndoInAFreshDocumentHasNothingToUndo) {
    Window w;
    HeardLog heard;
    // Building the window and its first page must leave no step behind, or the first Undo would
    // change a document the user has not touched.
    w.frame->run_command_id(ID_STANDARD_UNDO);
    EXPECT_TRUE(heard.wait_heard("Nothing to undo"));
    w.frame->run_command_id(ID_STANDARD_REDO);
    EXPECT_TRUE(heard.wait_heard("Nothing to redo"));
}

// Undo and Redo on the keys of the window, as the user presses them.
struct UndoCase : Window {
    explicit UndoCase(shell::Scheduler* scheduler = nullptr) : Window(scheduler) {
        // ChangeValue sends no text event, unlike SetValue, so emptying the page does not look
        // like an edit by the user.
        frame->editor()->ChangeValue("");
    }
    // Has to succeed before any keys are sent: they go to whichever window has the focus, and
    // would otherwise be typed elsewhere.
    bool ready() {
        return wait_until([&] { return in_front(frame->editor()); }, 20s);
    }
    std::string text() const { return frame->editor()->GetValue().utf8_string(); }
    // Text and cursor are tested in the same poll, so a moment when the text is right but the
    // cursor has not yet moved does not count.
    bool shows(const std::string& expected, long caret) {
        return wait_until(
            [&] { return text() == expected && frame->editor()->GetInsertionPoint() == caret; });
    }
    // How often this process said `message`.
    static long said(const HeardLog& heard, const std::string& message) {
        const auto all = spoken(heard);
        return std::count(all.begin(), all.end(), message);
    }
};

TEST(WordFrameUndo, TypingIsTakenBackByWordAndRedoneUntilTheNextChange) {
    UndoCase w;
    HeardLog heard;
    ASSERT_TRUE(w.ready());
    // The space closes a step, so this typing makes two: "one " with its space, and "two". Two
    // Undos therefore empty the page and the third finds nothing.
    shell::testing::send_keys("o n e space t w o");
    ASSERT_TRUE(w.shows("one two", 7)) << w.text();
    shell::testing::send_keys("ctrl+z");
    EXPECT_TRUE(w.shows("one ", 4)) << w.text();
    shell::testing::send_keys("ctrl+z");
    EXPECT_TRUE(w.shows("", 0)) << w.text();
    shell::testing::send_keys("ctrl+z");
    EXPECT_TRUE(heard.wait_heard("Nothing to undo"));
    // Redo walks the same steps forward and puts the cursor at the end of each, 4 and then 7.
    shell::testing::send_keys("ctrl+y");
    EXPECT_TRUE(w.shows("one ", 4)) << w.text();
    shell::testing::send_keys("ctrl+y");
    EXPECT_TRUE(w.shows("one two", 7)) << w.text();
    shell::testing::send_keys("ctrl+y");
    EXPECT_TRUE(heard.wait_heard("Nothing to redo"));
    EXPECT_TRUE(w.frame->dirty());

    // A change after Undo ends Redo; Backspace is taken back too.
    shell::testing::send_keys("ctrl+z x BackSpace BackSpace");
    EXPECT_TRUE(w.shows("one", 3)) << w.text();
    shell::testing::send_keys("ctrl+y");
    // The first "Nothing to redo" was heard above, so the count has to reach 2 to show that this
    // Ctrl+Y was answered as well.
    EXPECT_TRUE(wait_until([&] { return UndoCase::said(heard, "Nothing to redo") == 2; }));
    // Each Backspace is a step of its own: the first Undo returns the space, the second the x.
    shell::testing::send_keys("ctrl+z");
    EXPECT_TRUE(w.shows("one ", 4)) << w.text();
    shell::testing::send_keys("ctrl+z");
    EXPECT_TRUE(w.shows("one x", 5)) << w.text();
    EXPECT_EQ(UndoCase::said(heard, "Nothing to undo"), 1);
}

TEST(WordFrameUndo, EachRewriteIsOneStepThatBringsTheCursorBack) {
    UndoCase w;
    HeardLog heard;
    const std::string before = "The cat sat.\nA cat ran.\nthe end";
    w.frame->editor()->ChangeValue(before);
    // Position 5 lies inside the first "cat", which the replacement changes, so getting it back
    // shows that the cursor was stored with the step and not worked out from the new text.
    w.frame->editor()->SetInsertionPoint(5);
    ASSERT_TRUE(w.ready());

    // Find and Replace All through its dialog's keys.
    auto replacing = in_dialog("Find and Replace", "c a t Tab d o g Return");
    shell::testing::send_keys("ctrl+h");
    ASSERT_TRUE(heard.wait_heard("Replaced 2 occurrences"));
    const std::string replaced = "The dog sat.\nA dog ran.\nthe end";
    EXPECT_EQ(w.text(), replaced);
    shell::testing::send_keys("ctrl+z");
    // One Undo takes back both replacements together and returns the cursor to 5.
    EXPECT_TRUE(w.shows(before, 5)) << w.text();
    shell::testing::send_keys("ctrl+y");
    EXPECT_TRUE(wait_until([&] { return w.text() == replaced; })) << w.text();

    // Upper Case over a selection.
    w.frame->editor()->SetSelection(0, 3);
    shell::testing::send_keys("ctrl+alt+u");
    ASSERT_TRUE(wait_until([&] { return w.text().starts_with("THE dog"); })) << w.text();
    shell::testing::send_keys("ctrl+z");
    EXPECT_TRUE(wait_until([&] { return w.text() == replaced; })) << w.text();
    shell::testing::send_keys("ctrl+z");
    EXPECT_TRUE(wait_until([&] { return w.text() == before; })) << w.text();
    EXPECT_EQ(UndoCase::said(heard, "Nothing to undo"), 0);
}

TEST(WordFrameUndo, EachDocumentPageKeepsItsOwnSteps) {
    UndoCase w;
    ASSERT_TRUE(w.ready());
    shell::testing::send_keys("a b c");
    ASSERT_TRUE(w.shows("abc", 3)) << w.text();
    // Each page has an editor of its own, so a changed editor pointer tells that another page is
    // in front. Both pointers are kept to look at a page while it is behind.
    DocumentEditor* first = w.frame->editor();
    shell::testing::send_keys("ctrl+n");
    ASSERT_TRUE(
        wait_until([&] { return w.frame->editor() != first && w.in_front(w.frame->editor()); }));
    shell::testing::send_keys("x y z");
    ASSERT_TRUE(w.shows("xyz", 3)) << w.text();
    DocumentEditor* second = w.frame->editor();
    shell::testing::send_keys("ctrl+F6");
    ASSERT_TRUE(wait_until([&] { return w.frame->editor() == first; }));
    // The last typing was in the second page, so an Undo history shared by the pages would take
    // back "xyz" here instead of "abc".
    shell::testing::send_keys("ctrl+z");
    EXPECT_TRUE(w.shows("", 0)) << w.text();
    EXPECT_EQ(second->GetValue(), "xyz");
    // Back in the second page, its own step is still there although the first page was undone in
    // between.
    shell::testing::send_keys("ctrl+F6 ctrl+z");
    EXPECT_TRUE(wait_until([&] { return second->GetValue().empty(); })) << w.text();
    EXPECT_EQ(first->GetValue(), "");
}

// A page's timed focus calls that come after the user has typed in a newer page
// (a loaded machine runs them late): they must leave the keys in the page in front.
TEST(WordFrameUndo, AnEarlierPagesLateFocusCallLeavesTheKeysInTheNewPage) {
    // Declared before the window so that it outlives it. Timed work runs only when the test calls
    // run_posted or advance, which lets the late call happen at a chosen moment.
    shell::ManualScheduler scheduler;
    UndoCase w(&scheduler);
    // Runs what opening the window posted, so the first page has its early focus call behind it
    // before any typing.
    scheduler.run_posted();
    ASSERT_TRUE(w.ready());
    shell::testing::send_keys("a b c");
    ASSERT_TRUE(w.shows("abc", 3)) << w.text();
    DocumentEditor* first = w.frame->editor();
    // Moves the first page's timers on by 200 ms but leaves its last call waiting, to come due
    // after the second page has opened.
    scheduler.advance(shell::Milliseconds(200));
    shell::testing::send_keys("ctrl+n");
    ASSERT_TRUE(
        wait_until([&] { return w.frame->editor() != first && w.in_front(w.frame->editor()); }));
    scheduler.run_posted();
    shell::testing::send_keys("x");
    ASSERT_TRUE(w.shows("x", 1)) << w.text();
    // The first page's last call, and the new page's second, come due now.
    scheduler.advance(shell::Milliseconds(200));
    // The y is the real check: had the old page's call taken the focus, it would land in the first
    // page, giving "abcy" there and "x" here.
    shell::testing::send_keys("y");
    EXPECT_TRUE(w.shows("xy", 2)) << w.text();
    EXPECT_EQ(first->GetValue(), "abc");
}

TEST(WordFrameExports, ExportsGoThroughTheChooserAndAFailureIsShown) {
    Window w;
    base::testing::TempDir dir;
    shell::testing::RecordingPrompts prompts;
    HeardLog heard;
    const std::string text = "# Plan\n\nFish & chips";
    w.frame->editor()->SetValue(text);

    prompts.save_file = [&](const shell::FileRequest& r) {
        EXPECT_EQ(r.title, "Export as HTML");
        EXPECT_EQ(r.wildcard, "HTML (*.html)|*.html");
        // Export as HTML suggests no name, while the two Markdown exports below suggest one made
        // from the title, with their own extension.
        EXPECT_EQ(r.file_name, "");
        return std::optional<std::string>((dir / "page.html").string());
    };
    w.frame->run_command_id(EXPORT_HTML_ID);
    EXPECT_TRUE(heard.wait_heard("Exported page.html"));
    EXPECT_EQ(base::testing::read_all(dir / "page.html"), text_to_html_document(text));

    prompts.save_file = [&](const shell::FileRequest& r) {
        EXPECT_EQ(r.title, "Export Markdown as Word");
        EXPECT_EQ(r.file_name, "Quilmo Word.docx");
        // The chosen name has no extension, and the export is expected to add ".docx" to it.
        return std::optional<std::string>((dir / "plan").string());
    };
    w.frame->run_command_id(EXPORT_MARKDOWN_WORD_ID);
    EXPECT_TRUE(heard.wait_heard("Markdown Word document exported. 3 sections."));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "plan.docx"));

    // A folder already has the chosen name, so no file can be written there. This makes the
    // failure certain without depending on access rights.
    std::filesystem::create_directory(dir / "taken.html");
    prompts.save_file = [&](const shell::FileRequest& r) {
        EXPECT_EQ(r.file_name, "Quilmo Word.html");
        return std::optional<std::string>((dir / "taken.html").string());
    };
    w.frame->run_command_id(EXPORT_MARKDOWN_HTML_ID);
    EXPECT_TRUE(heard.wait_heard("Markdown HTML could not be exported"));
    // One message after three exports: the two that worked were only spoken, and the one that
    // failed is spoken and shown.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.shown[0].first.starts_with("The Markdown HTML could not be exported.\n\n"));
    EXPECT_EQ(prompts.shown[0].second, "Quilmo Word");
    EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Error);
    // The failed export must leave what stood at the path alone.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.html"));
}

// Export as Braille from the Command Centre, as its keys run it: the dialog's
// defaults, the chooser's file, and what is heard. Characters the code has no
// Braille for are named, with what was written for them (liblouis' number).
TEST(WordFrameExports, ExportAsBrailleFromTheCommandCentreWritesTheFile) {
    // One export: the document's text, the exact message expected, and the exact bytes of the
    // file, including its CR LF line ends.
    struct Case {
        std::string text, heard, written;
    };
    // In the last case the message counts different characters, not places: the one that comes
    // back at the end of the text is named once, giving 5. Its file also shows the line width:
    // three numbers of 8 cells, a blank, another 8 and 7 of the fifth make 40, so that number's
    // closing mark starts the next line.
    const std::vector<Case> cases = {
        {"Dear Sam", "Exported Braille file letter.brf", ",DE> ,SAM\r\n"},
        // A page break stays one, at the start of the next page's first line.
        {"The first page is here.\n\fThe second page follows.", "Exported Braille file letter.brf",
         ",! F/ PAGE IS \"H4\r\n\f,! SECOND PAGE FOLL[S4\r\n"},
        {"\xD0\x9F\xD1\x80\xD0\xB8 \xE4\xBD\xA0\xE5\xA5\xBD caf\xC3\xA9 \xD0\xB8",
         "Exported Braille file letter.brf, but UEB contracted has no Braille for 5 characters; "
         "each is written as its number, as '\\x041f' for \xD0\x9F: \xD0\x9F \xD1\x80 "
         "\xD0\xB8 \xE4\xBD\xA0 \xE5\xA5\xBD",
         "'\\XJDAF''\\XJDDJ''\\XJDCH' '\\XDFFJ''\\XEIGD\r\n' CAF^/E '\\XJDCH'\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new window for each case keeps the heard messages, the settings and the open document
        // of one case out of the next.
        UndoCase w;
        base::testing::TempDir dir;
        shell::testing::RecordingPrompts prompts;
        prompts.save_file = [&](const shell::FileRequest& r) {
            EXPECT_EQ(r.title, "Export as Braille");
            // The name comes back without an extension, yet the message and the file read below
            // are both "letter.brf".
            return std::optional<std::string>((dir / "letter").string());
        };
        HeardLog heard;
        w.frame->editor()->ChangeValue(wxString::FromUTF8(c.text));
        ASSERT_TRUE(w.ready());
        // The Command Centre's search, its one match, then the export dialog's defaults.
        int step = 0;
        // Runs as three steps while the modal dialogs are open, each waiting for the state its
        // keys need. `step` keeps a key from being sent twice when a later poll still finds the
        // same dialog.
        shell::testing::Poller run(
            [&] {
                wxDialog* dialog = nullptr;
                // With dialogs open over one another, the last modal one in wxWidgets' list of
                // top-level windows is taken.
                for (wxWindow* top : wxTopLevelWindows)
                    if (auto* d = dynamic_cast<wxDialog*>(top); d && d->IsModal()) dialog = d;
                const std::string title = dialog ? dialog->GetTitle().utf8_string() : "";
                auto* centre = dynamic_cast<shell::CommandCentreDialog*>(dialog);
                // The keys go to the focus, so typing waits until the search field has it and the
                // dialog is active.
                if (step == 0 && centre && centre->IsActive() &&
                    wxWindow::FindFocus() == centre->field()) {
                    shell::testing::send_keys("e x p o r t space a s space b r a i l l e");
                    step = 1;
                } else if (step == 1 && centre && centre->list()->GetCount() == 1 &&
                           centre->field()->GetValue() == "export as braille") {
                    // Return is held back until the whole phrase has arrived and one match is
                    // left; sent earlier, it could run another command.
                    shell::testing::send_keys("Return");
                    step = 2;
                } else if (step == 2 && title == "Export as Braille" && dialog->IsActive()) {
                    shell::testing::send_keys("Return");
                    return true;
                }
                return false;
            },
            [] { shell::testing::end_every_modal_dialog(wxID_CANCEL); }, 30s);
        shell::testing::send_keys("ctrl+shift+c");
        // Waits for any message about the file, with or without the note on missing Braille, and
        // leaves the exact wording to the comparison below. A wrong message then shows up as a
        // difference, not as a timeout.
        EXPECT_TRUE(heard.wait_heard(
            [](const std::string& t) { return t.starts_with("Exported Braille file letter."); },
            30s));
        EXPECT_FALSE(run.timed_out());
        std::string exported;
        // The last message that starts with "Exported" is the one compared.
        for (const std::string& said : spoken(heard))
            if (said.starts_with("Exported")) exported = said;
        EXPECT_EQ(exported, c.heard);
        EXPECT_EQ(base::testing::read_all(dir / "letter.brf"), c.written);
    }
}

// A Braille file opened by keys as print text keeps its page breaks: the form feed
// stands between the pages, not a blank at the start of the next one.
TEST(WordFrameOpening, ABrailleFileReadAsPrintKeepsItsPageBreaks) {
    UndoCase w;
    base::testing::TempDir dir;
    const std::filesystem::path planted = dir / "pages.brf";
    // The same bytes that the second export case above writes, so the two tests together cover the
    // way out to Braille and back.
    base::testing::write_all(planted, ",! F/ PAGE IS \"H4\r\n\f,! SECOND PAGE FOLL[S4\r\n");
    shell::testing::RecordingPrompts prompts;
    prompts.open_files = [&](const shell::FileRequest&) {
        return std::optional<std::vector<std::string>>({planted.string()});
    };
    ASSERT_TRUE(w.ready());
    // Return accepts the dialog's defaults. It is sent only once the dialog is active, since it
    // would otherwise go to the editor as a new line.
    shell::testing::Poller answer(
        [&] {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* d = dynamic_cast<BrailleOpenDialog*>(top);
                    d && d->IsModal() && d->IsActive()) {
                    shell::testing::send_keys("Return");
                    return true;
                }
            return false;
        },
        [] { shell::testing::end_every_modal_dialog(wxID_CANCEL); }, 30s);
    shell::testing::send_keys("ctrl+o");
    // The CR LF before the form feed comes back as a single newline, and the line end that closes
    // the last page adds no empty line to the text.
    EXPECT_TRUE(wait_until(
        [&] { return w.text() == "The first page is here.\n\fThe second page follows."; }, 30s))
        << w.text();
    EXPECT_FALSE(answer.timed_out());
}

// Answers the next Font dialog through `answer`.
void answer_font(QuilmoWordFrame* frame, const std::function<void(FormattingDialog&)>& answer) {
    shell::testing::Poller poller(
        [&] {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<FormattingDialog*>(top);
                    dialog && dialog->IsShown()) {
                    answer(*dialog);
                    return true;
                }
            return false;
        },
        [] { ADD_FAILURE() << "no Font dialog"; });
    frame->run_command_id(FORMAT_FONT_ID);
}

TEST(WordFrameFormatting, TogglesFollowTheTypingFormatAndFontAppliesOrSavesTheDefault) {
    Window w;
    DocumentEditor* editor = w.frame->editor();
    editor->SetValue("bold words here");
    wxTextAttr bold;
    bold.SetFontWeight(wxFONTWEIGHT_BOLD);
    // All 15 characters are made bold and the cursor is put among them, so a toggle that looked at
    // the text would say "Bold off" first.
    editor->SetStyle(0, 15, bold);
    editor->SetInsertionPoint(2);
    HeardLog heard;
    // The typing format, Regular, decides, not the bold text at the cursor.
    w.frame->run_command_id(FORMAT_BOLD_ID);
    EXPECT_TRUE(heard.wait_heard("Bold on"));
    w.frame->run_command_id(FORMAT_BOLD_ID);
    EXPECT_TRUE(heard.wait_heard("Bold off"));
    w.frame->run_command_id(FORMAT_UNDERLINE_ID);
    EXPECT_TRUE(heard.wait_heard("Underline on"));
    EXPECT_EQ(w.frame->active_document()->typing_format_values->underlined, true);

    std::string chosen;
    answer_font(w.frame, [&](FormattingDialog& dialog) {
        // The face is read before the button closes the dialog, and compared with the saved
        // setting afterwards, so the test does not depend on which font the machine offers.
        chosen = dialog.values().face_name;
        dialog.size_field()->SetValue(20);
        shell::testing::press(dialog.default_button());
    });
    EXPECT_TRUE(heard.wait_heard("Default font saved"));
    EXPECT_EQ(w.frame->settings()["default_font_face"], chosen);
    EXPECT_EQ(w.frame->settings()["default_font_size"], 20);
    // Saving the default leaves the document's text as it was.
    EXPECT_EQ(editor->GetValue(), "bold words here");

    editor->SetSelection(0, 4);
    answer_font(w.frame, [&](FormattingDialog& dialog) {
        dialog.size_field()->SetValue(14);
        shell::testing::press(dialog.FindWindow(wxID_OK));
    });
    EXPECT_TRUE(heard.wait_heard("Font applied"));
    wxTextAttr attr;
    // Position 1 lies inside the selected "bold", so it carries the size just applied.
    ASSERT_TRUE(editor->GetStyle(1, attr));
    EXPECT_EQ(attr.GetFontSize(), 14);
    EXPECT_TRUE(w.frame->dirty());
}

TEST(WordFrameFormatting, IndentLevelsAndAlignmentsAreSpoken) {
    Window w;
    DocumentEditor* editor = w.frame->editor();
    editor->SetValue("first\nsecond line\nthird");
    // Position 8 is in the second line, which starts at 6. Nothing is selected, so the commands
    // work on the cursor's line.
    editor->SetInsertionPoint(8);
    HeardLog heard;
    // At level 0 there is nothing to take away: the level stays at 0 and is still spoken.
    w.frame->run_command_id(DECREASE_INDENT_ID);
    EXPECT_TRUE(heard.wait_heard("Indent level 0"));
    for (const char* level : {"1", "2", "3"}) {
        w.frame->run_command_id(INCREASE_INDENT_ID);
        EXPECT_TRUE(heard.wait_heard(std::string("Indent level ") + level));
    }
    w.frame->run_command_id(DECREASE_INDENT_ID);
    EXPECT_TRUE(heard.wait_heard("Indent level 2"));
    wxTextAttr attr;
    ASSERT_TRUE(editor->GetStyle(8, attr));
    // Level 2 at 720 for each level.
    EXPECT_EQ(attr.GetLeftIndent(), 1440);
    // The other lines keep theirs.
    ASSERT_TRUE(editor->GetStyle(1, attr));
    // A line without indent may either lack the attribute or hold it as 0, and both are accepted.
    EXPECT_FALSE(attr.HasLeftIndent() && attr.GetLeftIndent() != 0);

    w.frame->run_command_id(ALIGN_CENTRE_ID);
    EXPECT_TRUE(heard.wait_heard("Centred"));
    ASSERT_TRUE(editor->GetStyle(8, attr));
    EXPECT_EQ(attr.GetAlignment(), wxTEXT_ALIGNMENT_CENTRE);
    w.frame->run_command_id(ALIGN_JUSTIFY_ID);
    EXPECT_TRUE(heard.wait_heard("Justified"));
}

TEST(WordFrameFormatting, IndentationIsSpokenAfterUpAndDownOnlyWhenItChanges) {
    shell::ManualScheduler clock;
    Window w(&clock);
    // Two separate announcements are switched on: the tabs and spaces at the start of the line,
    // and the paragraph's indent level.
    w.frame->settings()["speak_code_indentation"] = true;
    w.frame->settings()["speak_indentation_level"] = true;
    DocumentEditor* editor = w.frame->editor();
    // The lines start at 0, 4, 11 and 18. The two in the middle begin with the same tab and two
    // spaces, so moving between them should say nothing.
    editor->SetValue("top\n\t  one\n\t  two\nend");
    editor->SetInsertionPoint(0);
    ASSERT_TRUE(wait_until([&] { return w.in_front(editor); }, 10s));
    HeardLog heard;
    // Moves down one line and then lets the delayed announcement run. The clock may move only
    // after the cursor has arrived, or the announcement would be made for the old line. A failed
    // ASSERT leaves just this lambda, and the test goes on.
    const auto down_and_wait = [&](long line_start) {
        shell::testing::send_keys("Down");
        ASSERT_TRUE(wait_until(
            [&] {
                pump(10ms);
                long column = 0, line = 0;
                editor->PositionToXY(editor->GetInsertionPoint(), &column, &line);
                // Any column up to 3, the width of the leading tab and two spaces, counts as
                // having arrived.
                return editor->GetInsertionPoint() >= line_start && column <= 3;
            },
            10s));
        // The announcement waits on the scheduler, so without this step nothing would be spoken
        // however long the test waited.
        clock.advance(200ms);
        pump(20ms);
    };
    down_and_wait(4);
    EXPECT_TRUE(heard.wait_heard("1 tab, 2 spaces"));
    EXPECT_TRUE(heard.wait_heard("Indent level 0"));
    down_and_wait(11);
    down_and_wait(18);
    EXPECT_TRUE(heard.wait_heard("No code indentation"));
    const std::vector<std::string> said = spoken(heard);
    EXPECT_EQ(std::count(said.begin(), said.end(), "1 tab, 2 spaces"), 1);
    EXPECT_EQ(std::count(said.begin(), said.end(), "Indent level 0"), 1);

    // Increase Indent forgets the level said last, so the next movement says it again.
    w.frame->run_command_id(INCREASE_INDENT_ID);
    EXPECT_TRUE(heard.wait_heard("Indent level 1"));
    shell::testing::send_keys("Up");
    ASSERT_TRUE(wait_until(
        [&] {
            pump(10ms);
            return editor->GetInsertionPoint() < 18;
        },
        10s));
    clock.advance(200ms);
    pump(20ms);
    EXPECT_TRUE(heard.wait_heard("1 tab, 2 spaces"));
    const std::vector<std::string> after = spoken(heard);
    // These words were heard before, so the count is what shows the new announcement: the last
    // indentation spoken was "No code indentation", and going back up changes it.
    EXPECT_EQ(std::count(after.begin(), after.end(), "1 tab, 2 spaces"), 2);
    EXPECT_EQ(std::count(after.begin(), after.end(), "Indent level 0"), 2);  // said again
}

// Every backup file's text, of every document.
std::vector<std::string> backup_texts() {
    // With the error code given, a backup folder that does not exist yet yields an empty list
    // instead of an exception. The order of the files is not fixed, so tests compare the texts
    // when one is expected and otherwise just their number.
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(data_dir() / BACKUPS_FOLDER_NAME, ec))
        if (entry.is_regular_file()) out.push_back(base::testing::read_all(entry.path()));
    return out;
}

// Answers the next dialog of kind T through `answer`, pressing OK after it.
template <typename T>
void answer_dialog(QuilmoWordFrame* frame, int command, const std::function<void(T&)>& answer) {
    // The dialog is found by its type, so its title does not matter. As in answer_find, the poller
    // must be waiting before the command opens the dialog.
    shell::testing::Poller poller(
        [&] {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<T*>(top); dialog && dialog->IsShown()) {
                    answer(*dialog);
                    shell::testing::press(dialog->FindWindow(wxID_OK));
                    return true;
                }
            return false;
        },
        [] { ADD_FAILURE() << "no dialog"; });
    frame->run_command_id(command);
}

void replace_with(QuilmoWordFrame* frame, const std::string& find, const std::string& by) {
    answer_dialog<FindReplaceDialog>(frame, REPLACE_ID, [&](FindReplaceDialog& dialog) {
        dialog.find_field()->ChangeValue(wxString::FromUTF8(find));
        dialog.replace_field()->ChangeValue(wxString::FromUTF8(by));
    });
}

TEST(WordFrameRewrites, ReplaceAllBacksUpFirstAndANoMatchLeavesNoBackup) {
    Window w;
    DocumentEditor* editor = w.frame->editor();
    HeardLog heard;
    editor->SetValue("one\n\ntwo\n\nthree\nfour");
    replace_with(w.frame, "x-none", "y");
    EXPECT_TRUE(heard.wait_heard("Text not found"));
    // The backup belongs to a change, so a search that finds nothing must not write one.
    EXPECT_TRUE(backup_texts().empty());
    EXPECT_EQ(editor->GetValue(), "one\n\ntwo\n\nthree\nfour");

    // In these fields ^p stands for a line break. The text has two double breaks, after "one" and
    // after "two", so two are replaced; the single break before "four" does not match.
    replace_with(w.frame, "^p^p", "^p");
    EXPECT_TRUE(heard.wait_heard("Replaced 2 occurrences"));
    EXPECT_EQ(editor->GetValue(), "one\ntwo\nthree\nfour");
    // The one backup holds the text as it was before the replacement, which is what makes it of
    // use for going back.
    EXPECT_EQ(backup_texts(), std::vector<std::string>{"one\n\ntwo\n\nthree\nfour"});
    // The search text is kept as typed, with its ^p codes, not as the line breaks they stand for.
    EXPECT_EQ(w.frame->find_text(), "^p^p");
    EXPECT_TRUE(w.frame->dirty());
    // Only Find and Find Backward add to the history.
    EXPECT_FALSE(w.frame->settings().contains("find_history") &&
                 !w.frame->settings()["find_history"].empty());
}

TEST(WordFrameRewrites, CaseChangesAndSortLinesSpeakTheirScope) {
    Window w;
    DocumentEditor* editor = w.frame->editor();
    HeardLog heard;
    editor->SetValue(wxString::FromUTF8("die stra\u00dfe"));
    // The selection covers the second word, six letters from 4 to 10. In capitals its sharp s
    // becomes SS, so the word grows to seven letters and the selection has to grow with it, to 11.
    editor->SetSelection(4, 10);
    w.frame->run_command_id(UPPER_CASE_ID);
    EXPECT_TRUE(heard.wait_heard("Upper case applied to selection"));
    EXPECT_EQ(editor->GetValue().utf8_string(), "die STRASSE");
    long from = 0, to = 0;
    editor->GetSelection(&from, &to);
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(4L, 11L));
    // An empty selection makes the whole document the scope, and the spoken message names it.
    editor->SetSelection(0, 0);
    w.frame->run_command_id(TITLE_CASE_ID);
    EXPECT_TRUE(heard.wait_heard("Title case applied to document"));
    EXPECT_EQ(editor->GetValue().utf8_string(), "Die Strasse");
    w.frame->run_command_id(LOWER_CASE_ID);
    EXPECT_TRUE(heard.wait_heard("Lower case applied to document"));
    EXPECT_EQ(editor->GetValue().utf8_string(), "die strasse");
    // One backup for each of the three case changes.
    EXPECT_EQ(backup_texts().size(), 3u);

    // Mid-line 2 to mid-line 4 sorts lines 2 to 4 whole, by date read day first.
    editor->SetValue("top\n03/04/2024 b\nnone\n25/01/2024 a\nend");
    editor->SetSelection(6, 28);
    answer_dialog<SortLinesDialog>(
        w.frame, SORT_LINES_ID, [](SortLinesDialog& dialog) { dialog.sort_by()->SetSelection(2); });
    EXPECT_TRUE(heard.wait_heard("Lines sorted by date ascending in selection"));
    EXPECT_EQ(editor->GetValue().utf8_string(), "top\n25/01/2024 a\n03/04/2024 b\nnone\nend");
    editor->GetSelection(&from, &to);
    // The selection now covers the sorted lines whole: 13, 13 and 5 characters with their line
    // ends, from 4 to 35.
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(4L, 35L));

    // Sorting ignores case, so "b" and "B" are equal and keep their order even from Z to A. The
    // expected text is therefore the same as the text put in.
    editor->SetValue("b\nB\na");
    answer_dialog<SortLinesDialog>(w.frame, SORT_LINES_ID, [](SortLinesDialog& dialog) {
        dialog.order_box()->SetSelection(1);
    });
    EXPECT_TRUE(heard.wait_heard("Lines sorted Z to A in document"));
    EXPECT_EQ(editor->GetValue().utf8_string(), "b\nB\na");
    // The 10 is a number but not a date, so the sort is refused and the lines stay as they are.
    editor->SetValue("Item 10\nno number");
    answer_dialog<SortLinesDialog>(
        w.frame, SORT_LINES_ID, [](SortLinesDialog& dialog) { dialog.sort_by()->SetSelection(2); });
    EXPECT_TRUE(heard.wait_heard("No dates found"));
    EXPECT_EQ(editor->GetValue().utf8_string(), "Item 10\nno number");
}

TEST(WordFrameRewrites, RecentFilesLeaveOutADeletedFileAndOpenTheChosenOne) {
    Window w;
    base::testing::TempDir dir;
    shell::testing::RecordingPrompts prompts;
    HeardLog heard;
    // The settings are fresh, so there is nothing to offer and no choice is asked for; the count
    // of one request further down relies on that.
    w.frame->run_command_id(RECENT_FILES_ID);
    EXPECT_TRUE(heard.wait_heard("No recent files"));
    const auto kept = dir / "kept.txt", gone = dir / "gone.txt";
    base::testing::write_all(kept, "kept text");
    // "gone.txt" is listed first but was not written to disk. The chooser shows just "kept.txt",
    // so its answer 0 has to be read against the shown list; against the saved one it would mean
    // the deleted file.
    w.frame->settings()["recent_files"] = {gone.string(), kept.string()};
    prompts.one = [](const std::string& message, const std::vector<std::string>& items) {
        EXPECT_EQ(message, "Choose a recent file.");
        EXPECT_EQ(items, std::vector<std::string>{"kept.txt"});
        return std::optional<int>(0);
    };
    w.frame->run_command_id(RECENT_FILES_ID);
    EXPECT_EQ(prompts.choice_requests.size(), 1u);
    EXPECT_EQ(w.frame->current_path(), kept);
    EXPECT_EQ(w.frame->editor()->GetValue(), "kept text");
}

// Ctrl+B over a selection whose first word is 14-point Arial italic and whose rest is
// 12-point Consolas: the saved Word file holds every run 14-point Arial bold italic.
TEST(WordFrameFormatting, BoldOverASelectionTakesTheFirstCharactersFontThroughout) {
    Window w;
    base::testing::TempDir dir;
    shell::testing::RecordingPrompts prompts;
    HeardLog heard;
    DocumentEditor* editor = w.frame->editor();
    editor->SetValue("First word then the rest");
    wxTextAttr arial = QuilmoWordFrame::text_attr_from_values({"Arial", 14, "Italic", false});
    wxTextAttr consolas =
        QuilmoWordFrame::text_attr_from_values({"Consolas", 12, "Regular", false});
    // The text is 24 characters long: "First" covers 0 to 5 and the second font the rest, so the
    // selection starts in Arial italic and mostly holds Consolas.
    editor->SetStyle(0, 5, arial);
    editor->SetStyle(5, 24, consolas);
    editor->SetSelection(0, 24);
    w.frame->run_command_id(FORMAT_BOLD_ID);
    EXPECT_TRUE(heard.wait_heard("Bold on"));
    const auto path = dir / "styled.docx";
    // With a path already set, Save writes straight to it and the chooser is not needed.
    w.frame->active_document()->path = path;
    w.frame->run_command_id(SAVE_DOCUMENT_ID);
    ASSERT_TRUE(heard.wait_heard("Saved styled.docx"));
    // The file is read back by python-docx, not by the program's own reader, so an error shared by
    // writing and reading cannot hide. Each run becomes one line: its text in quotes, then font,
    // size, bold and italic.
    const std::string script =
        "import docx,sys\n"
        "for p in docx.Document(sys.argv[1]).paragraphs:\n"
        "    for r in p.runs:\n"
        "        print(repr(r.text), r.font.name, r.font.size.pt if r.font.size else None,"
        " r.bold, r.italic)\n";
    base::testing::write_all(dir / "runs.py", script);
    // Error output is joined to the normal output, so if Python or the module fails, the reason
    // appears in the test's message.
    const auto result = platform::testing::run("/usr/bin/python3 " + (dir / "runs.py").string() +
                                               " " + path.string() + " 2>&1");
    ASSERT_EQ(result.exit_code, 0) << result.output;
    std::string joined;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        // Every run has to match, however many runs the writer splits the text into.
        EXPECT_NE(line.find(" Arial 14.0 True True"), std::string::npos) << line;
        // Takes the text between the quotes: in a line starting 'First word' the closing quote is
        // at 11, so 10 characters are taken from position 1. This holds because the test's text
        // has no quote of its own.
        joined += line.substr(1, line.find('\'', 1) - 1);
    }
    // Shows that no text was lost, and that there were runs at all: with no output the loop above
    // would have checked nothing.
    EXPECT_EQ(joined, "First word then the rest");
}

}  // namespace
