/*
 * Turns account records into text keys and takes two records for the same person when they share a
 * single key. visit_follow_keys reads a record once and hands each key to a callback in three
 * pieces, which the callers either join into lowered strings or hash for the difference of whole
 * lists. Both sides of a comparison need the same FollowGraphServer, because it decides how a name
 * without a host is qualified. The pieces are views into the record or into local stores, so a
 * callback must copy or hash them before it returns.
 */
#include "social/commands/follow_graph.h"

#include <algorithm>
#include <cstdint>

#include "base/text.h"
#include "base/url.h"
#include "social/core/constants.h"
#include "social/core/network_client.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
// ASCII.
bool follow_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Trimmed; folded into `store` when it is not ASCII. ASCII, which nearly every
// name, host and id is, is lowered as the keys are made, without ICU.
std::string_view follow_view(std::string_view text, std::string& store) {
    // The result points into the caller's text or into `store`, so both must outlive it, and one
    // store cannot serve two views at a time.
    text = base::trim_view(text);
    if (follow_ascii(text)) return text;
    store = base::casefold(text);
    return store;
}

// Strips every leading sign, so "@@bob" gives "bob" and a lone "@" gives the empty text.
std::string_view without_leading_at(std::string_view text) {
    while (!text.empty() && text.front() == '@') text.remove_prefix(1);
    return text;
}

// The host and the last path segment of a profile address ("" when it has none).
struct ProfileAddress {
    std::string_view host;
    std::string_view last;
};

// The first of `stops` in `text` (npos for none), without a search of `stops` per character.
size_t first_of(std::string_view text, std::string_view stops) {
    for (size_t i = 0; i < text.size(); ++i)
        for (char stop : stops)
            if (text[i] == stop) return i;
    return std::string_view::npos;
}

ProfileAddress profile_address(std::string_view url) {
    url = base::trim_view(url);
    const size_t slashes = url.find("//");
    // The slashes must open the text or follow a colon; a double slash further inside a path does
    // not introduce a host.
    if (slashes == std::string_view::npos || (slashes != 0 && url[slashes - 1] != ':')) return {};
    std::string_view rest = url.substr(slashes + 2);
    const size_t end = first_of(rest, "/?#");
    std::string_view netloc = rest.substr(0, end);
    // The npos test comes first because rest[end] may only be read when a stop was found. A host
    // followed directly by "?" or "#" has no path.
    std::string_view path =
        end == std::string_view::npos || rest[end] != '/' ? std::string_view() : rest.substr(end);
    path = path.substr(0, first_of(path, "?#"));
    // The last "@" ends the user part, which may itself hold one.
    if (const size_t at = netloc.rfind('@'); at != std::string_view::npos)
        netloc.remove_prefix(at + 1);
    // A bracketed IPv6 host is cut at its bracket, not at its first colon: "[::1]:80" gives "::1".
    // Without a closing bracket the count stays huge and the rest is taken whole.
    if (!netloc.empty() && netloc.front() == '[')
        netloc = netloc.substr(1, netloc.find(']') - 1);
    else
        netloc = netloc.substr(0, netloc.find(':'));
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // A path of slashes alone is empty by now, so it has no last segment.
    const size_t slash = path.rfind('/');
    return {netloc, slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1)};
}

// Calls emit(a, b, c) for each key a + b + c of the account (ASCII still to be
// lowered by the receiver; a key may come twice).
template <class Emit>
void emit_name_key(std::string_view name, std::string_view profile_host,
                   const FollowGraphServer& server, Emit& emit) {
    name = without_leading_at(name);
    if (name.empty()) return;
    const size_t at = name.find('@');
    // Such a handle needs no server, so neither host is added; a name holding an "@" still takes
    // the qualified form below.
    if (server.global_handles && at == std::string_view::npos) {
        emit("handle:", name, "");
        return;
    }
    if (at != std::string_view::npos) {
        // "bob@" names no host: the name is cut to "bob" and goes on to the fallback hosts.
        const std::string_view host = without_leading_at(name.substr(at + 1));
        name = name.substr(0, at);
        if (!host.empty()) {
            emit(name, "@", host);
            return;
        }
    }
    const std::string_view host = !profile_host.empty() ? profile_host : server.host;
    if (host.empty())
        emit("name:", name, "");
    else
        emit(name, "@", host);
}

// A member's text, trimmed; whole numbers written into `store`.
std::string_view follow_member(const Json& value, std::string& store) {
    if (value.is_string()) return follow_view(value.get_ref<const std::string&>(), store);
    // The assignment yields `store` itself, so the returned view points at the caller's digits and
    // not at a temporary. An id of 42 and one of "42" thus give the same key.
    if (value.is_number_integer()) return store = std::to_string(value.get<long long>());
    if (value.is_number_unsigned()) return store = std::to_string(value.get<unsigned long long>());
    return {};
}

