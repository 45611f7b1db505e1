/*
 * Works out which people a post concerns from its JSON, either as lines for a chooser or as the
 * "@" names that open a reply. Both public functions look through a boost to the post inside it,
 * then pass accounts in a fixed order to a local add step that completes the name with a server
 * and drops repeats. That order matters, because the first entry for a person is the one kept. The
 * JSON helpers return references into the caller's records or to one shared empty object, so the
 * records must outlive their use.
 */
#include "social/commands/account_answers.h"

#include <set>

#include "base/text.h"
#include "base/url.h"
#include "social/commands/follow_graph.h"
#include "social/core/post_html.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// A missing key, a null or a value of another type gives the shared empty object, so lookups can
// be chained without checks between them. The result may point into `object`, which therefore must
// not be a temporary.
const Json& record_or_empty(const Json& object, const char* key) {
    static const Json none = Json::object();
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : none;
}

// A "reblog" that is null or an empty object counts as no boost.
bool is_boost(const Json& post) { return !record_or_empty(post, "reblog").empty(); }

const Json& shown_post_of(const Json& post) {
    return is_boost(post) ? record_or_empty(post, "reblog") : post;
}

// A server named by an address or by its host and port, as its lower-case host.
std::string host_of(std::string_view server) {
    const std::string text = base::trim(server);
    if (text.empty()) return "";
    return text.find("://") != std::string::npos ? base::split_url(text).hostname()
                                                 : base::split_url("https://" + text).hostname();
}

std::string source_host(const Json& post) {
    return host_of(record_field_text(post, "_source_instance"));
}

// An "acct" of nothing but white space counts as missing, and "username" is used in its place.
std::string account_name(const Json& account) {
    std::string name = record_field_text(account, "acct");
    if (base::trim(name).empty()) name = record_field_text(account, "username");
    return name;
}

// Gives "ann" for " @@ann" and an empty string for a name made only of "@" signs.
std::string without_leading_ats(std::string_view name) {
    std::string text = base::trim(name);
    const size_t first = text.find_first_not_of('@');
    return first == std::string::npos ? "" : text.substr(first);
}

// Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as word characters, so a
// non-ASCII name is not cut. The cast is needed because plain char may be signed, which would make
// those bytes negative.
bool is_word_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_' ||
           u >= 0x80;
}
bool is_name_char(char c) { return is_word_char(c) || c == '.' || c == '-'; }
bool is_host_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '.' ||
           c == '-';
}
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The longest host at `at`: host characters whose part after the last dot is
// at least two letters; 0 when there is none.
size_t host_length(std::string_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && is_host_char(text[end])) ++end;
    // Shortens the candidate from the right until its ending fits. For "example.org." the final
    // dot leaves no letters after it, so one character is dropped and 11 is returned. A dot at the
    // very start is refused, as it would leave no name before the ending.
    for (; end > at; --end) {
        const std::string_view host = text.substr(at, end - at);
        const size_t dot = host.rfind('.');
        if (dot == std::string_view::npos || dot == 0 || host.size() - dot - 1 < 2) continue;
        bool letters = true;
        for (size_t i = dot + 1; i < host.size() && letters; ++i)
            letters = is_ascii_letter(host[i]);
        if (letters) return end - at;
    }
    return 0;
}

// The first character must be a word character, but dots and hyphens may follow, also at the end:
// "ann." has length 4. cleaned_name later takes such a trailing dot off.
size_t name_length(std::string_view text, size_t at) {
    if (at >= text.size() || !is_word_char(text[at])) return 0;
    size_t end = at;
    while (end < text.size() && is_name_char(text[end])) ++end;
    return end - at;
}

// Addresses first ("ann@example.org"), then "@" names with or without a server.
std::vector<std::string> names_in_text(std::string_view text) {
    std::vector<std::string> names;
    for (size_t i = 0; i < text.size();) {
        // A name may start only where the character before is not part of a word, so the tail of a
        // longer word is not taken for a name.
        const size_t name = (i == 0 || !is_word_char(text[i - 1])) ? name_length(text, i) : 0;
        const size_t at = i + name;
        const size_t host =
            name && at < text.size() && text[at] == '@' ? host_length(text, at + 1) : 0;
        if (host) {
            names.emplace_back(text.substr(i, name + 1 + host));
            // Continues after the host, so no part of a found address is read as the start of
            // another.
            i = at + 1 + host;
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < text.size();) {
        const bool starts = text[i] == '@' && (i == 0 || !is_name_char(text[i - 1]));
        const size_t name = starts ? name_length(text, i + 1) : 0;
        if (!name) {
            ++i;
            continue;
        }
        size_t end = i + 1 + name;
        if (end < text.size() && text[end] == '@')
            if (const size_t host = host_length(text, end + 1)) end += 1 + host;
        names.emplace_back(text.substr(i + 1, end - i - 1));
        i = end;
    }
    return names;
}

std::string cleaned_name(std::string_view name) {
    std::string text = without_leading_ats(name);
    while (!text.empty() && std::string_view(".,;:!?)]}").find(text.back()) != std::string::npos)
        text.pop_back();
    return text;
}

std::string notification_label(const std::string& type) {
    if (type == "reblog") return "Boosted by";
    if (type == "favourite") return "Favourited by";
    if (type == "follow") return "Follower";
    if (type == "follow_request") return "Follow request from";
    if (type == "mention") return "Mention from";
    if (type == "poll") return "Poll notification from";
    if (type == "update") return "Edited by";
    return "Notification from";
}

}  // namespace

