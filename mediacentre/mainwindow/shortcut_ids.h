// The window command ids of the shortcut rows: one toolkit id per command name,
// allocated once per process and shared by both windows.
#pragma once

#include <string_view>

namespace quilmo::media {

/// The id of a row's command name ("ID_PLAY"); "ID_STOP" is the toolkit's Stop.
int shortcut_command_id(std::string_view name);

}  // namespace quilmo::media
