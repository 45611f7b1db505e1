#include "social/commands/follow_graph.h"

#include <algorithm>

#include "base/text.h"
#include "base/url.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// Trimmed and case-folded; ASCII, which nearly every name and id is, without ICU.
std::string follow_folded(std::string_view text) {
    text = base::trim_view(text);
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return base::casefold(text);
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void add_follow_key(std::vector<std::string>& keys, std::string key) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
}

// "bob", "@bob" or "bob@server" as the one key of that name on its server.
void add_follow_name_key(std::vector<std::string>& keys, std::string_view text,
                         std::string_view profile_host, const FollowGraphServer& server) {
    std::string name = follow_folded(text);
    const size_t start = name.find_first_not_of('@');
    if (start == std::string::npos) return;
    name.erase(0, start);
    if (server.global_handles && name.find('@') == std::string::npos) {
        add_follow_key(keys, "handle:" + name);
        return;
    }
    const size_t at = name.find('@');
    if (at != std::string::npos) {
        std::string host = name.substr(at + 1);
        host.erase(0, std::min(host.find_first_not_of('@'), host.size()));
        name.resize(at);
        if (!host.empty()) {
            add_follow_key(keys, name + "@" + host);
            return;
        }
    }
    const std::string_view host = !profile_host.empty() ? profile_host : server.host;
    if (host.empty())
        add_follow_key(keys, "name:" + name);
    else
        add_follow_key(keys, name + "@" + std::string(host));
}

}  // namespace

std::string record_field_text(const Json& record, const char* key) {
    if (!record.is_object()) return {};
    const auto found = record.find(key);
    if (found == record.end()) return {};
    if (found->is_string()) return found->get<std::string>();
    if (found->is_number_integer()) return std::to_string(found->get<long long>());
    if (found->is_number_unsigned()) return std::to_string(found->get<unsigned long long>());
    return {};
}

FollowGraphServer follow_graph_server(const Account& account) {
    return {follow_folded(base::split_url(account.instance).hostname()),
            is_bluesky_account(account)};
}

std::vector<std::string> follow_graph_account_keys(const Json& account,
                                                   const FollowGraphServer& server) {
    std::vector<std::string> keys;
    if (const std::string id = follow_folded(record_field_text(account, "id")); !id.empty())
        add_follow_key(keys, "id:" + id);

    std::string profile_host;
    std::string profile_name;
    if (const std::string url = std::string(base::trim_view(record_field_text(account, "url")));
        !url.empty()) {
        const base::UrlParts parts = base::split_url(url);
        std::string_view path = parts.path;
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        const size_t slash = path.rfind('/');
        const std::string_view last =
            slash == std::string_view::npos ? path : path.substr(slash + 1);
        profile_host = follow_folded(parts.hostname());
        if (!profile_host.empty() && last.find_first_not_of('@') != std::string_view::npos)
            profile_name = std::string(last);
    }
    for (const char* field : {"acct", "username"})
        add_follow_name_key(keys, record_field_text(account, field), profile_host, server);
    if (!profile_name.empty()) add_follow_name_key(keys, profile_name, profile_host, server);
    return keys;
}

bool follow_graph_account_matches_keys(const Json& account, const FollowGraphKeys& keys,
                                       const FollowGraphServer& server) {
    if (keys.empty()) return false;
    for (const auto& key : follow_graph_account_keys(account, server))
        if (keys.count(key)) return true;
    return false;
}

std::vector<Json> follow_graph_difference(const std::vector<Json>& primary,
                                          const std::vector<Json>& subtract,
                                          const FollowGraphServer& server) {
    FollowGraphKeys others;
    others.reserve(subtract.size() * 4);
    for (const auto& account : subtract)
        for (auto& key : follow_graph_account_keys(account, server)) others.insert(std::move(key));
    std::vector<Json> kept;
    for (const auto& account : primary)
        if (!follow_graph_account_matches_keys(account, others, server)) kept.push_back(account);
    return kept;
}

FollowGraphKeys own_follow_graph_keys(std::string_view own_account_id, const Account& active,
                                      const Json& credentials) {
    const FollowGraphServer server = follow_graph_server(active);
    FollowGraphKeys keys;
    for (std::string_view id : {own_account_id, std::string_view(active.account_id)}) {
        std::string text = follow_folded(id);
        text.erase(0, std::min(text.find_first_not_of('@'), text.size()));
        if (!text.empty()) keys.insert("id:" + text);
    }
    std::vector<std::string> names;
    add_follow_name_key(names, active.display_name, "", server);
    if (credentials.is_object())
        for (auto& key : follow_graph_account_keys(credentials, server))
            names.push_back(std::move(key));
    for (auto& key : names) keys.insert(std::move(key));
    return keys;
}

std::vector<Json> exclude_own_account_from_follow_graph(std::vector<Json> accounts,
                                                        const FollowGraphKeys& own_keys,
                                                        const FollowGraphServer& server) {
    std::erase_if(accounts, [&](const Json& account) {
        return follow_graph_account_matches_keys(account, own_keys, server);
    });
    return accounts;
}

std::string follow_graph_title(std::string_view kind) {
    if (kind == "following") return "People I Follow";
    if (kind == "followers") return "People Following Me";
    if (kind == "following_not_followers") return "People I Follow Who Don't Follow Me";
    if (kind == "followers_not_following") return "People Who Follow Me That I Don't Follow";
    return "People";
}

}  // namespace quilmo::social
