// The conformance suite over the engine's host window with its one document
// editor (QuilmoWord's own line runs over its main window).
#include "shell/speech.h"
#include "shell/tests/conformance.h"
#include "word/engine/braille_dialogs.h"
#include "word/engine/engine_host_frame.h"
#include "word/engine/password_prompt.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;

const shell::testing::ConformanceLine& word_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoWord engine host",
        .record = &word::quilmo_word_variant(),
        .open_main =
            [](ConformanceRun& run) {
                std::shared_ptr<shell::Speaker> speaker = word::make_word_speaker();
                run.keep.push_back(speaker);
                // Port 0: a free port, so no other desktop's copy is in the way.
                auto* main = new word::EngineHostFrame(*speaker, {}, 0);
                main->Show();
                return main;
            },
        .windows = {{"PDF Password",
                     [](ConformanceRun&) {
                         (void)word::ask_document_password("report.pdf", "PDF");
                     }},
                    {"Open Braille File",
                     [](ConformanceRun&) {
                         word::BrailleOpenDialog dialog(nullptr, [](const std::string&) {});
                         dialog.ShowModal();
                     }},
                    {"Export as Braille",
                     [](ConformanceRun&) {
                         word::BrailleExportDialog dialog(nullptr, [](const std::string&) {});
                         dialog.ShowModal();
                     }}},
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoWordEngineHost, word_line());
