// Changes made to post records after the user acted on them (a favourite, a
// boost, a poll vote, an edit, a follow), applied in place to one timeline
// item, and the ids those changes match on. Pure functions on one item; the
// window applies them to every list holding the item.
#pragma once

#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace quilmo::social {

/// The post an item shows: a wrapper's `status`, else the item, then its boost's post.
nlohmann::ordered_json display_status_from_item(const nlohmann::ordered_json& item);
/// Every trimmed non-blank id, address and identity by which the item's post is known.
std::set<std::string> status_identity_candidates(const nlohmann::ordered_json& item);

/// The item itself, its boosted post, its `status` and that status's boosted
/// post each changes on its own when its `id`, `url` or `uri` is a candidate.
/// With `updated` (the server's answer) its fields are copied in; without it
/// the count moves by one only when the state really changes.
bool update_favourite_state_in_item(nlohmann::ordered_json& item,
                                    const std::set<std::string>& candidates, bool favourited,
                                    const nlohmann::ordered_json* updated = nullptr);
bool update_boost_state_in_item(nlohmann::ordered_json& item,
                                const std::set<std::string>& candidates, bool boosted);
/// A place whose `id` is the post id, or whose poll's `id` is the poll id, takes a copy of the
/// poll.
bool update_status_poll_in_item(nlohmann::ordered_json& item, const std::string& post_id,
                                const std::string& poll_id, const nlohmann::ordered_json& poll);
/// The post of that id within the item replaced by `post`; the item stays the same record.
bool replace_status_in_item(nlohmann::ordered_json& item, const std::string& post_id,
                            const nlohmann::ordered_json& post);

/// The author's id of the item's post (the booster for a boost); empty for a result row.
std::string cache_item_source_account_id(const nlohmann::ordered_json& item);

/// The keys by which two account records name the same person: ids, handles
/// with and without their server, and the profile address's user name.
std::set<std::string> follow_graph_account_keys(const nlohmann::ordered_json& account);
bool follow_graph_account_matches_keys(const nlohmann::ordered_json& account,
                                       const std::set<std::string>& keys);
/// The keys of a user name typed or shown: trimmed, without a leading "@",
/// case-folded, and its part before any "@".
std::set<std::string> user_name_keys(const std::string& user_name);
/// A user row whose account meets the keys takes the new following state.
bool update_user_result_following_in_item(nlohmann::ordered_json& item,
                                          const std::set<std::string>& keys, bool following);

}  // namespace quilmo::social
