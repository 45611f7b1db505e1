/*
 * Opens the file manager's main window, with the command line deciding the start folder and
 * whether the location field or the file list gets the focus.
 */
#include "filemanager/app.h"

#include <chrono>

#include <quilmo/platform/clipboard.h>

#include "filemanager/file_manager_frame.h"
#include "filemanager/settings.h"
#include "filemanager/variant.h"
#include "shell/foreground.h"
#include "shell/program.h"
#include "shell/program_context.h"
#include "shell/wx_scheduler.h"

namespace quilmo::filemanager {

wxWindow* open_main_window(shell::ProgramStart& start) {
    // Paths copied to the clipboard are served by our own event loop.
    platform::use_wx_clipboard();
    const CommandLine line =
        parse_command_line(shell::program_arguments(), configured_start_folder());
    // Not deleted here: wxWidgets frees a top-level window when it is destroyed.
    auto* frame = new QuilmoFileManagerFrame(
        {line.start_path, line.focus_location}, &start.speaker(), shell::ui_scheduler(), [] {
            // The steady clock gives seconds that changes to the system time cannot move; only
            // differences between readings mean anything.
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        });
    frame->Show();
    wxWindow* focus = line.focus_location ? static_cast<wxWindow*>(frame->location_field())
                                          : static_cast<wxWindow*>(frame->file_list());
    shell::schedule_foreground_activation(frame, focus, quilmo_file_manager_variant().foreground);
    return frame;
}

}  // namespace quilmo::filemanager
