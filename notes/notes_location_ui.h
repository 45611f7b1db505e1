// The user's choice of data folder in the options and at first start: the question
// before a move or a return to the default folder, then the move.
#pragma once

#include <string_view>

#include "notes/notes_location.h"

class wxWindow;

namespace quilmo::notes {

/// Asks, then moves `active` to the folder typed, or back to the default. False when
/// nothing changed (the same folder, or No). Throws with the reason for a failure.
bool apply_data_location_choice(wxWindow* parent, fs::path& active, std::string_view folder_text,
                                bool restore_default_requested = false, const Clock& clock = {});

/// "The notes data location could not be changed." and the reason, in an error box.
void show_data_location_error(wxWindow* parent, const std::string& reason);
/// "The notes file could not be read.", where the copy was kept, "A new empty file
/// will be used." and the reason, in an error box: what every reader says of a file
/// it copied aside.
void show_damaged_file_box(wxWindow* parent, const fs::path& kept_as, const std::string& reason);

}  // namespace quilmo::notes
