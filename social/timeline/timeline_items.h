// Timeline items and how they are recognised across loads, caches, positions
// and the United View; merging a fresh load into what was cached and the window
// of items a long timeline shows. Pure functions, safe on any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::social {

/// One row's record: a post, a notification (or a {status, notification}
/// wrapper) or a result row with `_result_type`. Shared, so an update made
/// through one list (an edit, a vote, a favourite) is seen by every list
/// holding the item.
using TimelineItem = std::shared_ptr<nlohmann::ordered_json>;
using TimelineItems = std::vector<TimelineItem>;

TimelineItem make_item(nlohmann::ordered_json value);
/// Shared records for each element of a JSON array (nothing for a non-array).
TimelineItems items_from_json(const nlohmann::ordered_json& array);
/// The same, taking the elements over: a large cache is neither copied nor freed twice.
TimelineItems items_from_json(nlohmann::ordered_json&& array);
nlohmann::ordered_json items_to_json(const TimelineItems& items);
/// A copy whose records are copies too, for a writer on another thread.
TimelineItems deep_copy(const TimelineItems& items);
bool is_record(const TimelineItem& item);

/// An identifier member as text: texts as they are, whole numbers written out.
std::string id_member(const nlohmann::ordered_json& object, const char* key);

std::string startup_item_id(const nlohmann::ordered_json& item);
std::string display_item_id(const nlohmann::ordered_json& item);
std::string timeline_item_identity(const nlohmann::ordered_json& item);
std::string canonical_status_identity(const nlohmann::ordered_json& status);
std::string united_timeline_item_identity(const nlohmann::ordered_json& item);
std::vector<std::string> timeline_item_position_keys(const nlohmann::ordered_json& item);
std::vector<std::string> timeline_item_identities(const TimelineItems& items);

/// The notification type an item carries: its `notification`'s `type`, else its own.
std::string cached_item_notification_type(const nlohmann::ordered_json& item);
/// Mentions keeps replies and mentions, Notifications every other typed
/// notification, any other timeline everything.
bool cache_item_matches_area(std::string_view timeline, const nlohmann::ordered_json& item);
/// The records that belong to the timeline, in order, at most 2000; the second
/// value counts the ones dropped before that limit was reached.
std::pair<TimelineItems, int> clean_cache_items_for_area(std::string_view timeline,
                                                         const TimelineItems& items);

/// Fresh first, then cached, each identity once (items without one always kept),
/// at most 2000.
TimelineItems merge_timeline_items(const TimelineItems& fresh, const TimelineItems& cached);
/// The first record matching one of the non-empty keys; -1 when none does.
int timeline_position_index_in_items(const TimelineItems& items,
                                     const std::vector<std::string>& keys);
/// At most `limit` items around the first one matching `target_keys`, the
/// target in the middle where the list allows; the first `limit` when nothing
/// matches or the target lies in them.
TimelineItems display_window(const TimelineItems& items,
                             const std::vector<std::string>& target_keys, int limit);

/// The `created_at` the order of the United View compares, as sent.
std::string timeline_item_date_text(const nlohmann::ordered_json& item);
/// Newest first by date text (ties in arrival order, undated last), each United
/// View identity once, at most 2000.
TimelineItems sort_unified_items(const TimelineItems& items);

/// The settings' load and display limits, held to 40..400 and 40..2000.
int timeline_load_limit(const nlohmann::ordered_json& settings);
int timeline_display_limit(const nlohmann::ordered_json& settings);

}  // namespace quilmo::social
