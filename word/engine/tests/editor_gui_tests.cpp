// The document editor in the engine's host window on the desktop: its keys as
// xdotool presses them, its formats and display lines, and Save and Save As
// writing DOCX and text with the formatted file, failing without losing the
// changed mark.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <tuple>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <nlohmann/json.hpp>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "base/text.h"
#include "base/zip_reader.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/help_catalogue.h"
#include "shell/program_context.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "word/engine/data_folder.h"
#include "word/engine/document_editor.h"
#include "word/engine/document_formatting.h"
#include "word/engine/docx_writer.h"
#include "word/engine/engine_host_frame.h"
#include "word/engine/formatted_file.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/text_utilities.h"
#include "word/engine/variant.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::pump;
using shell::testing::wait_until;
namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Runs the fixture script through a shell, with its output sent to `output`, and returns that
// file's contents. Input goes through a file beside it, so quotes and line breaks in the text
// never reach the command line. An empty input means none is redirected. A failing script marks
// the test failed but does not stop it.
std::string fixtures(const std::string& arguments, const fs::path& output,
                     const std::string& input = {}) {
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/save_fixtures.py").string();
    std::string command = "/usr/bin/python3 " + script + " " + arguments;
    if (!input.empty()) {
        base::testing::write_all(output.string() + ".in", input);
        command += " < '" + output.string() + ".in'";
    }
    const auto result = platform::testing::run(command + " > '" + output.string() + "'");
    EXPECT_EQ(result.exit_code, 0) << command;
    return base::testing::read_all(output);
}

// For as long as it lives, the process acts as user and group 65534, so file permissions that root
// would pass over are enforced. It needs a process started as root: the real user id stays 0,
// which is what lets the destructor switch back.
struct AsNobody {
    AsNobody() {
        // The group is changed first, while the process still has root's right to take any group;
        // after the user changes, that right is gone. The destructor goes the other way round.
        EXPECT_EQ(::setegid(65534), 0);
        EXPECT_EQ(::seteuid(65534), 0);
    }
    ~AsNobody() {
        EXPECT_EQ(::seteuid(0), 0);
        EXPECT_EQ(::setegid(0), 0);
    }
};

// One engine window with its speaker, for one test. The frame belongs to wx and goes through
// Destroy, never delete. It refers to the speaker, so the speaker has to live until the frame is
// really gone.
struct Host {
    /// `said`: speech kept here instead of going to the screen reader, for a test that
    /// runs as another user, whom the reader does not listen to.
    explicit Host(std::vector<std::string>* said = nullptr, const WordStartRequest& request = {},
                  shell::Scheduler* scheduler = nullptr) {
        shell::testing::print_wx_asserts();
        word::testing::fresh_data_root();
        // The program context is shared by the whole process, so only the first Host sets it and
        // later ones find it in place.
        if (!shell::has_program_context())
            shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
        speaker = said ? std::make_unique<shell::Speaker>(
                             quilmo_word_variant().speech, nullptr, nullptr,
                             std::make_unique<shell::testing::RecordingOutput>(said))
                       : make_word_speaker();
        frame = new EngineHostFrame(*speaker, request, 0, scheduler);
        frame->Show();
        // Display lines depend on the editor's width: the toolkit gives the window a
        // 2 by 1 allocation before the window manager's size, and the sizer follows.
        wait_until(
            [&] {
                // Both widths are asked, because the frame can already have its size while the
                // editor still has the old one. Until they are within 10 pixels of each other,
                // line counts would come from the wrong width.
                const int width = frame->GetClientSize().GetWidth();
                return width > 500 && frame->editor()->GetClientSize().GetWidth() >= width - 10;
            },
            10s);
        pump(50ms);
    }
    ~Host() {
        // Destroy only marks the frame for deletion; the pump below lets wx delete it while the
        // speaker, a member, still exists. After close() the pointer is null and nothing is
        // destroyed twice.
        if (frame) frame->Destroy();
        pump(30ms);
    }
    /// Opens the file as a hand-off does and waits until it is read.
    void open(const fs::path& path) {
        // The load goes on after this call returns, so the flag is polled for up to 30 seconds. A
        // load that does not end in time is reported with its path, and the test continues.
        frame->start_load_document(path.string());
        EXPECT_TRUE(wait_until([&] { return !frame->document().loading; }, 30s)) << path;
    }
    void close() {
        // The forced close cannot be vetoed, so changed text does not keep the window open. The
        // pointer is cleared at once because wx deletes the frame soon after.
        frame->Close(true);
        frame = nullptr;
        pump(30ms);
    }
    DocumentEditor& editor() { return *frame->editor(); }
    // Replaces the whole text and sets the changed mark by hand, so a save that follows finds a
    // changed document whatever the editor's own events do.
    void set_text(const std::string& text) {
        editor().SetValue(wxString::FromUTF8(text));
        frame->document().dirty = true;
    }
    std::string text() { return editor().GetValue().utf8_string(); }
    // Made to be polled. While the window is inactive, every fiftieth poll asks for the
    // foreground, beginning with the first: polls 1, 51 and 101. Asking on each poll would disturb
    // a change of window that is still under way.
    bool focused() {
        if (!frame->IsActive() && tries++ % 50 == 0)
            shell::force_foreground_window(frame, frame->editor(), shell::ForegroundVariant{});
        return frame->IsActive() &&
               shell::focus_within(shell::focused_control_of(frame), frame->editor());
    }
    std::unique_ptr<shell::Speaker> speaker;
    EngineHostFrame* frame = nullptr;
    int tries = 0;
};

