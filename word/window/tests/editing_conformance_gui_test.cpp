// The search, Sort Lines and Font dialogs on QuilmoWord's line of the conformance
// suite, beside the main window's.
#include "shell/speech.h"
#include "shell/tests/conformance.h"
#include "word/engine/engine_host_frame.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"
#include "word/window/editing_dialogs.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;

// Makes a window entry for the suite from a dialog type and its constructor arguments.
template <typename Dialog, typename... Args>
shell::testing::ConformanceWindow modal(const char* title, Args... args) {
    // The arguments are captured by copy because the suite calls this after modal() has returned.
    // The dialog has no parent and lives on the stack, so it is gone once ShowModal() returns.
    return {title, [=](ConformanceRun&) {
                Dialog dialog(nullptr, args...);
                dialog.ShowModal();
            }};
}

// The line is built on the first call and kept for the program's life, so the reference handed out
// stays valid.
const shell::testing::ConformanceLine& editing_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoWord",
        .record = &word::quilmo_word_variant(),
        .open_main =
            [](ConformanceRun& run) {
                std::shared_ptr<shell::Speaker> speaker = word::make_word_speaker();
                // The frame is given the speaker by reference, so the run keeps a shared owner;
                // otherwise the speaker would be destroyed when this function returns.
                run.keep.push_back(speaker);
                auto* main = new word::EngineHostFrame(*speaker, {}, 0);
                main->Show();
                return main;
            },
        .windows = {modal<word::FindDialog>("Find", std::string("Find"), std::string("cat"),
                                            std::vector<std::string>{"Apple", "pear"}),
                    modal<word::FindReplaceDialog>("Find and Replace", std::string("cat")),
                    modal<word::SortLinesDialog>("Sort Lines"),
                    modal<word::FormattingDialog>("Font", std::string("DejaVu Sans"), 12,
                                                  std::string("Regular"), false)},
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoWordEditing, editing_line());
