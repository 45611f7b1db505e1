/*
 * Connects the media centre to the shell's start sequence. The hooks store the arguments and the
 * data folder before anything reads them; a second start then sends its command to the running
 * instance, while a first start goes on to open_main_window. That builds the frame, records it for
 * later instance messages and runs the planned branch.
 */
#include "mediacentre/mainwindow/media_centre_app.h"

#include <wx/app.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/command_line.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/instance_commands.h"
#include "mediacentre/engine/single_instance.h"
#include "mediacentre/engine/startup_calls.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/startup_request.h"
#include "shell/program_context.h"
#include "shell/wx_scheduler.h"

namespace quilmo::media {

namespace {

// Weak, so it turns null when the window is destroyed and a late message is dropped instead of
// reaching a dead frame.
wxWeakRef<MainFrame> main_frame;

// A second start wrote its command file: the main window reads it.
void on_instance_message() {
    if (main_frame) main_frame->on_single_instance_message();
}

}  // namespace

shell::ProgramHooks start_hooks() {
    shell::ProgramHooks hooks;
    hooks.before_application = [] {
        set_startup_arguments(shell::program_arguments());
        update_data_paths(shell::program_data_folder());
    };
    // Sets the arguments and data folder itself, so it does not depend on before_application
    // having run.
    hooks.hand_over = [] {
        set_startup_arguments(shell::program_arguments());
        update_data_paths(shell::program_data_folder());
        timed_startup_call("send_command_to_existing_instance", [] {
            send_command_to_existing_instance(build_single_instance_command());
        });
        return 0;
    };
    hooks.on_instance_message = on_instance_message;
    return hooks;
}

wxWindow* open_main_window(shell::ProgramStart& start) {
    const StartupRequest request = read_startup_request();
    // A plain start that names a task shows that one first, not the saved one.
    std::optional<std::string> first_task;
    // For any other branch, or with the minimized switch, first_task stays empty.
    if (!request.start_minimized_switch &&
        plan_startup(request, false).branch == StartupBranch::Plain)
        first_task = request.task;
    MainFrame* frame = nullptr;
    try {
        frame =
            new MainFrame(request.fast_start(), start.speaker(), shell::ui_scheduler(), first_task);
    } catch (const std::exception& error) {
        start.show_error(error.what());
        return nullptr;
    }
    // Set before the startup plan runs, since on_instance_message ignores messages while this is
    // null.
    main_frame = frame;
    wxTheApp->SetTopWindow(frame);
    frame->start_runtime_watches(SINGLE_INSTANCE_SERVER_PORT);
    // Planned again because minimize_to_tray_on_exit is read from the frame's user_data; a missing
    // key counts as false.
    frame->run_startup_plan(
        plan_startup(request, frame->user_data.value("minimize_to_tray_on_exit", false)), request);
    return frame;
}

}  // namespace quilmo::media
