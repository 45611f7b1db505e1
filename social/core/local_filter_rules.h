// What the user's local filters hide: the kinds an item is of, the text a
// filter's words are looked for in, and the match itself. Pure functions, safe
// on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::social {

/// The post a local filter judges for a timeline item: the post itself, or the
/// post a notification carries. Nothing for a notification without a post and
/// for rows that stand for a user, a hashtag, a link or a scheduled post.
std::optional<nlohmann::ordered_json> local_filter_post(const nlohmann::ordered_json& item);

/// Whether the post is of the category `key` (one of the ten local filter
/// category keys; any other key never applies). `own_account_id` empty: the
/// kinds about the user's own account never apply.
bool local_filter_category_applies(std::string_view key, const nlohmann::ordered_json& post,
                                   std::string_view own_account_id);

/// The text lower-cased as the rule compares it (Unicode's full lower case).
std::string local_filter_lower(std::string_view text);

/// The author's name and handle and the displayed text of the post, its boosted
/// post and the post quoted by the boosted one (or by the post), lower-cased and
/// joined with single spaces.
std::string local_filter_search_text(const nlohmann::ordered_json& post);

/// One filter against a post whose search text is given: enabled (a missing flag
/// counts as on), its text found (anywhere, case ignored) or empty, and one of
/// its set categories applying; without categories only its text decides, and a
/// filter with neither matches nothing.
bool local_filter_matches(const nlohmann::ordered_json& filter, const nlohmann::ordered_json& post,
                          std::string_view search_text, std::string_view own_account_id);

/// An account's filters read once for many items: the enabled records with
/// their words trimmed and lower-cased and the categories they set.
class LocalFilterSet {
  public:
    explicit LocalFilterSet(const nlohmann::ordered_json& filters);
    bool empty() const { return entries_.empty(); }
    /// Whether a filter hides the item.
    bool hides(const nlohmann::ordered_json& item, std::string_view own_account_id) const;
    /// Whether a filter matches a post (as local_filter_post gives it) whose
    /// search text (local_filter_search_text) the caller already has.
    bool matches_post(const nlohmann::ordered_json& post, std::string_view search_text,
                      std::string_view own_account_id) const;

  private:
    struct Entry {
        std::string words;
        std::vector<std::string> categories;
    };
    std::vector<Entry> entries_;
};

/// Whether any of `filters` hides the item.
bool is_hidden_by_local_filters(const nlohmann::ordered_json& filters,
                                const nlohmann::ordered_json& item,
                                std::string_view own_account_id);

}  // namespace quilmo::social
