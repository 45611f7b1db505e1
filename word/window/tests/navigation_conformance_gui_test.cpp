// The heading and link lists, Word Count and Read with Speech Dispatcher Voice on QuilmoWord's
// line of the conformance suite, beside the main window's.
#include "shell/speech.h"
#include "shell/tests/conformance.h"
#include "shell/wx_scheduler.h"
#include "word/engine/engine_host_frame.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"
#include "word/window/navigation_dialogs.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;

// Satisfies the dialogs' announcer parameter and drops the text, so opening them here speaks
// nothing.
void quiet(const std::string&) {}

// Wraps a callback that builds and shows one dialog. The run is ignored because these dialogs are
// created without a parent, and being locals of the callback they are destroyed as soon as
// ShowModal returns.
template <typename Show>
shell::testing::ConformanceWindow window(const char* title, Show show) {
    return {title, [show](ConformanceRun&) { show(); }};
}

const shell::testing::ConformanceLine& navigation_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoWord",
        .record = &word::quilmo_word_variant(),
        .open_main =
            [](ConformanceRun& run) {
                // The frame holds a reference to the speaker, so the run has to keep the speaker
                // alive after this callback ends.
                std::shared_ptr<shell::Speaker> speaker = word::make_word_speaker();
                run.keep.push_back(speaker);
                auto* main = new word::EngineHostFrame(*speaker, {}, 0);
                main->Show();
                return main;
            },
        .windows =
            {
                window("Headings",
                       [] {
                           // The numbers are offsets into the text: "# Apple" and its blank line
                           // take 9 characters, so Banana starts at 9, and 11 more put Apricot at
                           // 20. The scheduler is the running interface's own, not a clock moved
                           // by hand.
                           word::DocumentElementListDialog dialog(
                               nullptr, "Headings", "Headings",
                               {{"Apple: 1", 0}, {"Banana: 2", 9}, {"Apricot: 2", 20}}, "heading",
                               shell::ui_scheduler(), quiet);
                           dialog.ShowModal();
                       }),
                window("Links",
                       [] {
                           word::DocumentElementListDialog dialog(
                               nullptr, "Links", "Links",
                               {{"Home: https://example.org", 4}, {"mail@example.org", 30}}, "link",
                               shell::ui_scheduler(), quiet);
                           dialog.ShowModal();
                       }),
                window("Word Count",
                       [] {
                           // The summary is written out rather than counted, since the dialog just
                           // shows the text it is given.
                           word::WordCountDialog dialog(
                               nullptr,
                               "Words: 2\nCharacters: 9\nParagraphs: 1\nLines: 1\n\nPage "
                               "information is not available\n0 percent\nParagraph 1 of 1\nLine 1 "
                               "of 1",
                               quiet);
                           dialog.ShowModal();
                       }),
                window("Read with Speech Dispatcher Voice",
                       [] {
                           // A fixed pair of voices lets the dialog open filled without asking a
                           // speech service. The second text of an entry is the first with the
                           // third in brackets.
                           word::WindowsVoiceReadDialog dialog(
                               nullptr,
                               {{"Anna", "Anna (espeak-ng)", "espeak-ng", 0},
                                {"Bert", "Bert (espeak-ng)", "espeak-ng", 1}},
                               "paragraph", quiet);
                           dialog.ShowModal();
                       }),
            },
    };
    return line;
}

}  // namespace

// The name has to differ from the one the mark dialogs register under.
QUILMO_CONFORMANCE_LINE(QuilmoWordNavigation, navigation_line());