// Sets weight, face and size and nothing else, so applying it leaves indents and alignment alone.
// The normal weight is set too, and so can take bold away.
wxTextAttr font(bool bold, const char* face, int size) {
    wxTextAttr attr;
    attr.SetFontWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    attr.SetFontFaceName(face);
    attr.SetFontPointSize(size);
    return attr;
}

TEST(WordDocumentEditor, KeysFromTheDesktopKeepTheEditorsContract) {
    Host host;
    std::vector<std::string> kinds;
    int handled_q = 0, shift_tabs = 0;
    // The first handler sees the keys before the editor does: returning without Skip() consumes
    // the key, and Skip() passes it on. The second is told what kind of edit took place.
    host.editor().set_native_key_handlers(
        [&](NativeKeyEventAdapter& event) {
            // A letter key arrives as its capital in both codes, although the key sent below is a
            // small q.
            if (event.GetKeyCode() == 'Q' && event.GetUnicodeKey() == 'Q') {
                ++handled_q;  // consumed
                return;
            }
            if (event.GetKeyCode() == WXK_TAB && event.GetUnicodeKey() == 9 && event.ShiftDown()) {
                ++shift_tabs;
                return;
            }
            event.Skip();
        },
        [&](const std::string& kind) { kinds.push_back(kind); });
    ASSERT_TRUE(wait_until([&] { return host.focused(); }, 10s));

    shell::testing::send_keys("Tab");
    // Waits for both the text and the report, since they need not arrive in the same turn of the
    // event loop.
    ASSERT_TRUE(wait_until([&] { return host.text() == "\t" && !kinds.empty(); }));
    EXPECT_EQ(kinds, std::vector<std::string>{"tab"});

    // The consumed letter leaves nothing, and the next key clears what it left pending.
    shell::testing::send_keys("q a");
    // Two reports in all, one for the tab and one for the a. The consumed q adds neither text nor
    // report.
    ASSERT_TRUE(wait_until([&] { return host.text() == "\ta" && kinds.size() == 2; }));
    EXPECT_EQ(handled_q, 1);
    EXPECT_EQ(kinds.back(), "edit");
    EXPECT_FALSE(host.editor().swallow_next_char_code());

    shell::testing::send_keys("space");
    ASSERT_TRUE(wait_until([&] { return kinds.size() == 3; }));
    EXPECT_EQ(kinds.back(), "space");
    shell::testing::send_keys("BackSpace");
    ASSERT_TRUE(wait_until([&] { return kinds.size() == 4; }));
    EXPECT_EQ(kinds.back(), "edit");
    EXPECT_EQ(host.text(), "\ta");

    // Delete edits without a report; Shift+Tab goes to the handler.
    host.editor().SetInsertionPoint(0);
    // Delete takes the tab at the start, so the text goes from tab and a to a alone. End is sent
    // last because its caret position, 1, shows that all three keys have been handled.
    shell::testing::send_keys("Delete shift+Tab End");
    ASSERT_TRUE(
        wait_until([&] { return host.text() == "a" && host.editor().GetInsertionPoint() == 1; }));
    // Gives a report that should not come the time to come; without the wait, the count of four
    // would prove little.
    pump(100ms);
    EXPECT_EQ(shift_tabs, 1);
    EXPECT_EQ(host.text(), "a");
    EXPECT_EQ(kinds.size(), 4u);

    // The Alt keys that open menus type nothing, so they edit nothing.
    shell::testing::send_keys("alt+f Escape alt+e alt+t space");
    ASSERT_TRUE(wait_until([&] { return !kinds.empty() && kinds.back() == "space"; }));
    EXPECT_EQ(kinds.size(), 5u);
    EXPECT_EQ(host.text(), "a ");
}

TEST(WordDocumentEditor, FormatsReadBackAsTheStyleRecordsHoldThem) {
    Host host;
    DocumentEditor& editor = host.editor();
    host.set_text("ab\ncd");
    // A base font on the first two characters, over which the next style sets only the weight.
    // That shows whether a partial style is merged with what is there or replaces it.
    ASSERT_TRUE(editor.SetStyle(0, 2, font(false, "Arial", 12)));
    wxTextAttr bold;
    bold.SetFontWeight(wxFONTWEIGHT_BOLD);
    ASSERT_TRUE(editor.SetStyle(1, 2, bold));
    ASSERT_TRUE(editor.SetStyle(
        3, 5, quilmo_style_to_text_attr({{"indent", 1440}, {"alignment", "centre"}})));
    EditorStyleSource source(editor, false);
    // Bold keeps the face and size the range had.
    EXPECT_EQ(source.character_style_at(0), (ordered_json{{"face", "Arial"}, {"size", 12}}));
    EXPECT_EQ(source.character_style_at(1),
              (ordered_json{{"bold", true}, {"face", "Arial"}, {"size", 12}}));
    // A paragraph nobody formatted still states its indent, as 0, but names no alignment.
    EXPECT_EQ(source.paragraph_style_at(0), (ordered_json{{"indent", 0}}));
    EXPECT_EQ(source.paragraph_style_at(4),
              (ordered_json{{"indent", 1440}, {"alignment", "centre"}}));
    // Position 1 is bold and position 0 is not, so the run that begins at 0 ends at 1, well before
    // the limit of 5.
    EXPECT_EQ(editor.next_style_change(0, 5), 1);

    wxTextAttr read;
    // Looks below the style records at what the control itself holds: the 1440 twips given above
    // arrive as 2 times 127, so 254 tenths.
    ASSERT_TRUE(editor.GetStyle(3, read));
    EXPECT_EQ(read.GetLeftIndent(), 254);  // 720 twips are 127 tenths of a millimetre
    EXPECT_EQ(read.GetAlignment(), wxTEXT_ALIGNMENT_CENTRE);

    // A face of 40 characters keeps its first 31; a style with nothing leaves all alone.
    editor.SetSelection(1, 2);
    EXPECT_TRUE(editor.SetStyle(0, 1, quilmo_style_to_text_attr({{"face", std::string(40, 'F')}})));
    EXPECT_EQ(source.character_style_at(0)["face"], std::string(31, 'F'));
    // Nothing to set is answered with false, and the styles already there stay.
    EXPECT_FALSE(editor.SetStyle(0, 2, wxTextAttr()));
    long from = 0, to = 0;
    editor.GetSelection(&from, &to);
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(1L, 2L));
    // Values that cannot be used leave no trace: a size that is text is skipped and an indent of 0
    // sets no flag. The alignment is accepted with a capital and in the American spelling, so its
    // flag is the only one left.
    EXPECT_EQ(quilmo_style_to_text_attr({{"size", "x"}, {"indent", 0}, {"alignment", "Center"}})
                  .GetFlags(),
              static_cast<long>(wxTEXT_ATTR_ALIGNMENT));
}

