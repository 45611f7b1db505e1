/*
 * Creates the main window, shows it and then queues its activation with the list as focus target;
 * the frame is heap-allocated because wxWidgets deletes a top-level window itself after it closes.
 */
#include "utilities/quilmo_startup_manager/app.h"

#include <wx/listbox.h>

#include "shell/foreground.h"
#include "shell/program.h"
#include "shell/wx_scheduler.h"
#include "utilities/quilmo_startup_manager/main_frame.h"
#include "utilities/quilmo_startup_manager/variant.h"

namespace quilmo::startup_manager {

wxWindow* open_main_window(shell::ProgramStart& start) {
    auto* frame = new QuilmoStartupManagerFrame(&start.speaker(), shell::ui_scheduler());
    frame->Show();
    shell::schedule_foreground_activation(frame, frame->list, startup_manager_variant().foreground);
    return frame;
}

}  // namespace quilmo::startup_manager
