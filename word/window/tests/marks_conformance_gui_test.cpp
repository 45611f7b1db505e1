// QuilmoWord's prompt and mark dialogs in the conformance suite, over the window the
// start opens, until they join the main window's line.
#include "shell/speech.h"
#include "shell/tests/conformance.h"
#include "word/engine/engine_host_frame.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"
#include "word/window/mark_dialogs.h"
#include "word/window/prompt_dialogs.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;

void say_nothing(const std::string&) {}

// Takes the arguments by value and copies them into the callback, since the dialog is built later,
// when the suite opens the window and marks_line() has long returned. The parent comes from the
// run, and the silent announcer goes last, where these dialogs expect it.
template <typename Dialog, typename... Args>
shell::testing::ConformanceWindow dialog_window(const std::string& name, Args... args) {
    return {name, [args...](ConformanceRun& run) {
                Dialog dialog(run.main, args..., say_nothing);
                dialog.ShowModal();
            }};
}

const shell::testing::ConformanceLine& marks_line() {
    static const word::MarkJson bookmarks =
        word::MarkJson::parse(R"([{"name": "Intro"}, {"name": "Body"}])");
    // One note has a name and the other just its line, so the list shows both kinds of row text.
    static const word::MarkJson notes = word::MarkJson::parse(
        R"([{"name": "To check", "note": "a"}, {"name": "", "full_line": "A line"}])");
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid.
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoWord",
        .record = &word::quilmo_word_variant(),
        .open_main =
            [](ConformanceRun& run) {
                // The frame gets the speaker by reference. Sharing it with run.keep lets it
                // outlive this callback; otherwise the frame would be left with a dangling
                // reference.
                std::shared_ptr<shell::Speaker> speaker = word::make_word_speaker();
                run.keep.push_back(speaker);
                // On the heap because the frame must remain after the callback returns, as
                // wxWidgets expects of a top-level window.
                auto* main = new word::EngineHostFrame(*speaker, {}, 0);
                main->Show();
                return main;
            },
        .windows =
            {dialog_window<word::TextEntryDialog>("Set Bookmark", std::string("Set Bookmark"),
                                                  std::string("Bookmark name"), std::string()),
             dialog_window<word::QuilmoPointDialog>("Set Quilmo Point 3", 3,
                                                    std::string("Chapter one")),
             dialog_window<word::MultiLineTextEntryDialog>(
                 "List", std::string("List"), std::string("Items, one per line"), std::string()),
             dialog_window<word::ReadOnlyTextDialog>(
                 "Quilmo Document Note: To check", std::string("Quilmo Document Note: To check"),
                 std::string("Note"), std::string("Check the figures.")),
             dialog_window<word::BookmarkDialog>("Bookmarks", std::string("Bookmarks"), bookmarks),
             dialog_window<word::QuilmoPointsDialog>(
                 "Quilmo Points", std::vector<std::string>{"1. First line", "3. Third line"}),
             dialog_window<word::DocumentNotesDialog>("Quilmo Document Notes", notes),
             dialog_window<word::DocumentNoteDialog>("Quilmo Document Note", std::string())},
    };
    return line;
}

}  // namespace

// Both this line and the navigation one give "QuilmoWord" as program, so the first argument is
// what tells them apart.
QUILMO_CONFORMANCE_LINE(QuilmoWordMarks, marks_line());
