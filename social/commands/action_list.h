// The main window's command list as one table: the Command Centre's rows with
// their default keys and search words, the shortcut actions built from them
// (plus the special navigation actions), and how stored shortcut settings turn
// into each action's effective key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "social/core/constants.h"
#include "social/core/services.h"
#include "social/core/shortcuts.h"

namespace quilmo::social {

/// The Command Centre's rows in list order; with `include_tray` the tray row last.
std::vector<CommandPaletteEntry> command_palette_rows(const CommandIdentifiers& ids,
                                                      bool include_tray = true);

/// "command:<id>", the id in decimal with its sign.
std::string command_action_key(int command_id);

/// One action per row (without the tray row) and per special action, sorted by
/// name with case folded.
std::vector<ShortcutAction> shortcut_actions(const CommandIdentifiers& ids);

/// The settings' `global_shortcuts` object, made an empty object when it is not one.
nlohmann::ordered_json& global_shortcuts_setting(nlohmann::ordered_json& settings);
/// The settings' `command_shortcuts` object (made an object when it is not one);
/// an empty one takes the older `global_shortcuts` entries as global special keys.
nlohmann::ordered_json& command_shortcuts_setting(nlohmann::ordered_json& settings);

struct EffectiveShortcut {
    std::string shortcut;  // normalized; empty: no key
    bool global = false;
};
/// The stored entry for the action's key when there is one, else its default.
EffectiveShortcut effective_command_shortcut(const nlohmann::ordered_json& command_shortcuts,
                                             const ShortcutAction& action);

}  // namespace quilmo::social
