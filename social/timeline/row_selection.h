// What the selected row of the posts list stands for, as the commands that act
// on it ask: its post, its result address, the account a relationship command
// concerns, its notification. Pure functions over the row's item.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quilmo::social {

/// The row's post: a notification wrapper's `status`, else the row itself (a
/// result row as it is); a boost's boosted post unless `include_boost_context`.
/// Nothing when that is not a record.
std::optional<nlohmann::ordered_json> row_status(const nlohmann::ordered_json& row,
                                                 bool include_boost_context = false);
/// The web address of a user, hashtag or link row; nothing for any other row.
std::optional<std::string> row_result_url(const nlohmann::ordered_json& row);
/// The account of a user row, else the shown post's author, carrying the
/// post's `_source_instance` when it was read from another server.
std::optional<nlohmann::ordered_json> row_account_for_relationship(
    const nlohmann::ordered_json& row);
/// The `notification` of a wrapper row.
std::optional<nlohmann::ordered_json> row_notification(const nlohmann::ordered_json& row);

}  // namespace quilmo::social
