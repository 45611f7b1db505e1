/*
 * Works out from the shortcut table and the settings which rows become accelerators of one window
 * scope and which become system-wide hotkeys. Both lists follow table order, so the first row to
 * use a key keeps it. A row marked global is left to the hotkey plan.
 */
#include "mediacentre/mainwindow/shortcut_plan.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace quilmo::media {

bool action_applies_to_scope(const ShortcutAction& action, std::string_view scope) {
    const std::string_view own = action.scope.empty() ? "main" : std::string_view(action.scope);
    return own == scope || own == "both" || own == "global";
}

std::vector<ConfiguredAccelerator> configured_accelerators(std::string_view scope, UserData& data) {
    std::vector<ConfiguredAccelerator> out;
    std::vector<std::pair<int, int>> taken;
    for (const ShortcutAction& action : shortcut_actions()) {
        if (!action_applies_to_scope(action, scope)) continue;
        // Player rows without a command id are the player's fixed keys, never accelerators.
        if (action.key.rfind("player_", 0) == 0 && action.command_id.empty()) continue;
        const ShortcutEntry entry = shortcut_entry(data, action.key);
        if (entry.shortcut.empty() || entry.global) continue;
        const auto accelerator = parse_accelerator(entry.shortcut);
        if (!accelerator) continue;
        const std::pair<int, int> pair{accelerator->flags, accelerator->key_code};
        // A repeated key is dropped silently here, whereas global_hotkey_plan reports the losing
        // row by name.
        if (std::find(taken.begin(), taken.end(), pair) != taken.end()) continue;
        taken.push_back(pair);
        out.push_back({accelerator->flags, accelerator->key_code, action.key, action.command_id});
    }
    return out;
}

HotkeyPlan global_hotkey_plan(UserData& data) {
    HotkeyPlan plan;
    std::vector<Hotkey> taken;
    for (const ShortcutAction& action : shortcut_actions()) {
        const ShortcutEntry entry = shortcut_entry(data, action.key);
        if (!entry.global) continue;
        const auto hotkey = parse_hotkey(entry.shortcut);
        if (!hotkey) continue;
        // A system-wide hotkey without a modifier would take a plain key away from other programs,
        // so such a row is refused like a duplicate.
        if (hotkey->modifiers == 0 ||
            std::find(taken.begin(), taken.end(), *hotkey) != taken.end()) {
            plan.failures.push_back(action.name);
            continue;
        }
        taken.push_back(*hotkey);
        plan.hotkeys.push_back({action.key, action.name, *hotkey});
    }
    return plan;
}

std::optional<int> percent_of_action_key(std::string_view key) {
    constexpr std::string_view prefix = "player_";
    if (key.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view rest = key.substr(prefix.size());
    const auto underscore = rest.find('_');
    if (underscore == std::string_view::npos || rest.substr(underscore) != "_percent")
        return std::nullopt;
    int value = 0;
    // The digits must fill the whole part before the underscore: "player_50_percent" leaves
    // "50_percent" and gives 50, while "player_5x_percent" stops at the x and gives nothing. An
    // empty number fails with an error code.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + underscore, value);
    if (error != std::errc() || end != rest.data() + underscore) return std::nullopt;
    return value;
}

}  // namespace quilmo::media