TEST(WordDocumentEditor, LinesAreDisplayLinesAndTheWindowsProbesAreNotAvailable) {
    Host host;
    DocumentEditor& editor = host.editor();
    EXPECT_EQ(editor.GetNumberOfLines(), 1);
    long x = -1, y = -1;
    editor.PositionToXY(0, &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0L, 0L));
    host.set_text("ab\ncd");
    EXPECT_EQ(editor.GetValue(), "ab\ncd");
    // The line break takes up a position of its own: a is 0, b is 1, the break is 2, and the
    // second line starts at 3.
    EXPECT_EQ(editor.XYToPosition(0, 1), 3);
    EXPECT_EQ(editor.XYToPosition(0, 5), wxNOT_FOUND);
    // The end of a line lies before its line break, at 2, not after it.
    EXPECT_EQ(editor.VisualLineEndPosition(0), 2);
    // A paragraph wider than the window wraps onto display lines of its own.
    std::string long_line;
    // Makes one paragraph of 2000 characters without a line break, so each further line can only
    // come from wrapping.
    for (int i = 0; i < 400; ++i) long_line += "word ";
    host.set_text(long_line);
    pump(100ms);
    EXPECT_GT(editor.GetNumberOfLines(), 2);
    EXPECT_GT(editor.XYToPosition(0, 1), 0);
    // Goes from column and line to a position and back, which must give the same pair on a line
    // that begins inside a paragraph.
    editor.PositionToXY(editor.XYToPosition(2, 1), &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(2L, 1L));

    EXPECT_EQ(editor_native_class_name(&editor), "not available");
    EXPECT_EQ(hwnd_class_name(editor_window_handle(&editor)), "not available");
    // An older backend name is read as the present one for use, but keeps a label of its own. An
    // empty name is labelled Unknown, and a name without a label is shown as it is.
    EXPECT_EQ(normalize_editor_backend("native_richedit20"), "wx_richedit");
    EXPECT_EQ(editor_backend_label(""), "Unknown");
    EXPECT_EQ(editor_backend_label("native_richedit20"), "Rich text view");
    EXPECT_EQ(editor_backend_label("wx_richedit"), "wx_richedit");
}

// The display lines are kept counted: after an edit that rewraps a paragraph, a
// deletion across paragraphs, a larger font on one and a narrower window, every
// answer is the one an editor counting the same text afresh gives.
TEST(WordDocumentEditor, KeptDisplayLinesFollowEditsFormatsAndWidth) {
    shell::testing::print_wx_asserts();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Lines", wxDefaultPosition, wxSize(900, 500));
    auto* kept = new DocumentEditor(frame);
    // The width is set by hand, because the wrap depends on it and the fresh editor beside it has
    // to get the same.
    kept->SetSize(0, 0, 420, 480);
    frame->Show();
    std::string text;
    // Every third paragraph has 60 words, about 360 characters, and wraps; the others have three
    // words and fit on one line. Kept counts thus cover both kinds, and an error in one paragraph
    // moves the lines after it.
    for (int paragraph = 0; paragraph < 40; ++paragraph) {
        const int words = paragraph % 3 == 0 ? 60 : 3;
        for (int i = 0; i < words; ++i) text += "word" + std::to_string(i % 7) + " ";
        text += "\n";
    }
    kept->ChangeValue(wxString::FromUTF8(text));
    ASSERT_TRUE(wait_until([&] { return kept->GetClientSize().GetWidth() > 300; }));
    // The styles given to the kept editor so far. The fresh one receives plain text only, so they
    // are applied to it again; otherwise a larger font would make the two wrap differently.
    std::vector<std::tuple<long, long, wxTextAttr>> styled;
    // Builds a second editor with the same text, styles and width, which has no earlier counts to
    // rely on, and compares the two. It is called after each change, so a wrong answer is tied to
    // the step that caused it.
    const auto same_as_fresh = [&](const char* after) {
        // Counted first, so the edits below change lines that were kept.
        auto* fresh = new DocumentEditor(frame);
        fresh->SetSize(440, 0, kept->GetSize().GetWidth(), 480);
        fresh->SetValue(kept->GetValue());
        for (const auto& [from, to, style] : styled) fresh->SetStyle(from, to, style);
        pump(50ms);
        SCOPED_TRACE(after);
        EXPECT_EQ(kept->GetNumberOfLines(), fresh->GetNumberOfLines());
        // Samples every 37th position, which falls at varying columns. The starting values differ
        // between the two editors, so a call that filled in nothing would not pass as equal.
        for (long position = 0; position <= kept->GetLastPosition(); position += 37) {
            long x = -1, y = -1, fx = -2, fy = -2;
            kept->PositionToXY(position, &x, &y);
            fresh->PositionToXY(position, &fx, &fy);
            EXPECT_EQ(std::make_pair(x, y), std::make_pair(fx, fy)) << "at " << position;
        }
        for (long line = 0; line < fresh->GetNumberOfLines() + 1; line += 5)
            EXPECT_EQ(kept->XYToPosition(0, line), fresh->XYToPosition(0, line)) << "line " << line;
        fresh->Destroy();
    };
    // More lines than the 40 paragraphs written means that some wrap. Asking here also makes the
    // editor count before the first edit, which the later steps rely on.
    EXPECT_GT(kept->GetNumberOfLines(), 40);
    same_as_fresh("the first count");
    // Words into a short paragraph: it wraps now.
    const long short_start = kept->XYToPosition(0, kept->GetNumberOfLines() / 2);
    kept->SetInsertionPoint(short_start);
    // The 300 letters have no space to break at, and the words after them do, so the short
    // paragraph now needs several lines.
    kept->WriteText(wxString('x', 300) + " and more words here for the wrap to take");
    same_as_fresh("words typed in");
    // Removes from inside the first paragraph up to the place of the last insertion. short_start
    // is still right, because the text typed there went in after it and moved nothing before it.
    kept->Remove(10, short_start);
    same_as_fresh("a removal across paragraphs");
    wxTextAttr large;
    large.SetFontPointSize(28);
    // No character changes here, only the height and width of some. Line counts kept by text alone
    // would now be out of date.
    kept->SetStyle(0, 40, large);
    styled.emplace_back(0, 40, large);
    same_as_fresh("a larger font on the first paragraph");
    // Narrows the editor from 420 to 260 pixels, which can change the wrap of every paragraph at
    // once without any edit.
    kept->SetSize(0, 0, 260, 480);
    pump(50ms);
    same_as_fresh("a narrower window");
    frame->Destroy();
    pump(30ms);
}

