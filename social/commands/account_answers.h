// Who a post concerns, as the account commands ask it without the window: the
// people offered by the user choosers and the "@" names a reply starts with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::social {

/// One line per person of the row's post (a boost as stored) and its
/// notification (null for none): "<label>: <name>" or the bare name. A bare
/// name of a post read from another server than `own_server` (the active
/// account's address) gets that server after "@"; a local name is offered once.
std::vector<std::string> user_choices_from_status(const nlohmann::ordered_json& post,
                                                  const nlohmann::ordered_json& notification,
                                                  std::string_view own_server);

/// "@<name> " for each person a reply addresses (the author; with `everyone`
/// the booster and the mentioned accounts too), never the own account named
/// by `own_display_name`; empty when nobody is left. With `mastodon` a bare
/// name from another server than `client_server` gets that server.
std::string reply_prefix(const nlohmann::ordered_json& post, bool everyone,
                         std::string_view own_display_name, bool mastodon,
                         std::string_view client_server);

}  // namespace quilmo::social
