// Post records changed after the user acted on them: an edit, a vote, a
// favourite, a boost, a follow, a deletion or a removed bookmark. The records
// are changed in place in the shown items and in the active account's caches,
// the changed caches saved and the changed rows repainted.
#include <wx/listbox.h>

#include "base/text.h"
#include "social/core/diagnostic_log.h"
#include "social/core/storage.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/record_updates.h"
#include "social/timeline/row_selection.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// Strips outer blanks from the ids, drops those left empty and merges those that become equal: {"
// 12 ", "12", ""} gives {"12"}. An empty id could otherwise match records that lack one, so
// callers stop when nothing is left.
std::set<std::string> cleaned(const std::set<std::string>& candidates) {
    std::set<std::string> kept;
    for (const auto& candidate : candidates)
        if (std::string trimmed = base::python_strip(candidate); !trimmed.empty())
            kept.insert(std::move(trimmed));
    return kept;
}

}  // namespace

// Runs update on the shown rows first, then on the timelines cached for the active account.
// Returns the names of the cached timelines that changed and appends the changed row numbers. The
// callback is called once per place, so a record held in two lists is passed to it twice; it must
// return true only where it changed something.
std::vector<std::string> MainFrame::update_items_in_active_cache(
    const std::function<bool(Json&)>& update, std::vector<int>& changed_rows) {
    for (size_t row = 0; row < current_statuses_.size(); ++row)
        if (is_record(current_statuses_[row]) && update(*current_statuses_[row]))
            changed_rows.push_back(int(row));
    std::vector<std::string> changed_areas;
    // Without an active account there is no cache to walk, but the shown rows are already updated
    // and listed in changed_rows by now.
    if (active_account_key_.empty()) return changed_areas;
    for (auto& [area, items] : cache_->timeline_cache()) {
        bool changed = false;
        // The |= evaluates its right side for each item, so all matching records are updated.
        // Writing changed || update(...) would stop at the first hit and leave the later ones
        // stale.
        for (const auto& item : items) changed |= is_record(item) && update(*item);
        if (changed) changed_areas.push_back(area);
    }
    return changed_areas;
}

// Queues a delayed disk write for the timelines that are kept on disk; for the others the change
// in memory is all there is. The names should come from the cache itself, as caches[area] would
// add an empty timeline for an unknown name.
void MainFrame::save_changed_caches_soon(const std::vector<std::string>& areas) {
    auto& caches = cache_->timeline_cache();
    for (const auto& area : areas) {
        if (!cache_->should_cache_timeline(area)) continue;
        cache_->schedule_persistent_timeline_cache_save(area, caches[area], active_account_key_,
                                                        CACHE_SAVE_AFTER_LOAD_MS);
    }
}

// Row numbers are indexes into current_statuses_, so this must run before the list is filled anew.
// In the unified view nothing is repainted here, though the records have already changed.
void MainFrame::repaint_changed_rows(const std::vector<int>& rows) {
    if (selected_area() == UNIFIED_VIEW_NAME) return;
    for (const int row : rows) refresh_visible_post_row_at(row, false, true);
}

// The candidates are the ids one post may be known by, and matching any item is left to
// update_favourite_state_in_item. updated_post is optional: null, or a value that is not an
// object, means that only the flag is known.
void MainFrame::update_favourite_state_in_active_cache(const std::set<std::string>& candidates,
                                                       bool favourited, const Json* updated_post) {
    const auto wanted = cleaned(candidates);
    if (wanted.empty()) return;
    const Json* updated = updated_post && updated_post->is_object() ? updated_post : nullptr;
    std::vector<int> rows;
    const auto areas = update_items_in_active_cache(
        [&](Json& item) {
            return update_favourite_state_in_item(item, wanted, favourited, updated);
        },
        rows);
    save_changed_caches_soon(areas);
    repaint_changed_rows(rows);
}

// Same path as for favourites, except that no fresh copy of the post is passed along: the matching
// records only learn the new boosted state.
void MainFrame::update_boost_state_in_active_cache(const std::set<std::string>& candidates,
                                                   bool boosted) {
    const auto wanted = cleaned(candidates);
    if (wanted.empty()) return;
    std::vector<int> rows;
    const auto areas = update_items_in_active_cache(
        [&](Json& item) { return update_boost_state_in_item(item, wanted, boosted); }, rows);
    save_changed_caches_soon(areas);
    repaint_changed_rows(rows);
}

