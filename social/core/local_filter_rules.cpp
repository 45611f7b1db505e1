#include "social/core/local_filter_rules.h"

#include <vector>

#include "base/text.h"
#include "social/core/post_html.h"
#include "social/core/post_text.h"

namespace quilmo::social {

namespace {

using Json = nlohmann::ordered_json;

// Identifiers come as texts, and as numbers from older files.
std::string id_text(const Json& object, const char* key) {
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

const Json* boosted(const Json& post) {
    const auto it = post.find("reblog");
    if (it == post.end() || !it->is_object() || it->empty()) return nullptr;
    return &*it;
}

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

bool flag_on(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) return !value.get<std::string>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return false;
}

}  // namespace

std::optional<Json> local_filter_post(const Json& item) {
    if (!item.is_object()) return std::nullopt;
    const auto has_post = [](const Json& object) {
        const auto it = object.find("status");
        return it != object.end() && it->is_object() && !it->empty();
    };
    if (const auto wrapped = item.find("notification"); wrapped != item.end()) {
        // A wrapper: judged on its post only when the notification carries one.
        if (!wrapped->is_object() || !has_post(*wrapped) || !has_post(item)) return std::nullopt;
        return item["status"];
    }
    if (item.contains("_result_type")) return std::nullopt;
    if (!item.contains("type")) return item;
    if (!has_post(item)) return std::nullopt;
    return item["status"];
}

bool local_filter_category_applies(std::string_view key, const Json& item,
                                   std::string_view own_account_id) {
    const Json* boost = boosted(item);
    const Json& post = boost ? *boost : item;
    const bool reply = !id_text(post, "in_reply_to_id").empty();
    const std::string author_id = id_text(author(post), "id");
    const std::string to_account = reply_account_id(post);
    const bool thread = reply && !to_account.empty() && to_account == author_id;
    const bool to_me = reply && !own_account_id.empty() && to_account == own_account_id && !thread;
    const bool mine = !own_account_id.empty() && author_id == own_account_id;
    const auto media = post.find("media_attachments");
    const bool has_media = media != post.end() && media->is_array() && !media->empty();
    if (key == "original_posts") return !boost && !reply;
    if (key == "replies_to_others") return reply && !to_me && !thread;
    if (key == "replies_to_me") return to_me;
    if (key == "threads") return thread;
    if (key == "boosts") return boost != nullptr;
    if (key == "quote_posts") return quoted_status_from(post).has_value();
    if (key == "posts_with_media") return has_media;
    if (key == "posts_without_media") return !has_media;
    if (key == "your_posts") return mine && !reply;
    if (key == "your_replies") return mine && reply;
    return false;
}

std::string local_filter_search_text(const Json& post) {
    std::vector<std::string> parts;
    add_parts(post, parts);
    const Json* boost = boosted(post);
    if (boost) add_parts(*boost, parts);
    if (const auto quoted = quoted_status_from(boost ? *boost : post)) add_parts(*quoted, parts);
    return base::to_lower_unicode(base::join(parts, " "));
}

bool local_filter_matches(const Json& filter, const Json& post, std::string_view search_text,
                          std::string_view own_account_id) {
    if (!filter.is_object()) return false;
    if (const auto enabled = filter.find("enabled"); enabled != filter.end() && !flag_on(*enabled))
        return false;
    const std::string words =
        base::to_lower_unicode(base::python_strip(text_member(filter, "contains_text")));
    if (!words.empty() && search_text.find(words) == std::string_view::npos) return false;
    const auto categories = filter.find("categories");
    bool any_set = false;
    if (categories != filter.end() && categories->is_object()) {
        for (const auto& [key, value] : categories->items()) {
            if (!flag_on(value)) continue;
            any_set = true;
            if (local_filter_category_applies(key, post, own_account_id)) return true;
        }
    }
    return !any_set && !words.empty();
}

bool is_hidden_by_local_filters(const Json& filters, const Json& item,
                                std::string_view own_account_id) {
    if (!filters.is_array() || filters.empty()) return false;
    const auto post = local_filter_post(item);
    if (!post) return false;
    std::optional<std::string> search_text;
    for (const auto& filter : filters) {
        if (!filter.is_object()) continue;
        if (!search_text) search_text = local_filter_search_text(*post);
        if (local_filter_matches(filter, *post, *search_text, own_account_id)) return true;
    }
    return false;
}

}  // namespace quilmo::social