TEST(WordDocumentSaving, ABoldHiSavedAsWordReadsBackEverywhere) {
    Host host;
    shell::testing::RecordingPrompts prompts;
    base::testing::TempDir dir;
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    host.set_text("Hi");
    ASSERT_TRUE(host.editor().SetStyle(0, 2, font(true, "Arial", 12)));
    // "report" typed with the Word document filter.
    prompts.save_file = [&](const shell::FileRequest& request) {
        EXPECT_EQ(request.title, "Save document");
        EXPECT_EQ(request.file_name, "New Document.txt");
        return std::optional<std::string>((dir / "report").string());
    };
    // Filter 3 is the Word document in the list of save formats. The typed name has no suffix, so
    // the filter decides that the file becomes report.docx.
    prompts.save_filter_index = 3;
    HeardLog heard;
    ASSERT_TRUE(save_current_document(*host.frame));
    const fs::path saved = dir / "report.docx";
    EXPECT_EQ(host.frame->current_path(), saved);
    // A save that worked clears the changed mark and, as checked just above, makes the new file
    // the current one.
    EXPECT_FALSE(host.frame->document().dirty);
    EXPECT_TRUE(heard.wait_heard("Saved report.docx"));

    base::ZipReader package(saved);
    // The saved file is checked in three ways: its main part against the expected XML, its runs as
    // the Python script reads them, and its text as LibreOffice converts it. Agreement with the
    // first alone would not show that other programs can open it.
    EXPECT_EQ(package.read("word/document.xml"), fixtures("bold-hi-document", dir / "golden.xml"));
    const auto runs =
        nlohmann::json::parse(fixtures("read-runs '" + saved.string() + "'", dir / "runs.json"));
    EXPECT_EQ(runs, nlohmann::json::parse(R"([[{"text": "Hi", "bold": true, "points": 12.0}]])"));
    // LibreOffice gets a profile inside the temporary folder, so it neither uses the user's own
    // nor clashes with a copy already open. The time limit keeps a hanging conversion from holding
    // up the tests.
    const auto converted = platform::testing::run(
        "cd '" + dir.path.string() + "' && timeout 120 soffice -env:UserInstallation=file://" +
        dir.path.string() +
        "/profile --headless --convert-to txt:Text report.docx >/dev/null 2>&1; cat report.txt");
    // The converted text may begin with a byte order mark, whose three bytes are skipped before
    // the comparison.
    EXPECT_EQ(
        base::trim(converted.output.substr(converted.output.find_first_not_of("\xEF\xBB\xBF"))),
        "Hi");
}

