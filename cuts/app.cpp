#include "cuts/app.h"

#include <chrono>

#include <wx/app.h>
#include <wx/dataview.h>

#include <quilmo/platform/paths.h>

#include "cuts/quilmo_cuts_frame.h"
#include "cuts/variant.h"
#include "shell/foreground.h"
#include "shell/program.h"
#include "shell/wx_scheduler.h"

namespace quilmo::cuts {

namespace {

double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

wxWindow* open_main_window(shell::ProgramStart& start) {
    CutsStore store(start.data_folder());
    try {
        store.ensure_folder_paths_ini();
    } catch (const std::exception&) {
        // The scripts' list is written again at the next save of the cuts.
    }
    FrameStart frame_start;
    frame_start.program_folder = platform::executable_path().parent_path();
    QuilmoCutsFrame* frame = nullptr;
    try {
        frame = new QuilmoCutsFrame(std::move(store), &start.speaker(), frame_start,
                                    shell::ui_scheduler(), monotonic_seconds);
    } catch (const std::exception& error) {
        start.show_error(error.what());
        return nullptr;
    }
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    shell::schedule_foreground_activation(frame, frame->list(), quilmo_cuts_variant().foreground);
    return frame;
}

}  // namespace quilmo::cuts
