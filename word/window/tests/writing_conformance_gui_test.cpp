// The Document Writing Tools dialog and the AI text tools' dialogs on QuilmoWord's line of the
// conformance suite, beside the main window's.
#include "shell/speech.h"
#include "shell/tests/conformance.h"
#include "word/engine/ai_services.h"
#include "word/engine/engine_host_frame.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"
#include "word/window/ai_dialogs.h"
#include "word/window/change_review.h"
#include "word/window/writing_dialogs.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;

// Builds the single conformance entry that pairs QuilmoWord's variant record with ways to open its
// main frame and six of its writing and AI dialogs. The suite gets callbacks rather than windows,
// so a window is built only when its callback runs. The main window's callback shows the frame and
// returns it, while the dialog callbacks build a dialog on the stack with fixed sample text and
// show it modally, so the dialog is gone when the callback returns. The entry is a function-local
// static, built on the first call and shared by later ones.
const shell::testing::ConformanceLine& writing_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoWord",
        .record = &word::quilmo_word_variant(),
        .open_main =
            [](ConformanceRun& run) {
                // The frame is given the speaker by reference, so the run keeps a shared pointer
                // to it; otherwise the speaker would be destroyed as this callback returns, while
                // the frame is still open.
                std::shared_ptr<shell::Speaker> speaker = word::make_word_speaker();
                run.keep.push_back(speaker);
                // Nothing here deletes the frame; the pointer goes to the caller, which has to see
                // to its end.
                auto* main = new word::EngineHostFrame(*speaker, {}, 0);
                main->Show();
                return main;
            },
        .windows =
            {
                {"Document Writing Tools",
                 [](ConformanceRun&) {
                     word::WebWritingToolsDialog dialog(nullptr, "Markdown", "Footnote");
                     dialog.ShowModal();
                 }},
                {"ChatGPT Text Tools",
                 [](ConformanceRun&) {
                     word::ChatGPTTextToolsDialog dialog(nullptr,
                                                         word::chatgpt_text_tool_definitions(),
                                                         "A house by the sea.", "house", true);
                     dialog.ShowModal();
                 }},
                {"Translate Text",
                 [](ConformanceRun&) {
                     word::TranslateTextDialog dialog(nullptr, "Hello there");
                     dialog.ShowModal();
                 }},
                {"ChatGPT Replacement Preview",
                 [](ConformanceRun&) {
                     word::ChatGPTReplacementPreviewDialog dialog(nullptr, "The new text.");
                     dialog.ShowModal();
                 }},
                {"Thesaurus",
                 [](ConformanceRun&) {
                     word::ThesaurusResultsDialog dialog(nullptr, "quick", {"fast", "rapid"});
                     dialog.ShowModal();
                 }},
                {"Review ChatGPT Changes",
                 [](ConformanceRun&) {
                     // The two sentences differ in two places, "cat" to "dog" and the second "the"
                     // to "a", with unchanged words around them. The result stays in a local until
                     // the modal dialog has closed.
                     auto review = word::chatgpt_change_review_segments("The cat sat on the mat.",
                                                                        "The dog sat on a mat.");
                     word::ChatGPTChangeReviewDialog dialog(nullptr, review.segments,
                                                            review.change_indexes);
                     dialog.ShowModal();
                 }},
            },
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoWordWriting, writing_line());