void MainFrame::on_boost_changed(const Json& post, bool boosted) {
    update_boost_state_in_active_cache(status_identity_candidates(post), boosted);
}

// A poll that is not an object changes nothing and is not logged.
void MainFrame::update_poll_in_active_cache(const std::string& post_id, const std::string& poll_id,
                                            const Json& poll) {
    if (!poll.is_object()) return;
    std::vector<int> rows;
    const auto areas = update_items_in_active_cache(
        [&](Json& item) { return update_status_poll_in_item(item, post_id, poll_id, poll); }, rows);
    // The save itself passes over timelines that are not kept on disk.
    save_changed_caches_soon(areas);
    // Here the row numbers only tell whether a shown row changed; the repaint itself looks the row
    // up by the post's id.
    if (!rows.empty()) refresh_visible_post_row(post_id);
    // Logged even when nothing matched: areas is then empty and visible_updated false.
    diagnostics_->log("poll_updated_from_vote", {{"status_id", post_id},
                                                 {"poll_id", poll_id},
                                                 {"visible_updated", !rows.empty()},
                                                 {"areas", base::join(areas, ",")}});
}

// Gathers the keys an account may be found under, from its record and from the user name, and sets
// the following state on the user results that match one of them.
void MainFrame::update_user_result_following_state(const Json& account,
                                                   const std::string& user_name, bool following) {
    std::set<std::string> keys = follow_graph_account_keys(account);
    keys.merge(user_name_keys(user_name));
    // An empty key could match a record that has no name or id of its own.
    keys.erase("");
    if (keys.empty()) return;
    std::vector<int> rows;
    const auto areas = update_items_in_active_cache(
        [&](Json& item) { return update_user_result_following_in_item(item, keys, following); },
        rows);
    save_changed_caches_soon(areas);
    // Repainted directly and not through repaint_changed_rows, which would pass over these rows in
    // the unified view.
    for (const int row : rows) refresh_visible_post_row_at(row);
    Json listed = Json::array();
    for (const auto& area : areas) listed.push_back(area);
    diagnostics_->log("user_result_following_state_updated", {{"username", user_name},
                                                              {"following", following},
                                                              {"visible_rows", rows.size()},
                                                              {"updated_areas", listed.dump()}});
}

// Works on the cache of the account given by key, active or not, and in memory only. Returns false
// when that timeline is not loaded or nothing matched; saving is left to the caller.
bool MainFrame::replace_status_in_cache(const std::string& key, const std::string& area,
                                        const std::string& post_id, const Json& post) {
    auto& caches = cache_->timeline_cache_for_account(key);
    const auto found = caches.find(area);
    if (found == caches.end()) return false;
    bool changed = false;
    for (auto& item : found->second) {
        if (!is_record(item)) continue;
        // Replacing inside the record comes first. Only when that finds nothing and the item
        // itself carries the id is the whole item exchanged for a new one.
        if (replace_status_in_item(*item, post_id, post)) {
            changed = true;
        } else if (display_item_id(*item) == post_id) {
            item = make_item(post);
            changed = true;
        }
    }
    return changed;
}

// The edited post may arrive after the user has moved on. The cache of the account and timeline it
// came from is changed in any case, the shown rows only while both are still the ones in view.
void MainFrame::on_status_edited(const std::string& key, const std::string& area,
                                 const std::string& post_id, const Json& post) {
    if (key.empty() || area.empty() || post_id.empty() || !post.is_object()) return;
    const bool cache_updated = replace_status_in_cache(key, area, post_id, post);
    bool visible_updated = false;
    if (key == active_account_key_ && area == selected_area()) {
        for (const auto& item : current_statuses_)
            visible_updated |= is_record(item) && replace_status_in_item(*item, post_id, post);
        if (visible_updated) refresh_visible_post_row(post_id);
    }
    // Saved under key, not under the active account, which may be another by now. A true
    // cache_updated also proves that the timeline exists, so the lookup below adds no empty one.
    if (cache_updated && cache_->should_cache_timeline(area, key))
        cache_->schedule_persistent_timeline_cache_save(
            area, cache_->timeline_cache_for_account(key)[area], key, CACHE_SAVE_AFTER_LOAD_MS);
    diagnostics_->log("edited_status_replaced", {{"area", area},
                                                 {"status_id", post_id},
                                                 {"cache_updated", cache_updated},
                                                 {"visible_updated", visible_updated}});
}

