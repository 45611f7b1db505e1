#pragma once
// platform_ui: what the screen reader is told labels a control.
#include <string>
#include <vector>

class wxWindow;

namespace quilmo::platform {

/// The texts (UTF-8) of the labels the control's focus widget is labelled by, in the
/// toolkit's order; empty when none.
std::vector<std::string> accessible_labels(wxWindow* control);

}  // namespace quilmo::platform
