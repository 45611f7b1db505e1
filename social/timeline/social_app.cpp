#include "social/timeline/social_app.h"

#include <pwd.h>
#include <unistd.h>

#include <wx/app.h>

#include <quilmo/platform/single_instance.h>

#include "base/json.h"
#include "shell/foreground.h"
#include "shell/wx_scheduler.h"
#include "social/core/constants.h"
#include "social/timeline/main_frame.h"
#include "social/ui/speaker.h"
#include "social/variant.h"

namespace quilmo::social {

namespace {

std::vector<std::string> arguments_of(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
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

std::string compose_file_argument(const std::vector<std::string>& arguments) {
    const std::string flag = "--compose-from-file";
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == flag) return i + 1 < arguments.size() ? arguments[i + 1] : "";
        if (arguments[i].rfind(flag + "=", 0) == 0) return arguments[i].substr(flag.size() + 1);
    }
    return "";
}

std::vector<std::string> launch_file_arguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--compose-from-file") {
            ++i;
            continue;
        }
        if (!arguments[i].empty() && arguments[i][0] != '-') paths.push_back(arguments[i]);
    }
    return paths;
}

std::string activation_request_line(const std::vector<std::string>& paths,
                                    const std::string& compose_file) {
    nlohmann::ordered_json message = {{"action", "activate"}, {"paths", paths}};
    if (!compose_file.empty()) message["compose_file"] = compose_file;
    return base::to_python_json(message, base::JsonWriteOptions{-1, true, false, false}) + "\n";
}

bool send_activation_request(const std::vector<std::string>& paths,
                             const std::string& compose_file) {
    return platform::send_loopback_request(ACTIVATION_PORT,
                                           activation_request_line(paths, compose_file),
                                           std::chrono::milliseconds(1000));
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
    frame->Show();
    wxTheApp->SetTopWindow(frame);
    shell::schedule_foreground_activation(frame, frame->startup_focus_control(),
                                          quilmo_social_variant().foreground);
    return frame;
}

}  // namespace quilmo::social