// Emits at most four keys, and KeyHashSet's size in follow_graph_difference rests on that: a
// further key here needs a larger factor there.
template <class Emit>
void visit_follow_keys(const Json& account, const FollowGraphServer& server, Emit&& emit) {
    // A record that is not an object has no keys, so it matches nothing and a difference keeps it.
    if (!account.is_object()) return;
    // One pass over the members: the lists hold thousands of records.
    std::string id_store, acct_store, user_store, url_store, host_store, last_store;
    // Each view has a store of its own, since all of them are still in use after the loop.
    std::string_view id, acct, username, url;
    for (const auto& [key, value] : account.get_ref<const Json::object_t&>()) {
        if (key == "id")
            id = follow_member(value, id_store);
        else if (key == "acct")
            acct = follow_member(value, acct_store);
        else if (key == "username")
            username = follow_member(value, user_store);
        else if (key == "url")
            url = follow_member(value, url_store);
    }
    if (!id.empty()) emit("id:", id, "");
    const ProfileAddress address = profile_address(url);
    const std::string_view host = follow_view(address.host, host_store);
    // Without a host the last segment is no account name: three slashes in a row, as in a file
    // address, leave the host empty.
    const std::string_view last =
        follow_view(host.empty() ? std::string_view() : address.last, last_store);
    // All three names may lead to one key: acct "bob", username "bob" and an address ending in
    // "/@bob" on the same host give "bob@" and that host each time. A record lacking one of them
    // can still be met through another.
    emit_name_key(acct, host, server, emit);
    emit_name_key(username, host, server, emit);
    if (!last.empty()) emit_name_key(last, host, server, emit);
}

// Bytes from 0x80 up pass unchanged, so UTF-8 letters, folded earlier by follow_view, stay whole.
void append_lowered(std::string& out, std::string_view part) {
    for (char c : part) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The lowered key's 64-bit hash: the differences compare these, not the texts
// (two keys of a few thousand meeting by chance is some 1 in 10^12).
std::uint64_t key_hash(std::string_view a, std::string_view b, std::string_view c) {
    // Keys up to 256 bytes are built on the stack. `long_key` is declared outside the branch
    // because `out` may point into it until the hash is taken.
    char buffer[256];
    const size_t size = a.size() + b.size() + c.size();
    std::string long_key;
    char* out = buffer;
    if (size > sizeof buffer) {
        long_key.resize(size);
        out = long_key.data();
    }
    char* at = out;
    for (std::string_view part : {a, b, c})
        for (char ch : part)
            *at++ = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    // The borders between the pieces do not count, only the joined text. std::hash promises equal
    // results only within one run, so these values must not be stored.
    return std::hash<std::string_view>{}(std::string_view(out, size));
}

// The key hashes of one list, open-addressed: the differences make no node per key.
class KeyHashSet {
  public:
    // The capacity is a power of two, which the mask needs, and at least twice the keys: 40 keys
    // give 128 slots. The table never grows, and the probe loops end only because a slot is free,
    // so `keys` must not be set too low.
    explicit KeyHashSet(size_t keys) {
        size_t capacity = 16;
        while (capacity < keys * 2) capacity <<= 1;
        slots_.assign(capacity, 0);
        mask_ = capacity - 1;
    }
    void insert(std::uint64_t hash) {
        // 0 marks a free slot, so a hash of 0 is kept as 1; contains must make the same change or
        // it would miss that key.
        hash = hash ? hash : 1;
        // Probing stops at a free slot or at the same hash, so a repeated key takes no second
        // slot.
        size_t i = slot_of(hash);
        while (slots_[i] && slots_[i] != hash) i = (i + 1) & mask_;
        slots_[i] = hash;
    }
    bool contains(std::uint64_t hash) const {
        hash = hash ? hash : 1;
        // A free slot proves absence because nothing is ever removed; a removal would break the
        // chains that run past it.
        for (size_t i = slot_of(hash); slots_[i]; i = (i + 1) & mask_)
            if (slots_[i] == hash) return true;
        return false;
    }

  private:
    // The mask keeps only low bits, so higher ones are mixed in first.
    size_t slot_of(std::uint64_t hash) const { return (hash ^ (hash >> 29)) & mask_; }
    std::vector<std::uint64_t> slots_;
    size_t mask_ = 0;
};

}  // namespace

// Neither trims nor folds, unlike follow_member, so its result is not ready to be compared as part
// of a key.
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
    std::string host = base::split_url(account.instance).hostname();
    std::string store;
    std::string lowered;
    // follow_view leaves ASCII in its own case, hence the lowering here.
    append_lowered(lowered, follow_view(host, store));
    return {lowered, is_bluesky_account(account)};
}

