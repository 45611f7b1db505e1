#include "utilities/format_shifter/app.h"

#include <quilmo/platform/paths.h>

#include "shell/program.h"
#include "utilities/format_shifter/shifter_frame.h"

namespace quilmo::formatshifter {

wxWindow* open_main_window(shell::ProgramStart&) {
    // Its settings live beside the program.
    auto* frame = new ShifterFrame(platform::executable_path().parent_path());
    frame->Show();
    return frame;
}

}  // namespace quilmo::formatshifter
