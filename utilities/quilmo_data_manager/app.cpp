/*
 * Builds the main window from the update switches and returns it to the program start, either
 * shown or left hidden with one update check queued.
 */
#include "utilities/quilmo_data_manager/app.h"

#include "shell/program.h"
#include "shell/wx_scheduler.h"
#include "utilities/quilmo_data_manager/main_frame.h"
#include "utilities/quilmo_data_manager/suite_data.h"

namespace quilmo::datamanager {

wxWindow* open_main_window(shell::ProgramStart& start, const UpdateSwitches& switches) {
    sweep_killed_copies();
    FrameOptions options;
    options.check_updates_on_start = switches.check_updates;
    options.beta_updates = switches.beta;
    auto* frame = new MainFrame(&start.speaker(), shell::ui_scheduler(), options);
    // CallAfter only queues the check, so it runs after this function has returned the frame.
    if (switches.check_updates)
        frame->CallAfter([frame] { frame->check_for_updates(); });
    else
        frame->Show();
    return frame;
}

}  // namespace quilmo::datamanager
