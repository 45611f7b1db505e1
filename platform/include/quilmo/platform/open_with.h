#pragma once
// platform_ui: the desktop's "Open With" chooser for one file: the user picks an
// application (remembered as the default for the file's type when asked) and the
// file opens in it.
#include <filesystem>
#include <string>

class wxWindow;

namespace quilmo::platform {

enum class OpenWithResult { Opened, Cancelled, Failed };

/// Shows the chooser over `parent`; `error` receives the reason of a failure.
OpenWithResult open_with_dialog(wxWindow* parent, const std::filesystem::path& file,
                                std::string* error);

}  // namespace quilmo::platform
