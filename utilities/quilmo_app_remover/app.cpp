/*
 * Makes and shows the program's main frame with the start's speaker, and leaves bringing it to the
 * front to the event loop.
 */
#include "utilities/quilmo_app_remover/app.h"

#include "shell/program.h"
#include "shell/wx_scheduler.h"
#include "utilities/quilmo_app_remover/main_frame.h"

namespace quilmo::app_remover {

wxWindow* open_main_window(shell::ProgramStart& start) {
    auto* frame = new QuilmoAppRemoverFrame(&start.speaker(), shell::ui_scheduler());
    frame->Show();
    // The call is queued on the frame itself, so it is dropped if the frame is destroyed first.
    frame->CallAfter([frame] { frame->force_to_front(); });
    return frame;
}

}  // namespace quilmo::app_remover
