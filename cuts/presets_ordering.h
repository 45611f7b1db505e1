// Presets (ten numbered slots that point at cuts), the user's order of the cuts
// and the changes the category manager makes to them.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cuts/cut_item.h"

namespace quilmo::cuts {

inline constexpr int PRESET_COUNT = 10;

/// The settings' presets, or an empty object when they are not one.
nlohmann::ordered_json presets_of(const nlohmann::ordered_json& settings);
/// The cut a preset entry resolves to: by trimmed id, else the first by name
/// (case-folded); nothing otherwise.
const CutItem* preset_item(const std::vector<CutItem>& items, const nlohmann::ordered_json& preset);
/// Slots 1 to 10: the resolved cut's name, "<stored name>, missing", or empty.
std::vector<std::string> preset_names(const std::vector<CutItem>& items,
                                      const nlohmann::ordered_json& presets);
/// Only slots "1" to "10" holding an object with a non-empty trimmed id or name,
/// each as {id, name} trimmed, in slot order.
nlohmann::ordered_json normalized_presets(const nlohmann::ordered_json& presets);
/// "Preset <n>, <name>", or "Preset <n>, empty".
std::string preset_display_name(int number, const std::string& name);

/// Fills the places of the visible cuts (positions in `items`, any order) with
/// those cuts sorted by case-folded name, stably; hidden cuts keep their places.
void sort_visible_items(std::vector<CutItem>& items, const std::vector<size_t>& visible);

/// What the category manager did, in order: a rename from one name to another,
/// or the deletion of a name.
struct CategoryChange {
    std::string from;
    std::string to;  // empty: deleted
};
/// Applies the changes to the cuts' categories (compared case-folded); a deleted
/// category leaves its cuts uncategorised. Returns the positions changed.
std::vector<size_t> apply_category_changes(std::vector<CutItem>& items,
                                           const std::vector<CategoryChange>& changes);

}  // namespace quilmo::cuts