TEST(WordDocumentSaving, AFormattedTextComesBackOnlyForTheSameText) {
    Host host;
    base::testing::TempDir dir;
    // With this option on, saving plain text also writes its formatting to a separate file in the
    // data folder.
    host.frame->settings()["preserve_text_formatting"] = true;
    const std::string text = "Hello bold world\nsecond line";
    const fs::path path = dir / "notes.txt";
    base::testing::write_all(path, "old");
    host.set_text(text);
    host.frame->document().path = path;
    ASSERT_TRUE(
        host.editor().SetStyle(0, static_cast<long>(text.size()), font(false, "Arial", 12)));
    // Characters 6 to 9 are the word bold: Hello takes 0 to 4 and the space 5. The end, 10, is not
    // included.
    ASSERT_TRUE(host.editor().SetStyle(6, 10, font(true, "Arial", 12)));
    ASSERT_TRUE(save_current_document(*host.frame));
    // The text file itself stays plain; nothing of the formatting may end up in it.
    EXPECT_EQ(base::testing::read_all(path), text);
    const fs::path sidecar = quilmo_format_file_path(path, data_dir());
    // Describes the same text and formatting to the Python script, whose output the formatted file
    // must match byte for byte.
    const ordered_json request = {{"text", text},
                                  {"name", "notes.txt"},
                                  {"face", "Arial"},
                                  {"size", 12},
                                  {"bold", {{6, 10}}}};
    EXPECT_EQ(base::testing::read_all(sidecar),
              fixtures("formatted-file", dir / "golden.json", request.dump()));

    // Reopened: bold on the same characters, and nothing counts as a change.
    host.open(path);
    EditorStyleSource source(host.editor(), false);
    // Tests both sides of each edge: 6 and 9 are the first and last bold characters, 5 and 10
    // their neighbours, so a range shifted by one would be noticed.
    for (long at : {5L, 6L, 9L, 10L})
        EXPECT_EQ(source.character_style_at(at).value("bold", false), at >= 6 && at < 10) << at;
    EXPECT_FALSE(host.frame->document().dirty);

    // Changed outside: the file opens without it.
    base::testing::write_all(path, text + "!");
    // One added character is enough: the formatting belongs to the old text, and laid over another
    // it could fall on the wrong words.
    host.open(path);
    EXPECT_FALSE(source.character_style_at(7).value("bold", false));

    // The option off removes the formatted file and the one beside the document.
    const fs::path legacy = legacy_quilmo_format_file_path(path);
    // Puts a file at the older place beside the document, to show that a save with the option off
    // clears both places.
    base::testing::write_all(legacy, "{}");
    host.frame->settings()["preserve_text_formatting"] = false;
    ASSERT_TRUE(save_current_document(*host.frame));
    EXPECT_FALSE(fs::exists(sidecar));
    EXPECT_FALSE(fs::exists(legacy));
}

TEST(WordDocumentSaving, AFolderThatRefusesTheFileKeepsTheChangedMark) {
    std::vector<std::string> said;
    Host host(&said);
    shell::testing::RecordingPrompts prompts;
    base::testing::TempDir dir;
    // The other user has to be able to pass through this folder. Otherwise the save would fail
    // here and not at the locked folder the test is about.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    // Others may enter and read, but only the owner, root, may write, so the save gets as far as
    // creating its file and is refused there.
    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
    host.set_text("changed text");
    host.frame->update_title();
    prompts.save_file = [&](const shell::FileRequest&) {
        // The unknown suffix .old is replaced, which is why the checks below look for notes.txt.
        return std::optional<std::string>((locked / "notes.old").string());
    };
    bool saved = true;
    {
        // The block limits the change of user to the save: the checks and the removal of the
        // folders run as root again.
        AsNobody nobody;
        saved = save_document_as(*host.frame);
    }
    EXPECT_FALSE(saved);
    ASSERT_EQ(prompts.shown.size(), 1u);
    // Only the beginning is compared, since the reason that follows comes from the system. The
    // message is added to the output in case of failure.
    EXPECT_EQ(prompts.shown[0].first.rfind("The document could not be saved.\n\n", 0), 0u)
        << prompts.shown[0].first;
    EXPECT_EQ(prompts.shown[0].second, "Quilmo Word");
    EXPECT_EQ(said,
              (std::vector<std::string>{"Save document dialog", "Document could not be saved"}));
    // The text exists only in the editor now, so the mark must stay; the star in the title shows
    // the same to the user.
    EXPECT_TRUE(host.frame->document().dirty);
    EXPECT_EQ(host.frame->GetTitle(), "notes.txt * - Quilmo Word");
    EXPECT_FALSE(fs::exists(locked / "notes.txt"));
}

TEST(WordDocumentSaving, AWordDocumentOpensWithItsFormattingAndSavesItsHeadingsBack) {
    Host host;
    base::testing::TempDir dir;
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/document_fixtures.py").string();
    ASSERT_EQ(platform::testing::run("/usr/bin/python3 " + script + " make " + dir.path.string())
                  .exit_code,
              0);
    const fs::path path = dir / "python_docx.docx";
    host.open(path);
    DocumentState& document = host.frame->document();
    EXPECT_FALSE(document.dirty);
    // Both lists have to be there before they are used, since the lines below read through them.
    ASSERT_TRUE(document.imported_headings && document.imported_tables);
    EXPECT_EQ(document.imported_headings->size(), 3u);
    EXPECT_EQ(document.imported_tables->size(), 1u);
    const std::string text = host.text();
    // find() counts bytes and the editor counts characters, so the text before the word is
    // measured in characters. A single accented letter earlier in the document would otherwise
    // shift the position.
    const long bold_at = text_length_in_characters(text.substr(0, text.find("bold")));
    const long centred_at =
        text_length_in_characters(text.substr(0, text.find("Centred and indented")));
    EditorStyleSource source(host.editor(), false);
    EXPECT_TRUE(source.character_style_at(bold_at).value("bold", false));
    // The character just before is not bold, so the run starts exactly at the word.
    EXPECT_FALSE(source.character_style_at(bold_at - 1).value("bold", false));
    EXPECT_EQ(source.paragraph_style_at(centred_at),
              (ordered_json{{"indent", 720}, {"alignment", "centre"}}));

    ASSERT_TRUE(save_current_document(*host.frame));
    const DocxDetails again = read_docx_document_details(path);
    // Saving and reading again must give the same headings as the first opening, although the
    // editor shows them as plain text.
    EXPECT_EQ(again.headings, *document.imported_headings);
    EXPECT_EQ(again.text, text_for_saved_file(text));
    bool bold_kept = false;
    // Ranges include their start but not their end. One bold range that covers the first letter is
    // enough; how the writer divides the text into runs is left open.
    for (const StyleRange& range : again.character_ranges)
        bold_kept = bold_kept || (range.start <= bold_at && bold_at < range.end &&
                                  range.style.value("bold", false));
    EXPECT_TRUE(bold_kept);
}

