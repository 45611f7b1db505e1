// When two account records name the same person: for the follow-graph
// differences, the own-account test and the follow marks on user rows. A name
// belongs to a server: "bob" of one server and "bob" of another are two
// people, and a name written without its server belongs to the server of the
// record's profile address, else to the server whose answer carried it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "social/core/accounts.h"

namespace quilmo::social {

class NetworkClient;

/// A member of a record as text: texts as they are, whole numbers written out;
/// "" for anything else.
std::string record_field_text(const nlohmann::ordered_json& record, const char* key);

/// The server the records of one client come from.
struct FollowGraphServer {
    /// Host of the account's server, lower case ("" when not known).
    std::string host;
    /// Bluesky: a handle is a domain name of its own and names one person
    /// wherever it is seen.
    bool global_handles = false;
};

/// The server of the active account: its instance's host, Bluesky's handles.
FollowGraphServer follow_graph_server(const Account& account);

using FollowGraphKeys = std::unordered_set<std::string>;

/// The keys of one account record: its id ("id:<id>", ids being those of the
/// one server that gave the lists) and its names qualified by their server
/// ("bob@example.social"), trimmed and case-folded; the empty text is never a
/// key. A name whose server cannot be told at all stays bare ("name:bob") and
/// meets only another bare one.
std::vector<std::string> follow_graph_account_keys(const nlohmann::ordered_json& account,
                                                   const FollowGraphServer& server);

/// The account's keys meet `keys`.
bool follow_graph_account_matches_keys(const nlohmann::ordered_json& account,
                                       const FollowGraphKeys& keys,
                                       const FollowGraphServer& server);

/// The accounts of `primary`, in their order, that meet no account of `subtract`.
std::vector<nlohmann::ordered_json> follow_graph_difference(
    const std::vector<nlohmann::ordered_json>& primary,
    const std::vector<nlohmann::ordered_json>& subtract, const FollowGraphServer& server);

/// The keys of the own account: the given own id, the active account's stored
/// id and name, and, when the server answered, its own record (`credentials`,
/// null when the request failed).
FollowGraphKeys own_follow_graph_keys(std::string_view own_account_id, const Account& active,
                                      const nlohmann::ordered_json& credentials);

/// `accounts` without those that meet the own keys, the rest in their order.
std::vector<nlohmann::ordered_json> exclude_own_account_from_follow_graph(
    std::vector<nlohmann::ordered_json> accounts, const FollowGraphKeys& own_keys,
    const FollowGraphServer& server);

/// Whether `account_id` is among the first 2000 followers of the own account:
/// for a relationship answer that does not say (Bluesky never does).
bool account_follows_me(NetworkClient& client, std::string_view own_account_id,
                        std::string_view account_id, const FollowGraphServer& server);

/// The four follow-graph timelines' names by kind ("People" for any other).
std::string follow_graph_title(std::string_view kind);

}  // namespace quilmo::social
