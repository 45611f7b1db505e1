// MachineSummary's line of the conformance suite: its one window, whose Generate
// Report keeps the report folder in settings.json.
#include <wx/textctrl.h>

#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"
#include "shell/wx_scheduler.h"
#include "utilities/machine_summary/main_frame.h"
#include "utilities/machine_summary/tests/stub_collectors.h"
#include "utilities/machine_summary/variant.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;

const shell::testing::ConformanceLine& machine_summary_line() {
    // The record is built on the first call and lasts until the program ends, so the reference
    // handed to the macro below stays valid.
    static const shell::testing::ConformanceLine line{
        .program = "MachineSummary",
        .record = &machine_summary::machine_summary_variant(),
        .open_main =
            [](ConformanceRun& run) {
                std::shared_ptr<shell::Speaker> speaker =
                    shell::make_speaker(machine_summary::machine_summary_variant().speech);
                // The frame takes the speaker as a plain pointer. The run holds the shared
                // pointer, so the speaker is still there after this function has returned.
                run.keep.push_back(speaker);
                auto* frame = new machine_summary::MainFrame(
                    run.data_folder, speaker.get(), shell::ui_scheduler(),
                    machine_summary::testing::stub_collectors());
                frame->Show();
                return frame;
            },
        .saves = {{"Generate Report",
                   [](ConformanceRun& run) {
                       // The reports go outside the data folder.
                       auto* field = dynamic_cast<wxTextCtrl*>(
                           shell::testing::control_named(run.main, "Output folder"));
                       // With a data folder of /tmp/run/data the field gets /tmp/run/reports, a
                       // sibling folder. The report files then never land beside settings.json,
                       // the one file that data_files names.
                       field->SetValue(wxString::FromUTF8(
                           (run.data_folder.parent_path() / "reports").string()));
                       // The field has to be filled before the press, because the press starts a
                       // report with the folder the field holds at that moment.
                       shell::testing::press(
                           shell::testing::control_named(run.main, "Generate Report"));
                   },
                   {}}},
        .data_files = {"settings.json"},
        .help_in_own_words = true,
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(MachineSummary, machine_summary_line());
