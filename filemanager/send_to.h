// Handing items to the suite's programs: the actions the Send to Quilmo menu offers
// for the chosen items, and starting QuilmoWord or QuilmoMediaCentre with them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quilmo::filemanager {

struct SendAction {
    enum class Kind { Launch, MainMenu } kind = Kind::Launch;
    std::string label;              // the menu's text, with its access key
    std::string name;               // the program's name in the messages
    std::filesystem::path program;  // where it is installed here
    std::vector<std::string> arguments;
    std::filesystem::path main_menu_path;  // MainMenu: the item to add
};

/// The actions for the chosen paths (none when any is missing).
std::vector<SendAction> quilmo_send_actions(const std::vector<std::string>& paths);

/// Starts the program with its arguments (by argument vector, in its own folder),
/// not waited for. Throws with the reason when it cannot start.
void launch_quilmo_app(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments);

}  // namespace quilmo::filemanager
