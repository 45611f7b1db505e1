/*
 * Turns an account's saved settings block into a usable list of timelines and a selected one,
 * repairing the block on the way. Loading renames old names, drops temporary and unsupported
 * timelines, adds the required ones and reports whether the block changed. The selection functions
 * then work against the resulting order, so it has to be loaded first. What a Bluesky account may
 * show is decided in one support check, which the order cleanup calls for each name.
 */
#include "social/timeline/timeline_order.h"

#include <algorithm>

#include "social/core/constants.h"
#include "social/timeline/timeline_items.h"

namespace quilmo::social {

namespace {

using Json = nlohmann::ordered_json;

bool contains(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Any non-empty text is on, even "false"; null, 0, an empty text, an empty list and an empty
// object are off.
bool flag_on(const Json& object, const char* key) {
    if (!object.is_object()) return false;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    if (it->is_string() || it->is_array() || it->is_object()) return !it->empty();
    return false;
}

std::string kind_of(const Json& config) {
    if (!config.is_object()) return "";
    const auto kind = config.find("kind");
    return kind != config.end() && kind->is_string() ? kind->get<std::string>() : "";
}

// Without a "Notifications" entry the name goes to the end.
void insert_after_notifications(std::vector<std::string>& order, const std::string& name) {
    const auto at = std::find(order.begin(), order.end(), "Notifications");
    order.insert(at == order.end() ? order.end() : at + 1, name);
}

// The old United View name in a map of timeline flags.
void rename_in_flag_map(Json& map) {
    if (!map.is_object() || !map.contains(LEGACY_UNIFIED_VIEW_NAME)) return;
    // Copied rather than referenced, because adding a key to an ordered JSON object may move its
    // members in memory.
    Json value = map[LEGACY_UNIFIED_VIEW_NAME];
    if (!map.contains(UNIFIED_VIEW_NAME))
        map[UNIFIED_VIEW_NAME] = value.is_null() ? Json(true) : value;
    map.erase(LEGACY_UNIFIED_VIEW_NAME);
}

Json order_json(const std::vector<std::string>& order) {
    Json array = Json::array();
    for (const auto& name : order) array.push_back(name);
    return array;
}

}  // namespace

// Without an account, or for one that isn't Bluesky, any non-empty name passes. For Bluesky the
// unsupported list is checked before the built-in order, and any other name needs an entry in
// `dynamic_timelines` whose kind is supported.
bool timeline_supported_for_account(std::string_view timeline, const Account* account,
                                    const Json& block) {
    if (timeline.empty()) return false;
    if (timeline == UNIFIED_VIEW_NAME) return true;
    if (!account || !is_bluesky_account(*account)) return true;
    if (bluesky_unsupported_timelines().count(std::string(timeline))) return false;
    if (contains(bluesky_timeline_order(), timeline)) return true;
    if (!block.is_object()) return false;
    const auto dynamic = block.find("dynamic_timelines");
    if (dynamic == block.end() || !dynamic->is_object()) return false;
    const auto config = dynamic->find(std::string(timeline));
    if (config == dynamic->end() || !config->is_object()) return false;
    return bluesky_supported_dynamic_timeline_kinds().count(kind_of(*config)) > 0;
}

std::vector<std::string> sanitize_timeline_order_for_account(const Json& order,
                                                             const Account* account,
                                                             const Json& block) {
    std::vector<std::string> clean;
    if (!order.is_array()) return clean;
    for (const auto& entry : order) {
        if (!entry.is_string() || entry.get<std::string>().empty()) continue;
        // Names are normalised before the duplicate check, so two spellings of one timeline leave
        // a single entry, at the place of the first.
        const std::string name = normalize_united_view_name(entry.get<std::string>());
        if (contains(clean, name) || !timeline_supported_for_account(name, account, block))
            continue;
        clean.push_back(name);
    }
    return clean;
}

// Steps depend on each other: temporary entries go first, then the order is checked against what
// remains in the block, and only then are missing timelines added. A block that isn't an object is
// replaced by an empty one.
LoadedOrder load_timeline_order(Json& block, const Account* account) {
    if (!block.is_object()) block = Json::object();
    const bool bluesky = account && is_bluesky_account(*account);
    const auto& fallback = bluesky ? bluesky_timeline_order() : default_timeline_order();
    const Json saved = block.contains("timeline_order") ? block["timeline_order"] : Json();
    // This full copy is what the block is compared with at the end, so each repair in between
    // counts as a change without being tracked on its own.
    const Json before = block;

    Json order = Json::array();
    for (const auto& name : saved.is_array() ? saved : order_json(fallback)) {
        if (name.is_string()) {
            const std::string renamed = normalize_united_view_name(name.get<std::string>());
            if (temporary_timelines().count(renamed)) continue;
            order.push_back(renamed);
        } else {
            // Entries that aren't text are passed along here and dropped by the sanitizing step
            // below.
            order.push_back(name);
        }
    }

    if (auto dynamic = block.find("dynamic_timelines");
        dynamic != block.end() && dynamic->is_object()) {
        for (auto it = dynamic->begin(); it != dynamic->end();) {
            if (temporary_timelines().count(it.key()) || kind_of(it.value()) == "conversation")
                it = dynamic->erase(it);
            else
                ++it;
        }
    }

    const auto contains_name = [&](const Json& list, std::string_view name) {
        return std::any_of(list.begin(), list.end(),
                           [&](const Json& e) { return e.is_string() && e == std::string(name); });
    };
    // A temporary timeline can't be reopened from the saved selection, so the selection moves to
    // the United View if the order has it, else to "Home".
    if (auto selected = block.find("selected_timeline");
        selected != block.end() && selected->is_string() &&
        temporary_timelines().count(selected->get<std::string>()))
        *selected = contains_name(order, UNIFIED_VIEW_NAME) ? UNIFIED_VIEW_NAME : "Home";

    // Has to follow the removal of dynamic entries above, because a Bluesky account's dynamic
    // names are accepted only while their entry is still in the block.
    std::vector<std::string> result = sanitize_timeline_order_for_account(order, account, block);

    if (block.contains("speech_timelines")) rename_in_flag_map(block["speech_timelines"]);
    if (auto sounds = block.find("sounds");
        sounds != block.end() && sounds->is_object() && sounds->contains("timelines"))
        rename_in_flag_map((*sounds)["timelines"]);
    if (auto selected = block.find("selected_timeline");
        selected != block.end() && selected->is_string() && *selected == LEGACY_UNIFIED_VIEW_NAME)
        *selected = UNIFIED_VIEW_NAME;

    // Appended after sanitizing, so even an order that came out empty ends up with the required
    // timelines.
    for (const char* required : REQUIRED_TIMELINE_APPEND_ORDER)
        if (!contains(result, required)) result.emplace_back(required);

    if (auto unified = block.find("unified_view"); unified != block.end() && unified->is_object()) {
        if (unified->contains("enabled")) {
            const bool was_on = flag_on(*unified, "enabled");
            // Erasing the old flag makes this a one-time step: a later load no longer finds it and
            // won't insert the United View again on its account.
            unified->erase("enabled");
            if (was_on && !contains(result, UNIFIED_VIEW_NAME))
                insert_after_notifications(result, UNIFIED_VIEW_NAME);
        }
    }

    // The flag limits this insertion to once, so it won't bring Messages back on a later load. As
    // it runs after the United View step, an order that gains both reads Notifications, Messages,
    // United View.
    if (!contains(result, "Messages") && !flag_on(block, "messages_timeline_seen")) {
        insert_after_notifications(result, "Messages");
        block["messages_timeline_seen"] = true;
    }

    // Written only when it differs, so an order that needed no repair leaves the block equal to
    // its copy and reports no change.
    if (!saved.is_array() || saved != order_json(result))
        block["timeline_order"] = order_json(result);
    return {result, block != before};
}

// A renamed selection is stored in the block and sets `changed`, even if the order lacks that
// timeline. Falling back to the first timeline, or to "Home" for an empty order, leaves the block
// alone.
SelectedTimeline saved_selected_timeline(Json& block, const std::vector<std::string>& order) {
    SelectedTimeline answer;
    std::string selected;
    if (block.is_object()) {
        const auto it = block.find("selected_timeline");
        if (it != block.end() && it->is_string()) {
            selected = it->get<std::string>();
            if (selected == LEGACY_UNIFIED_VIEW_NAME) {
                selected = UNIFIED_VIEW_NAME;
                *it = selected;
                answer.changed = true;
            }
            if (contains(order, selected)) {
                answer.timeline = selected;
                return answer;
            }
        }
    }
    answer.timeline = order.empty() ? "Home" : order.front();
    return answer;
}

// False means the block was not touched: the name is empty, not in the order, or temporary. True
// means it was written, even if the value is the same as before.
bool remember_selected_timeline(Json& block, std::string_view current,
                                const std::vector<std::string>& order) {
    if (current.empty() || !contains(order, current) ||
        temporary_timelines().count(std::string(current)))
        return false;
    if (!block.is_object()) block = Json::object();
    block["selected_timeline"] = std::string(current);
    return true;
}

AccountRows account_rows(const std::vector<Account>& accounts, std::string_view active_key) {
    AccountRows rows;
    for (size_t i = 0; i < accounts.size(); ++i) {
        rows.labels.push_back(account_label(accounts[i]));
        // The first account with the active key wins. If none matches, row 0 is selected; with no
        // accounts `selected` keeps its initial value.
        if (rows.selected < 0 && account_key(accounts[i]) == active_key) rows.selected = int(i);
    }
    if (rows.selected < 0 && !accounts.empty()) rows.selected = 0;
    return rows;
}

// Bluesky loads are capped at 100: a setting of 400 becomes 100, while 60 stays 60. A null account
// gets the plain limit.
int platform_timeline_load_limit(const Json& settings, const Account* account) {
    const int limit = timeline_load_limit(settings);
    return account && is_bluesky_account(*account) ? std::min(limit, 100) : limit;
}

}  // namespace quilmo::social