std::vector<std::string> follow_graph_account_keys(const Json& account,
                                                   const FollowGraphServer& server) {
    std::vector<std::string> keys;
    visit_follow_keys(account, server,
                      [&](std::string_view a, std::string_view b, std::string_view c) {
                          std::string key;
                          key.reserve(a.size() + b.size() + c.size());
                          append_lowered(key, a);
                          append_lowered(key, b);
                          append_lowered(key, c);
                          // A linear search will do for so few keys, and it keeps them in the
                          // order emitted, the id first.
                          if (std::find(keys.begin(), keys.end(), key) == keys.end())
                              keys.push_back(std::move(key));
                      });
    return keys;
}

bool follow_graph_account_matches_keys(const Json& account, const FollowGraphKeys& keys,
                                       const FollowGraphServer& server) {
    if (keys.empty()) return false;
    for (const auto& key : follow_graph_account_keys(account, server))
        if (keys.count(key)) return true;
    return false;
}

// One shared key is enough to drop an account, so a record with another id still goes when its
// qualified name matches. Repeats within `primary` are kept.
std::vector<Json> follow_graph_difference(const std::vector<Json>& primary,
                                          const std::vector<Json>& subtract,
                                          const FollowGraphServer& server) {
    // At most four keys an account: its id, acct, username and profile address.
    KeyHashSet others(subtract.size() * 4);
    for (const auto& account : subtract)
        visit_follow_keys(account, server,
                          [&](std::string_view a, std::string_view b, std::string_view c) {
                              others.insert(key_hash(a, b, c));
                          });
    std::vector<Json> kept;
    for (const auto& account : primary) {
        bool met = false;
        visit_follow_keys(account, server,
                          [&](std::string_view a, std::string_view b, std::string_view c) {
                              // The visit cannot be stopped early; once a key has met, the rest
                              // skip the lookup.
                              met = met || others.contains(key_hash(a, b, c));
                          });
        if (!met) kept.push_back(account);
    }
    return kept;
}

FollowGraphKeys own_follow_graph_keys(std::string_view own_account_id, const Account& active,
                                      const Json& credentials) {
    const FollowGraphServer server = follow_graph_server(active);
    FollowGraphKeys keys;
    const auto insert = [&](std::string_view a, std::string_view b, std::string_view c) {
        std::string key;
        append_lowered(key, a);
        append_lowered(key, b);
        append_lowered(key, c);
        keys.insert(std::move(key));
    };
    for (std::string_view id : {own_account_id, std::string_view(active.account_id)}) {
        std::string store;
        // A blank id is left out, since a bare "id:" is no identity.
        if (const std::string_view text = without_leading_at(follow_view(id, store)); !text.empty())
            insert("id:", text, "");
    }
    std::string store;
    // No profile address comes with the stored name, so a name without a host is taken to be on
    // the active server.
    emit_name_key(follow_view(active.display_name, store), "", server, insert);
    if (credentials.is_object()) visit_follow_keys(credentials, server, insert);
    return keys;
}

// Taken by value and filtered in place, so a caller that moves its list in saves a copy of the
// records.
std::vector<Json> exclude_own_account_from_follow_graph(std::vector<Json> accounts,
                                                        const FollowGraphKeys& own_keys,
                                                        const FollowGraphServer& server) {
    std::erase_if(accounts, [&](const Json& account) {
        return follow_graph_account_matches_keys(account, own_keys, server);
    });
    return accounts;
}

bool account_follows_me(NetworkClient& client, std::string_view own_account_id,
                        std::string_view account_id, const FollowGraphServer& server) {
    // A blank own id ends it before any request is made.
    if (base::trim_view(own_account_id).empty()) return false;
    const Json wanted{{"id", std::string(base::trim_view(account_id))}};
    FollowGraphKeys keys;
    // Only ids decide here, not names: " 42 " becomes "id:42" and meets a follower whose id is 42
    // as text or number.
    for (const auto& key : follow_graph_account_keys(wanted, server))
        if (key.rfind("id:", 0) == 0) keys.insert(key);
    if (keys.empty()) return false;
    for (const Json& follower :
         client.account_followers(std::string(own_account_id), FOLLOW_GRAPH_COMPARE_LIMIT))
        for (const auto& key : follow_graph_account_keys(follower, server))
            if (keys.count(key)) return true;
    return false;
}

std::string follow_graph_title(std::string_view kind) {
    if (kind == "following") return "People I Follow";
    if (kind == "followers") return "People Following Me";
    if (kind == "following_not_followers") return "People I Follow Who Don't Follow Me";
    if (kind == "followers_not_following") return "People Who Follow Me That I Don't Follow";
    return "People";
}

}  // namespace quilmo::social
