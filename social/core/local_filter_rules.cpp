/*
 * Decides whether a row is hidden by the user's local filters. The row is first reduced to the
 * post it is judged on, then the names and texts of that post, its boost and its quote are lowered
 * into one search text. Each filter is read into words and switched-on categories; words must
 * occur in the text and at least one category must apply, where each is given. The first matching
 * filter hides the row. Words and search text must go through the same lowering, because they are
 * compared byte for byte.
 */
#include "social/core/local_filter_rules.h"

#include <vector>

#include <unicode/uchar.h>

#include "base/text.h"
#include "social/core/post_html.h"
#include "social/core/post_text.h"

namespace quilmo::social {

namespace {

using Json = nlohmann::ordered_json;

// Identifiers come as texts, and as numbers from older files.
std::string id_text(const Json& object, const char* key) {
    // The number 42 and the text "42" both give "42", so ids compare as texts. A missing, null or
    // fractional value gives "", which callers read as no id.
    if (!object.is_object()) return "";
    const auto it = object.find(key);
    if (it == object.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    if (it->is_number_unsigned()) return std::to_string(it->get<unsigned long long>());
    return "";
}

// The account a reply answers. A Bluesky post names only the post it answers,
// whose at:// address begins with its author's DID.
std::string reply_account_id(const Json& post) {
    std::string id = id_text(post, "in_reply_to_account_id");
    if (!id.empty()) return id;
    const std::string parent = id_text(post, "in_reply_to_id");
    constexpr std::string_view scheme = "at://";
    if (parent.rfind(scheme, 0) != 0) return "";
    const size_t end = parent.find('/', scheme.size());
    return parent.substr(scheme.size(), end == std::string::npos ? end : end - scheme.size());
}

// An empty object counts as no boost, like null. The pointer leads into the post given, so it
// holds only while that post lives unchanged.
const Json* boosted(const Json& post) {
    const auto it = post.find("reblog");
    if (it == post.end() || !it->is_object() || it->empty()) return nullptr;
    return &*it;
}

// The static empty object gives the reference something lasting to bind to when there is no
// account; lookups in it then find nothing.
const Json& author(const Json& post) {
    static const Json none = Json::object();
    const auto it = post.find("account");
    return it != post.end() && it->is_object() ? *it : none;
}

void add_parts(const Json& post, std::vector<std::string>& parts) {
    const auto& account = author(post);
    for (std::string part : {text_member(account, "display_name"), text_member(account, "acct"),
                             display_post_text(post, false, true)})
        if (!part.empty()) parts.push_back(std::move(part));
}

// Loose truth for hand-edited or older values: 0, "", null and empty containers are off, while any
// non-empty text is on, even "0".
bool flag_on(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) return !value.get<std::string>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return false;
}

}  // namespace

std::string local_filter_lower(std::string_view text) {
    // Every row is lowered on every load: code point by code point, and through
    // ICU's whole-text mapping only where it differs from the simple one (the
    // dotted capital I, and the capital sigma, whose lower case depends on its
    // place in a word) or for bytes that are not UTF-8.
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out.push_back(byte >= 'A' && byte <= 'Z' ? char(byte - 'A' + 'a') : char(byte));
            ++i;
            continue;
        }
        const size_t start = i;
        const char32_t cp = base::next_code_point(text, i);
        // The whole text is lowered afresh and the part built so far dropped, since a sigma's form
        // depends on the letters around it. An unmoved index also leaves here, as the loop would
        // otherwise never end.
        if (cp == 0x130 || cp == 0x3A3 || cp == 0xFFFD || i == start)
            return base::to_lower_unicode(text);
        base::append_utf8(out, char32_t(u_tolower(UChar32(cp))));
    }
    return out;
}

// Nothing returned means the row cannot be hidden by a filter.
std::optional<Json> local_filter_post(const Json& item) {
    if (!item.is_object()) return std::nullopt;
    const auto has_post = [](const Json& object) {
        const auto it = object.find("status");
        return it != object.end() && it->is_object() && !it->empty();
    };
    if (const auto wrapped = item.find("notification"); wrapped != item.end()) {
        // A wrapper: judged on its post only when the notification carries one.
        if (!wrapped->is_object() || !has_post(*wrapped) || !has_post(item)) return std::nullopt;
        // The check above has proved the key present; on a const object this access does not test
        // for it.
        return item["status"];
    }
    if (item.contains("_result_type")) return std::nullopt;
    // A record without "type" is itself the post. One with it is judged on the post it carries,
    // and stays visible when it carries none.
    if (!item.contains("type")) return item;
    if (!has_post(item)) return std::nullopt;
    return item["status"];
}

