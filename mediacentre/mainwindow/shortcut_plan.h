// Which configured shortcuts become window accelerators and which become
// system-wide hotkeys, worked out from the shortcut table and the settings
// without any window, so both windows and the hotkey registration agree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mediacentre/engine/shortcut_actions.h"

namespace quilmo::media {

/// The row's scope (default "main") is `scope`, "both" or "global".
bool action_applies_to_scope(const ShortcutAction& action, std::string_view scope);

/// One configured accelerator of a window: toolkit flags and key, and the row that
/// owns it (its fixed command id, or empty when it runs through the row's key).
struct ConfiguredAccelerator {
    int flags = 0;
    int key_code = 0;
    std::string action_key;
    std::string command_id;
};

/// The configured part of a window's accelerator table, scope "main" or "player":
/// visible rows in name order; player rows without a fixed id, empty, global-marked,
/// unparseable and Win-key shortcuts are left out, and a key taken by an earlier
/// row goes to that row.
std::vector<ConfiguredAccelerator> configured_accelerators(std::string_view scope, UserData& data);

/// One system-wide hotkey to register.
struct PlannedHotkey {
    std::string action_key;
    std::string name;
    Hotkey hotkey;
};

struct HotkeyPlan {
    std::vector<PlannedHotkey> hotkeys;  // in name order, the order ids are taken
    std::vector<std::string> failures;   // names of rows without a modifier or on a taken key
};

/// The rows marked global, in name order; an empty or unparseable shortcut is skipped.
HotkeyPlan global_hotkey_plan(UserData& data);

/// The number in a "player_<n>_percent" key; none for any other key.
std::optional<int> percent_of_action_key(std::string_view key);

}  // namespace quilmo::media
