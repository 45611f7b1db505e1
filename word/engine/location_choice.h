// The data-folder choice of the options dialog: moving to a chosen folder or back
// to the default, each after its Yes/No question.
#pragma once

#include <string>
#include <string_view>

class wxWindow;

namespace quilmo::word {

/// Asks, then moves or restores; true when the active folder changed. Throws
/// "Data location is empty." for an empty value, or the file system's error.
bool apply_data_location_choice(wxWindow* parent, std::string_view path_value,
                                bool restore_default_requested = false);

/// "The QuilmoWord data location could not be changed." with the reason, in an
/// error box; spoken by the caller as "Data location could not be changed".
void show_data_location_error(wxWindow* parent, const std::string& reason);

}  // namespace quilmo::word
