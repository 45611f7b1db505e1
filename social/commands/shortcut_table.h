// What the window's key table and the system-wide hotkeys hold, worked out
// from the sorted actions and the stored shortcuts, and how an action key is
// run: the window only installs these rows and registers these hotkeys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "social/core/shortcuts.h"

namespace quilmo::social {

struct AcceleratorRow {
    unsigned flags = 0;  // the toolkit's accelerator flags
    int key_code = 0;
    /// The command's number; 0 for a special action, which needs a number of its own.
    int id = 0;
    std::string special_key;  // "special:<name>" for a special action
};

struct AcceleratorIds {
    int quick_navigation = 0;
    std::vector<int> timelines;  // Ctrl+1 to Ctrl+9
    std::vector<int> accounts;   // Alt+1 to Alt+9
    int context_help = 0;
};

/// Ctrl+Alt+X first; then each non-global action's key that parses and is not
/// taken yet, in the actions' order; then the digit rows and Ctrl+Alt+Z.
std::vector<AcceleratorRow> accelerator_rows(const std::vector<ShortcutAction>& actions,
                                             const nlohmann::ordered_json& command_shortcuts,
                                             const AcceleratorIds& ids);

struct PlannedHotkey {
    std::string action_key;
    std::string name;
    unsigned modifiers = 0;  // platform/hotkeys.h flags
    int key_code = 0;
    /// The platform's text form ("ctrl+alt+n"); empty when the key has none.
    std::string combination;
};

struct HotkeyPlan {
    std::vector<PlannedHotkey> hotkeys;
    /// Global actions whose key an earlier one took, or which X cannot name.
    std::vector<std::string> failures;
};
/// The global actions with a key that parses with a modifier; others are skipped
/// silently.
HotkeyPlan global_hotkey_plan(const std::vector<ShortcutAction>& actions,
                              const nlohmann::ordered_json& command_shortcuts);

/// The platform's form of a hotkey: "ctrl+alt+shift+super+" and the X key name.
std::string hotkey_combination(unsigned modifiers, int key_code);

inline constexpr const char* HOTKEYS_NOT_REGISTERED =
    "Some global shortcut keys could not be registered";

/// What a stored action key runs.
struct ActionTarget {
    std::optional<std::string> special;  // the name after "special:"
    std::optional<int> command;          // the number after "command:"
};
/// Nothing for an unknown prefix or a command number that is not an integer.
ActionTarget action_target(std::string_view action_key);

}  // namespace quilmo::social
