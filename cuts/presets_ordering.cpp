/*
 * Finds the cut behind each preset slot, tidies the stored slots, sorts part of the cut list and
 * carries category renames and deletions over to the cuts. The functions keep no state: they take
 * the cuts or the presets JSON and either return new values or change the cuts passed in. Slots
 * are JSON keys "1" to "10", and preset_names relies on preset_item to turn each entry into a cut.
 */
#include "cuts/presets_ordering.h"

#include <algorithm>

#include "base/json.h"
#include "base/text.h"

using nlohmann::ordered_json;

namespace quilmo::cuts {

ordered_json presets_of(const ordered_json& settings) {
    const auto it = settings.find("presets");
    return it != settings.end() && it->is_object() ? *it : ordered_json::object();
}

const CutItem* preset_item(const std::vector<CutItem>& items, const ordered_json& preset) {
    if (!preset.is_object()) return nullptr;
    const std::string id = base::trim(base::json_string(preset, "id"));
    if (!id.empty())
        for (const CutItem& item : items)
            if (item.id == id) return &item;
    // An id that matches no cut falls through to the name, so a preset still resolves when its cut
    // has a different id now.
    const std::string name = base::casefold(base::trim(base::json_string(preset, "name")));
    if (name.empty()) return nullptr;
    for (const CutItem& item : items)
        if (base::casefold(item.name) == name) return &item;
    return nullptr;
}

std::vector<std::string> preset_names(const std::vector<CutItem>& items,
                                      const ordered_json& presets) {
    std::vector<std::string> names;
    for (int n = 1; n <= PRESET_COUNT; ++n) {
        const auto it = presets.find(std::to_string(n));
        if (it == presets.end()) {
            // Each slot adds exactly one name, even an empty one, so slot n is at index n - 1.
            names.emplace_back();
        } else if (const CutItem* item = preset_item(items, *it)) {
            names.push_back(item->name);
        } else {
            const std::string stored = base::trim(base::json_string(*it, "name"));
            names.push_back(stored.empty() ? "" : stored + ", missing");
        }
    }
    return names;
}

ordered_json normalized_presets(const ordered_json& presets) {
    ordered_json out = ordered_json::object();
    for (int n = 1; n <= PRESET_COUNT; ++n) {
        const auto it = presets.find(std::to_string(n));
        if (it == presets.end() || !it->is_object()) continue;
        const std::string id = base::trim(base::json_string(*it, "id"));
        const std::string name = base::trim(base::json_string(*it, "name"));
        if (id.empty() && name.empty()) continue;
        out[std::to_string(n)] = ordered_json{{"id", id}, {"name", name}};
    }
    return out;
}

std::string preset_display_name(int number, const std::string& name) {
    return "Preset " + std::to_string(number) + ", " + (name.empty() ? "empty" : name);
}

void sort_visible_items(std::vector<CutItem>& items, const std::vector<size_t>& visible) {
    std::vector<size_t> places = visible;
    // Ascending places put the sorted cuts back from top to bottom: with C, hidden X, A, B and
    // visible {3, 0, 2}, the places become {0, 2, 3} and the result is A, X, B, C.
    std::sort(places.begin(), places.end());
    std::vector<CutItem> sorted;
    for (size_t place : places) sorted.push_back(items[place]);
    std::stable_sort(sorted.begin(), sorted.end(), [](const CutItem& a, const CutItem& b) {
        return base::casefold(a.name) < base::casefold(b.name);
    });
    for (size_t i = 0; i < places.size(); ++i) items[places[i]] = sorted[i];
}

std::vector<size_t> apply_category_changes(std::vector<CutItem>& items,
                                           const std::vector<CategoryChange>& changes) {
    std::vector<size_t> changed;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].category.empty()) continue;
        std::string category = items[i].category;
        for (const CategoryChange& change : changes) {
            if (base::casefold(category) != base::casefold(change.from)) continue;
            // Later changes see the new name, so A to B followed by B to C moves a cut from A to
            // C.
            category = change.to;
            if (category.empty()) break;
        }
        // The exact comparison reports a change of case alone, but not a name that was changed and
        // then changed back.
        if (category != items[i].category) {
            items[i].category = category;
            changed.push_back(i);
        }
    }
    return changed;
}

}  // namespace quilmo::cuts