// A Word document edited in one paragraph and saved keeps what the others refer to:
// the list numbering, the picture and, in the section, the header.
TEST(WordDocumentSaving, AWordDocumentEditedInOneParagraphKeepsItsListPictureAndHeader) {
    Host host;
    base::testing::TempDir dir;
    const fs::path path = dir / "referenced.docx";
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/document_fixtures.py").string();
    ASSERT_EQ(platform::testing::run("/usr/bin/python3 " + script + " referenced " + path.string())
                  .exit_code,
              0);
    host.open(path);
    const std::string text = host.text();
    const std::string opening = "The opening paragraph.";
    // Makes sure that the document starts with the sentence to be replaced, because the
    // replacement goes by its length and not by a search.
    ASSERT_EQ(text.rfind(opening, 0), 0u) << text;
    host.editor().Replace(0, static_cast<long>(opening.size()), "The opening, edited.");
    host.frame->document().dirty = true;
    ASSERT_TRUE(save_current_document(*host.frame));

    // Searches the raw XML, because the text reader shows neither numbering nor picture nor
    // header. Each string belongs to something outside the edited paragraph, and the namespace is
    // needed for the picture's markup to be valid.
    const std::string saved = docx_package_main_document(path);
    for (const char* kept :
         {"<w:numPr>", "r:embed=\"rIdImg\"", "<w:headerReference", "xmlns:pic=", "w:w=\"11906\""})
        EXPECT_NE(saved.find(kept), std::string::npos) << kept << "\n" << saved;
    EXPECT_EQ(read_docx_document(path),
              "The opening, edited.\nFirst item\nSecond item\n The picture's paragraph.\n"
              "The closing paragraph.");
    // What is read back from the file must also be what the editor shows, so the edit went into
    // the right paragraph.
    EXPECT_EQ(read_docx_document_details(path).text, text_for_saved_file(host.text()));
}

// A Word document edited by keys in four places (the first paragraph, a heading, a
// table cell and the last paragraph) keeps, as python-docx reads it, everything the
// user did not touch: the table, the list, the field, the picture and the sizes, with
// no font of the editor's stamped on it.
TEST(WordDocumentSaving, AWordDocumentEditedInFourPlacesKeepsEverythingElse) {
    base::testing::TempDir dir;
    const fs::path path = dir / "book.docx";
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/document_fixtures.py").string();
    ASSERT_EQ(platform::testing::run("/usr/bin/python3 " + script + " edited-anywhere '" +
                                     path.string() + "'")
                  .exit_code,
              0);
    // Lets the Python script list what the document at `path` now contains. It runs once before
    // the edit and once after the save, so the two results can be compared as a whole.
    const auto counts = [&] {
        const fs::path out = dir / "counts.json";
        EXPECT_EQ(platform::testing::run("/usr/bin/python3 " + script + " counts '" +
                                         path.string() + "' > '" + out.string() + "'")
                      .exit_code,
                  0);
        return nlohmann::json::parse(base::testing::read_all(out));
    };
    nlohmann::json expected = counts();
    Host host;
    host.open(path);
    ASSERT_TRUE(wait_until([&] { return host.focused(); }, 10s));
    HeardLog heard;
    // One letter for each place: x before the first paragraph, y before the heading a line below,
    // z at the end of the cell four lines further down, and w at the end of the document.
    shell::testing::send_keys(
        "ctrl+Home x Down Home y Down Down Down Down End z ctrl+End w ctrl+s");
    ASSERT_TRUE(heard.wait_heard("Saved book.docx", 30s));

    // Only the values the four letters touch are changed in the expectation; the heading appears
    // both among the headings and among the paragraphs. All the rest has to equal the first
    // listing.
    expected["cells"][3] = "r1c1z";
    expected["headings"] = {"ySection 1"};
    expected["paragraphs"][0] = "xThe opening paragraph.";
    expected["paragraphs"][1] = "ySection 1";
    expected["paragraphs"].back() = "The closing paragraph.w";
    // Written out with one value to a line, so a failure shows which one differs.
    EXPECT_EQ(counts().dump(1), expected.dump(1)) << host.text();
}

// A paragraph edited by keys at its start and its end keeps what stands between its
// words: its fields, picture, bookmark and comment and footnote anchors.
TEST(WordDocumentSaving, AParagraphEditedAroundItsFieldsPictureAndAnchorsKeepsThem) {
    base::testing::TempDir dir;
    const fs::path path = dir / "anchored.docx";
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/document_fixtures.py").string();
    ASSERT_EQ(platform::testing::run("/usr/bin/python3 " + script + " anchored-paragraph '" +
                                     path.string() + "'")
                  .exit_code,
              0);
    const auto counts = [&] {
        const fs::path out = dir / "counts.json";
        EXPECT_EQ(platform::testing::run("/usr/bin/python3 " + script + " counts '" +
                                         path.string() + "' > '" + out.string() + "'")
                      .exit_code,
                  0);
        return nlohmann::json::parse(base::testing::read_all(out));
    };
    // Listed before the window opens the file, so it describes the document untouched.
    nlohmann::json expected = counts();
    Host host;
    host.open(path);
    ASSERT_TRUE(wait_until([&] { return host.focused(); }, 10s));
    HeardLog heard;
    // Down leads to the second paragraph, where x goes in front of everything and y behind it. The
    // fields and anchors lie between two edits of the same paragraph.
    shell::testing::send_keys("ctrl+Home Down x End y ctrl+s");
    ASSERT_TRUE(heard.wait_heard("Saved anchored.docx", 30s));

    // The paragraph's former text is taken from the first listing and only framed by the two
    // letters, so a word lost in between would show.
    expected["paragraphs"][1] = "x" + expected["paragraphs"][1].get<std::string>() + "y";
    EXPECT_EQ(counts().dump(1), expected.dump(1)) << host.text();
    EXPECT_EQ(read_docx_document(path),
              "The opening paragraph.\nxPage 1 dated today with  a mark and a comment and a "
              "notey\nThe closing paragraph.");
}

