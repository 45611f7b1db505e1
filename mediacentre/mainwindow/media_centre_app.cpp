#include "mediacentre/mainwindow/media_centre_app.h"

#include <wx/app.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "mediacentre/engine/command_line.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/single_instance.h"
#include "mediacentre/engine/startup_calls.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/startup_request.h"
#include "shell/program_context.h"
#include "shell/wx_scheduler.h"

namespace quilmo::media {

namespace {

wxWeakRef<MainFrame> main_frame;

// A second start's request. Until the receiver's full table is built, a task
// request shows that task and everything else brings the window back.
void on_instance_command(const nlohmann::ordered_json& command) {
    if (!main_frame) return;
    main_frame->restore_from_tray();
    if (command.is_object() && command.value("action", "") == "show_task" &&
        command.contains("task") && command["task"].is_string()) {
        if (auto task = normalise_startup_task(command["task"].get<std::string>()))
            main_frame->show_and_focus_task(*task);
    }
}

}  // namespace

shell::ProgramHooks start_hooks() {
    shell::ProgramHooks hooks;
    hooks.before_application = [] {
        set_startup_arguments(shell::program_arguments());
        update_data_paths(shell::program_data_folder());
    };
    hooks.hand_over = [] {
        set_startup_arguments(shell::program_arguments());
        update_data_paths(shell::program_data_folder());
        timed_startup_call("send_command_to_existing_instance", [] {
            send_command_to_existing_instance(build_single_instance_command());
        });
        return 0;
    };
    hooks.on_instance_command = on_instance_command;
    return hooks;
}

wxWindow* open_main_window(shell::ProgramStart& start) {
    const StartupRequest request = read_startup_request();
    MainFrame* frame = nullptr;
    try {
        frame = new MainFrame(request.fast_start(), start.speaker(), shell::ui_scheduler());
    } catch (const std::exception& error) {
        start.show_error(error.what());
        return nullptr;
    }
    main_frame = frame;
    wxTheApp->SetTopWindow(frame);
    frame->run_startup_plan(
        plan_startup(request, frame->user_data.value("minimize_to_tray_on_exit", false)), request);
    return frame;
}

}  // namespace quilmo::media