bool local_filter_category_applies(std::string_view key, const Json& item,
                                   std::string_view own_account_id) {
    // Each kind reads only what it needs: this runs for every row and filter.
    const Json* boost = boosted(item);
    // From here on the boosted post is judged, not the booster's record: another person's boost of
    // your post counts under "your_posts", your boost of theirs does not.
    const Json& post = boost ? *boost : item;
    if (key == "boosts") return boost != nullptr;
    if (key == "quote_posts") return quoted_status_from(post).has_value();
    if (key == "posts_with_media" || key == "posts_without_media") {
        const auto media = post.find("media_attachments");
        const bool has_media = media != post.end() && media->is_array() && !media->empty();
        // One comparison serves both keys: without media the left side is false, which equals the
        // right side only for "posts_without_media".
        return has_media == (key == "posts_with_media");
    }
    const bool reply = !id_text(post, "in_reply_to_id").empty();
    if (key == "original_posts") return !boost && !reply;
    const std::string author_id = id_text(author(post), "id");
    if (key == "your_posts" || key == "your_replies") {
        // Without the empty test, an unknown own id would equal the missing id of an authorless
        // post.
        const bool mine = !own_account_id.empty() && author_id == own_account_id;
        return mine && reply == (key == "your_replies");
    }
    if (key != "threads" && key != "replies_to_me" && key != "replies_to_others") return false;
    const std::string to_account = reply ? reply_account_id(post) : std::string();
    const bool thread = reply && !to_account.empty() && to_account == author_id;
    // A reply to oneself is a thread first: with own id 7, author 7 answering 7 is a thread,
    // author 9 answering 7 is a reply to me.
    const bool to_me = reply && !own_account_id.empty() && to_account == own_account_id && !thread;
    if (key == "threads") return thread;
    if (key == "replies_to_me") return to_me;
    // The rest, including replies whose addressee is unknown, so every reply falls into exactly
    // one of the three kinds.
    return reply && !to_me && !thread;
}

std::string local_filter_search_text(const Json& post) {
    std::vector<std::string> parts;
    add_parts(post, parts);
    const Json* boost = boosted(post);
    if (boost) add_parts(*boost, parts);
    // The quote is taken from the boosted post when there is one, matching the post the categories
    // judge.
    if (const auto quoted = quoted_status_from(boost ? *boost : post)) add_parts(*quoted, parts);
    return local_filter_lower(base::join(parts, " "));
}

namespace {

// The filter's words and set categories; nothing for a record that is not a
// filter or is switched off.
std::optional<std::pair<std::string, std::vector<std::string>>> filter_parts(const Json& filter) {
    if (!filter.is_object()) return std::nullopt;
    // A filter without "enabled" is on; one with null there is off.
    if (const auto enabled = filter.find("enabled"); enabled != filter.end() && !flag_on(*enabled))
        return std::nullopt;
    std::pair<std::string, std::vector<std::string>> parts;
    // Blank words become empty and so set no condition.
    parts.first = local_filter_lower(base::python_strip(text_member(filter, "contains_text")));
    if (const auto categories = filter.find("categories");
        categories != filter.end() && categories->is_object())
        for (const auto& [key, value] : categories->items())
            if (flag_on(value)) parts.second.push_back(key);
    return parts;
}

bool parts_match(const std::string& words, const std::vector<std::string>& categories,
                 const Json& post, std::string_view search_text, std::string_view own_account_id) {
    if (!words.empty() && search_text.find(words) == std::string_view::npos) return false;
    // Without categories the words alone decide. A filter with neither matches nothing, where it
    // would otherwise hide every row.
    if (categories.empty()) return !words.empty();
    for (const auto& key : categories)
        if (local_filter_category_applies(key, post, own_account_id)) return true;
    return false;
}

}  // namespace

// The search text must already be lowered, as local_filter_search_text returns it; capitals left
// in it would not be found.
bool local_filter_matches(const Json& filter, const Json& post, std::string_view search_text,
                          std::string_view own_account_id) {
    const auto parts = filter_parts(filter);
    return parts && parts_match(parts->first, parts->second, post, search_text, own_account_id);
}

// Anything but an array gives an empty set, which hides nothing.
LocalFilterSet::LocalFilterSet(const Json& filters) {
    if (!filters.is_array()) return;
    for (const auto& filter : filters)
        if (auto parts = filter_parts(filter))
            entries_.push_back({std::move(parts->first), std::move(parts->second)});
}

bool LocalFilterSet::matches_post(const Json& post, std::string_view search_text,
                                  std::string_view own_account_id) const {
    for (const auto& entry : entries_)
        if (parts_match(entry.words, entry.categories, post, search_text, own_account_id))
            return true;
    return false;
}

bool LocalFilterSet::hides(const Json& item, std::string_view own_account_id) const {
    // Leaves before the costly part, the copy of the post and its search text.
    if (entries_.empty()) return false;
    const auto post = local_filter_post(item);
    if (!post) return false;
    return matches_post(*post, local_filter_search_text(*post), own_account_id);
}

// Reads all filters anew on each call; for many rows, one LocalFilterSet kept across them saves
// that.
bool is_hidden_by_local_filters(const Json& filters, const Json& item,
                                std::string_view own_account_id) {
    return LocalFilterSet(filters).hides(item, own_account_id);
}

}  // namespace quilmo::social