// A table in a table cell is read in that cell, and a document edited by keys around
// it and in the cell beside it keeps both tables, as python-docx reads them.
TEST(WordDocumentSaving, ATableInATableIsReadAndKeptThroughEditsAroundIt) {
    base::testing::TempDir dir;
    const fs::path path = dir / "tables.docx";
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/document_fixtures.py").string();
    ASSERT_EQ(platform::testing::run("/usr/bin/python3 " + script + " table-in-a-table '" +
                                     path.string() + "'")
                  .exit_code,
              0);
    const auto counts = [&] {
        const fs::path out = dir / "counts.json";
        EXPECT_EQ(platform::testing::run("/usr/bin/python3 " + script + " counts '" +
                                         path.string() + "' > '" + out.string() + "'")
                      .exit_code,
                  0);
        return nlohmann::json::parse(base::testing::read_all(out));
    };
    nlohmann::json expected = counts();
    // Without a nested table in the fixture the test would pass and prove nothing, so it stops
    // here.
    ASSERT_EQ(expected["tables within"], 1);
    Host host;
    host.open(path);
    // The inner table's cells are joined with spaces inside the outer cell, while a tab separates
    // the outer cells. One row of the outer table thus stays one line.
    EXPECT_EQ(host.text(),
              "The opening paragraph.\nouter inner one inner two\tright\nThe closing paragraph.");
    ASSERT_TRUE(wait_until([&] { return host.focused(); }, 10s));
    HeardLog heard;
    // Down and End lead to the end of the row's line, which lies in its right-hand cell; z is
    // therefore expected there and not in the cell with the inner table.
    shell::testing::send_keys("ctrl+Home x Down End z ctrl+End w ctrl+s");
    ASSERT_TRUE(heard.wait_heard("Saved tables.docx", 30s));

    expected["cells"][1] = "rightz";
    expected["paragraphs"] = {"xThe opening paragraph.", "The closing paragraph.w"};
    EXPECT_EQ(counts().dump(1), expected.dump(1)) << host.text();
}

// A Word document LibreOffice made, with a header, a numbered list and a picture,
// edited by keys in one paragraph and saved, still has all three in LibreOffice.
TEST(WordDocumentSaving, ALibreOfficeDocumentKeepsItsHeaderListNumbersAndPictureThere) {
    base::testing::TempDir dir;
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/document_fixtures.py").string();
    ASSERT_EQ(platform::testing::run("/usr/bin/python3 " + script + " office-source " +
                                     (dir / "source.fodt").string())
                  .exit_code,
              0);
    // Runs LibreOffice with a home and a profile inside the temporary folder, apart from any copy
    // the user has open. Its output is thrown away, and callers look at the exit code.
    const auto office = [&](const std::string& arguments) {
        return platform::testing::run(
                   "cd '" + dir.path.string() + "' && HOME='" + dir.path.string() +
                   "' soffice -env:UserInstallation=file://" + (dir / "lo").string() +
                   " --headless " + arguments + " > /dev/null 2>&1")
            .exit_code;
    };
    ASSERT_EQ(office("--convert-to 'docx:MS Word 2007 XML' source.fodt"), 0);
    // The new name keeps the later conversions, book.txt and book.fodt, apart from the source
    // file.
    fs::rename(dir / "source.docx", dir / "book.docx");
    Host host;
    host.open(dir / "book.docx");
    ASSERT_EQ(host.text().rfind("The opening paragraph.", 0), 0u) << host.text();
    ASSERT_TRUE(wait_until([&] { return host.focused(); }, 10s));
    HeardLog heard;
    shell::testing::send_keys("ctrl+Home E d i t e d space ctrl+s");
    ASSERT_TRUE(heard.wait_heard("Saved book.docx", 30s));

    ASSERT_EQ(office("--convert-to txt book.docx"), 0);
    std::string read = base::testing::read_all(dir / "book.txt");
    // Drops a byte order mark if LibreOffice wrote one, since the expected text has none.
    if (read.rfind("\xEF\xBB\xBF", 0) == 0) read.erase(0, 3);
    EXPECT_EQ(read,
              "Edited The opening paragraph.\n    1. First item\n    2. Second item\n The "
              "picture's paragraph.\nThe closing paragraph.\n");
    ASSERT_EQ(office("--convert-to fodt book.docx"), 0);
    const std::string flat = base::testing::read_all(dir / "book.fodt");
    // The header's text is looked for from this tag on, so the same words earlier in the file
    // would not count.
    const std::size_t header = flat.find("<style:header>");
    ASSERT_NE(header, std::string::npos);
    EXPECT_NE(flat.find("The running header", header), std::string::npos);
    // A flat document holds its pictures as encoded data inside the XML, so the tag shows that the
    // picture itself came through, not just a reference to it.
    EXPECT_NE(flat.find("<office:binary-data>"), std::string::npos) << "the picture is gone";
}

// Time passes only through advance(), so the test takes no real seconds. At 19999 ms nothing has
// been said, one more makes the first message, and 20000 more the second. After stop(), another
// 60000 bring none.
TEST(WordDocumentSaving, TheProgressMessageComesBackEveryTwentySecondsUntilStopped) {
    shell::ManualScheduler scheduler;
    std::vector<std::string> said;
    ProgressMessages progress(scheduler, [&](const std::string& m) { said.push_back(m); });
    progress.start("Saving Word document is still working");
    scheduler.advance(19999ms);
    EXPECT_TRUE(said.empty());
    scheduler.advance(1ms);
    scheduler.advance(20000ms);
    EXPECT_EQ(said.size(), 2u);
    progress.stop();
    scheduler.advance(60000ms);
    EXPECT_EQ(said.size(), 2u);
    EXPECT_FALSE(progress.running());
}

