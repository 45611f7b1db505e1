// The media centre's Command Centre as data: the fixed entries of both windows,
// the entries of the global actions that have a shortcut, and the palette's
// rules and texts. The main window turns each entry's operation into a handler.
#pragma once

#include <string>
#include <vector>

#include "mediacentre/engine/user_data.h"
#include "shell/command_palette_rules.h"

namespace quilmo::media {

/// Whose operation an entry runs.
enum class CommandTarget {
    Main,    // an operation of the main window
    Player,  // an operation of the player window; needs one
    Global,  // a global action (handle_player_action)
};

struct CommandCentreEntry {
    std::string name;
    std::string shortcut;
    CommandTarget target = CommandTarget::Main;
    std::string operation;  // the main window's or player's operation, or the action name
    std::string aliases;    // words and phrases, comma-separated
};

/// The fixed entries minus hidden ones, then the global entries of the current settings.
std::vector<CommandCentreEntry> command_centre_entries(UserData& data);

/// Stable reorder for the player window: the "player " and "queue manager" entries first.
void put_player_entries_first(std::vector<CommandCentreEntry>& entries);

/// The palette's rules, texts and layout.
const shell::CommandCentreSpec& media_command_centre_spec();

}  // namespace quilmo::media
