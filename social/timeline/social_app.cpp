#include "social/timeline/social_app.h"

#include <pwd.h>
#include <unistd.h>

#include <wx/app.h>

#include "shell/foreground.h"
#include "shell/wx_scheduler.h"
#include "social/core/constants.h"
#include "social/core/handoffs.h"
#include "social/timeline/main_frame.h"
#include "social/ui/speaker.h"
#include "social/variant.h"

namespace quilmo::social {

namespace {

std::vector<std::string> arguments_of(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

std::vector<std::string>& start_arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

}  // namespace

std::string instance_lock_name() {
    std::string login;
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name) login = entry->pw_name;
    if (login.empty()) login = std::to_string(geteuid());
    return std::string(APP_NAME) + "-" + login;
}

shell::ProgramHooks start_hooks(int argc, char** argv) {
    start_arguments() = arguments_of(argc, argv);
    shell::ProgramHooks hooks;
    hooks.instance_lock_name = [] { return instance_lock_name(); };
    hooks.hand_over = [] {
        const auto& arguments = start_arguments();
        if (!send_activation_request(launch_file_arguments(arguments),
                                     compose_file_argument(arguments)))
            shell::show_startup_information(APP_NAME, ALREADY_RUNNING_MESSAGE);
        return 0;
    };
    return hooks;
}

wxWindow* open_main_window(shell::ProgramStart& start) {
    MainFrame::Services services;
    services.data_folder = start.data_folder();
    services.scheduler = &shell::ui_scheduler();
    services.speaker = &speaker();
    auto* frame = new MainFrame(std::move(services));
    // Given before the window shows: the toolkit would otherwise pick a control by
    // where it lies as the window appears, which differs from run to run, and the
    // start-up activation leaves the focus alone while Add Account, opened at once
    // when there is no account, is up.
    shell::give_first_focus(frame->startup_focus_control());
    frame->Show();
    wxTheApp->SetTopWindow(frame);
    shell::schedule_foreground_activation(frame, frame->startup_focus_control(),
                                          quilmo_social_variant().foreground);
    frame->start_activation_server();
    const auto& arguments = start_arguments();
    frame->handle_launch_paths(launch_file_arguments(arguments));
    if (const std::string file = compose_file_argument(arguments); !file.empty())
        shell::ui_scheduler().post(
            [frame, file] { frame->open_quilmoword_compose_from_file(file); });
    return frame;
}

}  // namespace quilmo::social