// A long Word document's save lets the window run every few paragraphs; here each
// turn moves the window's clock one second, so the save is heard still working
// once twenty seconds of that clock have passed, and not before it began.
TEST(WordDocumentSaving, ALongWordDocumentSaveIsHeardStillWorkingAfterTwentySeconds) {
    shell::ManualScheduler clock;
    Host host(nullptr, {}, &clock);
    base::testing::TempDir dir;
    std::string text;
    // Long enough for the save to let the window run many times; each such turn counts as one
    // second below.
    for (int i = 1; i <= 150; ++i) text += "Paragraph " + std::to_string(i) + "\n";
    host.set_text(text);
    host.frame->document().path = dir / "long.docx";
    ASSERT_TRUE(wait_until([&] { return host.focused(); }, 10s));
    HeardLog heard;
    // One idle turn is one second on the window's clock, so about twenty turns bring the message.
    // Skip() lets the program's other idle handlers run as usual.
    const auto turn = [&](wxIdleEvent& event) {
        clock.advance(1000ms);
        event.Skip();
    };
    wxTheApp->Bind(wxEVT_IDLE, turn);
    shell::testing::send_keys("ctrl+s");
    const bool saved = heard.wait_heard("Saved long.docx", 60s);
    // Removed before the assertion, which would leave the test on failure. The handler refers to
    // the local clock and must not be called once that is gone.
    wxTheApp->Unbind(wxEVT_IDLE, turn);
    ASSERT_TRUE(saved);
    std::vector<std::string> said;
    // Other speech, such as focus and title, is left out. The three messages must come in this
    // order, and the middle one exactly once.
    for (const std::string& t : heard.texts())
        if (t.rfind("Sav", 0) == 0) said.push_back(t);
    EXPECT_EQ(said, (std::vector<std::string>{"Saving Word document",
                                              "Saving Word document is still working",
                                              "Saved long.docx"}));
    // The text ends with a line break that is not read back as an empty paragraph, so the last
    // character is cut from the expected text.
    EXPECT_EQ(read_docx_document(dir / "long.docx"),
              text_for_saved_file(text).substr(0, text.size() - 1));
}

// Finds the processes that have the folder in at least one argument. The break keeps a process
// that names it twice from being listed twice.
std::vector<platform::ProcessInfo> processes_naming(const fs::path& folder) {
    std::vector<platform::ProcessInfo> found;
    for (const auto& info : platform::list_processes())
        for (const auto& argument : info.arguments)
            if (argument.find(folder.string()) != std::string::npos) {
                found.push_back(info);
                break;
            }
    return found;
}

// Looks for the suite's working process by its executable name, since a launcher or a shell may
// name the folder as well.
bool office_suite_reading(const fs::path& folder) {
    for (const auto& info : processes_naming(folder))
        if (info.exe_name == "soffice.bin") return true;
    return false;
}

// A document handed over that the office suite is slow over (tables nested 400
// deep, in the older format) is read on a worker: a key typed while the suite
// reads is taken at once, and closing the window ends the suite.
TEST(WordDocumentOpening, TheWindowTakesKeysWhileTheOfficeSuiteReadsAndItsCloseEndsTheSuite) {
    base::testing::TempDir dir;
    const fs::path slow = dir / "slow.doc";
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/document_fixtures.py").string();
    ASSERT_EQ(
        platform::testing::run("/usr/bin/python3 " + script + " nested-tables 400 " + slow.string())
            .exit_code,
        0);
    // A temporary folder for this test alone: processes that work on this document name it in
    // their arguments, which tells them from another office copy on the same machine.
    const fs::path temp = dir / "office-temp";
    fs::create_directories(temp);
    // Kept to be put back at the end. An unset variable is kept as an empty string, and for that
    // the variable is removed again.
    const std::string saved_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    HeardLog heard;
    WordStartRequest request;
    request.initial_path = slow.string();
    {
        // The block ends the window before TMPDIR is put back, so the folder stays in force for
        // the whole reading.
        Host host(nullptr, request);
        // The key is sent only after the suite has started; a key typed earlier would say nothing
        // about the time of the reading.
        ASSERT_TRUE(wait_until([&] { return office_suite_reading(temp); }, 30s));
        ASSERT_TRUE(wait_until([&] { return host.focused(); }, 10s));
        shell::testing::send_keys("x");
        EXPECT_TRUE(wait_until([&] { return host.text() == "x"; }, 10s)) << host.text();
        // Asked after the key was taken: if the suite had finished by now, the key might have
        // waited for it.
        EXPECT_TRUE(office_suite_reading(temp)) << "the reading ended before the key was taken";
        EXPECT_TRUE(heard.heard("", "Opening slow.doc"));
        host.close();
        // Waits until no process names the folder, launchers included, and otherwise reports how
        // many are left.
        EXPECT_TRUE(wait_until([&] { return processes_naming(temp).empty(); }, 10s))
            << processes_naming(temp).size() << " left after the close";
    }
    // The reading was cut off by the close, so its success must not have been announced.
    EXPECT_FALSE(heard.heard("", "Opened slow.doc"));
    if (saved_tmpdir.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
}

TEST(WordDocumentEditor, TheHostWithItsEditorPassesTheAtSpiChecker) {
    Host host;
    // The checker finds the window by its title, which for a new document begins with Untitled; 0
    // is its answer when it has nothing to report.
    EXPECT_EQ(shell::testing::atspi_names_check("Untitled - Quilmo Word"), 0);
}

}  // namespace
