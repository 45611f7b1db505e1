// FormatShifter's line of the conformance suite: its one window, with its
// settings file (kept beside the program) in the run's data folder.
#include <fstream>

#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "shell/tests/conformance.h"
#include "utilities/format_shifter/shifter_frame.h"
#include "utilities/format_shifter/variant.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;

// Built once, on the first call, and kept for the life of the program, so the returned reference
// stays valid for whoever holds it.
const shell::testing::ConformanceLine& format_shifter_line() {
    static const shell::testing::ConformanceLine line{
        .program = "FormatShifter",
        .record = &formatshifter::format_shifter_variant(),
        .open_main =
            [](ConformanceRun& run) {
                // There is no matching delete: wxWidgets destroys a top-level frame itself after
                // it closes.
                auto* frame = new formatshifter::ShifterFrame(run.data_folder);
                frame->Show();
                return frame;
            },
        .saves = {{"Convert",
                   [](ConformanceRun& run) {
                       // The document and the page lie outside the data folder.
                       const auto outside = run.data_folder.parent_path();
                       // The unnamed stream is closed at the end of this statement, so the whole
                       // note is on disk before Convert is pressed.
                       std::ofstream(outside / "notes.md") << "# Notes\n\nOne line.\n";
                       auto* input = dynamic_cast<wxTextCtrl*>(
                           shell::testing::control_named(run.main, "Markdown file path"));
                       auto* output = dynamic_cast<wxTextCtrl*>(
                           shell::testing::control_named(run.main, "Save converted file as"));
                       // Both boxes are filled before the press, since the conversion has no other
                       // source for its paths here. Going through UTF-8 keeps folder names with
                       // accents intact.
                       input->SetValue(wxString::FromUTF8((outside / "notes.md").string()));
                       output->SetValue(wxString::FromUTF8((outside / "notes.html").string()));
                       shell::testing::press(shell::testing::control_named(run.main, "Convert"));
                   },
                   {}}},
        .data_files = {"settings.json"},
        .help_in_own_words = true,
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(FormatShifter, format_shifter_line());