std::vector<std::string> user_choices_from_status(const Json& post, const Json& notification,
                                                  std::string_view own_server) {
    const std::string own_host = host_of(own_server);
    const std::string passed_host = source_host(post);
    std::vector<std::string> choices;
    std::set<std::string> people;
    const auto add = [&](std::string_view raw, const std::string& label, std::string host) {
        std::string name = cleaned_name(raw);
        if (name.empty()) return;
        std::string key = base::casefold(name);
        key = key.substr(0, key.find('@'));
        if (!people.insert(key).second) return;
        if (host.empty()) host = passed_host;
        if (name.find('@') == std::string::npos && !host.empty() &&
            !base::iequals_ascii(host, own_host))
            name += "@" + host;
        choices.push_back(label.empty() ? name : label + ": " + name);
    };

    // Comes first so that the person behind the notification keeps its label even when they are
    // also the author or the booster.
    if (notification.is_object())
        add(account_name(record_or_empty(notification, "account")),
            notification_label(record_field_text(notification, "type")), "");
    const Json& shown = shown_post_of(post);
    const bool boost = is_boost(post);
    add(record_field_text(record_or_empty(shown, "account"), "acct"), boost ? "Author" : "",
        source_host(shown));
    if (boost)
        add(record_field_text(record_or_empty(post, "account"), "acct"), "Boosted by",
            source_host(post));
    // The quoted post is looked for inside "quote" first and then directly on the post. A pointer
    // is used because a reference could not be set again.
    const Json* quoted = &record_or_empty(record_or_empty(shown, "quote"), "quoted_status");
    if (quoted->empty()) quoted = &record_or_empty(shown, "quoted_status");
    if (!quoted->empty())
        add(record_field_text(record_or_empty(*quoted, "account"), "acct"), "Quoted author",
            source_host(*quoted));
    if (const auto mentions = shown.find("mentions");
        mentions != shown.end() && mentions->is_array())
        for (const auto& mention : *mentions)
            if (mention.is_object()) add(account_name(mention), "", "");
    // The text is searched last, so people already known from accounts or mentions keep those
    // entries. Inline quote text is stripped before the search.
    for (const auto& name :
         names_in_text(strip_inline_quote_text(record_field_text(shown, "content"))))
        add(name, "", "");
    return choices;
}

std::string reply_prefix(const Json& post, bool everyone, std::string_view own_display_name,
                         bool mastodon, std::string_view client_server) {
    std::set<std::string> own;
    if (const std::string name = base::to_lower_unicode(without_leading_ats(own_display_name));
        !name.empty()) {
        own.insert(name);
        own.insert(name.substr(0, name.find('@')));
    }
    const std::string client_host = host_of(client_server);
    std::vector<std::string> names;
    const auto add = [&](const Json& account, const Json& from) {
        std::string name = without_leading_ats(account_name(account));
        if (mastodon && !name.empty() && name.find('@') == std::string::npos) {
            std::string host = source_host(from);
            // The first source that yields a host wins: the post's source server, then the
            // account's "url" and "uri", then those of the post. A host equal to the client's
            // leaves the name bare.
            for (const auto& [record, key] :
                 {std::pair{&account, "url"}, std::pair{&account, "uri"}, std::pair{&from, "url"},
                  std::pair{&from, "uri"}}) {
                if (!host.empty()) break;
                host = host_of(record_field_text(*record, key));
            }
            if (!host.empty() && !base::iequals_ascii(host, client_host)) name += "@" + host;
        }
        if (name.empty()) return;
        const std::string lower = base::to_lower_unicode(name);
        if (own.count(lower) || own.count(lower.substr(0, lower.find('@')))) return;
        // A vector keeps the order in which people were added, so the author, if not left out,
        // leads the reply.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    const Json& shown = shown_post_of(post);
    add(record_or_empty(shown, "account"), shown);
    if (everyone) {
        // The booster is paired with the outer post, because the host of a bare name is taken from
        // the record that carries it.
        if (is_boost(post)) add(record_or_empty(post, "account"), post);
        if (const auto mentions = shown.find("mentions");
            mentions != shown.end() && mentions->is_array())
            for (const auto& mention : *mentions)
                if (mention.is_object()) add(mention, shown);
    }
    std::string prefix;
    for (const auto& name : names) prefix += "@" + name + " ";
    return prefix;
}

}  // namespace quilmo::social
