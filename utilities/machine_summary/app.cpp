/*
 * Makes, shows and returns the main frame; nothing here deletes it, since wxWidgets destroys
 * top-level windows after they close.
 */
#include "utilities/machine_summary/app.h"

#include "shell/program.h"
#include "shell/wx_scheduler.h"
#include "utilities/machine_summary/main_frame.h"

namespace quilmo::machine_summary {

wxWindow* open_main_window(shell::ProgramStart& start) {
    auto* frame = new MainFrame(start.data_folder(), &start.speaker(), shell::ui_scheduler());
    frame->Show();
    return frame;
}

}  // namespace quilmo::machine_summary
