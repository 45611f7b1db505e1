// Shortcut keys as text: one canonical spelling, the key code and modifier
// flags an accelerator table or a system hotkey needs, the special actions that
// are not menu commands, and the sentence shown for each command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilmo::social {

/// "Ctrl", "Alt", "Shift" or "Win" for a typed modifier word; nothing otherwise.
std::optional<std::string> canonical_modifier(std::string_view word);
/// The key code of a typed key name: a single character's own (upper-cased)
/// code, a named key's toolkit code, 0 for an unknown name.
int key_code_from_name(std::string_view name);
/// "A".."Z", "0".."9" or the table's name ("Pageup", "F5"); "" otherwise.
std::string display_key_name(int key_code);

struct ShortcutParts {
    std::vector<std::string> modifiers;  // canonical, in typed order, no repeats
    int key_code = 0;
};
std::optional<ShortcutParts> parse_shortcut_parts(std::string_view value);
/// "Shift+Ctrl+D" as typed in canonical words; "" when it cannot be used.
std::string normalize_shortcut_text(std::string_view value);

/// The platform's hotkey flags (platform/hotkeys.h) and the toolkit's
/// accelerator flags (wxMOD_*, which "Win" has none of).
struct ModifierFlags {
    unsigned hotkey = 0;
    unsigned accelerator = 0;
};
ModifierFlags shortcut_modifier_flags(const std::vector<std::string>& modifiers);
/// (hotkey flags, key code); nothing without a modifier.
std::optional<std::pair<unsigned, int>> parse_hotkey(std::string_view value);
/// (accelerator flags, key code); nothing when it holds "Win".
std::optional<std::pair<unsigned, int>> parse_accelerator(std::string_view value);

struct SpecialShortcutAction {
    const char* key;
    const char* name;
    const char* aliases;
};
const std::vector<SpecialShortcutAction>& special_shortcut_actions();

/// The 89 named commands and their sentences, in table order.
const std::vector<std::pair<std::string, std::string>>& shortcut_action_descriptions();
std::string shortcut_action_description(std::string_view name, std::string_view aliases = {});

/// One action as the Options dialog's shortcut tab lists it.
struct ShortcutAction {
    std::string key;  // "command:<number>" or "special:<name>"
    int id = 0;
    std::string name;
    std::string default_shortcut;
    std::string aliases;
    std::string description;
};

}  // namespace quilmo::social