// Drops the items that share at least one id with the candidates. With wanted {"7"}, an item known
// as {"9", "7"} goes and one known only as {"9"} stays. A timeline that is not in memory is read
// from disk first, so the removal reaches its saved copy too.
void MainFrame::remove_matching_statuses_from_cache(const std::string& key, const std::string& area,
                                                    const std::set<std::string>& candidates) {
    const auto wanted = cleaned(candidates);
    if (key.empty() || area.empty() || wanted.empty()) return;
    auto& caches = cache_->timeline_cache_for_account(key);
    TimelineItems items;
    if (const auto found = caches.find(area); found != caches.end())
        items = found->second;
    else
        items = cache_->load_persistent_timeline_cache(area, key).value_or(TimelineItems{});
    TimelineItems kept;
    for (const auto& item : items) {
        bool met = false;
        if (is_record(item))
            for (const auto& candidate : status_identity_candidates(*item))
                met |= wanted.count(candidate) > 0;
        // Entries that are not records have no ids to compare and are kept.
        if (!met) kept.push_back(item);
    }
    // Stored even when nothing was removed, so a timeline read from disk stays in memory from here
    // on. The save below is immediate, not delayed like the one after an edit.
    caches[area] = kept;
    if (cache_->should_cache_timeline(area, key))
        cache_->save_persistent_timeline_cache(area, kept, key);
}

void MainFrame::remove_status_from_cache(const std::string& key, const std::string& area,
                                         const std::string& post_id) {
    remove_matching_statuses_from_cache(key, area, {post_id});
}

// Takes the posts that came from one account out of the active account's Home timeline, in memory,
// on disk and, if Home is selected, on screen. The label only goes to the log.
void MainFrame::remove_unfollowed_account_from_home_cache(const std::string& account_id,
                                                          const std::string& account_label) {
    const std::string id = base::python_strip(account_id);
    if (id.empty() || active_account_key_.empty()) return;
    const std::string home = "Home";
    auto& caches = cache_->timeline_cache();
    TimelineItems items;
    if (const auto found = caches.find(home); found != caches.end())
        items = found->second;
    else
        items = cache_->load_persistent_timeline_cache(home).value_or(TimelineItems{});
    TimelineItems rest;
    for (const auto& item : items)
        if (!is_record(item) || cache_item_source_account_id(*item) != id) rest.push_back(item);
    // Cannot wrap below zero, as rest holds only items taken from items. When nothing was removed,
    // memory, disk and screen are left as they are.
    const size_t removed = items.size() - rest.size();
    if (removed == 0) return;
    caches[home] = rest;
    if (cache_->should_cache_timeline(home)) cache_->save_persistent_timeline_cache(home, rest);
    if (selected_area() == home) show_statuses(home, rest, true, false);
    diagnostics_->log("unfollowed_account_home_cache_cleaned",
                      {{"key", safe_cache_name(active_account_key_)},
                       {"account_id", id},
                       {"account", account_label},
                       {"removed", removed}});
}

// ---- the selected row ----

namespace {

// Returns a pointer into the list's record, valid only while that record is held. The list box can
// still show rows whose items were cleared for a reload; such a row gives null.
const Json* selected_row_item(const TimelineItems& items, int row) {
    if (row < 0 || size_t(row) >= items.size() || !is_record(items[size_t(row)])) return nullptr;
    return items[size_t(row)].get();
}

}  // namespace

// Like the three getters below, this goes by selected_post_index, which answers row 0 when nothing
// is selected. The result can therefore concern the first post without the user having chosen it;
// it is empty when the row has no record.
std::optional<Json> MainFrame::selected_status(bool include_boost_context) const {
    const Json* item = selected_row_item(current_statuses_, selected_post_index());
    return item ? row_status(*item, include_boost_context) : std::nullopt;
}

std::optional<std::string> MainFrame::selected_result_url() const {
    const Json* item = selected_row_item(current_statuses_, selected_post_index());
    return item ? row_result_url(*item) : std::nullopt;
}

std::optional<Json> MainFrame::selected_account_for_relationship() const {
    const Json* item = selected_row_item(current_statuses_, selected_post_index());
    return item ? row_account_for_relationship(*item) : std::nullopt;
}

std::optional<Json> MainFrame::selected_notification() const {
    const Json* item = selected_row_item(current_statuses_, selected_post_index());
    return item ? row_notification(*item) : std::nullopt;
}

}  // namespace quilmo::social
