// The text of a posts-list row: the eight column texts of every kind of
// timeline item, joined as the account chose, and the smaller texts other
// commands reuse (poll summaries, dates, counts, labels, announcements).
// Pure functions over the item and the account's preferences.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::social {

using PostColumnTexts = std::array<std::string, 8>;

/// What the texts depend on beside the item.
struct RowContext {
    /// The active account's settings block (nicknames, reading options).
    nlohmann::ordered_json* block = nullptr;
    bool condense_mentions = false;
    bool relative_dates = false;
    bool twelve_hour = false;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    /// The shown timeline is a conversation: rows begin "Thread, ".
    bool conversation = false;
};
/// The context the settings give (the block is the account's).
RowContext row_context(const nlohmann::ordered_json& settings, nlohmann::ordered_json& block,
                       bool conversation = false);

/// An ISO 8601 date and time ("Z" is +00:00; no offset is local time).
std::optional<std::chrono::system_clock::time_point> parse_iso_datetime(std::string_view text);

std::string poll_summary(const nlohmann::ordered_json& poll);
std::string append_poll_summary(std::string_view content, std::string_view poll_text);
/// Relative or regional, as the context says; an unreadable value as it is.
std::string format_status_date(const RowContext& context, std::string_view value);
std::string status_client(const nlohmann::ordered_json& status);
std::string status_visibility_label(const nlohmann::ordered_json& status);
std::optional<long long> status_count_value(const nlohmann::ordered_json& status,
                                            const char* field);
std::string status_count_label(const nlohmann::ordered_json& status, const char* field,
                               const char* singular, const char* plural);
std::optional<bool> user_result_following_state(const nlohmann::ordered_json& account);
std::string user_result_relationship_label(const nlohmann::ordered_json& account);
/// The account's display name, else its acct, else `fallback`.
std::string account_name(const nlohmann::ordered_json& account,
                         const std::string& fallback = "Unknown");
/// The shown post's author with nicknames applied.
std::string status_author_name(const RowContext& context, const nlohmann::ordered_json& status);

PostColumnTexts status_columns(const RowContext& context, const nlohmann::ordered_json& status,
                               const nlohmann::ordered_json& original);
PostColumnTexts notification_columns(const RowContext& context,
                                     const nlohmann::ordered_json& status,
                                     const nlohmann::ordered_json& notification);
PostColumnTexts user_result_columns(const RowContext& context,
                                    const nlohmann::ordered_json& account);
PostColumnTexts hashtag_result_columns(const nlohmann::ordered_json& hashtag);
PostColumnTexts link_result_columns(const RowContext& context, const nlohmann::ordered_json& link);
PostColumnTexts scheduled_result_columns(const RowContext& context,
                                         const nlohmann::ordered_json& scheduled);

/// The row of one item with the chosen columns (positions in the eight).
std::string single_row_text(const RowContext& context, const nlohmann::ordered_json& item,
                            const std::vector<int>& columns);

/// "<name>. " of the account a announcement comes from, when it needs naming.
std::string speech_account_prefix(const std::string& account_name_or_instance, int signed_in,
                                  bool active_context);
std::string format_stream_announcement(const RowContext& context, std::string_view label,
                                       const nlohmann::ordered_json& status,
                                       std::string_view prefix, bool active_context);
std::string format_notification_announcement(const RowContext& context,
                                             const nlohmann::ordered_json& notification,
                                             std::string_view prefix, bool first_sentence);

}  // namespace quilmo::social
