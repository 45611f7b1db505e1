// Which timelines an account's Timelines list holds, in which order, and which
// one it opens on; the older forms of the stored order are brought up to date
// on the way. Pure functions over an account's settings block.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "social/core/accounts.h"

namespace quilmo::social {

/// `account` null: no account, every timeline is supported.
bool timeline_supported_for_account(std::string_view timeline, const Account* account,
                                    const nlohmann::ordered_json& block);

/// Texts only, the old United View name read as the new one, each once, and
/// only what the account supports.
std::vector<std::string> sanitize_timeline_order_for_account(const nlohmann::ordered_json& order,
                                                             const Account* account,
                                                             const nlohmann::ordered_json& block);

struct LoadedOrder {
    std::vector<std::string> order;
    bool changed = false;  // the block changed: save the settings now
};
/// The account's order, migrating the block (temporary timelines and
/// conversations dropped, United View renamed and its `enabled` flag retired,
/// required timelines and Messages added once).
LoadedOrder load_timeline_order(nlohmann::ordered_json& block, const Account* account);

struct SelectedTimeline {
    std::string timeline;
    bool changed = false;
};
/// The stored selection when it is in the order, else the first, else "Home".
SelectedTimeline saved_selected_timeline(nlohmann::ordered_json& block,
                                         const std::vector<std::string>& order);

/// Stores `current` as the selection unless it is empty, not in the order or
/// temporary. Returns whether it was stored (then save the settings).
bool remember_selected_timeline(nlohmann::ordered_json& block, std::string_view current,
                                const std::vector<std::string>& order);

/// The Accounts list's rows, and the row to select (the active key's, else 0).
struct AccountRows {
    std::vector<std::string> labels;
    int selected = -1;
};
AccountRows account_rows(const std::vector<Account>& accounts, std::string_view active_key);

/// Items per request: the load limit, at most 100 for Bluesky.
int platform_timeline_load_limit(const nlohmann::ordered_json& settings, const Account* account);

}  // namespace quilmo::social
